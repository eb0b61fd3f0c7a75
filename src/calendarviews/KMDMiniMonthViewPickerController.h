// Picks a day from a mini month in own mode, or no date: month title, previous and next month,
// Today and No Date buttons. Menus host it with a QWidgetAction; the owner sets selectedDate each
// time the menu opens and hears day clicks and No Date through the delegate (Today and the month
// buttons only change what is shown). Main thread.
#pragma once

#include "platform/base/Date.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class KMDMiniMonthView;
class KMDMiniMonthViewPickerController;
class QLabel;
class QPushButton;
class QToolButton;

class KMDMiniMonthViewPickerProtocol {
public:
    virtual ~KMDMiniMonthViewPickerProtocol() = default;
    // date: the chosen day, none for No Date.
    virtual void didSelectDatePicker(std::optional<km::Date> date, KMDMiniMonthViewPickerController *picker) = 0;
};

class KMDMiniMonthViewPickerController : public QWidget {
    Q_OBJECT
public:
    explicit KMDMiniMonthViewPickerController(QWidget *parent = nullptr);

    QLabel *monthLabel() const { return m_monthLabel; }
    QToolButton *previousMonthButton() const { return m_previousMonth; }
    QPushButton *todayButton() const { return m_todayButton; }
    QToolButton *nextMonthButton() const { return m_nextMonth; }
    KMDMiniMonthView *miniMonthView() const { return m_miniMonthView; }
    QPushButton *noDateButton() const { return m_noDateButton; }

    bool showNoDate() const { return m_showNoDate; }
    void setShowNoDate(bool show) { m_showNoDate = show; }
    // Not owned; the owner keeps it alive while the picker can call it.
    KMDMiniMonthViewPickerProtocol *delegate() const { return m_delegate; }
    void setDelegate(KMDMiniMonthViewPickerProtocol *delegate) { m_delegate = delegate; }

    std::optional<km::Date> selectedDate() const { return m_selectedDate; }
    // Stores the date; once loaded, moves the grid to the date's month and selects it (none changes
    // nothing shown).
    void setSelectedDate(std::optional<km::Date> date);

    bool isViewLoaded() const { return m_loaded; }
    // Shows selectedDate (or today) and wires the grid; runs once, on the first showing.
    void viewDidLoad();
    void viewWillAppear();

    void previousMonth();
    void nextMonth();
    void todayClicked();
    void noDateClicked();
    void miniMonthChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showDate(km::Date date);
    void stepMonth(int months);
    void updateMonthTitle();

    QLabel *m_monthLabel = nullptr;
    QToolButton *m_previousMonth = nullptr;
    QPushButton *m_todayButton = nullptr;
    QToolButton *m_nextMonth = nullptr;
    KMDMiniMonthView *m_miniMonthView = nullptr;
    QPushButton *m_noDateButton = nullptr;
    bool m_showNoDate = true;
    KMDMiniMonthViewPickerProtocol *m_delegate = nullptr;
    std::optional<km::Date> m_selectedDate;
    bool m_loaded = false;
};

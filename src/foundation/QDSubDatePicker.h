// A calendar date picker that tells its delegate about a double click whose first click changed
// the date (a double click on the selected day reports nothing). The double click itself goes no
// further.
#pragma once

#include <QCalendarWidget>
#include <QDate>

class QDSubDatePicker;

// (The protocol's name is spelt so.)
class QDSubDatePicketDelegate {
public:
    virtual ~QDSubDatePicketDelegate() = default;
    virtual void subDatePickerChangedDateValueWithADoubleClick(QDSubDatePicker *picker) = 0;
};

class QDSubDatePicker : public QCalendarWidget {
    Q_OBJECT
public:
    explicit QDSubDatePicker(QWidget *parent = nullptr);

    QDSubDatePicketDelegate *qdDelegate() const { return m_delegate; }
    void setQdDelegate(QDSubDatePicketDelegate *delegate) { m_delegate = delegate; }
    // Whether the last single click changed the date.
    bool dateChangedLastClick() const { return m_dateChangedLastClick; }
    // The grid of days, where the clicks land.
    QWidget *daysView() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QDSubDatePicketDelegate *m_delegate = nullptr;
    bool m_dateChangedLastClick = false;
    QDate m_dateBeforeClick;
};

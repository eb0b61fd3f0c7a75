// A control that edits an interval as a whole amount of a unit: minutes (1), hours (2), days (3)
// or weeks (4). Hours and minutes can be left out of the units. It reports user changes with
// intervalChanged; setting it reports nothing.
#pragma once

#include <QWidget>

class QComboBox;
class QSpinBox;

class IntervalPicker : public QWidget {
    Q_OBJECT
public:
    enum Unit { Minutes = 1, Hours = 2, Days = 3, Weeks = 4 };
    static double secondsPerUnit(int unit);

    explicit IntervalPicker(QWidget *parent = nullptr);

    long long amount() const;
    int unit() const;
    void setInterval(long long amount, int unit);
    // Amount times the unit's seconds.
    double lengthInSeconds() const;

    bool includeHours() const { return m_includeHours; }
    void setIncludeHours(bool include);
    bool includeMinutes() const { return m_includeMinutes; }
    void setIncludeMinutes(bool include);

    QSpinBox *amountField() const { return m_amount; }
    QComboBox *unitPopUp() const { return m_unit; }

signals:
    void intervalChanged();

private:
    void rebuildUnits();

    QSpinBox *m_amount = nullptr;
    QComboBox *m_unit = nullptr;
    bool m_includeHours = true;
    bool m_includeMinutes = true;
    bool m_setting = false;
};

#include "foundation/IntervalPicker.h"

#include "platform/base/KMLocalizedString.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSpinBox>

double IntervalPicker::secondsPerUnit(int unit)
{
    switch (unit) {
    case Minutes: return 60;
    case Hours: return 3600;
    case Days: return 86400;
    case Weeks: return 604800;
    default: return 0;
    }
}

IntervalPicker::IntervalPicker(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_amount = new QSpinBox(this);
    m_amount->setObjectName(QStringLiteral("intervalAmount"));
    m_amount->setRange(0, 999999);
    m_unit = new QComboBox(this);
    m_unit->setObjectName(QStringLiteral("intervalUnit"));
    layout->addWidget(m_amount);
    layout->addWidget(m_unit);
    rebuildUnits();
    connect(m_amount, &QSpinBox::valueChanged, this, [this] {
        if (!m_setting)
            emit intervalChanged();
    });
    connect(m_unit, &QComboBox::activated, this, [this] {
        if (!m_setting)
            emit intervalChanged();
    });
}

void IntervalPicker::rebuildUnits()
{
    const int current = unit();
    m_setting = true;
    m_unit->clear();
    if (m_includeMinutes)
        m_unit->addItem(KMLocalizedString(QStringLiteral("minutes")), int(Minutes));
    if (m_includeHours)
        m_unit->addItem(KMLocalizedString(QStringLiteral("hours")), int(Hours));
    m_unit->addItem(KMLocalizedString(QStringLiteral("days")), int(Days));
    m_unit->addItem(KMLocalizedString(QStringLiteral("weeks")), int(Weeks));
    const int index = m_unit->findData(current);
    m_unit->setCurrentIndex(index >= 0 ? index : m_unit->findData(int(Days)));
    m_setting = false;
}

long long IntervalPicker::amount() const { return m_amount->value(); }
int IntervalPicker::unit() const { return m_unit && m_unit->currentIndex() >= 0 ? m_unit->currentData().toInt() : 0; }

void IntervalPicker::setInterval(long long amount, int unit)
{
    m_setting = true;
    m_amount->setValue(int(std::clamp<long long>(amount, m_amount->minimum(), m_amount->maximum())));
    const int index = m_unit->findData(unit);
    if (index >= 0)
        m_unit->setCurrentIndex(index);
    m_setting = false;
}

double IntervalPicker::lengthInSeconds() const { return double(amount()) * secondsPerUnit(unit()); }

void IntervalPicker::setIncludeHours(bool include)
{
    if (include == m_includeHours)
        return;
    m_includeHours = include;
    rebuildUnits();
}

void IntervalPicker::setIncludeMinutes(bool include)
{
    if (include == m_includeMinutes)
        return;
    m_includeMinutes = include;
    rebuildUnits();
}

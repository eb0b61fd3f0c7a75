/*
 * Turns single key presses in a QDateTimeEdit into section-by-section entry, writing each usable
 * value to the field at once. Printable keys reach typeKey through the event filter and are
 * consumed there; other keys go on to the field's own handling. Between keys, the digits so far,
 * the section being typed and a mark that it has just moved on are kept, and they belong together.
 * Focus changes and mouse presses reset all three, so the next key starts again from the field's
 * current section.
 */
#include "editors/DateTimeFieldTyping.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

// The field is the QObject parent, so this object is deleted with it. With filterEvents false no
// filter is installed, and typeKey and reset run only when called directly.
DateTimeFieldTyping::DateTimeFieldTyping(QDateTimeEdit *field, bool filterEvents)
    : QObject(field), m_field(field)
{
    if (!filterEvents)
        return;
    field->installEventFilter(this);
    // Mouse presses on the text land on the inner line edit, not on the field, so it needs the
    // filter too. Key presses are handled for the field alone, so none is typed twice.
    if (QLineEdit *edit = field->findChild<QLineEdit *>())
        edit->installEventFilter(this);
}

void DateTimeFieldTyping::reset()
{
    m_typed.clear();
    m_justAdvanced = false;
    m_typingSection = -1;
}

bool DateTimeFieldTyping::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == m_field && !m_field->isReadOnly() && typeKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        reset();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void DateTimeFieldTyping::selectSectionIndex(int index)
{
    if (index < 0 || index >= m_field->sectionCount())
        return;
    // The index goes first because a format may show the same section twice, and the section value
    // alone could not tell which one is meant.
    m_field->setCurrentSectionIndex(index);
    m_field->setSelectedSection(m_field->sectionAt(index));
}

bool DateTimeFieldTyping::typeKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
        return false; // the Shift of a typed colon must not end the typing
    default:
        break;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        // Digits left in m_typed do no harm: with the section at -1, the next printable key clears
        // them before use.
        m_typingSection = -1;
        return false;
    }
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint()) {
        m_typed.clear();
        m_justAdvanced = false;
        m_typingSection = -1;
        return false;
    }
    const QChar c = text.at(0);
    const QLineEdit *edit = m_field->findChild<QLineEdit *>();
    // While typing goes on, the section is the one typing reached: a value set meanwhile (the
    // field's binding sets it back) may have moved the field's own selection.
    if (m_typingSection < 0 || m_typingSection >= m_field->sectionCount()) {
        m_typed.clear();
        m_justAdvanced = false;
        // Typing over the whole text starts in the first section.
        const bool all = edit->hasSelectedText() && edit->selectedText() == edit->text();
        m_typingSection = all ? 0 : std::max(0, m_field->currentSectionIndex());
    }
    int index = m_typingSection;
    const QDateTimeEdit::Section section = m_field->sectionAt(index);
    QDateTime wall = m_field->dateTime();
    QDate date = wall.date();
    QTime time = wall.time();
    const bool twelveHour = m_field->displayedSections() & QDateTimeEdit::AmPmSection;
    // In the last section the index stays put, and the cleared digits make the next one start a
    // new value there.
    const auto advance = [&] {
        m_typed.clear();
        m_justAdvanced = true;
        if (index + 1 < m_field->sectionCount())
            ++index;
    };
    // The same kind of date and time (zone or offset) as the field's, with the new parts.
    const auto show = [&](const QDate &d, const QTime &t) {
        QDateTime next = wall;
        next.setDate(d);
        next.setTime(t);
        m_field->setDateTime(next);
    };

    if (c.isDigit()) {
        int low = 0, high = 59, digits = 2;
        switch (section) {
        case QDateTimeEdit::HourSection:
            low = twelveHour ? 1 : 0;
            high = twelveHour ? 12 : 23;
            break;
        case QDateTimeEdit::MinuteSection:
        case QDateTimeEdit::SecondSection:
            break;
        case QDateTimeEdit::DaySection:
            low = 1;
            // The limit follows the month shown: 31 in January, but 28 or 29 in February, where a
            // typed 3 is therefore complete at once.
            high = date.daysInMonth();
            break;
        case QDateTimeEdit::MonthSection:
            low = 1;
            high = 12;
            break;
        case QDateTimeEdit::YearSection:
            low = 100;
            high = 9999;
            digits = 4;
            break;
        default:
            return true; // AM/PM takes no digits
        }
        m_justAdvanced = false;
        // With 24 hours, 2 sets hour 2 and waits, since 20 is still in range; a following 3 makes
        // 23 and moves on. A following 5 would make 25, so the 5 stands alone, sets hour 5 and
        // moves on, as 50 is out of range.
        m_typed += c;
        if (m_typed.toInt() > high)
            m_typed = QString(c);
        const int v = m_typed.toInt();
        // A year is written only when all four digits are there; shorter sections show each valid
        // step. A lone 0 for a month or day is kept but not shown, so that 07 can follow.
        if (v >= low && v <= high && (section != QDateTimeEdit::YearSection || m_typed.size() == digits)) {
            switch (section) {
            case QDateTimeEdit::HourSection:
                // On a 12-hour field the half of the day is kept: 12 gives hour 0 in the morning
                // and 12 in the afternoon, and 3 in the afternoon gives 15.
                show(date, QTime(twelveHour ? v % 12 + (time.hour() >= 12 ? 12 : 0) : v, time.minute(),
                                 time.second()));
                break;
            case QDateTimeEdit::MinuteSection:
                show(date, QTime(time.hour(), v, time.second()));
                break;
            case QDateTimeEdit::SecondSection:
                show(date, QTime(time.hour(), time.minute(), v));
                break;
            case QDateTimeEdit::DaySection:
                show(QDate(date.year(), date.month(), v), time);
                break;
            case QDateTimeEdit::MonthSection:
                // The day is cut to the new month's length, as 31 January with month 2 would be an
                // invalid date; it becomes 28 or 29 February.
                show(QDate(date.year(), v, std::min(date.day(), QDate(date.year(), v, 1).daysInMonth())),
                     time);
                break;
            default:
                show(QDate(v, date.month(), std::min(date.day(), QDate(v, date.month(), 1).daysInMonth())),
                     time);
                break;
            }
        }
        // Full, or no further digit could keep it in range.
        if (m_typed.size() >= digits || m_typed.toInt() * 10 > high)
            advance();
    } else if (c.isLetter()) {
        m_typed.clear();
        m_justAdvanced = false;
        if (!twelveHour)
            return true;
        const QString typed = QString(c).toLower();
        const bool am = m_field->locale().amText().toLower().startsWith(typed);
        const bool pm = m_field->locale().pmText().toLower().startsWith(typed);
        if (am == pm)
            return true; // neither, or both: no choice (the M of AM and PM)
        // The hour shifts only if the half really changes, so P at 9:00 gives 21:00 and a second P
        // leaves it there.
        if (pm != (time.hour() >= 12))
            show(date, QTime((time.hour() + 12) % 24, time.minute(), time.second()));
        for (int i = 0; i < m_field->sectionCount(); ++i)
            if (m_field->sectionAt(i) == QDateTimeEdit::AmPmSection)
                index = i;
    } else if (m_justAdvanced) {
        // The separator after a section that was already full.
        m_justAdvanced = false;
    } else {
        // A separator typed early ends the section: in 1:30 the colon moves on from hour 1. The
        // mark is cleared again because this separator is already used, so another one skips a
        // further section.
        advance();
        m_justAdvanced = false;
    }
    m_typingSection = index;
    selectSectionIndex(index);
    return true;
}

// Typing into a date and time field as into a desktop time field: digits fill the selected
// section and move on when it is full ("2" of a 12-hour hour, "14" of a 24-hour one), a separator
// moves to the next section (one right after a full section is taken as typed), a letter chooses
// AM or PM, and typing over the whole text starts in the first section. So "2:00 PM" typed over
// "3:00 PM" gives 2:00 PM, and "7.45" in a 24-hour field 07:45. Keys that are not typed text
// (arrows, Tab, deletion, shortcuts) are left to the field.
#pragma once

#include <QObject>

class QDateTimeEdit;
class QKeyEvent;

class DateTimeFieldTyping : public QObject
{
public:
    // A child of the field; with filterEvents it takes the field's keys and clicks itself,
    // otherwise the field hands its keys to typeKey() and calls reset().
    explicit DateTimeFieldTyping(QDateTimeEdit *field, bool filterEvents = true);

    // True when the key was typed text and has been applied.
    bool typeKey(QKeyEvent *event);
    // Typing starts afresh (focus, a click, another key).
    void reset();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectSectionIndex(int index);

    QDateTimeEdit *m_field;
    QString m_typed;          // the digits typed into the current section
    int m_typingSection = -1; // the section typing is in; -1 before the first typed key
    bool m_justAdvanced = false;
};

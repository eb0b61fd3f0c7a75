// Sentences typed into an event window, read the way the window reads them: the task marker test,
// then the task parser (no preferred date) or the event parser (now as the preferred date), and the
// fields an item gets from them (title, dates, all-day, repetition, place, labels; a meal word gives
// a day without a time its meal hour). Every sentence is checked in two zones, at a month's end and
// at a year's end, with the expected dates written relative to the reference day.
#include "EnglishFixture.h"

#include "model/KMQuickEntryFields.h"
#include "quickentry/NLEventParser_en.h"
#include "quickentry/NLParserAttributedStringGenerator.h"
#include "quickentry/NLTaskParser_en.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

namespace {

namespace qe = km::model::quickentry;

struct Sentence {
    const char *typed;
    const char *kind;  // "task" or "event"
    const char *title;
    // Dates: "" none; "+N HH:MM" N days after the reference day; "[next |last ]<weekday> HH:MM"
    // (a bare weekday is the next one on or after the reference day); "<mon> <d> HH:MM" the next
    // such day on or after it; "yyyy-MM-dd HH:MM".
    const char *start;
    const char *endOrDue; // an event's end, a task's due date
    bool allDay;
    const char *rule; // "" none, "daily/N", "weekly/N", "monthly/N", "yearly/N", "weekdays", "weekends"
    const char *extra = ""; // "location=...; tags=..." as the item gets them
};

const Sentence kSentences[] = {
    // Days and times.
    {"Dentist tomorrow at 10am", "event", "Dentist", "+1 10:00", "", false, ""},
    {"Dentist today at 4pm", "event", "Dentist", "+0 16:00", "", false, ""},
    {"Dentist on friday", "event", "Dentist", "fri 12:00", "", true, ""},
    {"Party next friday at 8pm", "event", "Party", "next fri 20:00", "", false, ""},
    {"Party this saturday at 8pm", "event", "Party", "sat 20:00", "", false, ""},
    {"Yoga next tue 7pm", "event", "Yoga", "next tue 19:00", "", false, ""},
    {"Retro last monday at 3pm", "event", "Retro", "last mon 15:00", "", false, ""},
    {"Trip on Jan 12", "event", "Trip", "jan 12 12:00", "", true, ""},
    {"Exam on 2027-06-03", "event", "Exam", "2027-06-03 12:00", "", true, ""},
    {"Call mum tomorrow", "event", "Call mum", "+1 12:00", "", true, ""},
    {"Dinner at 7pm", "event", "Dinner", "+0 19:00", "", false, ""},
    // A time earlier than now is tomorrow's.
    {"Breakfast with Tom at 8am", "event", "Breakfast with Tom", "+1 08:00", "", false, ""},
    {"Meeting at noon", "event", "Meeting", "+0 12:00", "", false, ""},
    {"Stretch at midnight", "event", "Stretch", "+1 00:00", "", false, ""},
    {"Meet Ann at 15:30", "event", "Meet Ann", "+0 15:30", "", false, ""},
    {"Standup 0930 hrs", "event", "Standup", "+0 09:30", "", false, ""},
    {"Talk at 5", "event", "Talk", "+0 17:00", "", false, ""},
    {"Call the bank in 2 days", "event", "Call the bank", "+2 12:00", "", true, ""},
    // Three hours after 09:00 is 12:00, written with its time.
    {"Review in 3 hours", "event", "Review", "+0 12:00", "", false, ""},
    // Ranges.
    {"Lunch 12 to 1pm", "event", "Lunch", "+0 12:00", "+0 13:00", false, ""},
    {"Workshop from 2pm to 4pm", "event", "Workshop", "+0 14:00", "+0 16:00", false, ""},
    {"Party from 8pm to 1am", "event", "Party", "+0 20:00", "+1 01:00", false, ""},
    {"Team offsite from Jan 12 to Jan 14", "event", "Team offsite", "jan 12 12:00", "jan 14 12:00", true, ""},
    {"Offsite from Jan 12 to Jan 14 at the lodge", "event", "Offsite", "jan 12 12:00", "jan 14 12:00", true, "",
     "location=The lodge"},
    {"Conference dec 6-8", "event", "Conference", "dec 6 12:00", "dec 8 12:00", true, ""},
    // Durations.
    {"Nap tomorrow at 3pm for 2 hours", "event", "Nap", "+1 15:00", "+1 17:00", false, ""},
    {"Run tomorrow at 7am for 45 minutes", "event", "Run", "+1 07:00", "+1 07:45", false, ""},
    {"Trip on friday for 2 days", "event", "Trip", "fri 12:00", "fri+2 12:00", true, ""},
    {"Course next monday at 9am for 1.5 hours", "event", "Course", "next mon 09:00", "next mon 10:30", false, ""},
    // Repetition.
    {"Meds daily at 8pm", "event", "Meds", "+0 20:00", "", false, "daily/1"},
    {"Standup every weekday at 9:30am", "event", "Standup", "weekday 09:30", "", false, "weekdays"},
    {"Standup weekdays 10am", "event", "Standup", "weekday 10:00", "", false, "weekdays"},
    {"Brunch every weekend at 11am", "event", "Brunch", "weekend 11:00", "", false, "weekends"},
    {"Cleanup every weekend", "event", "Cleanup", "weekend 12:00", "", true, "weekends"},
    {"Gym every monday at 6pm", "event", "Gym", "next mon 18:00", "", false, "weekly/1"},
    {"Gym every other week at 6pm", "event", "Gym", "+0 18:00", "", false, "weekly/2"},
    {"Team sync every 2nd tuesday at 10am", "event", "Team sync", "next tue 10:00", "", false, "weekly/2"},
    {"Tennis sundays at 10am", "event", "Tennis", "next sun 10:00", "", false, "weekly/1"},
    {"Report weekly on friday", "event", "Report", "fri 12:00", "", true, "weekly/1"},
    {"Water plants every 3 days", "event", "Water plants", "", "", false, "daily/3"},
    {"Walk every morning at 7", "event", "Walk", "+0 07:00", "", false, "daily/1"},
    {"Read every evening at 9", "event", "Read", "+0 21:00", "", false, "daily/1"},
    {"Pay rent monthly", "event", "Pay rent", "+0 12:00", "", true, "monthly/1"},
    {"Pay rent every month", "event", "Pay rent", "+0 12:00", "", true, "monthly/1"},
    {"Pay rent every 2nd month", "event", "Pay rent", "+0 12:00", "", true, "monthly/2"},
    {"Review every year on jan 12", "event", "Review", "jan 12 12:00", "", true, "yearly/1"},
    {"Birthday yearly on march 3", "event", "Birthday", "mar 3 12:00", "", true, "yearly/1"},
    // Places.
    {"Lunch with Ann at Luigi's tomorrow at 1pm", "event", "Lunch with Ann", "+1 13:00", "", false, "",
     "location=Luigi's"},
    {"Coffee @ Central Perk", "event", "Coffee", "", "", false, "", "location=Central Perk"},
    // The meal word gives the day its hour.
    {"Dinner in Paris on friday", "event", "Dinner", "fri 18:00", "", false, "", "location=Paris"},
    // Labels.
    {"Buy milk tags: errands", "event", "Buy milk", "", "", false, "", "tags=errands"},
    {"Standup at 9:30am cal: Work", "event", "Standup", "+0 09:30", "", false, "", "calendar=Work"},
    {"Planning friday 2pm calendar: home tag: plans", "event", "Planning", "fri 14:00", "", false, "",
     "calendar=home; tags=plans"},
    {"todo buy milk project: Home context: errands", "task", "Buy milk", "", "", false, "",
     "context=errands; project=Home"},
    {"- file taxes by friday tags: admin, money", "task", "File taxes", "", "fri 12:00", true, "",
     "tags=admin, money"},
    {"todo call Ann prj: Garden ctx: phone tag: family", "task", "Call Ann", "", "", false, "",
     "context=phone; project=Garden; tags=family"},
    // Task markers and task words.
    {"todo report due friday", "task", "Report", "", "fri 12:00", true, ""},
    {"task call Bob by tomorrow 5pm", "task", "Call Bob", "", "+1 17:00", false, ""},
    {"remind me to call mum tomorrow at 6pm", "task", "Call mum", "", "+1 18:00", false, ""},
    {"reminder renew passport before jan 12", "task", "Renew passport", "", "jan 12 12:00", true, ""},
    {". water plants on saturday", "task", "Water plants", "", "sat 12:00", true, ""},
    {"todo write report starting monday for 3 days", "task", "Write report", "mon 12:00", "mon+3 12:00", true, ""},
    {"todo exercise every day at 7am", "task", "Exercise", "", "+1 07:00", false, "daily/1"},
    {"todo stand up every weekday at 9:30am", "task", "Stand up", "", "weekday 09:30", false, "weekdays"},
    {"todo lunch with Sam tomorrow", "task", "Lunch with Sam", "", "+1 12:00", false, ""},
    // Without a task marker "due" is a word of the event's title.
    {"report due friday", "event", "Report due", "fri 12:00", "", true, ""},
    // Forms no grammar takes: the whole text is the title, nothing else is read.
    {"Pay rent every month on the 1st", "event", "Pay rent every month on the 1st", "", "", false, ""},
    {"Quarterly review on the last Friday of January at 3pm", "event",
     "Quarterly review on the last Friday of January at 3pm", "", "", false, ""},
    // "#" marks no tag: it is part of the title.
    {"buy milk #errands", "event", "Buy milk #errands", "", "", false, ""},
};

struct Reference {
    const char *zone;
    const char *when; // local wall-clock time
};

// At a month's end (Friday 30 April 2027) and at a year's end (Thursday 31 December 2026).
const Reference kReferences[] = {
    {"Europe/Paris", "2027-04-30 09:00"},
    {"Europe/Paris", "2026-12-31 09:00"},
    {"America/New_York", "2027-04-30 09:00"},
    {"America/New_York", "2026-12-31 09:00"},
};

int weekdayNumber(const QString &name)
{
    static const QStringList days{QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"), QStringLiteral("thu"),
                                  QStringLiteral("fri"), QStringLiteral("sat"), QStringLiteral("sun")};
    return int(days.indexOf(name.left(3))) + 1;
}

// The day a date description names, relative to the reference day.
QDate dayOf(const QString &when, QDate today)
{
    const QStringList words = when.split(QLatin1Char(' '));
    if (when.startsWith(QLatin1Char('+')))
        return today.addDays(when.mid(1).toInt());
    if (QDate iso = QDate::fromString(when, Qt::ISODate); iso.isValid())
        return iso;
    if (words.size() == 2 && words[1].at(0).isDigit()) {
        const int month = QStringList{QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
                                      QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
                                      QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")}
                              .indexOf(words[0]) + 1;
        QDate d(today.year(), month, words[1].toInt());
        return d < today ? d.addYears(1) : d;
    }
    // "weekday": today on Monday to Friday, else the next Monday; "weekend": today at the weekend,
    // else the next Saturday.
    if (when == QLatin1String("weekday"))
        return today.dayOfWeek() <= 5 ? today : today.addDays(8 - today.dayOfWeek());
    if (when == QLatin1String("weekend"))
        return today.dayOfWeek() >= 6 ? today : today.addDays(6 - today.dayOfWeek());
    const bool next = words[0] == QLatin1String("next");
    const bool last = words[0] == QLatin1String("last");
    const QString dayWord = words.last();
    const int plus = dayWord.contains(QLatin1Char('+')) ? dayWord.section(QLatin1Char('+'), 1).toInt() : 0;
    const int wanted = weekdayNumber(dayWord.section(QLatin1Char('+'), 0, 0));
    QDate d = today;
    if (last) {
        do
            d = d.addDays(-1);
        while (d.dayOfWeek() != wanted);
        return d;
    }
    if (next)
        d = d.addDays(1);
    while (d.dayOfWeek() != wanted)
        d = d.addDays(1);
    return d.addDays(plus);
}

QString expectedDate(const char *when, const Reference &ref)
{
    const QString s = QString::fromUtf8(when);
    if (s.isEmpty())
        return QStringLiteral("-");
    const QString time = s.section(QLatin1Char(' '), -1);
    const QString day = s.section(QLatin1Char(' '), 0, -2);
    const QDate today = QDateTime::fromString(QString::fromLatin1(ref.when), QStringLiteral("yyyy-MM-dd HH:mm")).date();
    return QStringLiteral("%1 %2").arg(dayOf(day, today).toString(Qt::ISODate), time);
}

QString shown(const std::optional<km::Date> &date, const char *zone)
{
    if (!date)
        return QStringLiteral("-");
    return date->toQDateTime().toTimeZone(QTimeZone(QByteArray(zone))).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString ruleOf(const QVariantMap &fields)
{
    if (!fields.contains(QStringLiteral("repeatFrequency")))
        return QString();
    const qlonglong f = fields.value(QStringLiteral("repeatFrequency")).toLongLong();
    const qlonglong n = fields.value(QStringLiteral("repeatInterval"), 1).toLongLong();
    switch (f) {
    case 0: return QStringLiteral("daily/%1").arg(n);
    case 1: return QStringLiteral("weekly/%1").arg(n);
    case 2: return QStringLiteral("monthly/%1").arg(n);
    case 3: return QStringLiteral("yearly/%1").arg(n);
    case -57: return QStringLiteral("weekdays");
    case -27: return QStringLiteral("weekends");
    default: return QStringLiteral("unknown %1").arg(f);
    }
}

std::optional<km::Date> dateOf(const QVariantMap &fields, const char *key)
{
    const QVariant v = fields.value(QString::fromLatin1(key));
    if (v.metaType() != QMetaType::fromType<km::Date>())
        return std::nullopt;
    return v.value<km::Date>();
}

class TypedSentences : public qe_en::EnglishTest, public ::testing::WithParamInterface<Reference> {};

TEST_P(TypedSentences, BecomeTheItemsTheirWordsName)
{
    const Reference &ref = GetParam();
    pin.setZone(QString::fromLatin1(ref.zone));
    clock.set(qe_en::at(ref.when, ref.zone).seconds());
    km::quickentry::NLParserAttributedStringGenerator generator;
    static_assert(std::size(kSentences) >= 60);
    for (const Sentence &s : kSentences) {
        bool task = false;
        const QString text = generator.processNLPIsTask(QString::fromUtf8(s.typed), &task);
        QVariantMap fields;
        if (task) {
            fields = *NLTaskParser_en::parser()->parseText(text);
        } else {
            NLEventParser_en *parser = NLEventParser_en::parser();
            parser->setPreferredDate(km::Date::now());
            fields = *parser->parseText(text);
        }
        const std::optional<int> meal = qe::mealHour(fields);
        const char *hasTimeKey = task ? "dueDateHasTime" : "startDateHasTime";
        std::optional<km::Date> start = dateOf(fields, "startDate");
        std::optional<km::Date> endOrDue = dateOf(fields, task ? "dueDate" : "endDate");
        const bool dated = task ? endOrDue.has_value() : start.has_value();
        bool allDay = dated && !fields.value(QString::fromLatin1(hasTimeKey)).toBool();
        if (allDay && meal) {
            // The builders give a day without a time the meal's hour.
            if (task)
                endOrDue = qe::atHour(*endOrDue, *meal);
            else
                start = qe::atHour(*start, *meal);
            allDay = false;
        }
        QStringList extra;
        for (const char *key : {"calendar", "context", "location", "project", "tags"})
            if (const QString v = fields.value(QString::fromLatin1(key)).toString(); !v.isEmpty())
                extra << QStringLiteral("%1=%2").arg(QLatin1String(key), v);

        const QString actual = QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7")
                                   .arg(task ? QStringLiteral("task") : QStringLiteral("event"), qe::titleFrom(fields, text),
                                        shown(start, ref.zone), shown(endOrDue, ref.zone),
                                        allDay ? QStringLiteral("all-day") : QStringLiteral("timed"), ruleOf(fields),
                                        extra.join(QStringLiteral("; ")));
        const QString expected = QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7")
                                     .arg(QString::fromLatin1(s.kind), QString::fromUtf8(s.title), expectedDate(s.start, ref),
                                          expectedDate(s.endOrDue, ref),
                                          s.allDay ? QStringLiteral("all-day") : QStringLiteral("timed"),
                                          QString::fromLatin1(s.rule), QString::fromUtf8(s.extra));
        EXPECT_EQ(actual.toStdString(), expected.toStdString()) << s.typed << " in " << ref.zone << " at " << ref.when;
    }
}

INSTANTIATE_TEST_SUITE_P(English, TypedSentences, ::testing::ValuesIn(kReferences));

// Typed on the 11th, "tomorrow" is written as the 12th: a day without a time, as on any other day.
class Twelfth : public qe_en::EnglishTest {};

TEST_F(Twelfth, IsADayWithoutATime)
{
    clock.set(qe_en::at("2027-01-11 09:00").seconds());
    for (const char *typed : {"Call mum tomorrow", "Trip on Jan 12", "Exam on 1/12/2027"}) {
        const QVariantMap task = *NLTaskParser_en::parser()->parseText(QString::fromLatin1(typed));
        EXPECT_EQ(dateOf(task, "dueDate"), qe_en::at("2027-01-12 12:00")) << typed;
        EXPECT_FALSE(task.value(QStringLiteral("dueDateHasTime")).toBool()) << typed;
    }
    const QVariantMap noon = *NLTaskParser_en::parser()->parseText(QStringLiteral("Call mum tomorrow at 12pm"));
    EXPECT_TRUE(noon.value(QStringLiteral("dueDateHasTime")).toBool());
}

} // namespace

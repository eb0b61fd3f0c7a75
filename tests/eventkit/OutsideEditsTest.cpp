// Rows and files edited on both sides: khal's edits to cached events kept when this program saves
// others, one notice when both sides changed one field, the cached window following khal's
// additions, edits and deletions within one change notice, and the start-up's folder and address
// providers (two roots, one read-only; the owner's card declining an invitation).
#include "EventItems.h"
#include "EventKitFixture.h"

#include "eventkit/EventKitServices.h"
#include "eventkit/KMCalEventEK.h"
#include "intermediary/VCardContactCards.h"
#include "model/KMLocation.h"
#include "peers/FakeNotificationServer.h"
#include "platform/objectstore/Context.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreSpanEdits.h"
#include "store/KMFetchRequest.h"
#include "support/VdirFiles.h"

#include <QDir>
#include <QFile>
#include <set>
#include <tuple>

namespace km::eventkit::test {
namespace {

using km::syscal::EKEventPtr;

// khal plays the other program here: it edits the same files that the controller has cached as
// rows. The helpers reduce files, rows and khal's listings to texts and sets that can be compared
// directly.
class OutsideEditsTest : public EventKitFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first because makeFolder() needs the fixture's temporary tree.
        EventKitFixture::SetUp();
        folder = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    }
    void start()
    {
        // Items written before this call are there for the first pass. The test goes on only when
        // that pass has been counted.
        startController();
        ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    }
    void fill(km::Date from, km::Date to)
    {
        controller->updateCacheToIncludeDataFrom(from, to, nullptr);
        // The fetch works on the controller's operation queue, so the rows are there only once the
        // queue has run dry. The check after it makes sure that no fetch is still marked as
        // active.
        controller->mainEventKitQueue().waitUntilAllOperationsAreFinished();
        ASSERT_TRUE(controller->activeCacheFetches().isEmpty());
    }
    QList<KMCalEventEK *> rows()
    {
        KMFetchRequest request(QStringLiteral("KMCalEventEK"));
        QList<KMCalEventEK *> out;
        // Rows deleted but not yet saved can still come back from a fetch, so they are skipped;
        // counts and comparisons below rely on that.
        for (const auto &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &request))
            if (auto *row = dynamic_cast<KMCalEventEK *>(o.get()); row && !row->isDeleted())
                out << row;
        return out;
    }
    // Gives the first match, or null if there is none. Occurrences of a repeating event share a
    // title, so this suits only titles that belong to a single row.
    KMCalEventEK *rowTitled(const QString &title)
    {
        for (KMCalEventEK *row : rows())
            if (row->title() == title)
                return row;
        return nullptr;
    }
    QString fileText(const QString &stem) const
    {
        QFile f(folder + QLatin1Char('/') + stem + QStringLiteral(".ics"));
        // iCalendar breaks long lines with CRLF and a space. Taking these out joins the lines
        // again, so a search for a property finds it even where it was folded. A missing file
        // gives an empty string.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).replace(QStringLiteral("\r\n "), QString()) : QString();
    }
    // The returned error is that of the save. A failed span edit is recorded by the EXPECT and
    // does not keep the save from running.
    km::Error applyAndSave(KMCalEventEK *row)
    {
        km::ostore::ManagedObject *result = nullptr;
        km::Error error;
        EXPECT_TRUE(KMCalCalendarStoreSpanEdits::updateEventForSpan(store(), row, 2, &result, &error))
            << error.toString().toStdString();
        return store()->saveChanges();
    }
    void setLocation(KMCalEventEK *row, const QString &text)
    {
        // The old location objects are deleted as well as replaced, since setting the new list
        // alone would leave them in the context without an event.
        for (const auto &l : row->toMany(u"locations"))
            store()->managedObjectContext()->deleteObject(l.get());
        km::ostore::ObjectList locations;
        // If no location object comes back for the text, the list stays empty and the row ends up
        // without a location.
        if (auto l = KMLocation::locationForEKLocation(text, store()))
            locations.append(km::ostore::ObjectRef<>(l.get()));
        row->setToMany(u"locations", locations);
    }
    // "khal edit" on the event found by the search, answering its prompts.
    void khalEdit(const QString &search, const QStringList &answers)
    {
        // The test events have fixed dates, so --show-past keeps the search working once those
        // dates have gone by. The answers are joined by newlines, one for each prompt.
        khalAnswering({QStringLiteral("edit"), QStringLiteral("--show-past"), search}, answers.join(QLatin1Char('\n')));
    }
    // (start, end, title) of every event in [from, to), as khal lists them and as the rows hold them.
    using Triple = std::tuple<QString, QString, QString>;
    std::set<Triple> khalTriples(const QString &from, const QString &days)
    {
        std::set<Triple> out;
        // The empty day format leaves the day headings without text, so what remains is one line
        // for each event in the given form.
        const QString listed = QString::fromUtf8(khal({QStringLiteral("list"), QStringLiteral("--format"),
                                                       QStringLiteral("{start}|{end}|{title}"), QStringLiteral("--day-format"),
                                                       QString(), from, days}));
        for (const QString &line : listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList p = line.split(QLatin1Char('|'));
            // Lines that do not split into exactly three parts are not events in this format. A
            // title containing "|" would be dropped here too, so the test titles must not have
            // one.
            if (p.size() == 3)
                out.insert({p[0], p[1], p[2]});
        }
        return out;
    }
    std::set<Triple> rowTriples()
    {
        // The rows' times are put into the zone and format of khal's output, as the two sides are
        // compared as text. 2026-12-28 09:00 UTC becomes "2026-12-28 10:00".
        const QTimeZone berlin("Europe/Berlin");
        const auto text = [&](std::optional<km::Date> d) {
            // A row without a date gives an empty string, which matches no line with a time and so
            // shows up as a difference.
            return d ? d->toQDateTime().toTimeZone(berlin).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
        };
        std::set<Triple> out;
        for (KMCalEventEK *row : rows())
            out.insert({text(row->startDate()), text(row->endDate()), row->title()});
        return out;
    }
    std::set<QString> rowUIDs()
    {
        std::set<QString> out;
        // Keeps the part after the last colon of the external identifier, or the whole of it if
        // there is no colon. Occurrences of one series fall together into a single entry of the
        // set.
        for (KMCalEventEK *row : rows())
            out.insert(row->externalIdentifier().section(QLatin1Char(':'), -1));
        return out;
    }
    std::set<QString> fileUIDs() const
    {
        std::set<QString> out;
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile f(folder + QLatin1Char('/') + name);
            f.open(QIODevice::ReadOnly);
            // Splitting at the line feed leaves a carriage return at the end of each line;
            // trimmed() removes it so that the UID equals the one from the rows.
            for (const QByteArray &line : f.readAll().split('\n'))
                if (line.startsWith("UID:"))
                    out.insert(QString::fromUtf8(line.mid(4).trimmed()));
        }
        return out;
    }
    QString folder;
};

// One case of a two-sided edit. khal changes the title in both cases; what differs is the field
// that this program changes, and with it whether the edits collide.
struct BothSides {
    const char *name;
    bool weEditTitle;   // else we edit the location
    const char *title;    // the file's title afterwards
    const char *location; // the file's location afterwards
    int notices;
};

// Edits to different fields are merged without a word. When both sides change the title, khal's
// stays in the file and in the row, and one notice tells of it.
TEST_F(OutsideEditsTest, KhalsEditOfACachedEventIsKeptWhenThisProgramSaves)
{
    const BothSides cases[] = {
        {"khal title, our location", false, "Khal title", "Room 7", 0},
        {"khal title, our title", true, "Khal title", "Hall", 1},
    };
    // Both files are written before the start, so a single fill caches them both. Each case then
    // has an event of its own, "apart" or "both", that the other does not touch.
    for (const BothSides &c : cases) {
        const QString stem = QString::fromLatin1(c.weEditTitle ? "both" : "apart");
        writeItem(folder, stem,
                  vevent(stem, {QStringLiteral("DTSTART:20261228T090000Z"), QStringLiteral("DTEND:20261228T100000Z"),
                                QStringLiteral("SUMMARY:Planning ") + stem, QStringLiteral("LOCATION:Hall")}));
    }
    start();
    fill(utc(2026, 12, 20), utc(2027, 1, 10));
    for (const BothSides &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case starts the count of notices from zero.
        km::test::FakeNotificationServer server;
        ASSERT_TRUE(server.start());
        const QString stem = QString::fromLatin1(c.weEditTitle ? "both" : "apart");
        KMCalEventEK *row = rowTitled(QStringLiteral("Planning ") + stem);
        ASSERT_TRUE(row);

        // khal edits the file while the row is cached; no change notice reaches the row first.
        khalEdit(QStringLiteral("Planning ") + stem, {QStringLiteral("s"), QStringLiteral("Khal title"), QStringLiteral("n")});
        // Makes sure that khal really changed the file. Without that edit there would be nothing
        // to merge and the checks below would mean little.
        ASSERT_TRUE(fileText(stem).contains(QStringLiteral("SUMMARY:Khal title")));
        if (c.weEditTitle)
            row->setTitle(QStringLiteral("Our title"));
        else
            setLocation(row, QStringLiteral("Room 7"));
        const km::Error error = applyAndSave(row);
        ASSERT_TRUE(error.isNull()) << error.toString().toStdString();

        const QString text = fileText(stem);
        EXPECT_TRUE(text.contains(QStringLiteral("SUMMARY:") + QLatin1String(c.title))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("LOCATION:") + QLatin1String(c.location))) << text.toStdString();
        // The row must take over khal's value too. In the first case only the location was set on
        // it, yet its title goes from "Planning apart" to "Khal title".
        EXPECT_EQ(row->title(), QLatin1String(c.title));
        EXPECT_EQ(row->locationWithProperties(), QLatin1String(c.location));
        // A change left pending here would be written again by the next save.
        EXPECT_FALSE(row->hasChanges());
        if (c.notices > 0) {
            // The notice arrives through the event loop, some time after the save has returned.
            ASSERT_TRUE(pumpUntil([&] { return server.notifies().size() >= 1; }));
            EXPECT_TRUE(server.notifies().first().summary.contains(QStringLiteral("Khal title")))
                << server.notifies().first().summary.toStdString();
        }
        // Further pumping gives a surplus notice time to arrive, so that the counts 0 and 1 below
        // are exact and not just lower bounds.
        pumpFor(0.3);
        EXPECT_EQ(server.notifies().size(), c.notices);
        // khal reads what both sides left.
        const QString listed = QString::fromUtf8(khal({QStringLiteral("list"), QStringLiteral("--format"),
                                                       QStringLiteral("{title}|{location}"), QStringLiteral("--day-format"),
                                                       QString(), QStringLiteral("2026-12-28"), QStringLiteral("1d")}));
        // Both events lie on this day, and after the second case both are called "Khal title". The
        // location tells them apart: "Khal title|Room 7" and "Khal title|Hall".
        EXPECT_TRUE(listed.contains(QLatin1String(c.title) + QLatin1Char('|') + QLatin1String(c.location))) << listed.toStdString();
    }
}

// The rows are compared with khal's own listing and not with a fixed list, so both programs must
// also agree on how the weekly event repeats.
TEST_F(OutsideEditsTest, OneChangeNoticeBringsTheCachedWindowToWhatKhalLists)
{
    writeItem(folder, QStringLiteral("keep"),
              vevent(QStringLiteral("keep"), {QStringLiteral("DTSTART:20261228T090000Z"), QStringLiteral("DTEND:20261228T100000Z"),
                                              QStringLiteral("SUMMARY:Standup")}));
    writeItem(folder, QStringLiteral("edit"),
              vevent(QStringLiteral("edit"), {QStringLiteral("DTSTART:20261229T090000Z"), QStringLiteral("DTEND:20261229T100000Z"),
                                              QStringLiteral("SUMMARY:Review")}));
    writeItem(folder, QStringLiteral("gone"),
              vevent(QStringLiteral("gone"), {QStringLiteral("DTSTART:20261230T090000Z"), QStringLiteral("DTEND:20261230T100000Z"),
                                              QStringLiteral("SUMMARY:Retro")}));
    // Four occurrences, on 21 and 28 December and 4 and 11 January, all within the window that is
    // filled below.
    writeItem(folder, QStringLiteral("weekly"),
              vevent(QStringLiteral("weekly"), {QStringLiteral("DTSTART:20261221T120000Z"), QStringLiteral("DTEND:20261221T130000Z"),
                                                QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=4"), QStringLiteral("SUMMARY:Lunch")}));
    start();
    fill(utc(2026, 12, 20), utc(2027, 1, 20));
    // Three single events and four occurrences of Lunch.
    ASSERT_EQ(rows().size(), 7);
    const int before = controller->reconciliationCount();

    // khal adds one event, changes one and deletes one, so the total stays at seven. The row count
    // alone would not show whether the changes arrived.
    khal({QStringLiteral("new"), QStringLiteral("-a"), QStringLiteral("Work"), QStringLiteral("2027-01-04"), QStringLiteral("10:00"),
          QStringLiteral("11:00"), QStringLiteral("Kickoff")});
    khalEdit(QStringLiteral("Review"), {QStringLiteral("s"), QStringLiteral("Review moved"), QStringLiteral("t"),
                                        QStringLiteral("2026-12-29 14:00 2026-12-29 15:30"), QStringLiteral("n")});
    khalEdit(QStringLiteral("Retro"), {QStringLiteral("D"), QStringLiteral("y")});
    // Confirms that the answers reached the right prompts and that the deletion removed the file.
    ASSERT_FALSE(QFile::exists(folder + QStringLiteral("/gone.ics")));

    // 31 days from 20 December end with 19 January, which matches the filled window, whose end is
    // the start of 20 January.
    const auto expected = khalTriples(QStringLiteral("2026-12-20"), QStringLiteral("31d"));
    ASSERT_EQ(expected.size(), 7u);
    // A pass may run between two of khal's edits, so a higher count is not enough; the wait goes
    // on until the rows equal the listing.
    ASSERT_TRUE(pumpUntil([&] { return controller->reconciliationCount() > before && rowTriples() == expected; }, 60))
        << rows().size() << " rows";
    // The triples compare times and titles; this compares identity. The four Lunch rows and their
    // one file both count as a single UID.
    EXPECT_EQ(rowUIDs(), fileUIDs());
    EXPECT_TRUE(rowTitled(QStringLiteral("Kickoff")) && rowTitled(QStringLiteral("Kickoff"))->toOne(u"calendar"));

    // A file that cannot be read any more keeps its last good row.
    const int seen = controller->reconciliationCount();
    // The text breaks off inside the event, with no UID, no start and no closing lines.
    writeFile(folder + QStringLiteral("/keep.ics"), "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:half writ");
    // The layer keeps the last reading, so nothing changed for it: an update is asked for.
    rescan();
    controller->startCacheUpdate();
    ASSERT_TRUE(pumpUntil([&] { return controller->reconciliationCount() > seen; }, 60));
    // The row must survive under its old title, and the total of seven shows that no other row
    // went or was added.
    EXPECT_TRUE(rowTitled(QStringLiteral("Standup")));
    EXPECT_EQ(rows().size(), 7);
}

TEST_F(OutsideEditsTest, StartUpProvidersReadTheFoldersSettingAndTheOwnersCard)
{
    // Two roots from the setting, the second read-only; the owner's card gives the address.
    const QString shared = m_dir.path() + QStringLiteral("/shared");
    makeFolder(QStringLiteral("team"), QStringLiteral("Team"), QString(), shared);
    // The owner's address is written with capitals here and in lower case on the card, so the
    // match must ignore case for the event to count as declined.
    writeItem(shared + QStringLiteral("/team"), QStringLiteral("invite"),
              vevent(QStringLiteral("invite"), {QStringLiteral("DTSTART:20261228T150000Z"), QStringLiteral("DTEND:20261228T160000Z"),
                                                QStringLiteral("SUMMARY:Declined sync"), QStringLiteral("ORGANIZER:mailto:boss@example.org"),
                                                QStringLiteral("ATTENDEE;PARTSTAT=DECLINED:mailto:Me@Example.org")}));
    // Another attendee has declined this one while the owner has accepted. It must stay visible,
    // which shows that only the owner's own answer counts.
    writeItem(shared + QStringLiteral("/team"), QStringLiteral("accepted"),
              vevent(QStringLiteral("accepted"), {QStringLiteral("DTSTART:20261228T170000Z"), QStringLiteral("DTEND:20261228T180000Z"),
                                                  QStringLiteral("SUMMARY:Accepted sync"), QStringLiteral("ORGANIZER:mailto:boss@example.org"),
                                                  QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.org"),
                                                  QStringLiteral("ATTENDEE;PARTSTAT=DECLINED:mailto:other@example.org")}));
    const QString cards = m_dir.path() + QStringLiteral("/contacts");
    // The card's UID is the value stored under KMOwnerContactIdentifier below; that is how this
    // card becomes the owner's and its EMAIL the user's address.
    km::test::writeTestFile(cards + QStringLiteral("/me.vcf"),
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:owner-card\r\nFN:Me\r\nEMAIL:me@example.org\r\nEND:VCARD\r\n");
    VCardContactCards contactCards(QStringList{cards});
    // A pointer to a local object is registered, so it has to be taken out again before this
    // function ends.
    km::model::IContactCards::setRegistered(&contactCards);
    KMSharedUserDefaultsController *settings = KMDefaultKeys::sharedGroupDefaults();
    settings->setObjectForKey(QStringLiteral("owner-card"), QStringLiteral("KMOwnerContactIdentifier"));
    // The first folder gives nothing but its path and is expected to be writable. Only the second
    // asks for readOnly.
    settings->setObjectForKey(QVariantList{QVariantMap{{QStringLiteral("path"), root()}},
                                           QVariantMap{{QStringLiteral("path"), shared}, {QStringLiteral("kind"), 2},
                                                       {QStringLiteral("title"), QStringLiteral("Shared")},
                                                       {QStringLiteral("readOnly"), true}}},
                              QStringLiteral("KMSystemCalendarFolders"));
    // The card and both settings are in place before this call, and the controller starts after
    // it, so the start-up finds both providers ready.
    EventKitServices::registerServices();
    EXPECT_EQ(EventKitServices::currentUserAddresses(), QStringList{QStringLiteral("me@example.org")});

    start();
    QStringList titles;
    // The suffix puts title and write access into one text, so a single comparison checks both
    // roots and the readOnly setting.
    for (const auto &c : controller->eventKitStore()->calendarsForEntityType(km::syscal::EKEntityTypeEvent))
        titles << c->title() + (c->allowsContentModifications() ? QString() : QStringLiteral(" (read-only)"));
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Team (read-only)"), QStringLiteral("Work")}));

    // What the views are given for the day: the invitation the owner declined is left out.
    QStringList shown;
    // The system layer still returns the declined invitation; it is _includeEventInResults() that
    // leaves it out, so the test applies it to each event.
    for (const EKEventPtr &e : systemEvents(utc(2026, 12, 28), utc(2026, 12, 29)))
        if (EventKitController::_includeEventInResults(*e))
            shown << e->title();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Accepted sync")});
    // These registrations outlive the fixture object and would reach the next test in the same
    // process. The contact cards must go first of all, as their object is destroyed on return.
    km::model::IContactCards::setRegistered(nullptr);
    km::syscal::setUserAddressesProvider(nullptr);
    km::syscal::setStateDirectory(QString());
    km::syscal::setTreeIndexDirectory(QString());
}

} // namespace
} // namespace km::eventkit::test

// A temporary container with the default store, a temporary vdir tree as the only source (one
// local, optionally a second of another kind), the system-calendar switch on, and a controller made for the
// test and registered in place of the store's fake bridge.
#pragma once

#include "eventkit/EventKitController.h"
#include "foundation/NSAlertBlocks.h"
#include "support/StoreTest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

class KMCalEventEK;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']'; }

namespace km::eventkit::test {

// Alerts the controller raises on its own (the privacy alert when no calendar answers) are closed
// at once: a message box left open at the end of a case would outlive the process's widgets.
// Every case starts with it installed.
class ClosingPrompter : public km::AlertPrompter {
public:
    QMessageBox *present(const km::AlertRequest &, std::function<void(int)> done) override
    {
        done(-1);
        return nullptr;
    }
    int runModal(const km::AlertRequest &, bool *) override { return -1; }
    void beep() override {}
};

class EventKitFixture : public km::test::StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QString root() const { return m_dir.path() + QStringLiteral("/cals"); }
    // The second source's tree (configured only after useSecondSource).
    QString secondRoot() const { return m_dir.path() + QStringLiteral("/second"); }
    // A collection folder with a displayname (and a color when given) file.
    QString makeFolder(const QString &name, const QString &displayName, const QString &color = {},
                       const QString &underRoot = {});
    void writeFile(const QString &path, const QByteArray &bytes);
    // Writes folder/<stem>.ics: a VCALENDAR around the component lines (joined with CRLF).
    void writeItem(const QString &folder, const QString &stem, const QStringList &componentLines);
    // Also configures the second tree as a source of this kind (2 synced, 4 subscribed), before
    // the controller is made.
    void useSecondSource(int kind) { m_secondKind = kind; }

    // Makes and registers the controller and, when asked, waits until its start-up authorization
    // answered (or the switch went off).
    EventKitController *startController(EventKitController::Environment environment = {}, bool waitForAnswer = true);
    // Called once the controller is made, before its start-up work on the main queue runs.
    virtual void controllerMade(EventKitController &) {}
    // Re-reads the tree now (the layer's notices are not waited for).
    void rescan();
    // Pumps the main queue until done() or timeoutSeconds; false on timeout.
    static bool pumpUntil(const std::function<bool()> &done, double timeoutSeconds = 60);
    static void pumpFor(double seconds);

    // The calendar identifier of a folder of the local tree (events).
    QString eventCalendarID(const QString &folderName) const;  // needs the controller
    // Mirror rows of the default store by external identifier, and their titles in title order.
    QStringList mirrorTitles();
    KMCalCalendarEK *mirrorFor(const QString &calendarIdentifier);

    // The system store's events overlapping [from, to], one per occurrence.
    QList<km::syscal::EKEventPtr> systemEvents(km::Date from, km::Date to) const;
    // A cached row of the default store, made as the cache fill makes them.
    KMCalEventEK *cacheRow(const km::syscal::EKEventPtr &event);

    // The shell or khal as another process against the tree; fails the test on a non-zero exit.
    QByteArray runPeer(const QString &program, const QStringList &args);
    QByteArray khal(const QStringList &args);
    // khal with its prompts answered from `answers` (one answer a line), as "khal edit" asks them.
    QByteArray khalAnswering(const QStringList &args, const QString &answers);

    QTemporaryDir m_dir;
    std::unique_ptr<EventKitController> controller;

private:
    int m_secondKind = -1;
};

} // namespace km::eventkit::test

#include "SysCalFixture.h"

#include "platform/syscalendar/SysCalEnvironment.h"
#include "support/SpawnPeer.h"
#include "support/TestContainer.h"
#include "support/VdirFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <sys/wait.h>

namespace km::syscal::test {

void SysCalFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    QDir().mkpath(root());
    const QString r = root();
    // The path is captured by value, so the provider needs nothing from the fixture when it is
    // called.
    setFolderConfigurationProvider([r] {
        return QVariantList{QVariantMap{{QStringLiteral("path"), r}, {QStringLiteral("kind"), 0},
                                        {QStringLiteral("title"), QStringLiteral("Test")}}};
    });
    pinZone("Europe/Berlin");
    setWarningObserver([this](const QString &w) {
        // The layer may warn from a thread other than the test's, hence the lock here and in the
        // readers of the list.
        std::lock_guard lock(m_mutex);
        m_warnings.append(w);
    });
    // The peers' own configuration.
    writeFile(m_dir.path() + QStringLiteral("/khal.conf"),
              QStringLiteral("[calendars]\n[[local]]\npath = %1/*\ntype = discover\n[locale]\n"
                             "timeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                             "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                             "local_timezone = Europe/Berlin\ndefault_timezone = Europe/Berlin\n"
                             "[sqlite]\npath = %2/khal.db\n")
                  .arg(root(), m_dir.path())
                  .toUtf8());
    writeFile(m_dir.path() + QStringLiteral("/todoman.py"),
              QStringLiteral("path = \"%1/*\"\ndate_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n"
                             "cache_path = \"%2/todoman.db\"\ndefault_due = 0\n")
                  .arg(root(), m_dir.path())
                  .toUtf8());
}

void SysCalFixture::TearDown()
{
    // The observer holds this fixture's address and must be gone before the list and the mutex are
    // destroyed.
    setWarningObserver(nullptr);
    setFolderConfigurationProvider(nullptr);
    setTimeZoneProvider(nullptr);
}

QString SysCalFixture::makeFolder(const QString &name, const QString &displayName, const QString &color)
{
    return km::test::makeCalendarFolder(folder(name), displayName, color);
}

void SysCalFixture::writeFile(const QString &path, const QByteArray &bytes) { km::test::writeTestFile(path, bytes); }

QByteArray SysCalFixture::calendar(const QStringList &componentLines) { return km::test::calendarText(componentLines); }

void SysCalFixture::pinZone(const QByteArray &ianaId)
{
    const QTimeZone z(ianaId);
    // Replaces the zone set in SetUp() for the layer only. Programs started by run() still get
    // Europe/Berlin.
    setTimeZoneProvider([z] { return z; });
}

QByteArray SysCalFixture::run(const QString &program, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The same zone as the layer's default, so wall times printed by a peer can be compared
    // directly. The locale keeps output in UTF-8 and messages untranslated.
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const km::test::PeerResult r = km::test::spawnPeer(program, args, env, 120000);
    if (!r.finished) {
        ADD_FAILURE() << program.toStdString() << " did not finish: " << r.err.toStdString();
        return {};
    }
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first. Death by
    // a signal fails the test too, and the output is still returned.
    if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0)
        ADD_FAILURE() << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << " failed: "
                      << r.err.toStdString();
    return r.out;
}

QByteArray SysCalFixture::khal(const QStringList &args)
{
    // The configuration option belongs to khal itself, so it has to stand before the caller's
    // subcommand and its arguments.
    return run(QStringLiteral("khal"), QStringList{QStringLiteral("-c"), m_dir.path() + QStringLiteral("/khal.conf")} + args);
}

QByteArray SysCalFixture::todoman(const QStringList &args)
{
    return run(QStringLiteral("todoman"),
               QStringList{QStringLiteral("--config"), m_dir.path() + QStringLiteral("/todoman.py")} + args);
}

QByteArray SysCalFixture::python(const QString &script, const QStringList &args)
{
    return run(QString::fromLatin1(km::test::systemPython()), QStringList{QStringLiteral("-c"), script} + args);
}

QStringList SysCalFixture::warnings() const
{
    std::lock_guard lock(m_mutex);
    return m_warnings;
}

void SysCalFixture::clearWarnings()
{
    std::lock_guard lock(m_mutex);
    m_warnings.clear();
}

bool SysCalFixture::warned(const QString &needle) const
{
    // warnings() returns a copy, so the search runs without the lock and new warnings can arrive
    // meanwhile.
    for (const QString &w : warnings())
        if (w.contains(needle))
            return true;
    return false;
}

double at(const char *ianaId, int y, int mo, int d, int h, int mi, int s)
{
    const QDateTime dt(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(ianaId));
    // 978307200 is the Unix time of 2001-01-01 00:00 UTC. For example, at("UTC", 2001, 1, 2) gives
    // 86400, and the same date in Europe/Berlin gives 82800, as midnight there comes an hour
    // earlier.
    return double(dt.toSecsSinceEpoch()) - 978307200.0;
}

} // namespace km::syscal::test

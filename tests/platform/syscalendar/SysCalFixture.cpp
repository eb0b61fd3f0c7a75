#include "SysCalFixture.h"

#include "platform/syscalendar/SysCalEnvironment.h"
#include "support/TestContainer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace km::syscal::test {

void SysCalFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    QDir().mkpath(root());
    const QString r = root();
    setFolderConfigurationProvider([r] {
        return QVariantList{QVariantMap{{QStringLiteral("path"), r}, {QStringLiteral("kind"), 0},
                                        {QStringLiteral("title"), QStringLiteral("Test")}}};
    });
    pinZone("Europe/Berlin");
    setWarningObserver([this](const QString &w) {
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
                             "cache_path = \"%2/todoman.db\"\n")
                  .arg(root(), m_dir.path())
                  .toUtf8());
}

void SysCalFixture::TearDown()
{
    setWarningObserver(nullptr);
    setFolderConfigurationProvider(nullptr);
    setTimeZoneProvider(nullptr);
}

QString SysCalFixture::makeFolder(const QString &name, const QString &displayName, const QString &color)
{
    const QString path = folder(name);
    QDir().mkpath(path);
    if (!displayName.isNull())
        writeFile(path + QStringLiteral("/displayname"), displayName.toUtf8());
    if (!color.isNull())
        writeFile(path + QStringLiteral("/color"), color.toUtf8());
    return path;
}

void SysCalFixture::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QByteArray SysCalFixture::calendar(const QStringList &componentLines)
{
    QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"), QStringLiteral("PRODID:-//test//EN")};
    lines += componentLines;
    lines.append(QStringLiteral("END:VCALENDAR"));
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

void SysCalFixture::pinZone(const QByteArray &ianaId)
{
    const QTimeZone z(ianaId);
    setTimeZoneProvider([z] { return z; });
}

namespace {

struct PeerResult {
    bool finished = false;
    int status = 0;
    QByteArray out, err;
};

// Runs a peer through posix_spawn rather than QProcess. QProcess starts children with a vfork-style
// clone; in a threaded process the thread sanitizer's handling of that child runs on the thread
// state it shares with the parent and leaves the main thread's later lock calls unrecorded, so
// correctly locked data then reads as racing with the other threads.
PeerResult spawnPeer(const QString &program, const QStringList &args, const QProcessEnvironment &env, int timeoutMs)
{
    PeerResult result;
    std::vector<QByteArray> argBytes{QFile::encodeName(program)};
    for (const QString &a : args)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<QByteArray> envBytes;
    for (const QString &kv : env.toStringList())
        envBytes.push_back(kv.toLocal8Bit());
    auto pointers = [](std::vector<QByteArray> &bytes) {
        std::vector<char *> p;
        for (QByteArray &b : bytes)
            p.push_back(b.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<char *> argv = pointers(argBytes), envp = pointers(envBytes);

    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        result.err = QByteArray("cannot start: ") + ::strerror(spawned);
        return result;
    }

    // Both pipes are drained together so a peer that writes much to one never blocks on it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    QByteArray *sinks[2] = {&result.out, &result.err};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (::poll(fds, 2, int(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd &f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    if (timedOut)
        ::kill(pid, SIGKILL);
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    result.finished = !timedOut;
    return result;
}

} // namespace

QByteArray SysCalFixture::run(const QString &program, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const PeerResult r = spawnPeer(program, args, env, 120000);
    if (!r.finished) {
        ADD_FAILURE() << program.toStdString() << " did not finish: " << r.err.toStdString();
        return {};
    }
    if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0)
        ADD_FAILURE() << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << " failed: "
                      << r.err.toStdString();
    return r.out;
}

QByteArray SysCalFixture::khal(const QStringList &args)
{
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
    for (const QString &w : warnings())
        if (w.contains(needle))
            return true;
    return false;
}

double at(const char *ianaId, int y, int mo, int d, int h, int mi, int s)
{
    const QDateTime dt(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(ianaId));
    return double(dt.toSecsSinceEpoch()) - 978307200.0;
}

} // namespace km::syscal::test

// A temporary folder tree configured as the only source, a pinned default zone, the layer's
// warnings collected, and the real peers (khal, todoman, python3) run against the tree.
#pragma once

#include "platform/syscalendar/EKEventStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace km::syscal::test {

class SysCalFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString root() const { return m_dir.path() + QStringLiteral("/cals"); }
    QString folder(const QString &name) const { return root() + QLatin1Char('/') + name; }
    // Makes a collection folder, optionally with displayname and color files.
    QString makeFolder(const QString &name, const QString &displayName = {}, const QString &color = {});
    void writeFile(const QString &path, const QByteArray &bytes);
    // A VCALENDAR around the given components (lines joined with CRLF).
    static QByteArray calendar(const QStringList &componentLines);
    void pinZone(const QByteArray &ianaId);

    // Runs a program; fails the test on a non-zero exit. Returns standard output.
    QByteArray run(const QString &program, const QStringList &args);
    QByteArray khal(const QStringList &args);
    QByteArray todoman(const QStringList &args);
    QByteArray python(const QString &script, const QStringList &args = {});

    QStringList warnings() const;
    void clearWarnings();
    bool warned(const QString &needle) const;

    std::unique_ptr<EKEventStore> newStore() { return std::make_unique<EKEventStore>(); }

    QTemporaryDir m_dir;

private:
    mutable std::mutex m_mutex;
    QStringList m_warnings;
};

// Seconds since 2001 of a wall time in a zone.
double at(const char *ianaId, int y, int mo, int d, int h = 0, int mi = 0, int s = 0);

} // namespace km::syscal::test

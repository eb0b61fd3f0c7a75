// The sync window of a Google Calendar account: its start and end choices (0 to 6, kept in the
// account's "syncMinDate" and "syncMaxDate"), their labels, and the window's dates, computed from
// the current time at each call. A stored choice outside 0 to 6 gives no date and an empty label.
// One thread at a time.
#pragma once

#include "platform/base/Date.h"

#include <QString>
#include <QStringList>
#include <optional>

class KMSyncAccount;

class SyncDate {
public:
    static constexpr quint64 kChoices = 7;
    static constexpr quint64 kDefaultSyncMin = 5; // the last two weeks
    static constexpr quint64 kDefaultSyncMax = 0; // all forward

    // initFromSyncAccount: reads both choices (as 32-bit integers) and builds the label lists.
    explicit SyncDate(KMSyncAccount *account);

    // Now minus (plus) the choice's span; none for choice 0 or a value outside 1 to 6.
    std::optional<km::Date> syncMinDate() const;
    std::optional<km::Date> syncMaxDate() const;
    QString syncMinString() const;
    QString syncMaxString() const;

    quint64 syncMin() const { return m_syncMin; }
    quint64 syncMax() const { return m_syncMax; }
    // A choice of 7 or more becomes the default; the account is written only on a change.
    void setSyncMin(quint64 choice);
    void setSyncMax(quint64 choice);
    const QStringList &syncMinStringsArray() const { return m_minStrings; }
    const QStringList &syncMaxStringsArray() const { return m_maxStrings; }
    KMSyncAccount *syncAccount() const { return m_account; }

    // The choice's span in seconds (none for 0 and values outside the table).
    static std::optional<double> spanForChoice(quint64 choice);

private:
    void store(quint64 *field, quint64 choice, QStringView key);

    KMSyncAccount *m_account = nullptr;
    quint64 m_syncMin = 0;
    quint64 m_syncMax = 0;
    QStringList m_minStrings;
    QStringList m_maxStrings;
};

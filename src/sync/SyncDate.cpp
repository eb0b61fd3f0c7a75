/*
 * Turns an account's stored window choices into dates and labels. The constructor reads both
 * numbers once and translates two label lists; the getters then work from those cached numbers, so
 * a change made to the account elsewhere does not show. The setters go through store, which
 * changes the cached number and the account's value together.
 */
#include "sync/SyncDate.h"

#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"

namespace
{

constexpr double kDay = 86400;
// The index is the choice, so the order must match both label tables. Choice 5 spans 15 days and
// choice 2 spans 186; the 0 at index 0 is not handed out, because spanForChoice answers none for
// it.
constexpr double kSpans[SyncDate::kChoices] = {0, 365 * kDay, 186 * kDay, 93 * kDay, 31 * kDay, 15 * kDay, 7 * kDay};
const char *const kMinLabels[SyncDate::kChoices] = {"Sync All Previous",      "Sync Last One Year",
                                                    "Sync Last Six Months",   "Sync Last Three Months",
                                                    "Sync Last Month",        "Sync Last Two Weeks",
                                                    "Sync Last Week"};
const char *const kMaxLabels[SyncDate::kChoices] = {"Sync All Forward",      "Sync Next One Year",
                                                    "Sync Next Six Months",  "Sync Next Three Months",
                                                    "Sync Next Month",       "Sync Next Two Weeks",
                                                    "Sync Next Week"};

// The account's number read as a 32-bit integer; a negative one lands outside the choices.
quint64 storedChoice(const KMSyncAccount *account, QStringView key)
{
    if (!account)
        return 0;
    // A stored -1 is sign-extended to 2^64 - 1, far above 6, while 2^32 + 5 is cut to 5.
    return quint64(qint64(qint32(account->value(key).toLongLong())));
}

QString labelOf(const QStringList &labels, quint64 choice)
{
    return choice < quint64(labels.size()) ? labels.at(qsizetype(choice)) : QString();
}

} // namespace

SyncDate::SyncDate(KMSyncAccount *account)
    : m_account(account), m_syncMin(storedChoice(account, u"syncMinDate")),
      m_syncMax(storedChoice(account, u"syncMaxDate"))
{
    for (quint64 i = 0; i < kChoices; ++i) {
        m_minStrings << KMLocalizedString(QString::fromLatin1(kMinLabels[i]));
        m_maxStrings << KMLocalizedString(QString::fromLatin1(kMaxLabels[i]));
    }
}

std::optional<double> SyncDate::spanForChoice(quint64 choice)
{
    // "No limit" and "unknown choice" both give none; syncMin and syncMax tell them apart.
    if (choice == 0 || choice >= kChoices)
        return std::nullopt;
    return kSpans[choice];
}

std::optional<km::Date> SyncDate::syncMinDate() const
{
    const std::optional<double> span = spanForChoice(m_syncMin);
    // Choice 6 gives now minus 604800 seconds.
    return span ? std::optional(km::Date(km::Date::now().seconds() - *span)) : std::nullopt;
}

std::optional<km::Date> SyncDate::syncMaxDate() const
{
    const std::optional<double> span = spanForChoice(m_syncMax);
    return span ? std::optional(km::Date(km::Date::now().seconds() + *span)) : std::nullopt;
}

QString SyncDate::syncMinString() const
{
    return labelOf(m_minStrings, m_syncMin);
}

QString SyncDate::syncMaxString() const
{
    return labelOf(m_maxStrings, m_syncMax);
}

void SyncDate::setSyncMin(quint64 choice)
{
    // Passing 9 stores 5.
    store(&m_syncMin, choice < kChoices ? choice : kDefaultSyncMin, u"syncMinDate");
}

void SyncDate::setSyncMax(quint64 choice)
{
    store(&m_syncMax, choice < kChoices ? choice : kDefaultSyncMax, u"syncMaxDate");
}

void SyncDate::store(quint64 *field, quint64 choice, QStringView key)
{
    if (*field == choice)
        return;
    *field = choice;
    // Written as a double; storedChoice turns 5.0 back into 5.
    if (m_account)
        m_account->setValue(key, double(choice));
}

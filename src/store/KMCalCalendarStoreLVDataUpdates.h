// The fix-up routine for databases that an older build wrote: 30 update steps, each run when the
// recorded version (a 32-bit float) lies below its threshold, in table order. Nothing in this
// program calls it; an entry that does sends it to a store made for the purpose before any other
// part of the program uses the database.
// Sources: KMCalCalendarStoreLVDataUpdates.cpp (routine, predicate rewrite, conversions),
// KMCalCalendarStoreLVDataUpdatesSteps1.cpp (steps 1-13), …Steps2.cpp (steps 14-30),
// KMCalCalendarStoreLVDataUpdatesRun.* (what the steps share).
#pragma once

#include "platform/predicate/Predicate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class KMCalCalendarStore;
class KMCalCalendarStoreLVDataUpdatesRun;

class KMCalCalendarStoreLVDataUpdates
{
public:
    using Run = KMCalCalendarStoreLVDataUpdatesRun;

    struct Step {
        int number;
        float threshold;
        const char *name; // as the log lines call it
        void (*perform)(Run &);
    };
    static const QList<Step> &steps();
    // The numbers of the steps due for a recorded version, in the order they run.
    static QList<int> stepsDueForVersion(float version);

    // Runs the due steps, saving as it goes. A step that fails ends the routine: an error line, a
    // backup archive of the database (the original stays), and the later steps do not run.
    static void _doActualDataUpdatesStartingAtVersion(KMCalCalendarStore *store, float version);

    // A copy in which every comparison of keyPath with a constant compares with the constant read as
    // a 32-bit integer; options are kept only on comparisons of "title". Null for a predicate that is
    // neither compound nor comparison; a compound keeps such a subpredicate as it is.
    static km::pred::Predicate
    _predicateByReplacingStringValueWithNumberForKeyPathForPredicate(const QString &keyPath,
                                                                     const km::pred::Predicate &predicate);

    // ---- conversions of single steps ----
    static constexpr int kOrphanBatchSize = 7500;
    static constexpr int kEventCountBatchSize = 1500;
    static constexpr int kLocationAlarmBatchSize = 7500;
    static constexpr int kUidBatchSize = 1000;
    static inline const QString kAttachmentMarker =
        QStringLiteral("<!--This Note has been altered to add KMCalAttachmentInfo -->");
    // Encrypted with the legacy cipher and the installation's identifier, it is the stored
    // "DefaultEncTest" of a database whose credentials still use that cipher.
    static inline const QString kEncryptionCheckText = QStringLiteral("KMDefaultEncryptionTest");
    // The project type for the stored "KMTaskMode" (invalid: not set).
    static qint64 projectTypeForTaskMode(const QVariant &mode);
    // The note text with "<HR>", the marker and the insertions before its first "</body>" (at the
    // end without one).
    static QString noteTextWithAttachmentMarkup(const QString &text, const QStringList &insertions);
    // Identifiers of calendar accounts stored as URLs: the short form, the text itself when it is
    // not of that shape, nullopt when the shape leaves nothing (no change is made then).
    static std::optional<QString> shortCalendarIdentifier(const QString &identifier);
    static std::optional<QString> shortEventIdentifier(const QString &identifier);
    static qint64 mappedAlarmType(qint64 alarmType);
    // The 37 server date-state keys seeded for cloud accounts.
    static const QStringList &serverDateStateKeys();

private:
    static void step01(Run &);
    static void step02(Run &);
    static void step03(Run &);
    static void step04(Run &);
    static void step05(Run &);
    static void step06(Run &);
    static void step07(Run &);
    static void step08(Run &);
    static void step09(Run &);
    static void step10(Run &);
    static void step11(Run &);
    static void step12(Run &);
    static void step13(Run &);
    static void step14(Run &);
    static void step15(Run &);
    static void step16(Run &);
    static void step17(Run &);
    static void step18(Run &);
    static void step19(Run &);
    static void step20(Run &);
    static void step21(Run &);
    static void step22(Run &);
    static void step23(Run &);
    static void step24(Run &);
    static void step25(Run &);
    static void step26(Run &);
    static void step27(Run &);
    static void step28(Run &);
    static void step29(Run &);
    static void step30(Run &);
};

/*
 * Brings a database's data up to date by running numbered steps in table order, and holds
 * conversions for old values. A step is due if the version passed in lies below its threshold; the
 * due steps are picked first and then run through one shared Run. The first step that throws a
 * std::exception ends the series: its unsaved changes are rolled back and a copy of the database
 * is archived. The conversions work on their arguments and keep no data between calls.
 */
#include "store/KMCalCalendarStoreLVDataUpdates.h"

#include "store/IBackup.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLVDataUpdatesRun.h"
#include "foundation/StrictText.h"

#include <QRegularExpression>
#include <QUrl>
#include <limits>

using km::pred::Expression;
using km::pred::ExprKind;
using km::pred::Op;
using km::pred::Predicate;

// Built at the first call and shared from then on. Rows run in the order listed, and the loop
// finds due steps by number, so a new step needs an unused number and a place after the steps it
// builds on.
const QList<KMCalCalendarStoreLVDataUpdates::Step> &KMCalCalendarStoreLVDataUpdates::steps()
{
    using S = KMCalCalendarStoreLVDataUpdates;
    // The second column decides whether a step is due; the text beside it plays no part in the
    // test. The thresholds rise from row to row, so the due steps form an unbroken run at the end
    // of the table.
    static const QList<Step> table = {
        {1, 25106, "25106.0", &S::step01},
        {2, 25115, "25115.0", &S::step02},
        {3, 25210, "25210.0", &S::step03},
        {4, 25307, "25307.0", &S::step04},
        {5, 26113, "26016.0", &S::step05},
        {6, 30000, "3.0", &S::step06},
        {7, 30108, "3.01", &S::step07},
        {8, 31003, "3.10", &S::step08},
        {9, 32027, "3.20", &S::step09},
        {10, 32103, "3.21", &S::step10},
        {11, 33016, "3.30", &S::step11},
        {12, 33030, "3.30.30", &S::step12},
        {13, 35149, "3.51", &S::step13},
        {14, 40030, "4.0", &S::step14},
        {15, 40162, "4.01", &S::step15},
        {16, 41023, "4.50 (formerly known as 4.10)", &S::step16},
        {17, 49901, "4.99.01", &S::step17},
        {18, 50194, "5.01.94 (M8b2)", &S::step18},
        {19, 50207, "5.02.07 (M8b3)", &S::step19},
        {20, 50219, "5.02.19 (M8 RC)", &S::step20},
        {21, 50227, "5.02.27 (M9)", &S::step21},
        {22, 50268, "50268 (iOS 5.01)", &S::step22},
        {23, 50275, "50275 (iOS 5.03)", &S::step23},
        {24, 50303, "50303 (iOS 5.1)", &S::step24},
        {25, 50311, "50311.0", &S::step25},
        {26, 50337, "50337 (iOS 5.21)", &S::step26},
        {27, 50358, "v1.0b6 (50357)", &S::step27},
        {28, 50389, "50389 (iOS 5.34 / macOS 1.01)", &S::step28},
        {29, 50401, "50401 (iOS 5.36 / macOS 1.03)", &S::step29},
        {30, 50420, "50420 (iOS 5.40 / macOS 1.05)", &S::step30},
    };
    return table;
}

// A step whose threshold equals the version is not due: 50401 gives [30], because 50401 < 50420
// holds but 50401 < 50401 does not, and 50420 gives an empty list. A float holds whole numbers of
// this size exactly, so no rounding blurs the test.
QList<int> KMCalCalendarStoreLVDataUpdates::stepsDueForVersion(float version)
{
    QList<int> due;
    for (const Step &step : steps())
        if (version < step.threshold)
            due << step.number;
    return due;
}

void KMCalCalendarStoreLVDataUpdates::_doActualDataUpdatesStartingAtVersion(KMCalCalendarStore *store,
                                                                            float version)
{
    Run run(store, std::source_location::current());
    // Settled before the first step runs, so nothing a step changes can alter which steps follow.
    const QList<int> due = stepsDueForVersion(version);
    for (const Step &step : steps()) {
        if (!due.contains(step.number))
            continue;
        run.beginStep();
        try {
            step.perform(run);
        } catch (const std::exception &e) {
            run.error(QStringLiteral("ERROR: KMCalCalendarStore hit an error attempting to perform data updates.  %1")
                          .arg(QString::fromUtf8(e.what())));
            // What the failed step left unsaved must not reach a later save.
            store->rollbackChanges();
            run.error(QStringLiteral("Archiving database"));
            // The archive is a copy: the database stays where it is, with what earlier steps saved.
            auto *backup = km::store::IBackup::registered();
            // A missing backup facility is turned into an error of its own, so both kinds of
            // failure reach the same log line.
            const km::Error archived = backup ? backup->archiveDatabase(false, false, false)
                                              : km::Error(QStringLiteral("KMCalCalendarStore"), 1,
                                                          {{QStringLiteral("NSLocalizedDescription"),
                                                            QStringLiteral("no backup facility")}});
            if (archived)
                run.error(QStringLiteral("Archiving the database failed: %1").arg(archived.toString()));
            // Ends the whole series, so later steps do not run on data that the failed one left
            // unconverted.
            return;
        }
    }
}

// ---- predicate rewrite ----

namespace
{

// NSString's intValue: leading blanks, an optional sign, then digits; clamped to 32 bits.
qint32 intValueOfText(const QString &text)
{
    // Clamped in 64 bits before narrowing: "3000000000" gives 2147483647 and does not wrap to a
    // negative number.
    return qint32(qBound<qint64>(std::numeric_limits<qint32>::min(), km::text::leadingInteger(text),
                                 qint64(std::numeric_limits<qint32>::max())));
}

qint32 intValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    if (value.metaType().id() == QMetaType::QString)
        return intValueOfText(value.toString());
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        return 0;
    // Clamped before the cast, since casting a double beyond the integer's range is undefined. The
    // fraction is cut off, so 2.9 gives 2.
    return qint32(qBound<double>(double(std::numeric_limits<qint32>::min()), d, double(std::numeric_limits<qint32>::max())));
}

bool isKeyPath(const Expression &e, const QString &keyPath)
{
    return e.kind() == ExprKind::KeyPath && !e.hasOperand() && e.keyPath() == keyPath;
}

// Only a constant has a value to read as a number; other expressions stay as they are.
Expression asNumber(const Expression &e)
{
    if (e.kind() != ExprKind::Constant)
        return e;
    return Expression::constant(QVariant(intValue(e.constantValue())));
}

} // namespace

Predicate KMCalCalendarStoreLVDataUpdates::_predicateByReplacingStringValueWithNumberForKeyPathForPredicate(
    const QString &keyPath, const Predicate &predicate)
{
    // Rebuilds the tree from the leaves up and keeps the compound type. With the key path
    // priority, "priority == '3' AND title == '3'" becomes "priority == 3 AND title == '3'".
    if (predicate.isCompound()) {
        QList<Predicate> rewritten;
        for (const Predicate &sub : predicate.subpredicates()) {
            const Predicate r = _predicateByReplacingStringValueWithNumberForKeyPathForPredicate(keyPath, sub);
            // A null result means the part could not be rewritten. The part is then kept as it
            // was, so the compound loses no condition.
            rewritten << (r.isNull() ? sub : r);
        }
        return Predicate::compound(predicate.compoundType(), rewritten);
    }
    if (predicate.isComparison()) {
        Expression left = predicate.left();
        Expression right = predicate.right();
        // Either side may hold the key path, and the constant opposite it is converted.
        // Comparisons of other key paths keep both sides but are rebuilt below as well.
        const bool leftIsKey = isKeyPath(left, keyPath);
        const bool rightIsKey = isKeyPath(right, keyPath);
        if (leftIsKey)
            right = asNumber(right);
        if (rightIsKey)
            left = asNumber(left);
        // A custom comparison is defined by its selector, which the general constructor below does
        // not take.
        if (predicate.op() == Op::CustomSelector)
            return Predicate::custom(left, right, predicate.customSelector());
        const QString title = QStringLiteral("title");
        // Options such as ignoring case survive for comparisons on title; every other comparison
        // is rebuilt with none.
        const bool keepsOptions = isKeyPath(left, title) || isKeyPath(right, title);
        return Predicate::comparison(left, predicate.op(), right, predicate.modifier(),
                                     keepsOptions ? predicate.options() : 0);
    }
    // This Run has no store and serves for the log message alone.
    Run(nullptr, std::source_location::current())
        .verbose(QStringLiteral("_predicateByReplacingStringValueWithNumberForKeyPath: Unexpected type of predicate!  %1")
                     .arg(predicate.isNull() ? QStringLiteral("(null)") : predicate.format()));
    // At the top level the caller gets this null predicate and must not take it for a rewritten
    // one.
    return Predicate();
}

// ---- conversions ----

qint64 KMCalCalendarStoreLVDataUpdates::projectTypeForTaskMode(const QVariant &mode)
{
    // A missing mode is read as 0 and so gives 2, like any other mode except 1 and 2.
    switch (mode.isValid() ? mode.toLongLong() : 0) {
    case 1:
        return 1;
    case 2:
        return 0;
    default:
        return 2;
    }
}

QString KMCalCalendarStoreLVDataUpdates::noteTextWithAttachmentMarkup(const QString &text,
                                                                      const QStringList &insertions)
{
    // The block goes before the first "</body>", or at the end if there is none. "<body>Hi</body>"
    // with [x, y] becomes "<body>Hi", the rule, the marker, "xy" and "</body>". An earlier marker
    // is not looked for, so a second call adds a second block.
    QString out = text;
    qsizetype at = out.indexOf(QStringLiteral("</body>"));
    if (at < 0)
        at = out.size();
    out.insert(at, QStringLiteral("<HR>") + kAttachmentMarker + insertions.join(QString()));
    return out;
}

namespace
{

// Percent escapes removed; nullopt for an escape that is not valid UTF-8 or a bad escape.
std::optional<QString> removingPercentEncoding(const QString &text)
{
    // Finds a percent sign without two hex digits after it, as in "100%". Qt's decoder reports no
    // error for this, so it has to be caught beforehand.
    static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (badEscape.match(text).hasMatch())
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    const QString decoded = QString::fromUtf8(bytes);
    // Decoding replaces invalid UTF-8 with a substitute character, so encoding again gives other
    // bytes. "%FF" fails this way, while "a%20b" passes and gives "a b".
    if (decoded.toUtf8() != bytes)
        return std::nullopt;
    return decoded;
}

} // namespace

std::optional<QString> KMCalCalendarStoreLVDataUpdates::shortCalendarIdentifier(const QString &identifier)
{
    const qsizetype slash = identifier.lastIndexOf(u'/');
    // Anything that does not begin with "http" counts as short already and is returned unchanged.
    if (!identifier.startsWith(QStringLiteral("http")) || slash < 0)
        return identifier;
    const QString last = identifier.mid(slash + 1);
    // An identifier ending in a slash has no last part to use. Otherwise the last part is decoded,
    // so ".../work%20list" gives "work list".
    if (last.isEmpty())
        return std::nullopt;
    return removingPercentEncoding(last);
}

std::optional<QString> KMCalCalendarStoreLVDataUpdates::shortEventIdentifier(const QString &identifier)
{
    // Captures a path segment containing an encoded at sign and the last segment, with at least
    // two slashes between them. "feeds/a%40b/full/e1" gives "a%40b" and "e1", which are joined and
    // decoded to "a@b/e1".
    static const QRegularExpression pattern(QStringLiteral("(.*/)([^/]*%40[^/]*)(/.*/)([^/]*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(identifier);
    // An identifier of another shape stays as it is. That includes a result such as "a@b/e1", so
    // converting it again does no harm.
    if (!match.hasMatch())
        return identifier;
    const QString who = match.captured(2);
    const QString event = match.captured(4);
    // A trailing slash leaves the event part empty, and there is no short form then.
    if (who.isEmpty() || event.isEmpty())
        return std::nullopt;
    return removingPercentEncoding(who + u'/' + event);
}

// Must be applied once to each stored value, because results are themselves inputs: 5 becomes 0,
// and a second pass would turn that 0 into 1. It cannot be reversed either, as 0 and 3 both give
// 1. Unlisted values such as 2 pass unchanged.
qint64 KMCalCalendarStoreLVDataUpdates::mappedAlarmType(qint64 alarmType)
{
    switch (alarmType) {
    case 5:
        return 0;
    case 0:
    case 3:
        return 1;
    case 1:
        return 2;
    case 4:
        return 3;
    case 6:
        return 4;
    default:
        return alarmType;
    }
}

// Edit and delete keys come in pairs, except for the preferences, which have an edit key alone.
// The list is built once, so the returned reference stays valid.
const QStringList &KMCalCalendarStoreLVDataUpdates::serverDateStateKeys()
{
    static const QStringList keys = {
        QStringLiteral("lastCalendarEdit"),      QStringLiteral("lastCalendarDelete"),
        QStringLiteral("lastContextEdit"),       QStringLiteral("lastContextDelete"),
        QStringLiteral("lastTagEdit"),           QStringLiteral("lastTagDelete"),
        QStringLiteral("lastSmartGroupEdit"),    QStringLiteral("lastSmartGroupDelete"),
        QStringLiteral("lastFolderEdit"),        QStringLiteral("lastFolderDelete"),
        QStringLiteral("lastTaskEdit"),          QStringLiteral("lastTaskDelete"),
        QStringLiteral("lastEventEdit"),         QStringLiteral("lastEventDelete"),
        QStringLiteral("lastNoteEdit"),          QStringLiteral("lastNoteDelete"),
        QStringLiteral("lastVoiceNoteEdit"),     QStringLiteral("lastVoiceNoteDelete"),
        QStringLiteral("lastKMTemplateEdit"),    QStringLiteral("lastKMTemplateDelete"),
        QStringLiteral("lastTaskTemplateEdit"),  QStringLiteral("lastTaskTemplateDelete"),
        QStringLiteral("lastEventTemplateEdit"), QStringLiteral("lastEventTemplateDelete"),
        QStringLiteral("lastExceptionEdit"),     QStringLiteral("lastExceptionDelete"),
        QStringLiteral("lastAlarmEdit"),         QStringLiteral("lastAlarmDelete"),
        QStringLiteral("lastAttendeeEdit"),      QStringLiteral("lastAttendeeDelete"),
        QStringLiteral("lastDelegateEdit"),      QStringLiteral("lastDelegateDelete"),
        QStringLiteral("lastLocationEdit"),      QStringLiteral("lastLocationDelete"),
        QStringLiteral("lastAttachmentEdit"),    QStringLiteral("lastAttachmentDelete"),
        QStringLiteral("lastPreferencesEdit"),
    };
    return keys;
}

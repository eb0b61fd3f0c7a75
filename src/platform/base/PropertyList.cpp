/*
 * Converts between QVariant trees and the XML form of property lists, in memory and in files.
 * Writer recurses over a tree and appends indented lines to one buffer; the first value without a
 * form stops it and sets an error with its key path. Reader loops over stream tokens and keeps its
 * open containers on its own stack, handing each finished value to the container around it. Bytes
 * that begin with the binary signature go to fromBinary through fromData, whereas fromXml refuses
 * them. Failure shows as an empty array, a null QVariant or false, and callers may pass no Error
 * pointer.
 */
#include "platform/base/PropertyList.h"

#include "platform/base/Date.h"
#include "platform/base/LimitedFileRead.h"
#include "platform/base/ValueKind.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QXmlStreamReader>
#include <cmath>
#include <limits>
#include <vector>

namespace km {

Error PropertyList::makeError(int code, const QString &text)
{
    return Error::make(kErrorDomain, code, text);
}

namespace {

using Limits = PropertyListLimits;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March here, so a leap day falls at the end of its year and needs no
    // special case. January and February therefore belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted by 399 first to round down: y
    // = -1 gives era -1 and yoe 399, keeping yoe within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year. For 1970-01-01, y is 1969, era is 4, yoe is 369 and doy is
    // 306; doe becomes 135080, and 4 * 146097 + 135080 - 719468 is 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

void civilFromDays(qint64 z, qint64 &y, unsigned &m, unsigned &d)
{
    // Moves the origin from 1970-01-01 to 0000-03-01, the start of a 400-year era, which has
    // 146097 days.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. Day 0 gives doe 135080, hence (135080 - 92 +
    // 3 - 0) / 365 = 369, and the steps below arrive at 1970-01-01 again.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<qint64>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // Undoes the March-based year: January and February belong to the next calendar year.
    y += m <= 2;
}

// ---------------------------------------------------------------- writer

class Writer {
public:
    // Holds partial text after a failure, so it may be used only when value() returned true.
    QByteArray out;
    Error error;

    // Appends one value at the given indentation and calls itself through dict() and array(). The
    // path serves error messages only. A false return means error is set, and the callers pass it
    // straight up.
    bool value(const QVariant &v, int depth, const QString &path)
    {
        const int type = v.typeId();
        // The id of a registered type is assigned at run time, so it cannot be a case label in the
        // switch below.
        if (type == qMetaTypeId<km::Date>())
            return date(v.value<km::Date>(), depth, path);
        // Integers of every width are handled here together, ahead of the switch. Those that do
        // not fit must be refused first, because toLongLong would turn an unsigned value above
        // 2^63-1 into a negative one.
        if (classify(v) == ValueKind::Integer) {
            if (!fitsInt64(v))
                return fail(path, QStringLiteral("the integer %1 is larger than 2^63-1").arg(v.toULongLong()));
            line(depth, "<integer>" + QByteArray::number(v.toLongLong()) + "</integer>");
            return true;
        }
        switch (type) {
        case QMetaType::QVariantMap:
            return dict(v.toMap(), depth, path);
        case QMetaType::QVariantHash: {
            // A hash has no fixed order, so it is copied into a map; equal hashes then give the
            // same text.
            const QVariantHash h = v.toHash();
            QVariantMap m;
            for (auto it = h.begin(); it != h.end(); ++it)
                m.insert(it.key(), it.value());
            return dict(m, depth, path);
        }
        case QMetaType::QVariantList:
            return array(v.toList(), depth, path);
        case QMetaType::QStringList: {
            QVariantList l;
            for (const QString &s : v.toStringList())
                l.append(s);
            return array(l, depth, path);
        }
        case QMetaType::QString:
            return text("string", v.toString(), depth, path);
        case QMetaType::Bool:
            line(depth, v.toBool() ? "<true/>" : "<false/>");
            return true;
        case QMetaType::Double:
        case QMetaType::Float:
            line(depth, "<real>" + realText(v.toDouble()) + "</real>");
            return true;
        case QMetaType::QByteArray:
            return data(v.toByteArray(), depth);
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            // An invalid QDateTime has no point in time to convert, so it is refused before
            // km::Date sees it.
            if (!dt.isValid())
                return fail(path, QStringLiteral("an invalid date"));
            return date(km::Date::fromQDateTime(dt), depth, path);
        }
        default:
            break;
        }
        // Reached only by types without a case above. A null QVariant that still carries a type
        // such as QString has already been written there as an empty value.
        if (!v.isValid() || v.isNull())
            return fail(path, QStringLiteral("a null value"));
        return fail(path, QStringLiteral("a value of type %1").arg(QString::fromLatin1(v.typeName())));
    }

    // The special values are spelled out by hand in forms that parseReal accepts again.
    static QByteArray realText(double d)
    {
        if (std::isnan(d))
            return "nan";
        if (std::isinf(d))
            return d > 0 ? "+infinity" : "-infinity";
        // Negative zero compares equal to zero, so only its sign bit tells the two apart.
        if (d == 0 && std::signbit(d))
            return "-0.0";
        // Shortest text that reads back to the same double.
        return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }

private:
    bool fail(const QString &path, const QString &what)
    {
        // The path names the place of the value, such as "a.b[2]"; it is empty only for the root,
        // which gets a name of its own.
        error = PropertyList::makeError(PropertyList::UnsupportedValueError,
                          QStringLiteral("%1 cannot be stored in a property list (at %2)")
                              .arg(what, path.isEmpty() ? QStringLiteral("the root") : path));
        return false;
    }

    void line(int depth, const QByteArray &text)
    {
        // Indentation and newline stay outside the element's tags, so they never become part of a
        // string's content.
        out.append(depth, '\t');
        out.append(text);
        out.append('\n');
    }

    // XML escaping; characters XML 1.0 cannot carry are refused, CR is kept as a reference so
    // that readers do not turn it into LF.
    bool escape(const QString &s, QByteArray &to, const QString &path)
    {
        QString esc;
        esc.reserve(s.size());
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s.at(i);
            const char16_t u = c.unicode();
            // A valid surrogate pair is copied whole, and ++i skips its second half. Whatever
            // surrogate reaches the next check is therefore unpaired.
            if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
                esc.append(c);
                esc.append(s.at(++i));
                continue;
            }
            // Of the characters below U+0020, XML 1.0 allows only tab, LF and CR. An unpaired
            // surrogate has no UTF-8 form either.
            if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != '\t' && u != '\n' && u != '\r'))
                return fail(path, QStringLiteral("a string with the character U+%1")
                                      .arg(static_cast<uint>(u), 4, 16, QLatin1Char('0')).toUpper());
            switch (u) {
            case '&': esc.append(QStringLiteral("&amp;")); break;
            case '<': esc.append(QStringLiteral("&lt;")); break;
            // Character data may not contain the sequence "]]>", which a plain '>' could complete.
            case '>': esc.append(QStringLiteral("&gt;")); break;
            case '\r': esc.append(QStringLiteral("&#13;")); break;
            default: esc.append(c);
            }
        }
        to = esc.toUtf8();
        return true;
    }

    bool text(const char *tag, const QString &s, int depth, const QString &path)
    {
        // Escaping is finished before anything is appended, so a refused string leaves no
        // half-written line.
        QByteArray esc;
        if (!escape(s, esc, path))
            return false;
        line(depth, QByteArray("<") + tag + ">" + esc + "</" + tag + ">");
        return true;
    }

    bool dict(const QVariantMap &m, int depth, const QString &path)
    {
        // An empty container takes the short form; Reader sees a start and an end tag for it just
        // the same.
        if (m.isEmpty()) {
            line(depth, "<dict/>");
            return true;
        }
        line(depth, "<dict>");
        for (auto it = m.begin(); it != m.end(); ++it) {
            // Path of the entry for error messages: key "b" inside "a" gives "a.b", and a key of
            // the root stands alone.
            const QString sub = path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key();
            // The key goes through text() as well, so it is escaped and can be refused like any
            // string. It must precede its value, which Reader pairs with the last key seen.
            if (!text("key", it.key(), depth + 1, sub) || !value(it.value(), depth + 1, sub))
                return false;
        }
        line(depth, "</dict>");
        return true;
    }

    bool array(const QVariantList &l, int depth, const QString &path)
    {
        if (l.isEmpty()) {
            line(depth, "<array/>");
            return true;
        }
        line(depth, "<array>");
        // Elements are named by index in error messages: the third one of "a" is "a[2]", and the
        // first one of a root array is "[0]".
        for (qsizetype i = 0; i < l.size(); ++i)
            if (!value(l.at(i), depth + 1, QStringLiteral("%1[%2]").arg(path).arg(i)))
                return false;
        line(depth, "</array>");
        return true;
    }

    bool data(const QByteArray &bytes, int depth)
    {
        line(depth, "<data>");
        const QByteArray b64 = bytes.toBase64();
        // Wraps the base64 text at 76 characters. 100 bytes encode to 136 characters, giving lines
        // of 76 and 60. An empty array yields no line between the tags, and Reader strips the
        // whitespace before decoding.
        for (qsizetype i = 0; i < b64.size(); i += 76)
            line(depth, b64.mid(i, 76));
        line(depth, "</data>");
        return true;
    }

    bool date(km::Date d, int depth, const QString &path)
    {
        // Rounds down, also before 1970: -0.5 becomes -1, that is 1969-12-31T23:59:59Z. The range
        // test below is written as a negation so that NaN fails it too, and it must come before
        // the cast to qint64, which is undefined for NaN and for values out of range.
        const double unix = std::floor(d.unixTime());
        // Four-digit years, 0000 to 9999 (the distant past is 0000-12-30 in the proleptic calendar).
        if (!(unix >= -62167219200.0 && unix <= 253402300799.0))
            return fail(path, QStringLiteral("a date outside the years 0 to 9999"));
        const qint64 secs = static_cast<qint64>(unix);
        qint64 days = secs / 86400, rem = secs % 86400;
        // Division truncates toward zero, so a time before 1970 can leave a negative remainder.
        // For secs = -1, days 0 and rem -1 become days -1 and rem 86399.
        if (rem < 0) {
            rem += 86400;
            --days;
        }
        qint64 y;
        unsigned m, dd;
        civilFromDays(days, y, m, dd);
        // Every field is padded with zeros because parseDate accepts only fixed widths; year 1 is
        // written as 0001.
        const QByteArray text = QStringLiteral("%1-%2-%3T%4:%5:%6Z")
                                    .arg(y, 4, 10, QLatin1Char('0'))
                                    .arg(m, 2, 10, QLatin1Char('0'))
                                    .arg(dd, 2, 10, QLatin1Char('0'))
                                    .arg(rem / 3600, 2, 10, QLatin1Char('0'))
                                    .arg(rem / 60 % 60, 2, 10, QLatin1Char('0'))
                                    .arg(rem % 60, 2, 10, QLatin1Char('0'))
                                    .toLatin1();
        line(depth, "<date>" + text + "</date>");
        return true;
    }
};

// ---------------------------------------------------------------- reader

bool parseInteger(const QString &raw, qint64 &out)
{
    // Accepts decimal digits or 0x with hex digits, after at most one sign and with whitespace
    // around them. The magnitude is parsed unsigned, as that of -2^63 does not fit a qint64. The
    // output is set only on success.
    QString t = raw.trimmed();
    bool negative = false;
    QString digits = t;
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.startsWith(QLatin1Char('-'));
        digits = digits.mid(1);
    }
    // Refuses a lone sign and a doubled one such as "--5", so that the number parser below is not
    // given a second sign to interpret.
    if (digits.isEmpty() || digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+')))
        return false;
    bool ok = false;
    qulonglong magnitude;
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = digits.mid(2);
        if (digits.isEmpty())
            return false;
        magnitude = digits.toULongLong(&ok, 16);
    } else {
        // isDigit also accepts the digits of other scripts, which all lie above '9'; the second
        // test limits the text to 0 through 9.
        for (QChar c : digits)
            if (!c.isDigit() || c.unicode() > '9')
                return false;
        magnitude = digits.toULongLong(&ok, 10);
    }
    if (!ok)
        return false;
    constexpr qulonglong maxPositive = static_cast<qulonglong>(std::numeric_limits<qint64>::max());
    // The negative range reaches one further than the positive one. For "-9223372036854775808" the
    // magnitude equals maxPositive + 1 and maps directly to the minimum, because a qint64 cannot
    // hold it to be negated.
    if (negative) {
        if (magnitude > maxPositive + 1)
            return false;
        out = magnitude == maxPositive + 1 ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(magnitude);
    } else {
        if (magnitude > maxPositive)
            return false;
        out = static_cast<qint64>(magnitude);
    }
    return true;
}

bool parseReal(const QString &raw, double &out)
{
    // Lower case lets the names below match in any spelling, such as "+Infinity". They are
    // compared before the text is treated as a number.
    const QString t = raw.trimmed().toLower();
    if (t == QLatin1String("nan") || t == QLatin1String("+nan") || t == QLatin1String("-nan")) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    for (const char *inf : {"inf", "+inf", "infinity", "+infinity"})
        if (t == QLatin1String(inf)) {
            out = std::numeric_limits<double>::infinity();
            return true;
        }
    for (const char *inf : {"-inf", "-infinity"})
        if (t == QLatin1String(inf)) {
            out = -std::numeric_limits<double>::infinity();
            return true;
        }
    bool ok = false;
    // Uses the C locale, so the decimal separator is a point whatever the user's settings. A
    // number too large for a double, such as 1e999, is refused; only the names above yield
    // infinity. On failure the output may hold a meaningless value, which the caller must ignore.
    out = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(out);
}

bool parseDate(const QString &raw, km::Date &out)
{
    // The pattern fixes the widths and requires the Z, so times with another zone offset are
    // refused. It is compiled once and shared by all calls.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(\\.\\d+)?Z$"));
    const auto m = re.match(raw.trimmed());
    if (!m.hasMatch())
        return false;
    const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
    const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).toInt();
    // February is listed with 29 days; the leap-year test afterwards refuses that day in other
    // years, for instance in 1900 but not in 2000.
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes monthDays. A seconds value of 60 is refused, so leap
    // seconds cannot be read.
    if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h > 23 || mi > 59 || s > 59)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap)
        return false;
    const qint64 days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    double unix = static_cast<double>(days * 86400 + h * 3600 + mi * 60 + s);
    // The capture includes its point, so ".25" is parsed as "0.25". The fraction counts forward
    // also before 1970: 1969-12-31T23:59:59.25Z is -1 + 0.25 = -0.75.
    if (m.hasCaptured(7))
        unix += QLocale::c().toDouble(QLatin1Char('0') + m.captured(7));
    out = km::Date::fromUnixTime(unix);
    return true;
}

// Builds the tree without recursion. The stack holds a frame for each open <plist>, <dict> and
// <array>; leaf elements are read whole within startElement and never get one. An instance serves
// a single run, since the root, the error and the element budget are not reset.
class Reader {
public:
    Reader(const QByteArray &bytes, const Limits &limits) : xml(bytes), elementsLeft(limits.maximumElements) {}

    QVariant run(Error *error)
    {
        // The first error, from the parser or from the checks here, ends the loop.
        while (!xml.atEnd() && err.isNull()) {
            const auto token = xml.readNext();
            switch (token) {
            case QXmlStreamReader::StartElement:
                startElement();
                break;
            case QXmlStreamReader::EndElement:
                endElement();
                break;
            case QXmlStreamReader::Characters:
                // Leaf text is consumed elsewhere, so characters seen here lie between elements,
                // where only indentation and line breaks are allowed.
                if (!xml.isWhitespace())
                    malformed(QStringLiteral("text outside a value element"));
                break;
            case QXmlStreamReader::EntityReference:
                malformed(QStringLiteral("an unknown entity"));
                break;
            default:
                break; // document start/end, DTD, comments, processing instructions
            }
        }
        // Input that stops too early ends the loop with a parser error, which is reported ahead of
        // the vaguer "no value".
        if (err.isNull() && xml.hasError())
            malformed(xml.errorString());
        if (err.isNull() && !haveRoot)
            malformed(QStringLiteral("no value"));
        if (!err.isNull()) {
            if (error)
                *error = err;
            return {};
        }
        return root;
    }

private:
    enum Kind { Plist, Dict, Array };
    // One open container. A Dict fills map, an Array fills list, and a Plist keeps its single
    // value as the first entry of list. The key counts only while hasKey is true.
    struct Frame {
        Kind kind;
        QVariantMap map;
        QVariantList list;
        QString key;
        bool hasKey = false;
        bool hasValue = false; // plist frame: its one value
    };

    QXmlStreamReader xml;
    std::vector<Frame> stack;
    QVariant root;
    bool haveRoot = false;
    Error err;
    qint64 elementsLeft;

    void malformed(const QString &why)
    {
        // Keeps the first error; later ones are often mere consequences of it.
        if (!err.isNull())
            return;
        err = PropertyList::makeError(PropertyList::MalformedError,
                        QStringLiteral("Not a valid property list (line %1): %2").arg(xml.lineNumber()).arg(why));
    }

    // Hands a finished value to the innermost open container, or makes it the root when none is
    // open. In <plist><array/></plist> the array goes to the plist frame, and the end of <plist>
    // passes it on to the root. A value without a <plist> around it becomes the root directly.
    void add(QVariant v)
    {
        if (stack.empty()) {
            if (haveRoot)
                return malformed(QStringLiteral("more than one top-level value"));
            root = std::move(v);
            haveRoot = true;
            return;
        }
        Frame &f = stack.back();
        switch (f.kind) {
        case Plist:
            if (f.hasValue)
                return malformed(QStringLiteral("more than one value in <plist>"));
            f.list.append(std::move(v));
            f.hasValue = true;
            break;
        case Array:
            f.list.append(std::move(v));
            break;
        case Dict:
            if (!f.hasKey)
                return malformed(QStringLiteral("a dictionary value without a <key>"));
            // When a key occurs twice, the later value replaces the earlier one. Clearing hasKey
            // makes the next value need a key of its own.
            f.map.insert(f.key, std::move(v));
            f.hasKey = false;
            break;
        }
    }

    QString leafText()
    {
        // Reads up to and including the element's end tag, so run() gets no EndElement for a leaf.
        // A child element inside it is an error. Callers must check err before they use the text.
        const QString t = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml.hasError())
            malformed(xml.errorString());
        return t;
    }

    void startElement()
    {
        const QStringView name = xml.name();
        // Short-circuiting leaves <plist> and <key> out of the count, as they are not values. With
        // a limit of 2, the counter goes to 1 and then 0, and the third value is refused. The
        // error is set directly because malformed() would give it another code.
        if (name != u"plist" && name != u"key" && --elementsLeft < 0) {
            err = PropertyList::makeError(PropertyList::TooLargeError, QStringLiteral("The property list holds more values than the limit."));
            return;
        }
        if (name == u"plist") {
            if (!stack.empty() || haveRoot)
                return malformed(QStringLiteral("a nested <plist>"));
            stack.push_back(Frame{Plist, {}, {}, {}});
        } else if (name == u"dict" || name == u"array") {
            // Deeper values would exhaust the stack when they are destroyed or written.
            const size_t depth = stack.size() - (!stack.empty() && stack.front().kind == Plist ? 1 : 0);
            // The depth is the number of containers already open, not counting <plist>, so the
            // limit is the same with and without that wrapper. The 512th nested container is
            // accepted and the 513th refused, as in the binary reader.
            if (depth >= size_t(PropertyList::kMaximumDepth))
                return malformed(QStringLiteral("values nested deeper than %1 levels").arg(PropertyList::kMaximumDepth));
            stack.push_back(Frame{name == u"dict" ? Dict : Array, {}, {}, {}});
        } else if (name == u"key") {
            // Also catches a second <key> before the first one has received its value.
            if (stack.empty() || stack.back().kind != Dict || stack.back().hasKey)
                return malformed(QStringLiteral("a <key> out of place"));
            const QString k = leafText();
            // No error check is needed here: if the text could not be read, run() stops before the
            // key is used.
            stack.back().key = k;
            stack.back().hasKey = true;
        } else if (name == u"string") {
            // The text is kept exactly as it stands, surrounding whitespace included, unlike that
            // of numbers and dates.
            const QString s = leafText();
            if (err.isNull())
                add(s);
        } else if (name == u"integer") {
            const QString s = leafText();
            qint64 i = 0;
            if (!err.isNull())
                return;
            if (!parseInteger(s, i))
                return malformed(QStringLiteral("the integer \"%1\" is not a signed 64-bit number").arg(s.left(40)));
            add(QVariant::fromValue<qint64>(i));
        } else if (name == u"real") {
            const QString s = leafText();
            double d = 0;
            if (!err.isNull())
                return;
            if (!parseReal(s, d))
                return malformed(QStringLiteral("the real \"%1\" is not a number").arg(s.left(40)));
            add(d);
        } else if (name == u"true" || name == u"false") {
            // Must be evaluated before leafText(), since name is only a view into the reader's
            // data and that call moves the reader on.
            const bool b = name == u"true";
            const QString s = leafText();
            if (!err.isNull())
                return;
            if (!s.trimmed().isEmpty())
                return malformed(QStringLiteral("text inside a boolean"));
            add(b);
        } else if (name == u"date") {
            const QString s = leafText();
            km::Date d;
            if (!err.isNull())
                return;
            if (!parseDate(s, d))
                return malformed(QStringLiteral("the date \"%1\" is not of the form yyyy-MM-ddTHH:mm:ssZ").arg(s.left(40)));
            add(QVariant::fromValue(d));
        } else if (name == u"data") {
            QString s = leafText();
            if (!err.isNull())
                return;
            // Line breaks and indentation are usual inside <data>, as Writer puts them there too,
            // but the strict decoding that follows would reject them.
            s.remove(QRegularExpression(QStringLiteral("\\s")));
            // Fails on any character outside the base64 alphabet instead of skipping it. A
            // character that Latin-1 cannot hold turns into '?', which is outside that alphabet
            // too.
            auto decoded = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return malformed(QStringLiteral("<data> that is not base64"));
            add(*decoded);
        } else {
            malformed(QStringLiteral("the unknown element <%1>").arg(name.toString().left(40)));
        }
    }

    void endElement()
    {
        // Leaf elements are consumed by readElementText; only containers end here.
        if (stack.empty())
            return malformed(QStringLiteral("an unexpected end tag"));
        // The frame has to leave the stack before add() runs, so that the value goes to the
        // enclosing container and not into itself.
        Frame f = std::move(stack.back());
        stack.pop_back();
        switch (f.kind) {
        case Plist:
            // Guards the first() call below, which needs a non-empty list.
            if (!f.hasValue)
                return malformed(QStringLiteral("an empty <plist>"));
            add(f.list.first());
            break;
        case Dict:
            if (f.hasKey)
                return malformed(QStringLiteral("a <key> without a value"));
            add(std::move(f.map));
            break;
        case Array:
            add(std::move(f.list));
            break;
        }
    }
};

} // namespace

QByteArray PropertyList::toXml(const QVariant &root, Error *error)
{
    Writer w;
    w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n";
    // The partial text in w.out is dropped on failure, so no caller ever receives a truncated
    // list.
    if (!w.value(root, 0, QString())) {
        if (error)
            *error = w.error;
        return {};
    }
    w.out.append("</plist>\n");
    return w.out;
}

QVariant PropertyList::fromXml(const QByteArray &bytes, Error *error, const PropertyListLimits &limits)
{
    // Tested ahead of the size, so a binary list is reported as such even when it is too large as
    // well.
    if (bytes.startsWith("bplist")) {
        if (error)
            *error = makeError(BinaryFormatError, QStringLiteral("This is a binary property list, where an XML one is required."));
        return {};
    }
    if (!withinSize(bytes, limits, error))
        return {};
    return Reader(bytes, limits).run(error);
}

bool PropertyList::withinSize(const QByteArray &bytes, const PropertyListLimits &limits, Error *error)
{
    // The limit is inclusive: input of exactly maximumBytes passes.
    if (bytes.size() <= limits.maximumBytes)
        return true;
    if (error)
        *error = makeError(TooLargeError, QStringLiteral("The property list is larger than %1 bytes.").arg(limits.maximumBytes));
    return false;
}

QVariant PropertyList::fromData(const QByteArray &bytes, Error *error, const PropertyListLimits &limits)
{
    // Compares only the six letters of the signature. The version digits after them are checked by
    // the binary reader, which has its own error for an unknown version.
    return bytes.startsWith("bplist") ? fromBinary(bytes, error, limits) : fromXml(bytes, error, limits);
}

bool PropertyList::writeFile(const QString &path, const QVariant &root, Error *error)
{
    // The conversion comes before the file is opened, so a value that cannot be stored leaves an
    // existing file untouched. A successful result always contains the header, which is why empty
    // means failure.
    const QByteArray xml = toXml(root, error);
    if (xml.isEmpty())
        return false;
    QSaveFile file(path);
    // The steps must run in this order, and each only after the one before succeeded. A short
    // write counts as failure. Until commit() the data sits in a temporary file, so any failure
    // here keeps the old content at the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit()) {
        if (error) {
            *error = PropertyList::makeError(FileError, QStringLiteral("The property list could not be written to %1: %2")
                                              .arg(path, file.errorString()));
            // makeError takes only a text, so its details are copied and the error is built again
            // with the file path added.
            QVariantMap info = error->userInfo();
            info.insert(Error::kFilePathKey, path);
            *error = Error(kErrorDomain, FileError, info);
        }
        return false;
    }
    return true;
}

QVariant PropertyList::readFile(const QString &path, Error *error, const PropertyListLimits &limits)
{
    // The limit applies while reading, so an oversized file is refused without being parsed.
    const LimitedFileRead file = readFileWithLimit(path, limits.maximumBytes);
    if (file.status != LimitedFileRead::Read) {
        if (error) {
            QVariantMap info;
            info.insert(Error::kLocalizedDescriptionKey,
                        file.status == LimitedFileRead::TooLarge
                            ? QStringLiteral("The property list %1 is larger than %2 bytes.").arg(path).arg(limits.maximumBytes)
                            : QStringLiteral("The property list %1 could not be read: %2").arg(path, file.errorString));
            info.insert(Error::kFilePathKey, path);
            *error = Error(kErrorDomain, file.status == LimitedFileRead::TooLarge ? TooLargeError : FileError, info);
        }
        return {};
    }
    return fromData(file.bytes, error, limits);
}

} // namespace km

// Parsing the format syntax into trees.
#include "platform/base/Date.h"
#include "platform/base/ValueKind.h"
#include "platform/predicate/Predicate.h"

#include <QHash>
#include <QPair>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

namespace km::pred {

namespace {

// Turns format text and its arguments into Predicate and Expression trees. Predicate::parse first
// asks a small per-thread cache; on a miss a Parser splits the text into tokens, and recursive
// descent builds the tree from them, from OR down through AND and NOT to comparisons and
// expressions. All parse methods share one token position, one argument index and one error, so a
// method that backs out of an attempt must restore them. Recursion and tree depth are both
// bounded, and finished sub-parses are remembered by position. Tokenizing must succeed before any
// parse method runs, because these rely on the End token that closes the list.
enum class Tok { End, Ident, EscIdent, Number, String, Var, FormatSpecifier, Punct };

struct Token {
    Tok type = Tok::End;
    QString text;   // identifier, punct, format-specifier letters, string value, variable name
    QVariant number;
    qsizetype pos = 0;
};

// Trees deeper than this are refused. The parser's own recursion limit leaves room for the printed
// form of any tree it accepts (at most two levels of recursion per tree level), so that printing
// always round-trips.
constexpr int kMaxDepth = 200;
// 408 levels. parseOr, parseNot and parseExpression each take one, so a pair of parentheses around
// a predicate uses two.
constexpr int kMaxRecursion = 2 * kMaxDepth + 8;

int treeDepth(const Expression &e);
// Counts the node itself plus its deepest part. For a = 1 both sides count 1 and the comparison 2;
// a NOT around it makes 3.
int treeDepth(const Predicate &p)
{
    int d = 0;
    for (const Predicate &s : p.subpredicates())
        d = std::max(d, treeDepth(s));
    if (p.isComparison())
        d = std::max({d, treeDepth(p.left()), treeDepth(p.right())});
    return d + 1;
}
// A constant counts as deep as its printed form: nested lists print as aggregates, dates, URLs and
// NaN as a CAST.
int constantDepth(const QVariant &v)
{
    // By type alone: the classes that print deeper have types of their own (no object test).
    const int t = v.typeId();
    switch (t) {
    case QMetaType::QVariantList: {
        int d = 0;
        // Reads the list in place, which the type check above makes valid, and so avoids a copy at
        // each level. The list {1, {2}} counts 3: the 2 is 1, the inner list 2, the outer list 3.
        for (const QVariant &x : *static_cast<const QVariantList *>(v.constData()))
            d = std::max(d, constantDepth(x));
        return d + 1;
    }
    case QMetaType::QStringList:
        // A filled string list prints as an aggregate of strings, hence two levels; an empty one
        // has no strings below it.
        return static_cast<const QStringList *>(v.constData())->isEmpty() ? 1 : 2;
    case QMetaType::QUrl:
        return 2;
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isnan(v.toDouble()) ? 2 : 1;
    default:
        return t == qMetaTypeId<km::Date>() ? 2 : 1;
    }
}

// Constants go to constantDepth, because a list passed as an argument can be nested deeply without
// a single bracket in the format text.
int treeDepth(const Expression &e)
{
    int d = 0;
    switch (e.kind()) {
    case ExprKind::Constant:
        return constantDepth(e.constantValue());
    case ExprKind::KeyPath:
        if (e.hasOperand())
            d = treeDepth(e.operand());
        break;
    case ExprKind::Function:
    case ExprKind::Aggregate:
        for (const Expression &a : e.arguments())
            d = std::max(d, treeDepth(a));
        break;
    case ExprKind::Subquery:
        d = std::max(treeDepth(e.subqueryCollection()), treeDepth(e.subqueryPredicate()));
        break;
    default:
        break;
    }
    return d + 1;
}

// Numbers are ASCII only; other Unicode digits are not numbers in the format.
bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// One parser serves one text: call tokenize, and if it succeeds either parseAll or
// parseExpressionAll, once. A failing method returns a null or empty result and leaves the reason
// in error(). The source is a view, so the text must outlive the parser; the arguments are copied.
class Parser {
public:
    Parser(QStringView src, const QVariantList &args) : m_src(src), m_args(args) {}

    // Cuts the whole text into tokens before parsing, so the parser can look ahead and step back
    // by index. False means a character or literal could not be read; no End token has been added
    // then, and parsing must not start.
    bool tokenize()
    {
        qsizetype i = 0;
        const qsizetype n = m_src.size();
        while (i < n) {
            const QChar c = m_src[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            // The order of these tests matters: a dot followed by a digit starts a number (".5"),
            // while any other dot falls through to punctuation and separates keys.
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                if (!readString(i, t))
                    return false;
            } else if (isAsciiDigit(c) || (c == QLatin1Char('.') && i + 1 < n && isAsciiDigit(m_src[i + 1]))) {
                readNumber(i, t);
            } else if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@')) {
                qsizetype j = i + 1;
                while (j < n && (m_src[j].isLetterOrNumber() || m_src[j] == QLatin1Char('_')))
                    ++j;
                t.type = Tok::Ident;
                t.text = m_src.mid(i, j - i).toString();
                i = j;
            } else if (c == QLatin1Char('#') || c == QLatin1Char('$')) {
                // "#name" makes a key of a word that would otherwise be reserved, and "$name" is a
                // variable. The token's text leaves the sign out: for "#or", i is 0 and j ends at
                // 3, which gives "or".
                qsizetype j = i + 1;
                if (j < n && m_src[j] == QLatin1Char('@'))
                    ++j;
                while (j < n && (m_src[j].isLetterOrNumber() || m_src[j] == QLatin1Char('_')))
                    ++j;
                t.type = c == QLatin1Char('#') ? Tok::EscIdent : Tok::Var;
                t.text = m_src.mid(i + 1, j - i - 1).toString();
                if (!detail::isKeySegment(t.text))
                    return fail(i, QStringLiteral("expected a name after '%1'").arg(c));
                i = j;
            } else if (c == QLatin1Char('%')) {
                // Length letters are stepped over but stay in the text: "%ld" gives "ld", and
                // takeArgument looks at its last letter alone.
                qsizetype j = i + 1;
                while (j < n && QStringLiteral("hlqzjt").contains(m_src[j]))
                    ++j;
                if (j >= n)
                    return fail(i, QStringLiteral("incomplete format specifier"));
                t.type = Tok::FormatSpecifier;
                t.text = m_src.mid(i + 1, j - i).toString();
                i = j + 1;
            } else {
                static const char *const two[] = {"==", "!=", "<>", "<=", "=<", ">=", "=>", "&&", "||"};
                t.type = Tok::Punct;
                bool done = false;
                // Two-character operators are tried first; otherwise "<=" would be read as "<"
                // followed by "=". A lone "&" or "|" is refused, as it is not in the
                // single-character set.
                if (i + 1 < n) {
                    for (const char *p : two) {
                        if (m_src[i] == QLatin1Char(p[0]) && m_src[i + 1] == QLatin1Char(p[1])) {
                            t.text = QString::fromLatin1(p);
                            i += 2;
                            done = true;
                            break;
                        }
                    }
                }
                if (!done) {
                    if (!QStringLiteral("(){},.[]=<>!:-+").contains(c))
                        return fail(i, QStringLiteral("unexpected character '%1'").arg(c));
                    t.text = QString(c);
                    ++i;
                }
            }
            m_toks.append(t);
        }
        // Closes the list, so cur() and peek() have a token to return even past the text, and
        // errors at the end get the text's length as their position.
        Token end;
        end.pos = n;
        m_toks.append(end);
        return true;
    }

    // A valid predicate followed by anything else is an error, not a partial result. The depth is
    // checked on the finished tree because constants and key chains add levels that the recursion
    // guard does not count.
    Predicate parseAll()
    {
        Predicate p = parseOr();
        if (p.isNull())
            return p;
        if (cur().type != Tok::End) {
            fail(cur().pos, QStringLiteral("unexpected text after the predicate"));
            return Predicate();
        }
        if (treeDepth(p) > kMaxDepth) {
            fail(0, QStringLiteral("nested too deeply"));
            return Predicate();
        }
        return p;
    }

    std::optional<Expression> parseExpressionAll()
    {
        auto e = parseExpression();
        if (!e)
            return e;
        if (cur().type != Tok::End) {
            fail(cur().pos, QStringLiteral("unexpected text after the expression"));
            return std::nullopt;
        }
        if (treeDepth(*e) > kMaxDepth) {
            fail(0, QStringLiteral("nested too deeply"));
            return std::nullopt;
        }
        return e;
    }

    km::Error error() const { return m_error; }

private:
    // ---- tokens
    bool readString(qsizetype &i, Token &t)
    {
        const QChar q = m_src[i];
        const qsizetype start = i;
        QString out;
        ++i;
        while (i < m_src.size() && m_src[i] != q) {
            QChar c = m_src[i];
            if (c == QLatin1Char('\\')) {
                if (++i >= m_src.size())
                    break;
                const QChar e = m_src[i];
                switch (e.unicode()) {
                case 'n': out += QLatin1Char('\n'); break;
                case 'r': out += QLatin1Char('\r'); break;
                case 't': out += QLatin1Char('\t'); break;
                case '0': out += QChar(0); break;
                case 'u': {
                    // Four hex digits must follow, and each escape adds one UTF-16 unit, so a
                    // character beyond U+FFFF takes two escapes, one per surrogate.
                    if (i + 4 >= m_src.size())
                        return fail(i, QStringLiteral("incomplete \\u escape"));
                    bool ok = false;
                    const uint code = m_src.mid(i + 1, 4).toUInt(&ok, 16);
                    if (!ok)
                        return fail(i, QStringLiteral("bad \\u escape"));
                    out += QChar(char16_t(code));
                    i += 4;
                    break;
                }
                default: out += e;
                }
                ++i;
                continue;
            }
            out += c;
            ++i;
        }
        if (i >= m_src.size())
            return fail(start, QStringLiteral("unterminated string"));
        ++i;
        t.type = Tok::String;
        t.text = out;
        return true;
    }

    void readNumber(qsizetype &i, Token &t)
    {
        const qsizetype n = m_src.size();
        qsizetype j = i;
        t.type = Tok::Number;
        if (m_src[j] == QLatin1Char('0') && j + 1 < n && (m_src[j + 1] == QLatin1Char('x') || m_src[j + 1] == QLatin1Char('X'))) {
            j += 2;
            while (j < n && isxdigit(m_src[j].toLatin1()) && m_src[j].unicode() < 128)
                ++j;
            bool ok = false;
            const qulonglong v = m_src.mid(i + 2, j - i - 2).toULongLong(&ok, 16);
            t.number = ok ? (v <= qulonglong(LLONG_MAX) ? QVariant(qlonglong(v)) : QVariant(v)) : QVariant(0.0);
            i = j;
            return;
        }
        bool real = false;
        while (j < n && m_src[j].unicode() < 128 && m_src[j].isDigit())
            ++j;
        // The dot belongs to the number only if a digit follows. For ".5" the loop above takes
        // nothing and this branch reads the whole number.
        if (j < n && m_src[j] == QLatin1Char('.') && j + 1 < n && m_src[j + 1].unicode() < 128 && m_src[j + 1].isDigit()) {
            real = true;
            ++j;
            while (j < n && m_src[j].unicode() < 128 && m_src[j].isDigit())
                ++j;
        }
        if (j < n && (m_src[j] == QLatin1Char('e') || m_src[j] == QLatin1Char('E'))) {
            // k looks ahead so that j stays put when no digit follows: "2em" yields the number 2
            // and leaves "em" for the next token, whereas "2e3" is read whole as a real.
            qsizetype k = j + 1;
            if (k < n && (m_src[k] == QLatin1Char('+') || m_src[k] == QLatin1Char('-')))
                ++k;
            if (k < n && m_src[k].unicode() < 128 && m_src[k].isDigit()) {
                real = true;
                j = k;
                while (j < n && m_src[j].unicode() < 128 && m_src[j].isDigit())
                    ++j;
            }
        }
        const QString text = m_src.mid(i, j - i).toString();
        if (!real) {
            bool ok = false;
            // Whole numbers take the first type that holds them: 9223372036854775807 is signed,
            // 9223372036854775808 unsigned, and 18446744073709551616 becomes a real.
            const qlonglong v = text.toLongLong(&ok);
            if (ok) {
                t.number = v;
            } else {
                const qulonglong u = text.toULongLong(&ok);
                t.number = ok ? QVariant(u) : QVariant(text.toDouble());
            }
        } else {
            t.number = std::strtod(text.toLatin1().constData(), nullptr);
        }
        i = j;
    }

    const Token &cur() const { return m_toks[m_pos]; }
    // Looking past the end gives the End token. parseNegativeNumber also uses k = -1, for the
    // token just passed.
    const Token &peek(int k = 1) const { return m_toks[qMin(m_pos + k, m_toks.size() - 1)]; }
    bool isPunct(const char *p, int k = 0) const
    {
        const Token &t = peek(k);
        return t.type == Tok::Punct && t.text == QLatin1String(p);
    }
    // Keywords match in any case. An escaped "#and" has another token type and does not match,
    // which is what makes it usable as a key.
    bool isWord(const char *w, int k = 0) const
    {
        const Token &t = peek(k);
        return t.type == Tok::Ident && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    // Moves on only when the token matches, so a caller can test for an optional token and go on
    // unharmed if it is absent.
    bool accept(const char *p)
    {
        if (isPunct(p)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool expect(const char *p)
    {
        if (accept(p))
            return true;
        return fail(cur().pos, QStringLiteral("expected '%1'").arg(QLatin1String(p)));
    }
    // Keeps the first error, the one closest to the cause, while callers unwind and may report
    // more. Returns false so that bool methods can fail in one statement.
    bool fail(qsizetype pos, const QString &what, int code = SyntaxError)
    {
        if (m_error.isNull())
            m_error = km::Error::make(kPredicateErrorDomain, code,
                                      QStringLiteral("Unable to parse the format string at %1: %2").arg(pos).arg(what));
        return false;
    }
    bool failed() const { return !m_error.isNull(); }

    // Counts nested parse calls for as long as it lives. The destructor decrements even when the
    // limit was hit, because the constructor has already incremented; callers must test ok and
    // return at once.
    struct DepthGuard {
        Parser &p;
        bool ok;
        explicit DepthGuard(Parser &pp) : p(pp), ok(++pp.m_depth <= kMaxRecursion)
        {
            if (!ok) {
                p.m_tooDeep = true;
                p.fail(p.cur().pos, QStringLiteral("nested too deeply"));
            }
        }
        ~DepthGuard() { --p.m_depth; }
    };

    // ---- predicates

    // A parenthesis may open a predicate or an expression, so a text can be tried both ways; the
    // results per position are kept so that nested attempts stay polynomial.
    template <class T> struct Memo {
        T value;
        // Where the parse left the token position and the argument index; a reused result must
        // restore both, or the text would be read again with the wrong arguments.
        int end = 0;
        int argEnd = 0;
        km::Error error;
    };
    using MemoKey = QPair<int, int>; // token position, argument index

    // Runs a parse once per starting point and afterwards replays its value, end position and
    // error. Without this, a SUBQUERY in parentheses would be read once as a predicate's left side
    // and again as an expression, doubling the work at each level of nesting: 10 levels would mean
    // about 1000 reads of the innermost one.
    template <class T, class F> T memoized(QHash<MemoKey, Memo<T>> &memo, F parse)
    {
        // The argument index is part of the key because the same tokens give other constants when
        // they start at another argument.
        const MemoKey key(m_pos, m_argIndex);
        auto it = memo.constFind(key);
        if (it != memo.constEnd()) {
            m_pos = it->end;
            m_argIndex = it->argEnd;
            if (!it->error.isNull() && m_error.isNull())
                m_error = it->error;
            return it->value;
        }
        T value = parse();
        // Running too deep depends on how nested the attempt was, not on the position alone, so
        // such a result must not be reused.
        if (!m_tooDeep)
            memo.insert(key, Memo<T>{value, m_pos, m_argIndex, failedValue(value) ? m_error : km::Error()});
        return value;
    }
    static bool failedValue(const Predicate &p) { return p.isNull(); }
    static bool failedValue(const std::optional<Expression> &e) { return !e; }

    Predicate parseOr()
    {
        return memoized(m_orMemo, [this] { return parseOrUncached(); });
    }

    // OR binds loosest: "a = 1 OR b = 2 AND c = 3" becomes an OR of a = 1 and the AND of the other
    // two. Parts in a row share one node, and a single part is returned without a wrapper.
    Predicate parseOrUncached()
    {
        DepthGuard g(*this);
        if (!g.ok)
            return Predicate();
        QList<Predicate> list;
        Predicate p = parseAnd();
        if (p.isNull())
            return p;
        list << p;
        while (isWord("OR") || isPunct("||")) {
            ++m_pos;
            p = parseAnd();
            if (p.isNull())
                return p;
            list << p;
        }
        return list.size() == 1 ? list.first() : Predicate::orOf(list);
    }

    Predicate parseAnd()
    {
        QList<Predicate> list;
        Predicate p = parseNot();
        if (p.isNull())
            return p;
        list << p;
        while (isWord("AND") || isPunct("&&")) {
            ++m_pos;
            p = parseNot();
            if (p.isNull())
                return p;
            list << p;
        }
        return list.size() == 1 ? list.first() : Predicate::andOf(list);
    }

    // NOT binds tighter than AND, so "NOT a = 1 AND b = 2" negates just the first comparison. It
    // recurses for "NOT NOT ...", which is why it needs a guard of its own.
    Predicate parseNot()
    {
        DepthGuard g(*this);
        if (!g.ok)
            return Predicate();
        if (isWord("NOT") || isPunct("!")) {
            ++m_pos;
            // "NOT ()" is a NOT without an operand. It needs this special case since empty
            // parentheses hold no predicate for parseNot to read.
            if (isPunct("(") && isPunct(")", 1)) {
                m_pos += 2;
                return Predicate::compound(Predicate::CompoundType::Not, {});
            }
            Predicate p = parseNot();
            return p.isNull() ? p : Predicate::notOf(p);
        }
        return parsePrimaryPredicate();
    }

    Predicate parsePrimaryPredicate()
    {
        if (isWord("TRUEPREDICATE")) {
            ++m_pos;
            return Predicate::truePredicate();
        }
        if (isWord("FALSEPREDICATE")) {
            ++m_pos;
            return Predicate::falsePredicate();
        }
        // The prefix form, AND(p, q) or OR(p, q), can also express compounds with one part or
        // none, which the infix form cannot.
        if ((isWord("AND") || isWord("OR")) && isPunct("(", 1)) {
            const bool isAnd = isWord("AND");
            m_pos += 2;
            QList<Predicate> list;
            if (!accept(")")) {
                do {
                    Predicate p = parseOr();
                    if (p.isNull())
                        return p;
                    list << p;
                } while (accept(","));
                if (!expect(")"))
                    return Predicate();
            }
            // Keep a one-element compound a compound.
            return Predicate::compound(isAnd ? Predicate::CompoundType::And : Predicate::CompoundType::Or, list);
        }
        // First tries "( predicate )". In "(a) = 1" that attempt fails at the closing parenthesis,
        // where an operator is expected, and the text is read again as a comparison.
        if (isPunct("(")) {
            const int save = m_pos, saveArg = m_argIndex;
            ++m_pos;
            Predicate p = parseOr();
            if (!p.isNull() && accept(")"))
                return p;
            // Not a parenthesised predicate: a comparison whose left side is in parentheses.
            if (m_tooDeep)
                return Predicate();
            // Undoes the first attempt. The error must go, as fail() keeps the first one and would
            // report the abandoned reading; the argument index must go back so that "(%K) = 1"
            // takes the same argument again. Running too deep is not retried, since the limit has
            // already ended the parse.
            m_pos = save;
            m_error = km::Error();
            m_argIndex = saveArg;
        }
        return parseComparison();
    }

    Predicate parseComparison()
    {
        Modifier mod = Modifier::Direct;
        bool none = false;
        if (isWord("ANY") || isWord("SOME")) {
            mod = Modifier::Any;
            ++m_pos;
        } else if (isWord("ALL")) {
            mod = Modifier::All;
            ++m_pos;
        } else if (isWord("NONE")) {
            // NONE has no modifier of its own: "NONE x = 1" is built as NOT (ANY x = 1).
            mod = Modifier::Any;
            none = true;
            ++m_pos;
        }
        auto left = parseExpression();
        if (!left)
            return Predicate();
        Op op = Op::Equal;
        QString selector;
        // The reference stays valid while m_pos moves, because the token list no longer grows
        // after tokenize.
        const Token &t = cur();
        if (t.type == Tok::Punct) {
            const QString &s = t.text;
            if (s == QLatin1String("=") || s == QLatin1String("=="))
                op = Op::Equal;
            else if (s == QLatin1String("!=") || s == QLatin1String("<>"))
                op = Op::NotEqual;
            else if (s == QLatin1String("<"))
                op = Op::Less;
            else if (s == QLatin1String("<=") || s == QLatin1String("=<"))
                op = Op::LessEq;
            else if (s == QLatin1String(">"))
                op = Op::Greater;
            else if (s == QLatin1String(">=") || s == QLatin1String("=>"))
                op = Op::GreaterEq;
            else {
                fail(t.pos, QStringLiteral("expected an operator"));
                return Predicate();
            }
            ++m_pos;
        } else if (t.type == Tok::Ident) {
            static const struct {
                const char *word;
                Op op;
            } words[] = {{"IN", Op::In},         {"BETWEEN", Op::Between},       {"CONTAINS", Op::Contains},
                         {"LIKE", Op::Like},     {"MATCHES", Op::Matches},       {"BEGINSWITH", Op::BeginsWith},
                         {"ENDSWITH", Op::EndsWith}};
            bool found = false;
            for (const auto &w : words) {
                if (isWord(w.word)) {
                    op = w.op;
                    found = true;
                    break;
                }
            }
            if (found) {
                ++m_pos;
            } else if (isWord("CUSTOM") && peek().type == Tok::String) {
                op = Op::CustomSelector;
                selector = peek().text;
                m_pos += 2;
            } else if (isPunct(":", 1) && !detail::isReservedWord(t.text) && !t.text.startsWith(QLatin1Char('@'))) {
                op = Op::CustomSelector;
                selector = t.text + QLatin1Char(':');
                m_pos += 2;
            } else {
                fail(t.pos, QStringLiteral("expected an operator"));
                return Predicate();
            }
        } else {
            fail(t.pos, QStringLiteral("expected an operator"));
            return Predicate();
        }
        int options = 0;
        // The options are three tokens, "[", a word and "]". In CONTAINS[cd] the word "cd" is read
        // letter by letter in any case and sets both the case and the diacritic flag.
        if (op != Op::CustomSelector && isPunct("[")) {
            if (peek().type != Tok::Ident || !isPunct("]", 2)) {
                fail(cur().pos, QStringLiteral("bad options"));
                return Predicate();
            }
            for (QChar c : peek().text) {
                switch (c.toLower().unicode()) {
                case 'c': options |= CaseInsensitive; break;
                case 'd': options |= DiacriticInsensitive; break;
                case 'n': options |= Normalized; break;
                default:
                    fail(peek().pos, QStringLiteral("unknown option '%1'").arg(c));
                    return Predicate();
                }
            }
            m_pos += 3;
        }
        auto right = parseExpression();
        if (!right)
            return Predicate();
        Predicate p = op == Op::CustomSelector ? Predicate::custom(*left, *right, selector)
                                               : Predicate::comparison(*left, op, *right, mod, options);
        return none ? Predicate::notOf(p) : p;
    }

    // ---- expressions
    std::optional<Expression> parseExpression()
    {
        return memoized(m_exprMemo, [this] { return parseExpressionUncached(); });
    }

    // Reads a primary expression and then any ".key" steps, each wrapping what came before as its
    // operand. Doing this in a loop lets keys follow a function call, a subquery or a variable, as
    // in SUBQUERY(...).@count.
    std::optional<Expression> parseExpressionUncached()
    {
        DepthGuard g(*this);
        if (!g.ok)
            return std::nullopt;
        auto e = parsePrimaryExpression();
        if (!e)
            return e;
        while (isPunct(".")) {
            ++m_pos;
            const Token &t = cur();
            if ((t.type != Tok::Ident && t.type != Tok::EscIdent) || !detail::isKeySegment(t.text)) {
                fail(t.pos, QStringLiteral("expected a key after '.'"));
                return std::nullopt;
            }
            // A reserved word can be a key after a dot only in its escaped form, "#name", which
            // has another token type and passes this test.
            if (t.type == Tok::Ident && detail::isReservedWord(t.text)) {
                fail(t.pos, QStringLiteral("reserved word '%1' used as a key").arg(t.text));
                return std::nullopt;
            }
            ++m_pos;
            if (e->kind() == ExprKind::KeyPath && e->keyPath().isNull()) {
                fail(t.pos, QStringLiteral("bad key path"));
                return std::nullopt;
            }
            e = Expression::keyPath(t.text, *e);
        }
        return e;
    }

    // Takes the next argument for a specifier. The letter is checked before the count, so an
    // unknown specifier is a syntax error even when no argument is left, and it uses none up.
    std::optional<Expression> takeArgument(const Token &t)
    {
        if (!QStringLiteral("@KdiuxXocfgeFGEsS").contains(t.text.back())) {
            fail(t.pos, QStringLiteral("unknown format specifier '%%1'").arg(t.text));
            return std::nullopt;
        }
        if (m_argIndex >= m_args.size()) {
            fail(t.pos, QStringLiteral("too few arguments for '%%1'").arg(t.text), ArgumentError);
            return std::nullopt;
        }
        const QVariant arg = m_args[m_argIndex++];
        const QChar conv = t.text.back();
        switch (conv.unicode()) {
        case '@':
            // "%@" takes the value as it is, of any type; a list given here becomes one constant
            // rather than an aggregate of expressions.
            return Expression::constant(arg);
        case 'K': {
            if (arg.typeId() != QMetaType::QString) {
                fail(t.pos, QStringLiteral("%K needs a key path string"), ArgumentError);
                return std::nullopt;
            }
            const QString path = arg.toString();
            // Each segment must be a valid key, so an argument cannot bring operators or other
            // syntax into the tree. Reserved words are not refused here, as the path is not read
            // as format text.
            for (QStringView seg : QStringView(path).split(QLatin1Char('.'))) {
                if (!detail::isKeySegment(seg)) {
                    fail(t.pos, QStringLiteral("%K argument is no key path"), ArgumentError);
                    return std::nullopt;
                }
            }
            return Expression::keyPath(path);
        }
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'c': {
            bool ok = false;
            // Unsigned values are treated like number literals: signed when they fit, otherwise
            // kept unsigned. 5 becomes a signed 5, while 9223372036854775808 stays unsigned.
            if (arg.typeId() == QMetaType::ULongLong || arg.typeId() == QMetaType::ULong) {
                const qulonglong u = arg.toULongLong(&ok);
                if (ok)
                    return Expression::constant(u <= qulonglong(LLONG_MAX) ? QVariant(qlonglong(u)) : QVariant(u));
            }
            // A bool becomes 0 or 1. That branch leaves ok false, which is why the test below
            // excludes bools.
            const qlonglong v = arg.typeId() == QMetaType::Bool ? qlonglong(arg.toBool()) : arg.toLongLong(&ok);
            if (!ok && arg.typeId() != QMetaType::Bool) {
                fail(t.pos, QStringLiteral("%%1 needs an integer").arg(t.text), ArgumentError);
                return std::nullopt;
            }
            return Expression::constant(QVariant(v));
        }
        case 'f':
        case 'g':
        case 'e':
        case 'F':
        case 'G':
        case 'E': {
            bool ok = false;
            const double v = arg.toDouble(&ok);
            if (!ok) {
                fail(t.pos, QStringLiteral("%%1 needs a number").arg(t.text), ArgumentError);
                return std::nullopt;
            }
            return Expression::constant(QVariant(v));
        }
        case 's':
        case 'S':
            return Expression::constant(QVariant(arg.toString()));
        default:
            --m_argIndex;
            fail(t.pos, QStringLiteral("unknown format specifier '%%1'").arg(t.text));
            return std::nullopt;
        }
    }

    // The opening bracket has already been consumed. Used for both {lists} and function arguments,
    // so either may be empty, and a comma right before the closing bracket fails for want of an
    // expression.
    std::optional<Expression> parseList(const char *close)
    {
        QList<Expression> items;
        if (!accept(close)) {
            do {
                auto e = parseExpression();
                if (!e)
                    return std::nullopt;
                items << *e;
            } while (accept(","));
            if (!expect(close))
                return std::nullopt;
        }
        return Expression::aggregate(items);
    }

    std::optional<Expression> parsePrimaryExpression()
    {
        // Returns a constant, variable or key path from one token, or passes words and punctuation
        // on. An empty format ends up here at the End token and fails.
        const Token t = cur();
        switch (t.type) {
        case Tok::End:
            fail(t.pos, QStringLiteral("unexpected end"));
            return std::nullopt;
        case Tok::String:
            ++m_pos;
            return Expression::constant(t.text);
        case Tok::Number:
            ++m_pos;
            return Expression::constant(t.number);
        case Tok::FormatSpecifier:
            ++m_pos;
            return takeArgument(t);
        case Tok::Var:
            ++m_pos;
            return Expression::variable(t.text);
        case Tok::EscIdent:
            ++m_pos;
            return Expression::keyPath(t.text);
        case Tok::Punct:
            return parsePunctuatedExpression(t);
        case Tok::Ident:
            break;
        }
        return parseWordExpression(t);
    }

    // A negative number, a {list} or a parenthesised expression.
    std::optional<Expression> parsePunctuatedExpression(const Token &t)
    {
        // The minus sign is accepted only before a number literal; there is no arithmetic, so "-x"
        // ends in the error below.
        if (t.text == QLatin1String("-") && peek().type == Tok::Number)
            return parseNegativeNumber();
        if (t.text == QLatin1String("{")) {
            ++m_pos;
            return parseList("}");
        }
        // Parentheses group but leave no node, so they do not add to the tree's depth.
        if (t.text == QLatin1String("(")) {
            ++m_pos;
            auto e = parseExpression();
            if (!e || !expect(")"))
                return std::nullopt;
            return e;
        }
        fail(t.pos, QStringLiteral("unexpected '%1'").arg(t.text));
        return std::nullopt;
    }

    // "-" and the number after it: a magnitude past LLONG_MAX gives a real, except 2^63 (LLONG_MIN).
    std::optional<Expression> parseNegativeNumber()
    {
        m_pos += 2;
        // The position has already moved past both tokens, so the number is the one just behind.
        const QVariant v = peek(-1).number;
        if (v.typeId() == QMetaType::Double)
            return Expression::constant(-v.toDouble());
        // The literal after the minus was read without its sign, so -9223372036854775808 arrives
        // as an unsigned value one above LLONG_MAX and must become LLONG_MIN. One more,
        // -9223372036854775809, becomes a real.
        if (v.typeId() == QMetaType::ULongLong)
            return Expression::constant(v.toULongLong() == qulonglong(LLONG_MAX) + 1 ? QVariant(LLONG_MIN)
                                                                                      : QVariant(-v.toDouble()));
        return Expression::constant(-v.toLongLong());
    }

    // The words: nil, booleans, SELF, SUBQUERY, CAST, a function call or a key path.
    std::optional<Expression> parseWordExpression(const Token &t)
    {
        const QString upper = t.text.toUpper();
        if (upper == QLatin1String("NIL") || upper == QLatin1String("NULL")) {
            ++m_pos;
            return Expression::constant(QVariant());
        }
        if (upper == QLatin1String("TRUE") || upper == QLatin1String("YES")) {
            ++m_pos;
            return Expression::constant(true);
        }
        if (upper == QLatin1String("FALSE") || upper == QLatin1String("NO")) {
            ++m_pos;
            return Expression::constant(false);
        }
        if (upper == QLatin1String("SELF")) {
            ++m_pos;
            return Expression::self();
        }
        if (upper == QLatin1String("SUBQUERY")) {
            ++m_pos;
            return parseSubquery();
        }
        if (upper == QLatin1String("CAST")) {
            ++m_pos;
            return parseCast();
        }
        // Words with a meaning as an expression were handled above, so a reserved word that gets
        // here, such as AND or IN, is out of place.
        if (detail::isReservedWord(t.text)) {
            fail(t.pos, QStringLiteral("unexpected '%1'").arg(t.text));
            return std::nullopt;
        }
        // name(args) or name:(args): a function
        if (isPunct("(", 1) || (isPunct(":", 1) && isPunct("(", 2))) {
            const bool colon = isPunct(":", 1);
            m_pos += colon ? 3 : 2;
            auto args = parseList(")");
            if (!args)
                return std::nullopt;
            return Expression::function(colon ? t.text + QLatin1Char(':') : t.text, args->collection());
        }
        ++m_pos;
        return Expression::keyPath(t.text);
    }

    // (collection, $variable, predicate) after SUBQUERY.
    std::optional<Expression> parseSubquery()
    {
        if (!expect("("))
            return std::nullopt;
        auto coll = parseExpression();
        if (!coll || !expect(","))
            return std::nullopt;
        if (cur().type != Tok::Var) {
            fail(cur().pos, QStringLiteral("SUBQUERY needs a variable"));
            return std::nullopt;
        }
        const QString var = cur().text;
        ++m_pos;
        if (!expect(","))
            return std::nullopt;
        Predicate p = parseOr();
        if (p.isNull() || !expect(")"))
            return std::nullopt;
        return Expression::subquery(*coll, var, p);
    }

    // (constant, "type") after CAST: numbers to dates, text to URLs and numbers, dates and text as
    // they are; any other pair fails.
    std::optional<Expression> parseCast()
    {
        if (!expect("("))
            return std::nullopt;
        auto value = parseExpression();
        if (!value || !expect(","))
            return std::nullopt;
        if (cur().type != Tok::String) {
            fail(cur().pos, QStringLiteral("CAST needs a type name"));
            return std::nullopt;
        }
        const QString type = cur().text;
        const qsizetype typePos = cur().pos;
        ++m_pos;
        if (!expect(")"))
            return std::nullopt;
        if (value->kind() != ExprKind::Constant) {
            fail(typePos, QStringLiteral("CAST needs a constant"));
            return std::nullopt;
        }
        const QVariant v = value->constantValue();
        const auto cls = detail::classify(v);
        if (type == QLatin1String("NSDate") && detail::isNumberClass(cls))
            return Expression::constant(QVariant::fromValue(km::Date(v.toDouble())));
        // An argument may already be a date, and the expression is then passed through unchanged;
        // NSString does the same for text below.
        if (type == QLatin1String("NSDate") && cls == detail::ValueClass::Date)
            return value;
        if ((type == QLatin1String("URL") || type == QLatin1String("NSURL")) && cls == detail::ValueClass::String) {
            const QUrl url(v.toString(), QUrl::StrictMode);
            if (!url.isValid()) {
                fail(typePos, QStringLiteral("invalid URL"));
                return std::nullopt;
            }
            return Expression::constant(url);
        }
        if (type == QLatin1String("NSNumber") && cls == detail::ValueClass::String) {
            bool ok = false;
            const double d = v.toString().toDouble(&ok);
            // Text that is no number, apart from "nan", falls through to the error at the end.
            if (ok || v.toString() == QLatin1String("nan"))
                return Expression::constant(ok ? d : std::nan(""));
        }
        if (type == QLatin1String("NSString") && cls == detail::ValueClass::String)
            return value;
        fail(typePos, QStringLiteral("unsupported CAST to '%1'").arg(type));
        return std::nullopt;
    }

    QStringView m_src;
    QVariantList m_args;
    // Filled by tokenize and unchanged afterwards; m_pos indexes it.
    QList<Token> m_toks;
    int m_pos = 0;
    int m_argIndex = 0;
    int m_depth = 0;
    // Once set it stays set: it stops the second reading of a parenthesis and keeps results cut
    // short by the limit out of the memos.
    bool m_tooDeep = false;
    QHash<MemoKey, Memo<Predicate>> m_orMemo;
    QHash<MemoKey, Memo<std::optional<Expression>>> m_exprMemo;
    km::Error m_error;
};

} // namespace

namespace {

// Whether two arguments are the same value of the same type, for the cache below; false for values
// it does not compare (objects, maps, URLs, ...), which are never cached.
bool sameArgument(const QVariant &a, const QVariant &b)
{
    // Types must match exactly. An integer 1 and a bool true, or an int and a qlonglong, would put
    // different constants into the tree, so they must not share a cached one.
    if (a.metaType() != b.metaType())
        return false;
    // Compares the bytes so that NaN matches itself and 0.0 is kept apart from -0.0; the ==
    // operator would do neither.
    const auto sameBits = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    switch (km::classify(a)) {
    case km::ValueKind::Bool:
    case km::ValueKind::Integer:
        return a.toLongLong() == b.toLongLong() && a.toULongLong() == b.toULongLong();
    case km::ValueKind::Real:
        return sameBits(a.toDouble(), b.toDouble());
    case km::ValueKind::Other:
        break;
    }
    switch (a.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return true;
    case QMetaType::QString:
        return a.toString() == b.toString();
    case QMetaType::QStringList:
        return a.toStringList() == b.toStringList();
    case QMetaType::QByteArray:
        return a.toByteArray() == b.toByteArray();
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameArgument(x[i], y[i]))
                return false;
        return true;
    }
    default:
        if (a.typeId() == qMetaTypeId<km::Date>())
            return sameBits(a.value<km::Date>().seconds(), b.value<km::Date>().seconds());
        return false;
    }
}

// The last predicates this thread parsed, by format: requests are rebuilt from the same formats and
// mostly the same arguments on every load. Trees are immutable, so a parsed one is shared.
struct ParsedFormats {
    struct Entry {
        QVariantList arguments;
        Predicate predicate;
    };
    // At most 64 formats with 4 argument sets each, and at most 64 values in one set.
    static constexpr qsizetype kFormats = 64, kPerFormat = 4, kMaxWeight = 64;
    QHash<QString, QList<Entry>> byFormat;

    std::optional<Predicate> find(QStringView format, const QVariantList &arguments) const
    {
        const auto it = byFormat.constFind(format.toString());
        if (it == byFormat.constEnd())
            return std::nullopt;
        // At most four entries are compared. A set matches only if its arguments are equal in
        // number, order, type and value.
        for (const Entry &e : *it) {
            if (e.arguments.size() != arguments.size())
                continue;
            bool same = true;
            for (qsizetype i = 0; same && i < arguments.size(); ++i)
                same = sameArgument(e.arguments[i], arguments[i]);
            if (same)
                return e.predicate;
        }
        return std::nullopt;
    }

    // Values in the arguments, lists counted by their elements.
    static qsizetype weight(const QVariantList &arguments)
    {
        qsizetype n = 0;
        // Nested lists are counted through to their elements: the arguments "x" and {1, 2, 3}
        // weigh 1 + 3 = 4.
        for (const QVariant &a : arguments)
            n += a.typeId() == QMetaType::QVariantList ? weight(a.toList()) : a.typeId() == QMetaType::QStringList ? a.toStringList().size() : 1;
        return n;
    }

    // Expects that find has just missed, since it does not look for an equal entry and would store
    // a second one.
    void add(QStringView format, const QVariantList &arguments, const Predicate &predicate)
    {
        // Long lists (of keys, say) are rarely asked for twice and would stay alive here.
        if (weight(arguments) > kMaxWeight)
            return;
        // Compares each argument with itself to learn whether its type can be compared at all. An
        // entry with an object in it could not be found again and would merely keep the object
        // alive.
        for (const QVariant &a : arguments)
            if (!sameArgument(a, a))
                return;
        // A full cache is emptied outright instead of tracking use, even if this format is already
        // in it. This must come before the reference below is taken, which clearing would
        // invalidate.
        if (byFormat.size() >= kFormats)
            byFormat.clear();
        QList<Entry> &entries = byFormat[format.toString()];
        // Drops the oldest set; a hit in find does not move an entry back.
        if (entries.size() >= kPerFormat)
            entries.removeFirst();
        entries.append({arguments, predicate});
    }
};

} // namespace

// Returns a null predicate on failure and sets error, if given, on both outcomes, so a caller may
// reuse one error object. Failures are not cached: a bad format is parsed again each time and
// yields its error anew.
Predicate Predicate::parse(QStringView format, const QVariantList &arguments, km::Error *error)
{
    // One cache per thread, so no lock is needed; it lives until the thread ends.
    thread_local ParsedFormats parsed;
    if (auto known = parsed.find(format, arguments)) {
        if (error)
            *error = km::Error();
        return *known;
    }
    Parser p(format, arguments);
    Predicate result;
    if (p.tokenize())
        result = p.parseAll();
    if (error)
        *error = result.isNull() ? p.error() : km::Error();
    if (!result.isNull())
        parsed.add(format, arguments, result);
    return result;
}

// Works like parse but without the cache. A failure returns a default Expression, so a caller that
// needs to tell it from a result should pass error.
Expression Predicate::parseExpression(QStringView format, const QVariantList &arguments, km::Error *error)
{
    Parser p(format, arguments);
    std::optional<Expression> result;
    if (p.tokenize())
        result = p.parseExpressionAll();
    if (error)
        *error = result ? km::Error() : p.error();
    return result.value_or(Expression());
}

} // namespace km::pred

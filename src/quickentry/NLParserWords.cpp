// NLParser: the word classifier the language classes run last when tokenizing. Every word of the
// still unclassified text becomes a token over its enclosing range (so word sequences keep the
// spacing); keywords get their kinds, and markers of bracketed texts are merged into the words
// next to them or collected in "ignoreTexts".
#include "quickentry/NLParser.h"

#include "foundation/text/WordEnumerator.h"

namespace {

bool isMarkerWord(const QString &word)
{
    // The minimum of 4 keeps "__" and "___" out, where the same underscores would count for both
    // the start and the end.
    return word.size() >= 4 && word.startsWith(QLatin1String("__")) && word.endsWith(QLatin1String("__"));
}

} // namespace

// Each word is looked at together with the one before it, "pending", because a neighbour can
// change the kind of either. The list holds shared pointers, so changing "pending" also changes
// the entry already listed. "pending" starts empty for each token, so words never affect each
// other across a date or duration between them.
void NLParser::classifyWords(const std::vector<Keyword> &keywords, int markerKind)
{
    const km::text::WordEnumerator enumerator;
    QList<NLTokenPtr> list;
    // Adds the marker to the texts gathered so far, separated by a space: "__1__" and then "__2__"
    // give "__1__ __2__". Without a result dictionary nothing is kept.
    const auto collectIgnored = [this](const NLToken &marker) {
        if (!m_parsedObjects)
            return;
        // The marker's own text, without the separators after it.
        const QString text = marker.text().trimmed();
        const QString before = m_parsedObjects->value(QStringLiteral("ignoreTexts")).toString();
        m_parsedObjects->insert(QStringLiteral("ignoreTexts"),
                                before.isEmpty() ? text : QStringLiteral("%1 %2").arg(before, text));
    };
    for (const NLTokenPtr &token : std::as_const(m_tokenList)) {
        if (token->type() != 0) {
            list << token;
            continue;
        }
        const QString &whole = token->string();
        const auto size = std::uint64_t(whole.size());
        const qsizetype from = qsizetype(std::min(token->range().location, size));
        const qsizetype to = qsizetype(std::min(token->range().end(), size));
        NLTokenPtr pending;
        for (const km::text::WordSegment &w : enumerator.words(whole, from, to - from)) {
            const QString word = whole.mid(w.location, w.length);
            NLTokenPtr current = NLToken::tokenWithStringRangeType(
                whole, NLRange{std::uint64_t(w.enclosingLocation), std::uint64_t(w.enclosingLength)}, kWordKind);
            const Keyword *keyword = nullptr;
            for (const Keyword &k : keywords) {
                const QLatin1String name(k.word);
                if (name == QLatin1String("@") ? word == name : word.compare(name, Qt::CaseInsensitive) == 0) {
                    keyword = &k;
                    break;
                }
            }
            const bool marker = !keyword && isMarkerWord(word);
            if (keyword) {
                current->setType(keyword->kind);
                // In "talk to Ann" the "to" follows a plain word and becomes one itself; at the
                // start, or after a word that kept its keyword kind, it stays a keyword.
                if ((keyword->stay & Keyword::AfterWord) && pending && pending->type() == kWordKind)
                    current->setType(kWordKind);
            } else if (marker) {
                current->setType(markerKind);
                // The marker joins the word before it. Its own token gets type 0, which keeps it
                // out of the list.
                if (pending && pending->type() == kWordKind) {
                    pending->append(*current);
                    current->setType(0);
                }
            } else if (pending) {
                const auto stays = std::find_if(keywords.begin(), keywords.end(), [&](const Keyword &k) {
                    return k.kind == pending->type() && (k.stay & Keyword::PlainWordFollows);
                });
                // In "on call" the "on" is already listed as a keyword and is turned back into a
                // plain word here.
                if (stays != keywords.end()) {
                    pending->setType(kWordKind);
                } else if (pending->type() == markerKind) {
                    // A marker before a plain word takes that word into its range and is listed in
                    // its place. "pending" is cleared so that the marker is not collected as
                    // ignored as well.
                    pending->append(*current);
                    pending->setType(kWordKind);
                    current = pending;
                    pending.reset();
                }
            }
            if (current->type() != 0 && current->type() != markerKind)
                list << current;
            // A marker still waiting here found no plain word on either side.
            if (pending && pending->type() == markerKind)
                collectIgnored(*pending);
            pending = current;
        }
        if (pending && pending->type() == markerKind)
            collectIgnored(*pending);
    }
    m_tokenList = list;
}

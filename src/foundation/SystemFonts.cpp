#include "foundation/SystemFonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <array>

namespace {

struct StyleWord {
    QStringView word;
    void (*apply)(QFont &font);
};

// The words of a face name after the family. "UltraLight" is lighter than "Thin" in these names.
const std::array kStyleWords{
    StyleWord{u"Condensed", [](QFont &f) { f.setStretch(QFont::Condensed); }},
    StyleWord{u"UltraLight", [](QFont &f) { f.setWeight(QFont::Thin); }},
    StyleWord{u"Thin", [](QFont &f) { f.setWeight(QFont::ExtraLight); }},
    StyleWord{u"Light", [](QFont &f) { f.setWeight(QFont::Light); }},
    StyleWord{u"Regular", [](QFont &f) { f.setWeight(QFont::Normal); }},
    StyleWord{u"Medium", [](QFont &f) { f.setWeight(QFont::Medium); }},
    StyleWord{u"SemiBold", [](QFont &f) { f.setWeight(QFont::DemiBold); }},
    StyleWord{u"Bold", [](QFont &f) { f.setWeight(QFont::Bold); }},
    StyleWord{u"Heavy", [](QFont &f) { f.setWeight(QFont::ExtraBold); }},
    StyleWord{u"Black", [](QFont &f) { f.setWeight(QFont::Black); }},
    StyleWord{u"Italic", [](QFont &f) { f.setItalic(true); }},
};

// The installed family of a PostScript family name (the family name without its spaces:
// "HelveticaNeue" for "Helvetica Neue"); empty when none is installed. Only installed families
// count: fontconfig would substitute some other family for any name.
QString installedFamily(QStringView psFamily)
{
    const QStringList families = QFontDatabase::families();
    const auto found = std::find_if(families.begin(), families.end(), [&](const QString &family) {
        return QString(family).remove(u' ').compare(psFamily, Qt::CaseInsensitive) == 0;
    });
    return found == families.end() ? QString() : *found;
}

// Applies the style words of the suffix from the start; an unknown word ends the reading.
void applyStyleWords(QFont &font, QStringView suffix)
{
    while (!suffix.isEmpty()) {
        const auto word = std::find_if(kStyleWords.begin(), kStyleWords.end(),
                                       [&](const StyleWord &w) { return suffix.startsWith(w.word); });
        if (word == kStyleWords.end())
            return;
        word->apply(font);
        suffix = suffix.mid(word->word.size());
    }
}

} // namespace

QFont systemFontOfSize(qreal size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(size);
    return font;
}

QFont systemFontOfSizeWeight(qreal size, QFont::Weight weight)
{
    QFont font = systemFontOfSize(size);
    font.setWeight(weight);
    return font;
}

QFont fontWithNameSize(const QString &name, qreal size)
{
    const qsizetype dash = name.indexOf(u'-');
    const QStringView psFamily = QStringView(name).left(dash < 0 ? name.size() : dash);
    const QString family = installedFamily(psFamily);
    QFont font = family.isEmpty() ? systemFontOfSizeWeight(size, QFont::Normal) : QFont(family);
    font.setPointSizeF(size);
    if (dash >= 0)
        applyStyleWords(font, QStringView(name).mid(dash + 1));
    return font;
}

// Arbitrary texts through the colour readers of the settings (brace text, hex text, component
// arrays). A colour read from a brace text reads back from its own brace text.
#include "settings/Color.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const km::Color c = km::Color::colorWithString(text);
    const QString written = c.stringFromColor();
    if (!written.isEmpty()) {
        const km::Color again = km::Color::colorWithString(written);
        if (again.stringFromColor() != written)
            abort();
    }
    const km::Color hex = km::Color::colorWithKMHexString(text);
    const QString hexText = hex.hexStringFromColor();
    if (!hexText.isEmpty() && km::Color::colorWithKMHexString(hexText).hexStringFromColor() != hexText)
        abort();
    // The text's comma-separated pieces as an array of texts and of numbers.
    QVariantList texts, numbers;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        texts.append(piece);
        numbers.append(piece.toDouble());
    }
    (void)km::Color::colorWithArray(texts);
    if (const auto fromNumbers = km::Color::colorWithArray(numbers))
        (void)fromNumbers->arrayFromRGBAComponents();
    (void)km::Color::colorWithArray(QVariant(text));
    return 0;
}

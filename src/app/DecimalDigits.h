// Reading outside text as a plain decimal number: ASCII digits only (no sign, space or other
// script's digits), at most maxDigits of them so the value cannot overflow.
#pragma once

#include <QStringView>
#include <optional>

namespace km::app {

// maxDigits is at most 18.
std::optional<qint64> decimalDigitsValue(QStringView text, int maxDigits);

} // namespace km::app

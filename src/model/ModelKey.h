// Attribute and relationship names as string views whose length the compiler counts: a view made
// from a plain u"" array searches it for its end on every call.
#pragma once

#include <QStringView>

#include <cstddef>

namespace km::model::literals {

constexpr QStringView operator""_key(const char16_t *text, std::size_t size) noexcept
{
    return QStringView(text, qsizetype(size));
}

} // namespace km::model::literals

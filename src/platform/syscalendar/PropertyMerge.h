// Writes an edit back at the level of properties: what the edit did not change keeps the bytes the
// file had (its folding, its encoding, values libical refuses or does not know), and only the
// properties and sub-components the edit changed are written as libical gives them.
#pragma once

#include <QByteArray>
#include <optional>

namespace km::syscal {

// original: the file as read; baseline: libical's text of the original without the edit; edited:
// libical's text after it. Nullopt when the original's structure cannot be matched with
// libical's reading of it (the file was not read cleanly).
std::optional<QByteArray> mergeByProperty(const QByteArray &original, const QByteArray &baseline, const QByteArray &edited);

} // namespace km::syscal

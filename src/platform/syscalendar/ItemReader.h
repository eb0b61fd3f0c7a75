// Reads one item file: a VCALENDAR with one master VEVENT or VTODO and its RECURRENCE-ID
// overrides (one UID). Outside input: any bytes give a result or an error text, never a crash.
#pragma once

#include "platform/syscalendar/ParsedItem.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace km::syscal {

struct ReadResult {
    std::shared_ptr<const ParsedFile> file; // null on failure
    QString error;
};

// `where` names the file in warnings (unknown zones).
ReadResult readItem(const QByteArray &bytes, const QString &where);

// How many files readItem read in this process (tests check what a scan read again).
quint64 itemReadCount();

// libical's global settings this layer needs (non-fatal errors); called by readItem.
void ensureLibicalSetUp();

} // namespace km::syscal

#include "model/ICSFileText.h"

#include "foundation/StrictText.h"
#include "icalendar/ICCalendar.h"
#include "platform/base/LimitedFileRead.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextDocument>

#include <cerrno>

namespace {

// The bytes in the encoding; null when they are not valid in it.
QString strictly(QStringConverter::Encoding encoding, const QByteArray &bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace

QString ICSFileText::textOfFile(const QString &path)
{
    // Within the budget, and never waiting on a FIFO or a device.
    const km::LimitedFileRead read = km::readFileWithLimit(path, ICCalendar::kMaxTextBytes);
    if (read.status != km::LimitedFileRead::Read)
        return {};
    return decode(read.bytes);
}

QByteArray ICSFileText::utf8OfFile(const QString &path)
{
    const km::LimitedFileRead read = km::readFileWithLimit(path, ICCalendar::kMaxTextBytes);
    if (read.status != km::LimitedFileRead::Read)
        return {};
    return utf8Of(read.bytes);
}

QByteArray ICSFileText::utf8Of(const QByteArray &bytes)
{
    // What decode() gives for them: no mark to drop, and the strict UTF-8 reading succeeds.
    if (!bytes.isEmpty() && !QStringConverter::encodingForData(bytes) && QByteArrayView(bytes).isValidUtf8())
        return bytes;
    return decode(bytes).toUtf8();
}

QString ICSFileText::decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    if (const auto withMark = QStringConverter::encodingForData(bytes)) {
        // The decoder drops the mark itself.
        if (QString text = strictly(*withMark, bytes); !text.isEmpty())
            return text;
    }
    if (QString text = strictly(QStringConverter::Utf8, bytes); !text.isEmpty())
        return text;
    if (QString text = fromMacRoman(bytes); !text.isEmpty())
        return text;
    QTextDocument document;
    document.setHtml(QString::fromLatin1(bytes));
    return document.toPlainText();
}

QString ICSFileText::fromMacRoman(const QByteArray &bytes)
{
    return km::text::decodeCharset(bytes, "MACINTOSH").value_or(QString());
}

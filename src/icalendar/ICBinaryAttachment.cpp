/*
 * Moves inline attachment data between libical's Base64 text and decoded bytes, checking the size
 * limit before any decoding.
 */
#include "icalendar/ICBinaryAttachment.h"

#include "platform/base/Error.h"

#include <cstring>

std::shared_ptr<ICBinaryAttachment> ICBinaryAttachment::withIcalAttach(icalattach *a)
{
    if (!a)
        return nullptr;
    const unsigned char *raw = icalattach_get_data(a);
    // The data is NUL-terminated Base64 text, so strlen gives its length. No data counts as length
    // 0 and yields an empty attachment, not null.
    const qsizetype n = raw ? qsizetype(std::strlen(reinterpret_cast<const char *>(raw))) : 0;
    // Base64 grows data by 4/3: refuse before decoding.
    if (n / 4 * 3 > kMaxInlineBytes) {
        const QString text = QStringLiteral("An inline attachment of about %1 bytes exceeds the limit of %2 bytes and was dropped.")
                                 .arg(n / 4 * 3)
                                 .arg(kMaxInlineBytes);
        ic::log(text);
        ic::reportReadIssue(km::Error::make(ic::kErrorDomain, ic::AttachmentTooLarge, text));
        return nullptr;
    }
    auto o = std::make_shared<ICBinaryAttachment>(
        QByteArray::fromBase64(QByteArray::fromRawData(reinterpret_cast<const char *>(raw), n)));
    return o;
}

ic::AttachPtr ICBinaryAttachment::newIcalattach() const
{
    if (m_data.isEmpty())
        return nullptr;
    const QByteArray b64 = m_data.toBase64();
    // libical 3.0.16 copies the data when no free function is given.
    return ic::AttachPtr(icalattach_new_from_data(b64.constData(), nullptr, nullptr));
}

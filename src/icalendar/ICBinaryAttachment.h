// An attachment with inline data (Base64 in the text). Inline data is capped at
// kMaxInlineBytes decoded bytes: larger data is refused on reading with a read issue.
#pragma once

#include "icalendar/ICAttachment.h"

class ICBinaryAttachment : public ICAttachment {
public:
    static constexpr qsizetype kMaxInlineBytes = 4 * 1024 * 1024;

    ICBinaryAttachment() = default;
    explicit ICBinaryAttachment(const QByteArray &data) : m_data(data) {}

    // The decoded data of a libical inline attachment; null when it exceeds the limit.
    static std::shared_ptr<ICBinaryAttachment> withIcalAttach(icalattach *a);

    const QByteArray &data() const { return m_data; }
    void setData(const QByteArray &d) { m_data = d; }
    const QString &formatType() const { return m_formatType; }
    void setFormatType(const QString &f) { m_formatType = f; }

    ic::AttachPtr newIcalattach() const override;

protected:
    bool isInline() const override { return true; }

private:
    QByteArray m_data;
    QString m_formatType;
};

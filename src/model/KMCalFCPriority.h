// A letter-number priority such as "A1", "B3" or "C": a letter ranking importance and an optional
// number ordering tasks within the letter. Stored in the task's "FCPriority" attribute as ASCII text
// and archived under "FCPriorityStringValue".
#pragma once

#include "platform/base/Codable.h"

#include <QMetaType>
#include <QString>

class KMCalFCPriority : public km::Codable
{
public:
    static inline const QString kArchiveClassName = QStringLiteral("KMCalFCPriority");
    static inline const QString kCodingKey = QStringLiteral("FCPriorityStringValue");
    static constexpr qint64 kNoNumber = -1;

    // No letter (a null string) and no number.
    KMCalFCPriority() = default;
    // Parses text: the first letter (one UTF-16 unit) and the integer read from the first digit on.
    static KMCalFCPriority fromString(const QString &text);
    // The letter is the first unit of the text when it is a letter, else empty; the number as given.
    KMCalFCPriority(const QString &alpha, qint64 number);

    const QString &abcComponent() const { return m_abc; }
    void setAbcComponent(const QString &abc) { m_abc = abc; }
    qint64 numericComponent() const { return m_number; }
    void setNumericComponent(qint64 number) { m_number = number; }

    // The letter, followed by the number when there is one.
    QString descriptionWithPriority() const;
    // The text form; empty (with a warning) for a number without a letter.
    QString priorityString() const;

    // Null and empty letters differ; numbers must match.
    bool operator==(const KMCalFCPriority &other) const;
    // Sort order: lettered values first, by letter (literal); within a letter by number, no number last.
    // Negative, zero or positive as the receiver sorts before, with or after the other.
    int compare(const KMCalFCPriority &other) const;
    // Against any value: a value that is not a priority sorts after the receiver.
    int compare(const QVariant &other) const;

    QString archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    static void registerCoding();
    // The priority held by a value (directly or as an archive object).
    static std::optional<KMCalFCPriority> fromValue(const QVariant &value);

private:
    QString m_abc;
    qint64 m_number = kNoNumber;
};

Q_DECLARE_METATYPE(KMCalFCPriority)

// A form text "key=value&key=value" in the order the entries were added. Values are written by
// type: text as it is, numbers in decimal, booleans as 1 or 0, dates (km::Date) as seconds since
// 1970 (no fraction when whole), lists and maps as compact JSON; each is then encoded with the
// Toodledo value rule. Keys are written unchanged. An entry of any other type is skipped and
// logged.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace km::web {

class FormBody {
public:
    FormBody() = default;
    FormBody(std::initializer_list<QPair<QString, QVariant>> entries);

    void add(const QString &key, const QVariant &value);
    const QList<QPair<QString, QVariant>> &entries() const { return m_entries; }

    // The joined text (empty when every entry was skipped or there are none).
    QByteArray encoded() const;
    // The text of one value before encoding; null when its type has no form text.
    static QString valueText(const QVariant &value);

private:
    QList<QPair<QString, QVariant>> m_entries;
};

} // namespace km::web

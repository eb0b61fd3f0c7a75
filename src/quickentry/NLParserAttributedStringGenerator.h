// The live summary of a quick-entry text: whether it is a task or an event, and a rich text with
// one line per recognised field over the same defaults the item builders take, the calendar with
// its colour and, for an event, the stored events that overlap it. The conflict search runs on the
// store's background queue; its result comes back on the main queue through the re-parse handler,
// and the next summary with unchanged dates shows it.
#pragma once

#include "focus/INLParserAttributedStringGenerator.h"
#include "platform/base/Date.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QTextCursor;
class QTextDocument;
class QImage;

namespace km::ostore {
class ManagedObject;
}

namespace km::quickentry {

class NLParserAttributedStringGenerator : public INLParserAttributedStringGenerator {
public:
    NLParserAttributedStringGenerator();
    ~NLParserAttributedStringGenerator() override;

    bool valuesOnNewLine = false;
    QFont titleFont;
    QFont valueFont;
    QColor titleColor;
    QColor valueColor;

    static QColor textColor();

    // INLParserAttributedStringGenerator (the HTML of the documents below)
    void setPreferredDate(km::Date date) override { m_preferredDate = date; }
    QString processNLPIsTask(const QString &text, bool *isTask) override;
    QString attributedStringForTaskNLPString(const QString &text) override;
    QString attributedStringForEventNLPString(const QString &text) override;
    void setReparseHandler(std::function<void(const QString &text)> handler) override;

    void clearPreferredDate() { m_preferredDate.reset(); }
    std::optional<km::Date> preferredDate() const { return m_preferredDate; }

    std::unique_ptr<QTextDocument> documentForTaskNLPString(const QString &text);
    // Also starts the conflict search when the dates changed.
    std::unique_ptr<QTextDocument> documentForEventNLPString(const QString &text);

    // The fields the last summary was made from: what saving the same text may take instead of
    // parsing it again.
    struct LastParse {
        bool task = false;
        QString text;
        // The preferred date the parse had (none for a task).
        std::optional<km::Date> preferredDate;
        QVariantMap fields;
    };
    const std::optional<LastParse> &lastParse() const { return m_lastParse; }
    // The last parse of a live generator that was of this kind and text, with this preferred date:
    // what saving the text with that reference may take. Null when no summary shows it.
    static const LastParse *shownParse(bool task, const QString &text, const std::optional<km::Date> &preferredDate);

    QVariantList conflictingEvents() const;
    void setConflictingEvents(const QVariantList &events);

    // One field line; nothing for an empty value.
    void addTitleValue(const QString &title, const QString &value, QTextCursor &cursor) const;

    // The images of the summary, as data URLs that QTextDocument and QLabel draw.
    static QString uncheckedBoxImageURL();
    static QString calendarSwatchImageURL(const QColor &color);

    // The default start of a quick-entry event without a date: the builder's own rule, in the
    // named calendar's zone when there is one.
    static km::Date defaultEventStart(km::ostore::ManagedObject *namedCalendar, km::Date base);

private:
    struct Shared;
    void startConflictSearch(const QString &text, km::Date start, km::Date end);
    void addCalendar(km::ostore::ManagedObject *calendar, QTextCursor &cursor) const;
    void addRepeat(const QVariantMap &fields, QTextCursor &cursor) const;

    std::optional<km::Date> m_preferredDate;
    std::optional<km::Date> m_lastStart;
    std::optional<km::Date> m_lastEnd;
    std::optional<LastParse> m_lastParse;
    std::shared_ptr<Shared> m_shared;
};

} // namespace km::quickentry

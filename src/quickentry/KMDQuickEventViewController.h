// A typed sentence turned into an unsaved event snapshot for a suggested time: the parsed day and
// duration at the suggested time of day, in a calendar and with the tags a view shows. The result
// goes to the completion once; nothing is saved.
#pragma once

#include "intermediary/BXCalendarItem.h"
#include "platform/base/Date.h"
#include "store/AlmanderID.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace km::quickentry {

class NLParserAttributedStringGenerator;

class KMDQuickEventViewController : public QWidget {
    Q_OBJECT
public:
    using Completion = std::function<void(std::shared_ptr<BXCalendarItem> event)>;

    explicit KMDQuickEventViewController(QWidget *parent = nullptr);
    ~KMDQuickEventViewController() override;

    QLineEdit *entryField() const { return m_entryField; }
    std::optional<km::Date> suggestedDate() const { return m_suggestedDate; }
    // Stores the time and shows "Movie at <time on day>" as the field's placeholder.
    void setSuggestedDate(km::Date date);
    QList<AlmanderID> calendarFilter;
    Completion completion;

    // "h:mma 'on' cccc" (current locale); "7pm on Friday" without a date.
    static QString displayStringForDate(std::optional<km::Date> date);
    // The field's action.
    void takeTextFromEntryField();

private:
    QLineEdit *m_entryField = nullptr;
    std::optional<km::Date> m_suggestedDate;
    std::unique_ptr<NLParserAttributedStringGenerator> m_generator;
};

} // namespace km::quickentry

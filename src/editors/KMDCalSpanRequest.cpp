/*
 * Asks which occurrences of a repeating event a change or deletion applies to, and puts the
 * related OK/Cancel questions. The alert's buttons and the list of spans are built from the same
 * table in the same order, so the index of the pressed button leads back to its span. Cancel comes
 * last and has no span, which makes it -1.
 */
#include "editors/KMDCalSpanRequest.h"

#include "platform/base/KMLocalizedString.h"

namespace {

struct SpanTitles {
    qint64 span;
    const char *change;
    const char *remove;
};
// The row order is the button order, for the alert and the span list alike. The texts are passed
// through KMLocalizedString() when the alert is built.
constexpr SpanTitles kSpanTitles[] = {
    {0, "Change This Occurrence", "Delete This Occurrence"},
    {1, "Change Future Occurrences", "Delete Future Occurrences"},
    {2, "Change All Occurrences", "Delete All Occurrences"},
};

} // namespace

QList<qint64> KMDCalSpanRequest::buttonSpans() const
{
    // With several events selected the only choice is OK, which means span 0 whatever the options
    // hold.
    if (m_multipleEventsSelected)
        return {0};
    QList<qint64> spans;
    // Walks the table, not the options, so their order and any duplicates have no effect, and a
    // span missing from the table gets no button.
    for (const SpanTitles &t : kSpanTitles)
        if (m_spanOptions.contains(t.span))
            spans << t.span;
    return spans;
}

km::AlertRequest KMDCalSpanRequest::alertRequest() const
{
    km::AlertRequest request;
    request.style = km::AlertStyle::Informational;
    request.message = KMLocalizedString(m_isDeleteRequest ? QStringLiteral("Delete Recurring Event")
                                                          : QStringLiteral("Change Recurring Event"));
    if (m_multipleEventsSelected) {
        request.informativeText = KMLocalizedString(m_isDeleteRequest
                                                        ? QStringLiteral("Delete Multiple Recurring Events Alert Text")
                                                        : QStringLiteral("Change Multiple Recurring Events Alert Text"));
        request.buttons << KMLocalizedString(QStringLiteral("OK"));
    } else {
        request.informativeText = KMLocalizedString(m_isDeleteRequest ? QStringLiteral("Delete Recurring Event Alert Text")
                                                                      : QStringLiteral("Change Recurring Event Alert Text"));
        for (const SpanTitles &t : kSpanTitles)
            if (m_spanOptions.contains(t.span))
                request.buttons << KMLocalizedString(QString::fromLatin1(m_isDeleteRequest ? t.remove : t.change));
    }
    // Added after the span buttons, so it does not shift their indexes.
    request.buttons << KMLocalizedString(QStringLiteral("Cancel"));
    request.hasCancelButton = true;
    return request;
}

qint64 KMDCalSpanRequest::spanForButtonIndex(int index) const
{
    const QList<qint64> spans = buttonSpans();
    // With options 0 and 2 the buttons are this, all and Cancel: index 1 gives span 2, while index
    // 2, Cancel, is past the list and gives -1. A negative index gives -1 as well.
    return index >= 0 && index < spans.size() ? spans[index] : -1;
}

qint64 KMDCalSpanRequest::getSpan() const
{
    return spanForButtonIndex(km::runModalAlert(alertRequest()));
}

bool KMDCalSpanRequest::confirm(const QString &messageKey, const QString &informativeKey)
{
    km::AlertRequest request;
    request.style = km::AlertStyle::Informational;
    request.message = KMLocalizedString(messageKey);
    request.informativeText = KMLocalizedString(informativeKey);
    request.buttons << KMLocalizedString(QStringLiteral("OK")) << KMLocalizedString(QStringLiteral("Cancel"));
    request.hasCancelButton = true;
    // OK is the first button, so only index 0 confirms; any other result counts as a refusal.
    return km::runModalAlert(request) == 0;
}

bool KMDCalSpanRequest::confirmChangeCalendar()
{
    return confirm(QStringLiteral("Change Calendar Alert"), QStringLiteral("Change Calendar Alert Text"));
}

bool KMDCalSpanRequest::confirmChangeCalendarInEditor()
{
    return confirm(QStringLiteral("Change Calendar Alert"), QStringLiteral("Editor Change Calendar Alert Text"));
}

bool KMDCalSpanRequest::confirmChangeRecurrenceRule()
{
    return confirm(QStringLiteral("Change Recurrence Rule Alert"), QStringLiteral("Change Recurrence Rule Alert Text"));
}

// The drag-and-drop side of KMDCalendarView: the source mask, the data made on request for a
// dragged item (a promised iCalendar file and a text description), the drag image and the drop on
// the day under the pointer.
#include "calendarviews/AlmanderIDPromiseProvider.h"
#include "calendarviews/KMDCalendarView.h"

#include "app/BXMenuControllerPasteboard.h"
#include "foundation/NSFontKMFonts.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "intermediary/BXCalendarItemTransfer.h"
#include "intermediary/BXEvent.h"
#include "model/KMCalEvent.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "model/KMCoreCalCalendarItemProtocol.h"
#include "platform/base/Log.h"
#include "settings/Color.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <QUrl>

using km::ostore::ManagedObject;
using Kind = ICalendarItemMenu::Kind;

namespace {

using Handler = KMCalendarItemDropOnDateHandler;

// The drag data of a view's items: the identifiers at once, the promised file and the text
// description of the first item from the view when asked for.
class CalendarViewDragData : public QMimeData {
public:
    // The format list and bytes are copied out of a temporary object, which the unique_ptr deletes
    // at the end of the constructor. If no identifier data could be made, the object still offers
    // its two on-demand types.
    CalendarViewDragData(const KMDCalendarView *view, QList<AlmanderID> ids) : m_view(view), m_ids(std::move(ids))
    {
        const std::unique_ptr<QMimeData> identifiers(BXMenuControllerPasteboard::mimeDataForIdentifiers(m_ids));
        if (identifiers)
            for (const QString &format : identifiers->formats())
                setData(format, identifiers->data(format));
    }
    // Adds the two on-demand types although no bytes are stored for them yet. Without this a
    // target would not see them on offer and would never ask, so retrieveData would have no
    // occasion to make them.
    QStringList formats() const override
    {
        QStringList types = QMimeData::formats();
        for (const QString &t : {KMDCalendarView::kPromisedFileType, KMDCalendarView::kPlainTextType})
            if (!types.contains(t))
                types << t;
        return types;
    }
    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }
    // Null once the view has been destroyed, because only a weak pointer is held. The const is
    // dropped so that drop code can reset the drag origin on the view it gets back.
    KMDCalendarView *view() const { return const_cast<KMDCalendarView *>(m_view.data()); }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (mimeType != KMDCalendarView::kPromisedFileType && mimeType != KMDCalendarView::kPlainTextType)
            return QMimeData::retrieveData(mimeType, type);
        // The view can be destroyed while the data lives on, and a drag can carry no identifiers;
        // both answer with an invalid value, meaning no data.
        if (!m_view || m_ids.isEmpty())
            return QVariant();
        // The optional tells "not asked yet" from "asked, and nothing came". A target that reads
        // the same type three times causes one file write, and a failed write is remembered as
        // empty bytes instead of being tried again.
        auto &cached = m_cache[mimeType];
        if (!cached)
            cached = m_view->provideDataForType(m_ids.first(), mimeType);
        if (cached->isEmpty())
            return QVariant();
        // Text requests that want a QString get decoded text; other requests for this type get the
        // raw UTF-8 bytes.
        if (mimeType == KMDCalendarView::kPlainTextType && type.id() == QMetaType::QString)
            return QString::fromUtf8(*cached);
        return *cached;
    }

private:
    QPointer<const KMDCalendarView> m_view;
    QList<AlmanderID> m_ids;
    mutable QHash<QString, std::optional<QByteArray>> m_cache;
};

// Turns a missing date into an empty string, so a task without a due date still gives its title
// and a bare "Due: " line. Callers below pass type 1 where no time of day belongs and type 5 where
// one does.
QString formatted(unsigned type, std::optional<km::Date> date)
{
    if (!date)
        return QString();
    auto formatter = KMDateFormatterCacheController::sharedController()->formatterForType(type);
    return formatter ? formatter->stringFromDate(*date) : QString();
}

// Translates Qt's action flags into the handler's bit mask, one bit at a time, so that it can be
// intersected with the mask the items allow.
unsigned maskOf(Qt::DropActions actions)
{
    unsigned mask = 0;
    if (actions & Qt::CopyAction)
        mask |= Handler::kDragOperationCopy;
    if (actions & Qt::LinkAction)
        mask |= 2;
    if (actions & Qt::MoveAction)
        mask |= Handler::kDragOperationMove;
    return mask;
}

} // namespace

void KMDCalendarView::registerDragTypes() { setAcceptDrops(true); }

// Offers Move only when no fetched item reports itself as not editable: one read-only item among
// three leaves Copy for all three. Outside the application the answer is Copy, without looking at
// the store.
unsigned KMDCalendarView::sourceOperationMaskForItems(const QList<AlmanderID> &ids, bool outsideApplication)
{
    if (outsideApplication)
        return Handler::kDragOperationCopy;
    bool allEditable = true;
    // allEditable is read straight after this call, so the block has to have run by the time the
    // fetch returns. An identifier whose object is not found does not take Move away.
    KMCalCalendarStoreLookups::fetchObjectsWithIDsAndPerformBlock(
        KMCalCalendarStore::defaultCalendarStore(), ids, [&](ManagedObject *object, KMCalCalendarStore *, bool &stop) {
            // Objects that do not implement the calendar item protocol are passed over. The first
            // read-only item settles the answer, so the walk stops there.
            if (auto *item = dynamic_cast<KMCoreCalCalendarItemProtocol *>(object); item && !item->isEditable()) {
                allEditable = false;
                stop = true;
            }
        });
    return allEditable ? Handler::kDragOperationCopy | Handler::kDragOperationMove : Handler::kDragOperationCopy;
}

// Combines what the drag offers, what the items allow and the modifier key. With Copy and Move
// offered and editable items the result holds both bits; holding Control leaves Copy; a read-only
// item leaves Copy with or without the key. A drag that offers only Move for a read-only item ends
// with an empty mask.
unsigned KMDCalendarView::dropOperationMask(Qt::DropActions offered, Qt::KeyboardModifiers modifiers,
                                            const QList<AlmanderID> &ids)
{
    unsigned mask = maskOf(offered) & sourceOperationMaskForItems(ids, false);
    // The copy modifier leaves Copy alone, as the platform filters a drag's mask.
    if ((modifiers & Qt::ControlModifier) && (mask & Handler::kDragOperationCopy))
        mask = Handler::kDragOperationCopy;
    return mask;
}

// The caller takes ownership of the result; startDragForItems passes it on to the QDrag.
QMimeData *KMDCalendarView::mimeDataForDraggedItems(const QList<AlmanderID> &ids)
{
    return new CalendarViewDragData(this, ids);
}

// Makes the bytes for one item and one type, at the moment a target reads them. An empty result
// stands for "nothing to give" in every failing case, and retrieveData turns it into an invalid
// value.
QByteArray KMDCalendarView::provideDataForType(const AlmanderID &identifier, const QString &type) const
{
    if (!identifier)
        return {};
    const std::optional<Kind> kind = ICalendarItemMenu::kindOfIdentifier(identifier);
    if (type == kPromisedFileType) {
        // The file needs a folder to be written into, so without one the promise yields nothing.
        const QString folder = AlmanderIDPromiseProvider::dropFolder();
        if (folder.isEmpty())
            return {};
        QString path;
        // Only events and tasks are written as files. Any other kind leaves the path empty and
        // returns quietly below, while an event or task without a path is logged as a failed
        // write.
        if (kind == Kind::Event) {
            path = KMCalEvent::PromiseFileURLForAlmanderID(identifier, folder);
        } else if (kind == Kind::Task) {
            km::Error error;
            path = KMCalTask::PromiseFileURLForAlmanderID(identifier, folder, &error);
        }
        if (path.isEmpty()) {
            if (kind == Kind::Event || kind == Kind::Task)
                KM_LOG_WARN(QStringLiteral("The dragged item's file could not be written"));
            return {};
        }
        return QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    }
    if (type != kPlainTextType)
        return {};
    QString text;
    KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
        KMCalCalendarStore::defaultCalendarStore(), identifier, [&](ManagedObject *object, KMCalCalendarStore *) {
            // The object's class decides the wording; an object of none of the three classes, or
            // one not found, leaves the text empty. Lines are separated by a carriage return
            // alone.
            if (auto *event = dynamic_cast<KMCalEvent *>(object)) {
                // Both values go into a single arg call, which fills the places in one pass. With
                // chained calls a title that itself contains "%2" would swallow the date.
                text = QStringLiteral("%1\rStarts: %2").arg(event->title(), formatted(event->isAllDay() ? 1 : 5, event->occurrenceDate()));
            } else if (auto *task = dynamic_cast<KMCalTask *>(object)) {
                text = QStringLiteral("%1\rDue: %2").arg(task->title(), formatted(task->dueDateIncludesTime() ? 5 : 1, task->dueDate()));
            } else if (auto *note = dynamic_cast<KMCalNote *>(object)) {
                text = QStringLiteral("%1\rPinned To Date: %2\r%3")
                           .arg(note->title(), formatted(1, note->dateToPinOnCalendar()), note->notes());
            }
        });
    return text.toUtf8();
}

// Draws the picture that follows the pointer: an all-day item as a solid bar with contrasting
// text, other items as a faint outlined bar with text in the item's own colour. A null item gives
// a fully transparent image.
QImage KMDCalendarView::imageForItem(const BXIntermediaryObjectPtr &item, double referenceTime, const QSizeF &size) const
{
    // A size that rounds to zero is raised to one pixel, since QPainter cannot paint on a null
    // image.
    QImage image(size.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!item)
        return image;
    const auto *calendarItem = dynamic_cast<const BXCalendarItem *>(item.get());
    const QFont font = condensedKMFontOfSizeDynamic(m_fontSize, false);
    const QRectF bounds(QPointF(0, 0), size);
    QRectF titleRect = bounds.adjusted(4, 2, -4, -2);
    // Items without a colour, and objects that are not calendar items, are drawn in gray.
    const QColor color = calendarItem && calendarItem->color() ? calendarItem->color()->toQColor() : QColor(Qt::gray);
    const bool filled = calendarItem && calendarItem->isAllDay();
    const QColor textColor = filled ? contrastingTextColor(calendarItem->color()).toQColor() : color;
    QString title = calendarItem ? calendarItem->titleWithIcon() : QString();
    if (title.isEmpty())
        title = QStringLiteral(" ");

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The start time appears on events wider than 125: a width of 125 shows none, 126 does. It is
    // worked out in the zone of the event's calendar when there is one.
    if (size.width() > 125 && ICalendarItemMenu::kindOfIdentifier(item->almanderID()) == Kind::Event) {
        const std::optional<km::TimeZone> zone =
            calendarItem->calendar() ? std::optional<km::TimeZone>(calendarItem->calendar()->effectiveTimeZone()) : std::nullopt;
        const QString time = startTimeStringForEventStartTime(calendarItem->startTime(), referenceTime, zone);
        const QFont tf = timeFont();
        const QFontMetricsF metrics(tf);
        const double w = metrics.horizontalAdvance(time);
        // Places the time against the right edge with a gap of 5: with a width of 200 and text 40
        // wide it runs from 155 to 195.
        const QRectF timeRect(size.width() - w - 5, titleRect.y() - (titleRect.height() - metrics.height()) / 2, w,
                              titleRect.height());
        p.setFont(tf);
        p.setPen(timeColorFadedSelected(false, true));
        p.drawText(timeRect, Qt::AlignLeft | Qt::AlignTop, time);
    }
    QPainterPath bar;
    if (filled) {
        bar.addRoundedRect(bounds, 4, 4);
        p.fillPath(bar, color);
        // The solid bar gets wider side margins: at a width of 200 the title runs from 10 to 190,
        // against 4 to 196 in the outlined form.
        titleRect.adjust(6, 0, -6, 0);
    } else {
        // The 2-wide pen is centred on the path, so the path is moved in by 1 to keep the whole
        // stroke inside the image.
        const QRectF inset = bounds.adjusted(1, 1, -1, -1);
        bar.addRoundedRect(inset, 4, 4);
        QColor faint = color;
        faint.setAlphaF(0.2f);
        p.fillPath(bar, faint);
        p.setPen(QPen(color, 2));
        p.drawPath(bar);
    }
    p.setFont(font);
    p.setPen(textColor);
    // Wrapped at words within the title rectangle, cut at its edges.
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    p.save();
    p.setClipRect(titleRect);
    p.drawText(titleRect, title, option);
    p.restore();
    // Painting ends before the image is handed back, so no painter is still active on it when it
    // is returned or copied.
    p.end();
    return image;
}

// Runs the whole drag: exec returns only when the drag has ended, with the action the target
// chose. An empty list starts nothing and reports IgnoreAction.
Qt::DropAction KMDCalendarView::startDragForItems(const QList<AlmanderID> &ids, double originTime, const QImage &image,
                                                  const QPoint &hotSpot)
{
    if (ids.isEmpty())
        return Qt::IgnoreAction;
    // Set before exec, because a drop on a calendar view or the mini month happens inside that
    // call and reads the origin from this view.
    m_dragOriginTime = originTime;
    // Allocated on the heap because Qt disposes of the drag object itself once the drag is over;
    // it also takes over the mime data.
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeDataForDraggedItems(ids));
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        drag->setHotSpot(hotSpot);
    }
    // Whatever the target did, the items are its business: a Move deletes nothing here.
    return drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

// Compares days, not times: an item dragged from 09:00 and dropped at 15:00 on the same day in the
// default zone counts as unmoved. Without a source, or with no recorded origin, the answer is
// false and the drop goes ahead.
bool KMDCalendarView::droppedAtSameTimeAsOriginal(double dropTime, const KMDCalendarView *source) const
{
    return source && source->dragOriginTime() != kNone &&
           isSameDayInTimeZone(cachedDefaultTimeZone(), source->dragOriginTime(), dropTime);
}

KMDCalendarView *KMDCalendarView::calendarViewSourceOf(const QDropEvent *event)
{
    if (!event)
        return nullptr;
    // The drag may have been started by a child widget, so its parents are searched up to the
    // first calendar view. Failing that, the drag data itself may know its view. Null means the
    // drag did not come from a calendar view.
    for (QObject *o = event->source(); o; o = o->parent())
        if (auto *view = qobject_cast<KMDCalendarView *>(o))
            return view;
    if (const auto *data = dynamic_cast<const CalendarViewDragData *>(event->mimeData()))
        return data->view();
    return nullptr;
}

// Collects identifiers, then, if itemTypeToo is set, those of transferred items. Data carrying
// both forms yields both sets in that order without merging repeats; null data yields an empty
// list.
QList<AlmanderID> KMDCalendarView::identifiersOfDraggedData(const QMimeData *data, bool itemTypeToo)
{
    if (!data)
        return {};
    QList<AlmanderID> ids;
    if (data->hasFormat(AlmanderID::kPasteboardType))
        ids = BXMenuControllerPasteboard::identifiersFromMimeData(data);
    if (itemTypeToo && data->hasFormat(BXCalendarItemTransfer::kCalendarItemType))
        for (const BXCalendarItemPtr &item : BXMenuControllerPasteboard::itemsFromMimeData(data))
            if (item && item->almanderID())
                ids << item->almanderID();
    return ids;
}

// ---- the drop ----

void KMDCalendarView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(AlmanderID::kPasteboardType)) {
        event->ignore();
        return;
    }
    // The pointer's day is left to dragMoveEvent: Qt sends no move events to a widget that ignored
    // the enter. accept() keeps the action set here, whereas acceptProposedAction() would put the
    // proposed one back.
    event->setDropAction((event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void KMDCalendarView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(AlmanderID::kPasteboardType)) {
        event->ignore();
        return;
    }
    const double time = timeAtPoint(event->position());
    // Stored before the test below, so that moving off the days also clears the hover mark.
    setDragHoveringOverTime(time);
    if (time == kNone) {
        event->ignore();
        return;
    }
    event->setDropAction((event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void KMDCalendarView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDragHoveringOverTime(kNone);
    QWidget::dragLeaveEvent(event);
}

void KMDCalendarView::dropEvent(QDropEvent *event)
{
    // The hover mark is cleared after the drop whether it succeeded or not; no leave event follows
    // a drop to do it.
    const bool done = handleDrop(event);
    setDragHoveringOverTime(kNone);
    if (!done) {
        event->ignore();
        return;
    }
    event->accept();
}

// Returns true only when the handler took the new dates. The order matters for the drag origin: it
// is read from the source view, then cleared there, on both paths, so that a later drop cannot
// pick up a stale one.
bool KMDCalendarView::handleDrop(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data || !data->hasFormat(AlmanderID::kPasteboardType))
        return false;
    const double dropTime = timeAtPoint(event->position());
    // No day under the pointer: nothing to give the items.
    if (dropTime == kNone)
        return false;
    double origin = kNone;
    if (KMDCalendarView *source = calendarViewSourceOf(event)) {
        // A drop on the day the drag began is refused, so the items keep their dates.
        if (droppedAtSameTimeAsOriginal(dropTime, source)) {
            source->setDragOriginTime(kNone);
            return false;
        }
        origin = source->dragOriginTime();
        source->setDragOriginTime(kNone);
    }
    const QList<AlmanderID> ids = identifiersOfDraggedData(data, false);
    const unsigned mask = dropOperationMask(event->possibleActions(), event->modifiers(), ids);
    KMCalendarItemDropOnDateHandler handler(ids);
    handler.setDroppedDate(km::Date(dropTime));
    handler.setDragOriginDate(km::Date(origin));
    handler.setDragOperation(mask);
    handler.setDelegate(this, this);
    if (!handler.assignNewDates())
        return false;
    // Reports the action back to the drag's source. Only a mask of exactly Copy counts as a copy;
    // with both bits set the action is Move.
    event->setDropAction(mask == KMCalendarItemDropOnDateHandler::kDragOperationCopy ? Qt::CopyAction : Qt::MoveAction);
    return true;
}

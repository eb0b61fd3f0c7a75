/*
 * Turns a calendar item into what a copy, drag or file drop hands over, and reads an item back
 * from the pasteboard. The MIME object keeps a copy of the item and makes the archive, plain text,
 * RTF or file when that type is requested. The text forms and the drag image share one schedule
 * string, which reads dates from either form of item. The file instead needs the stored object,
 * which is fetched by identifier and exported as iCalendar data.
 */
#include "intermediary/BXCalendarItemTransfer.h"

#include "foundation/RTFWriter.h"
#include "foundation/SystemFonts.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/NSDateExtensions.h"
#include "icalendar/ICCalendar.h"
#include "icalendar/ICDescription.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXTask.h"
#include "intermediary/BXEventICalWriter.h"
#include "intermediary/BXSnapshotClasses.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "model/KMDroppedICSFile.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QPainter>
#include <QPixmap>
#include <QTextCursor>

using km::Date;
using km::ostore::ManagedObject;

namespace {

constexpr double kFontSize = 12;

// The four formatters of the schedule text, made once with the current locale.
struct ScheduleFormatters {
    KMDateFormatter mediumDateShortTime, shortTime, mediumDate, shortDate;
    ScheduleFormatters()
    {
        const auto styles = [](KMDateFormatter &f, KMDateFormatterStyle date, KMDateFormatterStyle time) {
            f.setDateStyle(date);
            f.setTimeStyle(time);
        };
        styles(mediumDateShortTime, KMDateFormatterStyle::Medium, KMDateFormatterStyle::Short);
        styles(shortTime, KMDateFormatterStyle::None, KMDateFormatterStyle::Short);
        styles(mediumDate, KMDateFormatterStyle::Medium, KMDateFormatterStyle::None);
        styles(shortDate, KMDateFormatterStyle::Short, KMDateFormatterStyle::None);
    }
};

const ScheduleFormatters &formatters()
{
    static const ScheduleFormatters f;
    return f;
}

// Answers from the entity description in the store's model, without fetching the object. Derived
// entities match too, and a null identifier, a missing model or an unknown entity gives false.
bool entityIsKindOf(const AlmanderID &identifier, QStringView entity)
{
    if (identifier.isNull())
        return false;
    const auto model = KMCalCalendarStore::managedObjectModel();
    const auto *description = model ? model->entity(identifier.objectType()) : nullptr;
    return description && description->isKindOf(entity);
}

// The kind of the item: its dictionary's, else that of the store entity its identifier names.
bool isTask(const BXCalendarItem &item)
{
    if (item.isLegacyFormatOfBXCalendarItem())
        return item.calendarItemIsTask();
    return entityIsKindOf(item.almanderID(), u"KMCalTask");
}

bool isEvent(const BXCalendarItem &item)
{
    if (item.isLegacyFormatOfBXCalendarItem())
        return item.calendarItemIsEvent();
    // A BXEvent counts as an event even without an identifier, so a true result does not mean
    // there is a stored object to fetch.
    return dynamic_cast<const BXEvent *>(&item) || entityIsKindOf(item.almanderID(), u"KMCalEvent");
}

// The dates and all-day flag in one shape, so the schedule text need not know which form of item
// they came from. Either date may be missing.
struct Schedule {
    std::optional<Date> start, end;
    bool allDay = false;
};

Schedule scheduleOf(const BXCalendarItem &item)
{
    if (!item.isLegacyFormatOfBXCalendarItem())
        return {item.startDate(), item.endDate(), item.isAllDay()};
    return {item.calendarItemStartTime(), item.calendarItemEndTime(), item.calendarItemIsAllDay()};
}

QTextCharFormat textFormat(bool bold, const std::optional<QColor> &color)
{
    QTextCharFormat format;
    format.setFont(bold ? systemFontOfSizeWeight(kFontSize, QFont::Bold) : systemFontOfSize(kFontSize));
    // Without a colour the foreground stays unset, which leaves the choice to whatever shows the
    // text. The RTF form relies on this.
    if (color)
        format.setForeground(*color);
    return format;
}

void append(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    cursor.insertText(text, format);
}

// A line break between runs, without attributes.
void appendBreak(QTextCursor &cursor) { cursor.insertText(QStringLiteral("\n"), QTextCharFormat()); }

// Serves only for naming the dropped file; the text forms show an item's own title even when it is
// empty.
QString fallbackTitle(const BXCalendarItem &item)
{
    return isTask(item) ? KMLocalizedString(QStringLiteral("Task")) : KMCalEvent::DefaultTitle();
}

const QStringList &calendarItemClasses()
{
    // These are the class names handed to the unarchiver when an item is read back from the
    // pasteboard.
    static const QStringList classes = {BXCalendarItem::kArchiveClassName, BXEvent::kArchiveClassName,
                                         BXTask::kArchiveClassName};
    return classes;
}

} // namespace

// The file URL type is not listed, because it can be offered only with a drop folder; formats()
// adds it then.
QStringList BXCalendarItemTransfer::writableTypesForPasteboard() { return {kCalendarItemType, kStringType, kRTFType}; }

// Only the archive can be read back into an item; plain text and RTF are for output.
QStringList BXCalendarItemTransfer::readableTypesForPasteboard() { return {kCalendarItemType}; }

QString BXCalendarItemTransfer::itemTitle(const BXCalendarItem &item)
{
    return item.isLegacyFormatOfBXCalendarItem() ? item.calendarItemTitle() : item.title();
}

QVariant BXCalendarItemTransfer::pasteboardPropertyListForType(const BXCalendarItem &item, const QString &type)
{
    if (type == kCalendarItemType)
        return km::KeyedArchiver::archivedData(item);
    // The line breaks stay even when a part is empty. A task titled "Buy milk" has no schedule, so
    // it gives the title, a break, an empty line and a break.
    if (type == kStringType)
        return QString(itemTitle(item) + u'\n' + scheduleStringForDragWithImageDestination(item, false) + u'\n');
    if (type == kRTFType)
        return RTFWriter::dataFromDocument(*attributedStringForRTF(item));
    return {};
}

BXCalendarItemPtr BXCalendarItemTransfer::calendarItemFromMimeData(const QMimeData *data, km::Error *error)
{
    // A null object and one without the archive type give the same error. The error pointer may be
    // null.
    if (!data || !data->hasFormat(kCalendarItemType)) {
        if (error)
            *error = km::Error::make(QStringLiteral("BXCalendarItemTransfer"), 1,
                                     QStringLiteral("The pasteboard holds no calendar item"));
        return nullptr;
    }
    // The classes must be registered before the archive is decoded. An object that is not a
    // BXCalendarItem comes out of the cast as null, so callers have to test the pointer.
    bxcoding::registerSnapshotClasses();
    return std::dynamic_pointer_cast<BXCalendarItem>(
        BXIntermediaryObject::unarchivedSnapshot(data->data(kCalendarItemType), calendarItemClasses(), error));
}

namespace {

// The pasteboard item of a calendar item snapshot: every value is made on the first request.
class BXCalendarItemMimeData : public QMimeData {
public:
    // dropFolder empty: no file is offered.
    BXCalendarItemMimeData(BXCalendarItemPtr item, const QString &dropFolder);

    const BXCalendarItemPtr &item() const { return m_item; }
    QStringList formats() const override;
    // Answers from formats(), so the file URL type is reported only when a folder was given and
    // there is an item.
    bool hasFormat(const QString &type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString &type, QMetaType preferred) const override;

private:
    // May be null, in which case no formats are offered and requests return an invalid variant.
    BXCalendarItemPtr m_item;
    QString m_dropFolder;
    // The file of the first request: later requests hand over the same file.
    mutable std::optional<QUrl> m_fileURL;
};

BXCalendarItemMimeData::BXCalendarItemMimeData(BXCalendarItemPtr item, const QString &dropFolder)
    : m_item(std::move(item)), m_dropFolder(dropFolder)
{
}

QStringList BXCalendarItemMimeData::formats() const
{
    if (!m_item)
        return {};
    QStringList types = BXCalendarItemTransfer::writableTypesForPasteboard();
    if (!m_dropFolder.isEmpty())
        types.append(BXCalendarItemTransfer::kFileURLType);
    return types;
}

QVariant BXCalendarItemMimeData::retrieveData(const QString &type, QMetaType preferred) const
{
    Q_UNUSED(preferred);
    if (!m_item)
        return {};
    if (type == BXCalendarItemTransfer::kFileURLType) {
        if (m_dropFolder.isEmpty())
            return {};
        // An unset member means that no attempt was made, and an empty URL means that the attempt
        // failed. Testing the optional rather than the URL keeps a second request from writing
        // another file or logging again.
        if (!m_fileURL) {
            km::Error error;
            m_fileURL = BXCalendarItemTransfer::writePromisedFileInFolder(*m_item, m_dropFolder, &error);
            if (m_fileURL->isEmpty())
                KM_LOG_ERROR(QStringLiteral("No file for the dropped item: %1").arg(error.toString()));
        }
        // Nothing written: no URL, so the drop receives nothing rather than a missing file.
        return m_fileURL->isEmpty() ? QVariant() : QVariant(QVariantList{*m_fileURL});
    }
    return BXCalendarItemTransfer::pasteboardPropertyListForType(*m_item, type);
}

} // namespace

QMimeData *BXCalendarItemTransfer::mimeDataForItem(const BXCalendarItemPtr &item, const QString &dropFolder)
{
    // The copy is needed because values are made later, when the caller's item may have changed.
    // The object has no parent, so the caller owns it until it passes it on.
    return new BXCalendarItemMimeData(item ? item->copyItem() : nullptr, dropFolder);
}

QDrag *BXCalendarItemTransfer::dragForItem(const BXCalendarItemPtr &item, QObject *source, const QString &dropFolder)
{
    auto *drag = new QDrag(source);
    // The drag takes ownership of the MIME object. For a null item it gets one without formats,
    // and no picture is set.
    drag->setMimeData(mimeDataForItem(item, dropFolder));
    if (!item)
        return drag;
    const std::unique_ptr<QTextDocument> text = attributedStringForDragImage(*item);
    // An image with a zero side would be null and could not be painted, so each side is at least
    // one pixel: 0 by 14 becomes 1 by 14.
    const QSize size = text->size().toSize().expandedTo(QSize(1, 1));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared before text is drawn over it.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is turned into a pixmap.
        QPainter painter(&image);
        text->drawContents(&painter);
    }
    drag->setPixmap(QPixmap::fromImage(image));
    return drag;
}

QString BXCalendarItemTransfer::scheduleStringForDragWithImageDestination(const BXCalendarItem &item,
                                                                          bool imageDestination)
{
    // Tasks have no schedule text. The drag image then leaves the line out, while the plain text
    // and RTF forms keep it empty.
    if (isTask(item))
        return {};
    const Schedule s = scheduleOf(item);
    if (!s.start)
        return {};
    const ScheduleFormatters &f = formatters();
    // The short form for the drag image needs only a start: the date, plus the time unless the
    // item is all-day.
    if (imageDestination) {
        if (s.allDay)
            return f.shortDate.stringFromDate(*s.start);
        return KMLocalizedString(QStringLiteral("%1 at %2"))
            .arg(f.shortDate.stringFromDate(*s.start), f.shortTime.stringFromDate(*s.start));
    }
    // The long form is a range, so a missing end gives an empty string even when the start is
    // known.
    if (!s.end)
        return {};
    QString start, end;
    // An all-day item names both dates even when they are equal, so a single day appears twice.
    if (s.allDay) {
        start = f.mediumDate.stringFromDate(*s.start);
        end = f.mediumDate.stringFromDate(*s.end);
    } else {
        start = f.mediumDateShortTime.stringFromDate(*s.start);
        // An end on the start's day shows only its time. From 10:00 to 11:00 the date appears
        // once; from 23:00 to 01:00 the next day both dates appear.
        end = km::isSameDayAs(*s.end, s.start) ? f.shortTime.stringFromDate(*s.end)
                                               : f.mediumDateShortTime.stringFromDate(*s.end);
    }
    // Passing both strings in one call fills the two places in a single pass, so a percent sign in
    // the first is not taken for a place marker.
    return KMLocalizedString(QStringLiteral("Scheduled: %1 to %2")).arg(start, end);
}

std::unique_ptr<QTextDocument> BXCalendarItemTransfer::attributedStringForDragImage(const BXCalendarItem &item)
{
    std::optional<QColor> color;
    // The colour comes from the dictionary entry; without one the picture uses the default text
    // colour.
    if (const auto c = item.calendarItemColor())
        color = c->colorAdjustingColorBy(0.75).toQColor();
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    // The break belongs to the schedule, so an item without one gets a picture with the title
    // alone and no blank first line.
    if (const QString schedule = scheduleStringForDragWithImageDestination(item, true); !schedule.isEmpty()) {
        append(cursor, schedule, textFormat(true, color));
        appendBreak(cursor);
    }
    append(cursor, itemTitle(item), textFormat(false, color));
    return document;
}

std::unique_ptr<QTextDocument> BXCalendarItemTransfer::attributedStringForRTF(const BXCalendarItem &item)
{
    auto document = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.get());
    // Follows the same layout as the plain text form: title, break, schedule, break, with the
    // title in bold. Both breaks are added even when the schedule is empty.
    append(cursor, itemTitle(item), textFormat(true, std::nullopt));
    appendBreak(cursor);
    append(cursor, scheduleStringForDragWithImageDestination(item, false), textFormat(false, std::nullopt));
    appendBreak(cursor);
    return document;
}

ICEventPtr BXCalendarItemTransfer::icalEvent(const BXCalendarItem &item)
{
    // The second test is needed because isEvent() also accepts a BXEvent without a stored
    // identity, and the fetch below works by identifier.
    if (!isEvent(item) || !entityIsKindOf(item.almanderID(), u"KMCalEvent"))
        return nullptr;
    ICEventPtr result;
    // The block fills a local variable by reference, so this relies on the lookup running it
    // before returning. If the object is deleted or is no event, the result stays null.
    KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
        KMCalCalendarStore::defaultCalendarStore(), item.almanderID(),
        [&result](ManagedObject *object, KMCalCalendarStore *store) {
            if (auto *event = dynamic_cast<KMCalEvent *>(object); event && !event->isDeleted())
                result = BXEventICalWriter::eventForStoreEvent(*event, store);
        });
    return result;
}

QByteArray BXCalendarItemTransfer::icsData(const BXCalendarItem &item)
{
    // A task supplies its bytes itself, while an event is wrapped in a calendar below. Empty data
    // is the one sign of failure for both.
    if (isTask(item)) {
        QByteArray data;
        if (!entityIsKindOf(item.almanderID(), u"KMCalTask"))
            return data;
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
            KMCalCalendarStore::defaultCalendarStore(), item.almanderID(), [&data](ManagedObject *object, KMCalCalendarStore *) {
                if (auto *task = dynamic_cast<KMCalTask *>(object); task && !task->isDeleted())
                    data = task->taskEmailData();
            });
        return data;
    }
    const ICEventPtr event = icalEvent(item);
    if (!event)
        return {};
    // Gives an event without a description an empty one, so the calendar is written with a
    // description object present.
    if (!event->descriptioniCal)
        event->descriptioniCal = std::make_shared<ICDescription>(QStringLiteral(""));
    ICCalendar calendar;
    calendar.events.append(event);
    return calendar.iCalStringAsChar();
}

QUrl BXCalendarItemTransfer::writePromisedFileInFolder(const BXCalendarItem &item, const QString &folder, km::Error *error)
{
    const QByteArray data = icsData(item);
    // This covers an item that is not stored, one that was deleted and one that is neither event
    // nor task, all under error 2.
    if (data.isEmpty()) {
        if (error)
            *error = km::Error::make(QStringLiteral("BXCalendarItemTransfer"), 2,
                                     QStringLiteral("The item has no iCalendar data"));
        return {};
    }
    // A null path becomes an empty URL, which the MIME object takes as a failed write; the writer
    // is given the error pointer to report why.
    const QString path = km::model::writeDroppedICSFile(folder, itemTitle(item), fallbackTitle(item), data, error);
    return path.isNull() ? QUrl() : QUrl::fromLocalFile(path);
}

// The summary text of tasks, events and notes: one builder per kind and the sections they share.
#include "focus/KMDisplaySummaryViewController.h"

#include "calendarviews/StyledText.h"
#include "focus/INoteHTMLReader.h"
#include "focus/SummaryDataDetector.h"
#include "foundation/ImageHelpers.h"
#include "foundation/NSFontKMFonts.h"
#include "foundation/SystemFonts.h"
#include "foundation/TornelNSStringAdditions.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "model/KMCalNote.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMLocation.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "model/KMTag.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "taskviews/LVTaskFormatter.h"
#include "taskviews/TaskRow.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cmath>

using km::ostore::ManagedObject;

namespace {

const QColor kBlack = Qt::black;
const QColor kDarkGray = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
const QColor kBrown = QColor::fromRgbF(0.6f, 0.4f, 0.2f);
// Used for the URL line. It lasts there only while the text carries no link, since
// markDetectedLinks paints linked text in kLinkColor.
const QColor kBlue = QColor::fromRgbF(0, 0, 1);
const QColor kPercent = QColor::fromRgbF(0.663f, 0.237f, 0.0241f, 1);
const QColor kLinkColor = QColor::fromRgbF(0.052f, 0.175f, 0.332f, 1);

// Puts the argument in place of the "%@" in the translated text. The argument is plain text and
// not a format, so a percent sign inside it comes through unchanged.
QString localizedFormat(const QString &key, const QString &argument)
{
    return KMLocalizedString(key).replace(QStringLiteral("%@"), argument);
}

// The object's URI serves as the link of its title, for parents, subtasks and organizers;
// appendSubtasks also adds a query to it for the check box.
QString uriString(const ManagedObject *object)
{
    return KMCalCalendarStoreLookups::URIForObject(object).toString();
}

// Compares object IDs and not pointers, so two instances standing for one stored object match. A
// null on either side gives false, even when both are null; a task without a project therefore
// does not count as being in the Inbox.
bool isSameObject(const ManagedObject *a, const ManagedObject *b)
{
    return a && b && a->objectID() == b->objectID();
}

// Turns the toolkit-neutral font of a styled run into a QFont. The System face leaves the switch
// and shares the final return with any value the cases do not name.
QFont fontForSpec(const km::FontSpec &font)
{
    switch (font.face) {
    case km::FontSpec::Face::KMFont:
        return kmFontOfSizeDynamic(font.pointSize, font.dynamic);
    case km::FontSpec::Face::BoldSystem:
        return systemFontOfSizeWeight(font.pointSize, QFont::Bold);
    case km::FontSpec::Face::System:
        break;
    }
    return systemFontOfSize(font.pointSize);
}

} // namespace

QImage KMDisplaySummaryViewController::namedImage(const QString &name)
{
    // A name without a usable SVG in the resources gives a null image. Callers rely on that:
    // attachmentString turns it into no piece, and the location, alarm and subtask sections test
    // for it.
    QSvgRenderer renderer(QStringLiteral(":/images/%1.svg").arg(name));
    if (!renderer.isValid())
        return {};
    // Drawn large, so that fitting it to a line height only ever scales down.
    const QSize size = renderer.defaultSize() * 4;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // Painting has to end before the ratio is set, because the renderer filled the raw pixels.
    // With a 16 x 16 default size the image holds 64 x 64 pixels, and the ratio of 4 makes it
    // count as 16 x 16 again.
    painter.end();
    image.setDevicePixelRatio(4);
    return image;
}

bool KMDisplaySummaryViewController::titleHasDetectableData(const QString &text)
{
    return SummaryDataDetector::hasDetectableData(text);
}

QImage KMDisplaySummaryViewController::percentCompleteImage(qint64 percent, qreal height)
{
    // The height is rounded and kept at 1 or more, since an image of height 0 would be null and
    // could not be painted on.
    const int h = std::max(1, int(std::round(height)));
    QImage image(50, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::green);
    // A pie of p / 100 of a full turn around the centre of the square that fits the height,
    // counter-clockwise from three o'clock.
    const qreal radius = h / 2.0;
    // The image is a fixed 50 pixels wide and the pie is centred at x = 25. For a height of 18 the
    // radius is 9 and the box runs from x = 16 to x = 34.
    const QRectF box(25 - radius, 0, 2 * radius, 2 * radius);
    const qint64 p = std::clamp<qint64>(percent, 0, 100);
    // Qt measures pie angles in sixteenths of a degree: 25 percent gives 0.25 * 360 * 16 = 1440. A
    // full turn is drawn as an ellipse, which has no radius edge, and 0 leaves the image
    // transparent.
    if (p >= 100)
        painter.drawEllipse(box);
    else if (p > 0)
        painter.drawPie(box, 0, int(std::lround(p / 100.0 * 360 * 16)));
    return image;
}

// ---- pieces and lines ----

KMDisplaySummaryViewController::Line KMDisplaySummaryViewController::styledText(const QString &text,
                                                                                const QColor &color,
                                                                                const QFont &font,
                                                                                const QString &link) const
{
    // Empty text yields an empty line, not an empty piece. Callers can add the result without a
    // test, and appendAsLine then skips a line that has nothing in it.
    if (text.isEmpty())
        return {};
    Piece piece;
    piece.text = text;
    piece.format.setFont(font);
    piece.format.setForeground(color);
    if (!link.isEmpty()) {
        piece.format.setAnchor(true);
        piece.format.setAnchorHref(link);
    }
    return {piece};
}

KMDisplaySummaryViewController::Line KMDisplaySummaryViewController::attachmentString(const QImage &image, bool tinted,
                                                                                      double baselineOffset,
                                                                                      const QString &link)
{
    // A null image adds nothing, so a missing icon leaves the rest of its line intact.
    if (image.isNull())
        return {};
    Piece piece;
    // Tinting recolours the image black. Icons whose own colours matter, such as the star or the
    // project image, are passed with tinted set to false.
    piece.image = tinted ? imageTintedWithColor(image, kBlack) : image;
    piece.baselineOffset = baselineOffset;
    if (!link.isEmpty()) {
        piece.format.setAnchor(true);
        piece.format.setAnchorHref(link);
    }
    return {piece};
}

void KMDisplaySummaryViewController::clearBody()
{
    m_body->clear();
    m_body->setDefaultFont(m_regFont);
    // The images must go together with the text: appendAsLine numbers them by the size of this
    // hash, so the next summary starts again at "summary-image:0".
    m_images.clear();
}

void KMDisplaySummaryViewController::appendNewLine()
{
    QTextCursor cursor(m_body.get());
    cursor.movePosition(QTextCursor::End);
    // Leaves a blank line, because the next appendAsLine opens a block of its own after this one.
    // The fresh formats keep the margin and link of the line before from carrying over.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
}

// Adds one paragraph made of the pieces in order. A negative indent, the default, sets no left
// margin; an empty line adds no paragraph at all, which lets the sections pass on whatever they
// have gathered.
void KMDisplaySummaryViewController::appendAsLine(const Line &line, double indent)
{
    if (line.isEmpty())
        return;
    QTextCursor cursor(m_body.get());
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat block;
    if (indent >= 0)
        block.setLeftMargin(indent);
    // An empty document already has one block, so the first line formats that block. Inserting
    // another would leave a blank line at the top.
    if (!m_body->isEmpty())
        cursor.insertBlock(block, QTextCharFormat());
    else
        cursor.setBlockFormat(block);
    for (const Piece &piece : line) {
        if (piece.image.isNull()) {
            cursor.insertText(piece.text, piece.format);
            continue;
        }
        // The name is unique within one summary because the hash grows by one with each image. The
        // same name has to be used for the resource and the image format, as the document finds
        // the picture through it.
        const QString name = QStringLiteral("summary-image:%1").arg(m_images.size());
        m_images.insert(name, piece.image);
        m_body->addResource(QTextDocument::ImageResource, QUrl(name), piece.image);
        QTextImageFormat image;
        // The piece's format goes in first so that its link survives; this is what makes the star
        // and the check boxes clickable.
        image.merge(piece.format);
        image.setName(name);
        // The size is given in logical units. An image 64 pixels wide with a ratio of 4 takes up
        // 16 in the text.
        image.setWidth(piece.image.width() / piece.image.devicePixelRatio());
        image.setHeight(piece.image.height() / piece.image.devicePixelRatio());
        // The offset is not applied as a distance but picks one of two alignments: -4 and -6
        // (check boxes, locations, calendar circle, star) centre the image, while -2 and -3
        // (alarm, pie, project image) rest it on the baseline.
        image.setVerticalAlignment(piece.baselineOffset <= -4 ? QTextCharFormat::AlignMiddle
                                                              : QTextCharFormat::AlignBaseline);
        cursor.insertImage(image);
    }
}

void KMDisplaySummaryViewController::appendLine(const QString &text, const QColor &color, const QFont &font)
{
    appendAsLine(styledText(text, color, font));
}

// Detected links, phone numbers and mail addresses become URL-object links where the text has no
// link of its own; then every link takes the link colour.
void KMDisplaySummaryViewController::markDetectedLinks(QTextDocument *document)
{
    // The raw text has one character for each document position, so the start and length found by
    // the detector can be used directly as cursor positions.
    const QString text = document->toRawText();
    for (const DetectedLink &found : SummaryDataDetector::detect(text)) {
        QTextCursor probe(document);
        bool linked = false;
        // A cursor reports the format of the character before it, hence i + 1: the character at 5
        // is probed from position 6. One linked character is enough to leave the whole range
        // alone, which protects links the builders set.
        for (qsizetype i = found.start; i < found.start + found.length && !linked; ++i) {
            probe.setPosition(int(i + 1));
            linked = probe.charFormat().isAnchor();
        }
        if (linked)
            continue;
        QTextCursor cursor(document);
        cursor.setPosition(int(found.start));
        cursor.setPosition(int(found.start + found.length), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(found.url.toString());
        format.setProperty(NoQuickLookTextView::kLinkIsURLProperty, true);
        cursor.mergeCharFormat(format);
    }
    // Every linked range shows in the link colour, whatever colour the summary gave it.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor())
                continue;
            QTextCursor cursor(document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            // Holds nothing but the foreground, so the merge keeps the font, the link target and
            // the URL property of the range.
            QTextCharFormat colour;
            colour.setForeground(kLinkColor);
            cursor.mergeCharFormat(colour);
        }
    }
}

// ---- tasks ----

QString KMDisplaySummaryViewController::projectTitle(KMCalTask *task)
{
    // The Inbox and projects without a title are treated like no project at all, so the caller
    // always gets text to show.
    KMProject *project = task->project();
    if (project && !project->title().isEmpty() && !project->isInbox())
        return project->title();
    return KMLocalizedString(QStringLiteral("(No Project)"));
}

// The project may be null or of another type. The line then has no image and a black title, which
// is how "(No Project)" is shown. The tail follows the title on the same line; showTaskSummary
// uses it for the context.
void KMDisplaySummaryViewController::appendProjectLine(ManagedObject *project, const QString &title, Line tail)
{
    const qreal h = fontLineHeight();
    Line line;
    std::optional<km::Color> projectColor;
    if (auto *p = dynamic_cast<KMProject *>(project)) {
        line += attachmentString(sizeToFitHeight(namedImage(p->imageRepresentation()), h), false, -3);
        projectColor = p->itemColor();
    }
    line += styledText(QStringLiteral(" "), kBlack, m_regFont);
    line += styledText(title, projectColor ? projectColor->toQColor() : kBlack, m_regFont);
    line += tail;
    appendAsLine(line);
}

// Builds the text from top to bottom into a cleared body and sizes the view last, when the content
// is complete. The sections append at the end of the document, so the order of the calls is the
// order on screen.
void KMDisplaySummaryViewController::showTaskSummary(KMCalTask *task)
{
    clearBody();
    const QFont titleFont = boldKMFontOfSizeDynamic(m_largeFontSize, false);
    const QFont labelFont = boldKMFontOfSizeDynamic(m_regularFontSize, false);

    Line title;
    if (!task->isEKReminder() && !task->isChecklistItem()) {
        title += attachmentString(namedImage(task->flagged() ? QStringLiteral("star_yellow") : QStringLiteral("star_grey")),
                                  false, -6, QStringLiteral("star://"));
        title += styledText(QStringLiteral(" "), kBlack, m_regFont);
    }
    title += styledText(task->titleAndIconString() + u' ', kBlack, titleFont);
    appendAsLine(title);

    appendLocations(task, true);

    if (KMCalTask *parent = task->parentTask()) {
        Line line = styledText(KMLocalizedString(QStringLiteral("Parent")) + QStringLiteral(": "), kBlack, labelFont);
        line += styledText(parent->titleAndIconString(), kBlack, m_regFont, uriString(parent));
        appendAsLine(line, 20);
    }

    // The indent starts at 0 because appendSubtasks adds its step before use. Passing the title
    // font makes subtask titles as large and bold as the task's own.
    appendSubtasks(task, 0, titleFont);
    if (task->hasChildren())
        appendNewLine();

    const km::StyledText dates = LVTaskFormatter::startDueDateDescription(*TaskRow::taskRowWithTask(task),
                                                                          m_regularFontSize, false, true, false);
    if (!dates.isEmpty()) {
        Line line;
        for (const km::StyledText::Run &run : dates.runs()) {
            const QString text = dates.string().mid(run.start, run.length);
            line += styledText(text, run.color ? run.color->toQColor() : kBlack,
                               run.font ? fontForSpec(*run.font) : m_regFont, QStringLiteral("editTime://"));
        }
        appendAsLine(line);
    }

    const double completed = task->completedTime();
    // A completion time of 0 or the distant future means there is no date to show. Such a task
    // goes on to the percentage branch, so it may still get a pie.
    if (task->isCompleted() && completed != 0 && completed != km::Date::kDistantFuture) {
        const auto formatter = KMDateFormatterCacheController::sharedController()->formatterForTypeUsingRelativeDates(6, true);
        const QString date = formatter->stringFromDate(km::Date(completed));
        const QString text = QStringLiteral("Completed %1").arg(date);
        Line line = styledText(text, kDarkGray, m_regFont);
        // Finds the date again to set it in bold between regular pieces. In "Completed Today" it
        // starts at 10, giving "Completed " and a bold "Today"; the empty rest yields no piece.
        const qsizetype at = text.indexOf(date);
        if (at > 0 && !date.isEmpty()) {
            line = styledText(text.left(at), kDarkGray, m_regFont);
            line += styledText(date, kDarkGray, labelFont);
            line += styledText(text.mid(at + date.size()), kDarkGray, m_regFont);
        }
        appendAsLine(line);
    } else if (task->percentComplete() > 0) {
        Line line = attachmentString(percentCompleteImage(task->percentComplete(), fontLineHeight()), false, -2);
        line += styledText(QStringLiteral(" "), kBlack, m_regFont);
        line += styledText(QStringLiteral("%1% %2").arg(task->percentComplete()).arg(KMLocalizedString(QStringLiteral("Complete"))),
                           kPercent, boldItalicKMFontOfSizeDynamic(m_regularFontSize, false));
        appendAsLine(line);
    }

    // A checklist item ends here: repeats, project, alarms, URL, tags, calendar and notes are left
    // out of its summary.
    if (!task->isChecklistItem()) {
        appendRecurrence(task);
        ManagedObject *context = task->toOne(u"context");
        KMProject *inbox = KMProject::Inbox();
        // The project line is dropped only for an Inbox task without a context. An Inbox task with
        // a context keeps it and reads "(No Project)", as does a task with no project.
        if (!(isSameObject(task->project(), inbox) && !context)) {
            Line tail;
            const QString contextTitle = context ? context->value(u"title").toString() : QString();
            if (KMCalTask::taskMode() == 1 && !task->isEKReminder() && !contextTitle.isEmpty()) {
                tail += styledText(QStringLiteral("   @"), kBlack, labelFont);
                tail += styledText(contextTitle, kBlack, m_regFont);
            }
            appendProjectLine(task->project(), projectTitle(task), tail);
        }
        appendAlarms(task);
        appendURL(task);
        appendTags(task);
        if (!task->isEKReminder()) {
            appendNewLine();
            appendCalendar(task, true);
        }
        appendNotes(task);
    }
    layoutSummary();
}

void KMDisplaySummaryViewController::appendSubtasks(KMCalTask *task, qreal indent, const QFont &font)
{
    // Each level of the recursion adds 20 to its own copy of the indent, so children of the shown
    // task sit at 20 and their children at 40.
    indent += 20;
    if (!task->hasChildren())
        return;
    const qreal h = fontLineHeight();
    for (const auto &object : task->sortedSubtasks()) {
        auto *subtask = dynamic_cast<KMCalTask *>(object.get());
        if (!subtask)
            continue;
        const QString u = uriString(subtask);
        // Any type other than 0 is drawn as a checklist row, with its own check box images and no
        // link on the title.
        const bool checklist = subtask->type() != 0;
        const QString name = checklist ? (subtask->isCompleted() ? QStringLiteral("checklist_checked")
                                                                 : QStringLiteral("checklist_unchecked"))
                                       : (subtask->isCompleted() ? QStringLiteral("completionButton_checked")
                                                                 : QStringLiteral("completionButton_unchecked"));
        const QImage image = namedImage(name);
        // Without an image the row is left out, but the recursion below still runs, so its own
        // subtasks appear at their usual depth.
        if (!image.isNull()) {
            // Open boxes are tinted black while completed ones keep their colours. The query
            // "?action=completed" sets a click on the box apart from a click on the title, which
            // carries the bare URI.
            Line line = attachmentString(sizeToFitHeight(image, h), !subtask->isCompleted(), -4,
                                         QStringLiteral("%1?action=completed").arg(u));
            line += styledText(QStringLiteral(" "), kBlack, font);
            line += styledText(subtask->titleAndIconString(), kBlack, font, checklist ? QString() : u);
            appendAsLine(line, indent);
        }
        if (subtask->hasChildren())
            appendSubtasks(subtask, indent, font);
    }
}

// ---- events ----

void KMDisplaySummaryViewController::showEventSummary(KMCalEvent *event)
{
    clearBody();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    auto *calendar = dynamic_cast<KMCalCalendar *>(event->calendar());
    // Set before the sections run, because appendCalendar reads it to choose the calendar's name.
    // The built-in travel calendar is looked up only when the event's calendar is of the internal
    // type.
    m_isTravelEvent = calendar && calendar->type() == u"CalCalendarTypeInternal" &&
                      isSameObject(calendar, KMCalCalendar::KMBuiltInTravelCalendarUsingStore(store));
    const QString title = event->titleAndIconString();
    // A null title stops here, with the body cleared and no layout done. An empty title that is
    // not null goes on.
    if (title.isNull())
        return;
    appendLine(title + u' ', kBlack, boldKMFontOfSizeDynamic(m_largeFontSize, false));
    appendLocations(event, false);
    appendNewLine();

    // The date opens the time editor through its link; the duration after it, in grey and one
    // point smaller, is not part of that link.
    Line date = styledText(event->presentableEventDateStringInStyle(4, true, store), kBlack, m_regFont,
                           QStringLiteral("editTime://"));
    date += styledText(QStringLiteral(" (%1)").arg(durationString(event->duration())), kDarkGray,
                       kmFontOfSizeDynamic(m_regularFontSize - 1, false));
    appendAsLine(date);

    static const struct {
        qint64 status;
        const char *key;
        const char *label;
    } busy[] = {{1, "KMCalPriorityColor_Free", "Free"},
                {2, "KMCalPriorityColor_Tentative", "Tentative"},
                {3, "KMCalPriorityColor_OutOfOffice", "Out of Office"}};
    // At most one row matches. Status 2 shows "Tentative" in the colour stored under its key; a
    // status outside the table, or one whose colour is not stored, adds no line.
    for (const auto &b : busy) {
        if (event->busyStatus() != b.status)
            continue;
        if (auto color = km::Color::colorWithArray(
                KMDefaultKeys::sharedGroupDefaults()->objectForKey(QString::fromLatin1(b.key))))
            appendLine(KMLocalizedString(QString::fromLatin1(b.label)), color->toQColor(), m_regFont);
    }

    appendRecurrence(event);

    auto *organizer = dynamic_cast<KMCalAttendee *>(event->toOne(u"organizer"));
    if (event->hasAttendee() && organizer && !organizer->commonName().isEmpty()) {
        Line line;
        // Built by hand, not with styledText, so that no foreground is set and the label takes the
        // view's default text colour.
        Piece label;
        label.text = KMLocalizedString(QStringLiteral("Organizer")) + QStringLiteral(": ");
        label.format.setFont(systemFontOfSizeWeight(m_regularFontSize, QFont::Bold));
        line += label;
        line += styledText(organizer->commonName(), kDarkGray, m_regFont, uriString(organizer));
        appendAsLine(line);
    }
    appendAlarms(event);
    appendURL(event);
    appendTags(event);
    appendNewLine();
    appendCalendar(event, false);
    appendNotes(event);
    layoutSummary();
}

// ---- notes ----

void KMDisplaySummaryViewController::showNoteSummary(KMCalNote *note)
{
    clearBody();
    appendLine(note->titleAndIconString() + u' ', kBlack, boldKMFontOfSizeDynamic(m_largeFontSize, false));
    auto *project = dynamic_cast<KMProject *>(note->toOne(u"project"));
    // Unlike a task, a note outside any project or in the Inbox gets no project line, not even a
    // placeholder.
    if (project && !isSameObject(project, KMProject::Inbox()))
        appendProjectLine(project, project->title(), {});
    appendNotes(note);
    layoutSummary();
}

// ---- shared sections ----

void KMDisplaySummaryViewController::appendLocations(ManagedObject *item, bool isTask)
{
    const qreal h = fontLineHeight();
    for (const auto &object : item->toMany(u"locations")) {
        auto *location = dynamic_cast<KMLocation *>(object.get());
        if (!location)
            continue;
        const QString title = location->value(u"title").toString();
        const QString link = titleHasDetectableData(title) ? QString() : QStringLiteral("maps://");
        std::optional<QString> d;
        const QString description = location->value(u"locationDescription").toString();
        // Removes the title from the description, ignoring case, so that it is not shown twice:
        // with the title "Office", "office 2nd floor" leaves " 2nd floor".
        if (!description.isEmpty())
            d = QString(description).remove(title, Qt::CaseInsensitive);
        if (!title.isEmpty()) {
            const QImage icon = namedImage(QStringLiteral("location_icon"));
            if (!icon.isNull()) {
                Line line = attachmentString(sizeToFitHeight(icon, h), false, -4);
                line += styledText(title, kDarkGray, m_regFont, link);
                appendAsLine(line);
            }
        }
        const QFont small = kmFontOfSizeDynamic(10, false);
        // For a task, a beacon location ends with this label: neither the arrival text nor the
        // description follows. Events do not take this branch.
        if (isTask && location->toOne(u"beacon")) {
            appendAsLine(styledText(KMLocalizedString(QStringLiteral("iBeacon")), kDarkGray, small));
            continue;
        }
        if (const qint64 proximity = location->proximityType(); proximity != 0) {
            QString text = KMLocalizedString(QStringLiteral("Notify when")) + u' ' +
                           KMLocalizedString(proximity == 1 ? QStringLiteral("Arriving") : QStringLiteral("Leaving"));
            if (d) {
                text += localizedFormat(QStringLiteral("at %@"), *d);
                // The description has now been used in the notification line, and the reset keeps
                // it from being added again as a line of its own below.
                d.reset();
            }
            appendAsLine(styledText(text, kDarkGray, small, link));
        }
        if (d && !d->isEmpty())
            appendAsLine(styledText(*d, kDarkGray, kmFontOfSizeDynamic(12, false), link));
    }
}

void KMDisplaySummaryViewController::appendRecurrence(ManagedObject *item)
{
    const QFont small = kmFontOfSizeDynamic(m_regularFontSize - 1, false);
    auto *task = dynamic_cast<KMCalTask *>(item);
    // A task that repeats with its parent shows this text in place of a rule, so any rule of its
    // own is not described.
    if (task && task->recurrenceType() == 3) {
        appendLine(KMLocalizedString(QStringLiteral("Repeats With Parent")), kDarkGray, small);
        return;
    }
    auto *calendarItem = dynamic_cast<KMCalCalendarItem *>(item);
    KMCalRecurrenceRule *rule = calendarItem ? dynamic_cast<KMCalRecurrenceRule *>(calendarItem->safeRecurrenceRule()) : nullptr;
    if (!rule)
        return;
    appendLine(rule->humanReadableDescription(), kBlack, m_regFont);
    const auto formatter = KMDateFormatterCacheController::sharedController()->formatterForType(1);
    QString b;
    // The begin date is given for events with a root start date; for a task b stays empty, and the
    // line holds the end alone.
    if (auto *event = dynamic_cast<KMCalEvent *>(item); event && event->rootStartDate() && formatter)
        b = localizedFormat(QStringLiteral("Begins %@"), formatter->stringFromDate(*event->rootStartDate()));
    QString lineText = b;
    if (const std::optional<KMCalRecurrenceEnd> end = rule->recurrenceEnd()) {
        QString e;
        // Falls back to the count when the end has no usable date. A task whose rule stops after 5
        // times reads "Ends after 5 occurrences" untranslated.
        if (end->usesEndDate() && end->endDate() && formatter)
            e = localizedFormat(QStringLiteral("Ends %@"), formatter->stringFromDate(*end->endDate()));
        else
            e = KMLocalizedString(QStringLiteral("Ends after %d occurrences"))
                    .replace(QStringLiteral("%d"), QString::number(end->occurrenceCount()));
        // The line separator breaks the line inside one paragraph, so begin and end stay in a
        // single block. With neither of them the text is empty and appendLine adds nothing.
        lineText = b.isEmpty() ? e : b + QChar(QChar::LineSeparator) + e;
    }
    appendLine(lineText, kDarkGray, small);
}

void KMDisplaySummaryViewController::appendAlarms(ManagedObject *item)
{
    auto *calendarItem = dynamic_cast<KMCalCalendarItem *>(item);
    const km::ostore::ObjectList alarms = item->toMany(u"alarms");
    const QImage icon = namedImage(QStringLiteral("alarm_icon"));
    // All conditions are checked before the blank line goes in, so an item without alarms, or a
    // missing icon, leaves no gap.
    if (!calendarItem || !calendarItem->hasAlarm() || alarms.isEmpty() || icon.isNull())
        return;
    // Scaled once for all rows and kept 4 below the line height; a line height of 18 gives an icon
    // of 14.
    const QImage scaled = sizeToFitHeight(icon, fontLineHeight() - 4);
    appendNewLine();
    for (const auto &object : alarms) {
        auto *alarm = dynamic_cast<KMCalAlarm *>(object.get());
        if (!alarm)
            continue;
        Line line = attachmentString(scaled, false, -2);
        line += styledText(QStringLiteral(" ") + alarm->detailedDescription(), kBrown, m_regFont);
        appendAsLine(line);
    }
}

void KMDisplaySummaryViewController::appendURL(ManagedObject *item)
{
    const QString text = item->value(u"url").toString();
    if (text.isEmpty())
        return;
    const QUrl url(text, QUrl::StrictMode);
    // A scheme is required because a bare word is also a valid relative URL. Text that fails the
    // test is still shown, but without a link here.
    const bool parses = url.isValid() && !url.scheme().isEmpty();
    Line line;
    if (parses && url.scheme() == u"addressbook") {
        const QString label = KMLocalizedString(QStringLiteral("Show Contact"));
        // Called for its format: the three pieces are copies of this one with their texts
        // replaced, so brackets and label share the link and only the label is underlined. The raw
        // address is not shown.
        line = styledText(QStringLiteral("[ ") + label + QStringLiteral(" ]"), kBlue, m_regFont, text);
        Piece open = line.first(), middle = line.first(), close = line.first();
        open.text = QStringLiteral("[ ");
        middle.text = label;
        middle.format.setFontUnderline(true);
        close.text = QStringLiteral(" ]");
        line = {open, middle, close};
    } else {
        line = styledText(text, kBlue, m_regFont, parses ? text : QString());
    }
    for (Piece &piece : line)
        if (piece.format.isAnchor())
            piece.format.setProperty(NoQuickLookTextView::kLinkIsURLProperty, true);
    appendAsLine(line);
}

void KMDisplaySummaryViewController::appendTags(ManagedObject *item)
{
    Line line;
    for (const auto &object : item->toMany(u"tags")) {
        auto *tag = dynamic_cast<KMTag *>(object.get());
        if (!tag || tag->title().isEmpty())
            continue;
        // Tested against the line and not the index, so skipped tags leave no stray separator. An
        // item without titled tags ends with an empty line, which appendAsLine ignores.
        if (!line.isEmpty())
            line += styledText(QStringLiteral("   "), kBlack, m_regFont);
        line += styledText(tag->title(), tag->color().toQColor(), m_regFont);
    }
    appendAsLine(line);
}

void KMDisplaySummaryViewController::appendCalendar(ManagedObject *item, bool isTask)
{
    auto *calendar = dynamic_cast<KMCalCalendar *>(item->toOne(u"calendar"));
    if (!calendar || !calendar->color())
        return;
    QString name;
    if (isTask) {
        // A task is labelled with the first sync account of its calendar, or "None" when there is
        // no account or it has no name. Events show the calendar's title instead, or
        // "TravelAssist" for the travel calendar.
        const km::ostore::ObjectList accounts = calendar->toMany(u"syncAccounts");
        const auto *account = accounts.isEmpty() ? nullptr : dynamic_cast<const KMSyncAccount *>(accounts.first().get());
        name = account ? account->titleOrType() : QString();
        if (name.isEmpty())
            name = KMLocalizedString(QStringLiteral("None"));
    } else {
        name = m_isTravelEvent ? KMLocalizedString(QStringLiteral("TravelAssist")) : calendar->title();
    }
    Line line = attachmentString(imageCircleWithColor(calendar->color()->toQColor(), fontLineHeight()), false, -4);
    line += styledText(QStringLiteral(" ") + name, kBlack, m_regFont);
    appendAsLine(line);
}

void KMDisplaySummaryViewController::appendNotes(ManagedObject *item)
{
    auto *notes = dynamic_cast<KMCalCoreNotesProtocol *>(item);
    if (!notes)
        return;
    QString text = notes->notes();
    if (text.isEmpty())
        return;
    // Plain notes go in whole; the length limit below applies to HTML notes alone.
    if (!notes->hasHTMLNotes()) {
        appendLine(text, kBlack, m_regFont);
        return;
    }
    if (text.size() > kHTMLNotesLimit) {
        // Never split a surrogate pair.
        qsizetype cut = kHTMLNotesLimit;
        // The limit counts UTF-16 units of the HTML source, tags included. If the unit at 14999 is
        // the first half of a pair, the cut moves from 15000 to 14999 and drops that half too.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    // A registered reader supplies formatted text, inserted with its own formats in a new block
    // after the earlier lines. Without a reader the tags are stripped and the line breaks kept.
    if (INoteHTMLReader *reader = INoteHTMLReader::registered()) {
        const QTextDocumentFragment fragment = reader->attributedStringForHTML(text);
        if (fragment.isEmpty())
            return;
        QTextCursor cursor(m_body.get());
        cursor.movePosition(QTextCursor::End);
        if (!m_body->isEmpty())
            cursor.insertBlock();
        cursor.insertFragment(fragment);
        return;
    }
    appendLine(stringWithStrippedHTMLPreserveLineBreaks(text, true), kBlack, m_regFont);
}

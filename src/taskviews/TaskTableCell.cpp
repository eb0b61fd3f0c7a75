/*
 * Turns a task row and a style into a presentation of colours, fonts, flags and images, then
 * measures, lays out and paints a list cell from it. The height calculation builds its own
 * presentation, while painting and text layout take one already built, so both must come from the
 * same row and style to agree. Painting gets its text positions from the layout, which takes the
 * title's rectangle from a separate function; these share one column calculation. The only state
 * kept between calls is a pair of image caches. The last functions place the hover button and
 * decide what a click on it creates.
 */
#include "taskviews/TaskTableCell.h"

#include "foundation/ImageHelpers.h"
#include "platform/base/Date.h"
#include "settings/Color.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace km::cells;

namespace {
constexpr double kStripWidth = 3;

// A zero time in the style means the current clock; any other value stands in for it, which fixes
// the moment that start dates are compared with.
double nowOf(const TaskCellStyle &style)
{
    return style.now != 0 ? style.now : km::Date::now().timeIntervalSinceReferenceDate();
}

QColor qcolor(const km::Color &c)
{
    return c.toQColor();
}
} // namespace

// Printing uses a fixed size and ignores the font size setting, so a printed list does not change
// with the user's choice on screen. Measuring and painting both read the result through the
// presentation, which keeps them in step.
double TaskTableCell::titleFontSize(const TaskCellStyle &style)
{
    if (style.doLayoutForPrinting)
        return 11;
    return kSystemFontSize + fontSizeAdjustment(style.fontSizeSetting, -3, -2, 2, 4);
}

double TaskTableCell::otherLabelFontSize(const TaskCellStyle &style)
{
    if (style.doLayoutForPrinting)
        return 9;
    return kSmallSystemFontSize + fontSizeAdjustment(style.fontSizeSetting, -2, -1, 2, 3);
}

// Gathers everything that depends on the style in one place, so that paint and textLayout need no
// style. Fields not assigned here keep the defaults of TaskCellPresentation, as the project and
// context flags do for a checklist child.
TaskCellPresentation TaskTableCell::taskCellPresentation(TaskRow &row, const TaskCellStyle &style)
{
    TaskCellPresentation p;
    p.hasColoredBackground = style.colorStyle == 2 || style.emphasized;
    // A row without a start date is never dimmed, and the comparison is strict: a start equal to
    // now counts as begun.
    p.dimmed = style.fadeIfStartDateIsFuture && row.startDate()
            && row.startDate()->timeIntervalSinceReferenceDate() > nowOf(style);
    p.titleFontSize = titleFontSize(style);
    p.otherLabelFontSize = otherLabelFontSize(style);

    // Title colour by colour style, then dimming and emphasis.
    QColor stored;
    // Style 2 picks a colour that contrasts with the row's own colour, which serves as the
    // background. Style 1 writes in the row's colour, adjusted to be readable on the list
    // background; a colour of zero luminance turns white in dark appearance.
    if (style.colorStyle == 2)
        stored = qcolor(contrastingTextColor(row.titleColor()));
    else if (style.colorStyle == 1)
        stored = luminanceOfColor(row.titleColor()) == 0 && style.darkAppearance
                     ? QColor(Qt::white)
                     : readableTextColor(qcolor(row.titleColor()), listBackgroundColor(style.darkAppearance));
    else
        stored = style.darkAppearance ? QColor(Qt::white) : QColor(Qt::black);
    // Dimming is tested before emphasis, so a dimmed row keeps the stored colour and only its
    // alpha changes. The alpha is higher on a coloured background, 0.6 against 0.4.
    if (p.dimmed) {
        p.titleColor = stored;
        p.titleColor.setAlphaF(p.hasColoredBackground ? 0.6f : 0.4f);
    } else {
        p.titleColor = style.emphasized ? QColor(Qt::white) : stored;
    }
    const bool lightTitle = isLightColor(row.titleColor());
    if (p.hasColoredBackground) {
        // Labels are dark grey (0.3) only on a light row colour without emphasis. The same row
        // emphasized gets 0.8, because the emphasis background replaces the row's colour.
        const double white = lightTitle && !style.emphasized ? 0.3 : 0.8;
        p.labelColor = QColor::fromRgbF(white, white, white, p.dimmed ? 0.6f : 1.0f);
    } else {
        p.labelColor = QColor::fromRgbF(0.42f, 0.42f, 0.42f, p.dimmed ? 0.4f : 1.0f);
    }

    if (row.isChecklistChild) {
        p.centreTitle = true;
    } else {
        // In task mode 0 the inbox is not named as a project, and contexts are left out
        // altogether; the other modes show both whenever the row has them.
        p.showProject = row.hasProject() && (style.taskMode != 0 || !row.projectIsInbox);
        p.showContext = row.hasContext() && style.taskMode != 0;
    }
    p.showIcon = !row.icon.isEmpty();
    p.iconToTitleSpacing = p.showIcon ? 5 : 0;
    if (style.taskMode == 0) {
        // A row without a letter-number priority yields an empty string, which also hides the
        // field, so no space is reserved before the title.
        p.priorityText = row.FCPriority ? row.FCPriority->priorityString() : QString();
        p.showPriorityField = !p.priorityText.isEmpty();
    }

    // Painted from the row every time, so a reused cell never keeps an earlier row's strip.
    if (style.taskMode != 0 || row.isEventKitObject()) {
        if (const std::optional<km::Color> color = row.priorityColor())
            p.priorityStripColor = qcolor(*color);
    }

    p.etchImages = (style.colorStyle == 2 && !lightTitle) || style.emphasized || style.darkAppearance;
    if (p.showProject)
        p.projectImage = tintedImage(row.smallProjectImageRepresentation, p.etchImages);
    if (p.showContext)
        p.contextImage = tintedImage(QStringLiteral("context"), p.etchImages);

    if (!row.isChecklistChild) {
        p.dateText = row.startDueDateString();
        // Unlike etchImages, this leaves out dark appearance. When no colour is set here,
        // textLayout falls back to the colour of the date text's first run, then to the label
        // colour.
        const bool needsLight = (style.colorStyle == 2 && !lightTitle) || style.emphasized;
        if (needsLight || p.dimmed)
            p.dateColor = QColor::fromRgbF(0.9f, 0.9f, 0.9f, needsLight && p.dimmed ? 0.4f : 1.0f);
    }

    p.boxShape = row.isChecklistChild ? CheckBoxShape::roundedRect : CheckBoxShape::circle;
    p.percentageFilled = row.isChecklistChild ? 100 : row.percentage;
    p.on = row.isCompleted();
    p.overdue = row.isOverdue;
    p.checkBoxTint = style.emphasized ? QColor(Qt::white) : QColor(Qt::lightGray);
    p.checkBoxLineWidth = style.doLayoutForPrinting ? 1 : 2;

    p.strip.setHasAlarm(row.hasAlarm);
    p.strip.setHasNote(row.hasNote);
    p.strip.setHasRecurrence(row.hasRecurrence);
    p.strip.setIsFlagged(row.flagged);
    p.strip.setHasLocation(row.hasLocation);
    p.strip.setTaskAction(row.action);
    // Printing is tested first, so a printed strip is fully opaque even for an emphasized row.
    p.strip.setIconAlpha(style.doLayoutForPrinting ? 1.0 : style.emphasized ? 0.8 : 0.45);
    p.strip.setTint(style.emphasized ? QColor(Qt::white) : QColor(Qt::darkGray));
    return p;
}

// Computes the height by the same column arithmetic as taskColumn. With a width of 300, a wide
// cell and a strip 20 wide, the text gets 300 - 28 - 6 - 20 = 246, matching a column from 28 to
// 274. A change to the insets must be made in both places.
double TaskTableCell::heightForTask(TaskRow &row, double maxWidth, bool narrow, const TaskCellStyle &style,
                                    ICellTextMeasurer &measurer)
{
    const TaskCellPresentation p = taskCellPresentation(row, style);
    const QSize strip = p.strip.sizeThatFits(QSize(60, std::numeric_limits<int>::max()));
    const double textWidth = maxWidth - (narrow ? 24 : 28) - 6 - strip.width();
    // The priority text and the icon character sit before the title on its line.
    double titleWidth = textWidth;
    // The rounding up and the 4 of spacing repeat those in titleRect; if they differed, the title
    // could wrap at another word than the one measured.
    if (p.showPriorityField)
        titleWidth -= std::ceil(QFontMetricsF(cellFont(p.otherLabelFontSize)).horizontalAdvance(p.priorityText)) + 4;
    if (p.showIcon)
        titleWidth -= std::ceil(QFontMetricsF(cellFont(p.titleFontSize)).horizontalAdvance(row.icon)) + p.iconToTitleSpacing;
    const bool projectLine = row.hasProject() || row.hasContext();
    const double gap = projectLine ? 3 : 0;
    const double t = measurer.fittingHeight(row.title, cellFont(p.titleFontSize), titleWidth);
    const QFont other = cellFont(p.otherLabelFontSize);
    // Project and context share one line, so one of the texts is enough to measure its height.
    const QString projectText = p.showProject ? row.projectTitle : row.contextTitle;
    const double projectHeight = projectLine ? measurer.fittingHeight(projectText, other, textWidth) : 0;
    double block;
    if (!(p.showProject || p.showContext)) {
        block = t;
        if (style.taskMode == 0 && !row.isChecklistChild && p.showPriorityField)
            block += measurer.fittingHeight(p.priorityText, other, textWidth);
    } else {
        block = t + gap + projectHeight;
    }
    // The date line sits under the title.
    if (!p.dateText.isEmpty())
        block += measurer.fittingHeight(p.dateText.string(), other, textWidth);
    // The strip stands beside the text, so the taller of the two decides. On screen 12 is added
    // for the margins, then 2 or 1 for font size settings 0 and 1: a block of 30 beside a strip of
    // 16 at setting 1 gives 30 + 12 + 1 = 43.
    double h = std::max(double(strip.height()), block);
    if (!style.doLayoutForPrinting)
        h += 12;
    return h + (style.fontSizeSetting == 0 ? 2 : style.fontSizeSetting == 1 ? 1 : 0);
}

QRect TaskTableCell::checkBoxRect(const QRect &cell, bool narrow)
{
    const int left = cell.left() + (narrow ? 2 : 4);
    return QRect(left, cell.top() + 4, kCheckBoxSide, kCheckBoxSide);
}

// Paints from the presentation and the cell rectangle alone, apart from the texts read from the
// row. As hoverAlpha goes from 0 to 1, the subtask button replaces the strip and the date line.
void TaskTableCell::paint(QPainter *painter, const QRect &cell, bool narrow, TaskRow &row, const TaskCellPresentation &p,
                          const CheckBoxFrame &checkBoxFrame, bool checkBoxOnLayers, double hoverAlpha)
{
    painter->save();
    if (p.priorityStripColor)
        painter->fillRect(QRectF(cell.left(), cell.top() + 2, kStripWidth, cell.height() - 4), *p.priorityStripColor);

    CheckBoxLook look;
    look.on = p.on;
    look.overdue = p.overdue;
    look.onLayers = checkBoxOnLayers;
    look.boxType = p.boxShape;
    look.percentageFilled = p.percentageFilled;
    look.tintColor = p.checkBoxTint;
    look.lineWidth = p.checkBoxLineWidth;
    look.overdueColor = checkBoxOverdueColor();
    const QRect box = checkBoxRect(cell, narrow);
    paintCheckBox(painter, box, look, checkBoxFrame);

    const QSize stripSize = p.strip.intrinsicContentSize();
    // Uses left plus width because QRect::right() is one less than that edge. A cell at 0 with
    // width 300 and a strip of 20 places the strip at 280.
    const QRect stripRect(cell.left() + cell.width() - stripSize.width(), cell.top() + 6, stripSize.width(), stripSize.height());
    painter->save();
    // Multiplies the opacity already set, so a caller's own fade survives. At a hoverAlpha of 0.25
    // the strip shows at 0.75 and the button at 0.25 of it.
    painter->setOpacity(painter->opacity() * (1 - hoverAlpha));
    p.strip.paint(painter, stripRect);
    painter->restore();
    if (hoverAlpha > 0) {
        painter->save();
        painter->setOpacity(painter->opacity() * hoverAlpha);
        painter->setRenderHint(QPainter::Antialiasing);
        // The inset of 1 keeps the 1.4 wide outline, which reaches 0.7 to either side of the path,
        // inside the button's square.
        const QRectF button = QRectF(subtaskButtonRect(cell)).adjusted(1, 1, -1, -1);
        painter->setPen(QPen(p.labelColor, 1.4));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(button);
        const QPointF c = button.center();
        painter->drawLine(QPointF(c.x() - 4, c.y()), QPointF(c.x() + 4, c.y()));
        painter->drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
        painter->restore();
    }

    const CellTexts texts = textLayout(cell, narrow, row, p);
    for (const CellText &text : texts) {
        if (text.name == QLatin1String("date")) {
            // The date line fades out under the hover button.
            CellText faded = text;
            faded.color.setAlphaF(faded.color.alphaF() * float(1 - hoverAlpha));
            faded.paint(painter);
        } else {
            text.paint(painter);
        }
    }
    // The project line's small images, before their labels.
    for (const CellText &text : texts) {
        // The entry names set in textLayout are what links a text to its image here and to the
        // date fade above, so a renamed entry would lose that treatment.
        const bool project = text.name == QLatin1String("project"), context = text.name == QLatin1String("context");
        const QImage &image = project ? p.projectImage : p.contextImage;
        if ((!project && !context) || image.isNull())
            continue;
        painter->save();
        painter->setOpacity(painter->opacity() * p.projectImageAlpha);
        const double imageY = text.rect.top() + (QFontMetricsF(text.font).height() - kImageSide) / 2;
        // Draws into the gap of kImageSide + 2 that textLayout left before the label.
        painter->drawImage(QRectF(text.rect.left() - kImageSide - 2, imageY, kImageSide, kImageSide), image);
        painter->restore();
    }
    painter->restore();
}

namespace {
// The text column: after the check box, to 6 before the strip (the measured text width).
struct TaskColumn {
    int left, right;
};

TaskColumn taskColumn(const QRect &cell, bool narrow, const TaskCellPresentation &p)
{
    const QSize stripSize = p.strip.intrinsicContentSize();
    const int cellRight = cell.left() + cell.width();
    return {cell.left() + (narrow ? 24 : 28), (stripSize.width() > 0 ? cellRight - stripSize.width() : cellRight) - 6};
}
} // namespace

// Returns an entry only for the texts that are shown, with the title always among them. Rectangles
// are in the same coordinates as the cell.
CellTexts TaskTableCell::textLayout(const QRect &cell, bool narrow, const TaskRow &row, const TaskCellPresentation &p)
{
    CellTexts texts;
    const QFont titleFont = cellFont(p.titleFontSize);
    const QFont otherFont = cellFont(p.otherLabelFontSize);
    const QFontMetricsF titleMetrics(titleFont), otherMetrics(otherFont);
    // The title's place is worked out separately, so the widths of the priority and icon entries
    // below must stay equal to those titleRect skips.
    const QRectF title = titleRect(cell, narrow, row, p);
    int x = taskColumn(cell, narrow, p).left;
    if (p.showPriorityField) {
        const double w = std::ceil(otherMetrics.horizontalAdvance(p.priorityText));
        texts << CellText{QStringLiteral("priority"), p.priorityText, otherFont, QRectF(x, title.top(), w, titleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, false, false, p.labelColor};
        x += int(w) + 4;
    }
    if (p.showIcon) {
        const double w = std::ceil(titleMetrics.horizontalAdvance(row.icon));
        texts << CellText{QStringLiteral("icon"), row.icon, titleFont, QRectF(x, title.top(), w, titleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignTop, false, false, p.titleColor};
    }
    texts << CellText{QStringLiteral("title"), row.title, titleFont, title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                      false, false, p.titleColor};

    // Under the title, from the column's left: the date line (cut at its end), then the project line.
    const TaskColumn column = taskColumn(cell, narrow, p);
    const double left = column.left, right = column.right;
    double y = title.bottom();
    if (!p.dateText.isEmpty()) {
        QColor color = p.labelColor;
        if (p.dateColor)
            color = *p.dateColor;
        else if (!p.dateText.runs().isEmpty() && p.dateText.runs().first().color)
            color = p.dateText.runs().first().color->toQColor();
        texts << CellText{QStringLiteral("date"), p.dateText.string(), otherFont,
                          QRectF(left, y, std::max(1.0, right - left), otherMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                          true, false, color};
        // Moves down only when there is a date, so the project line otherwise sits directly under
        // the title. The 3 added below is the gap heightForTask counts.
        y += otherMetrics.height();
    }
    double lineX = left;
    const double lineY = y + 3;
    // Each call moves lineX on for the next label. Without an image, a label starting at 28 whose
    // shown text is 60 wide puts the next one at 28 + 60 + 8 = 96. A long project title can use up
    // the line, and the context is then left out.
    const auto label = [&](const QString &name, const QImage &image, const QString &text) {
        // The label follows its image; without room for the image neither shows.
        if (!image.isNull()) {
            if (lineX + kImageSide > right)
                return;
            lineX += kImageSide + 2;
        }
        const double available = right - lineX;
        if (available <= 0)
            return;
        CellText entry{name, text, otherFont, QRectF(lineX, lineY, available, otherMetrics.height()),
                       Qt::AlignLeft | Qt::AlignTop, true, false, p.labelColor};
        lineX += std::ceil(otherMetrics.horizontalAdvance(entry.shown())) + 8;
        texts << entry;
    };
    if (p.showProject)
        label(QStringLiteral("project"), p.projectImage, row.projectTitle);
    if (p.showContext)
        label(QStringLiteral("context"), p.contextImage, row.contextTitle);
    return texts;
}

// Finds the title's rectangle after the priority text and icon. The height comes from wrapping the
// title in a practically unlimited rectangle, so it is not cut to the cell.
QRectF TaskTableCell::titleRect(const QRect &cell, bool narrow, const TaskRow &row, const TaskCellPresentation &p)
{
    const QFontMetricsF titleMetrics(cellFont(p.titleFontSize)), otherMetrics(cellFont(p.otherLabelFontSize));
    const TaskColumn column = taskColumn(cell, narrow, p);
    int x = column.left;
    if (p.showPriorityField)
        x += int(std::ceil(otherMetrics.horizontalAdvance(p.priorityText))) + 4;
    if (p.showIcon)
        x += int(std::ceil(titleMetrics.horizontalAdvance(row.icon))) + p.iconToTitleSpacing;
    // A minimum of 1 keeps the rectangle valid when the priority text and icon fill a very narrow
    // column.
    const double width = std::max(1, column.right - x);
    const QRectF bounds = titleMetrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, row.title);
    // A centred title of height 16 in a cell of height 44 starts 14 below the top; other titles
    // start at a fixed 6, level with the strip.
    const double y = p.centreTitle ? cell.top() + (cell.height() - bounds.height()) / 2 : cell.top() + 6;
    return QRectF(x, y, width, bounds.height());
}

// Plain and etched versions are cached apart under the same name. The caches are static and
// unlocked, so calls belong on one thread.
QImage TaskTableCell::tintedImage(const QString &name, bool etch)
{
    static QHash<QString, QImage> plain, etched;
    QHash<QString, QImage> &cache = etch ? etched : plain;
    const auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    QImage image;
    QSvgRenderer renderer(QStringLiteral(":/images/%1.svg").arg(name));
    if (!name.isEmpty() && renderer.isValid()) {
        constexpr int kScale = 2;
        image = QImage(kImageSide * kScale, kImageSide * kScale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // The painter must let go of the image before it is tinted and replaced.
        painter.end();
        if (etch)
            image = imageTintedWithColor(image, Qt::white);
        // Set last, so that the final image carries the ratio whether or not tinting produced a
        // new one. It makes the doubled pixels count as kImageSide in each direction.
        image.setDevicePixelRatio(kScale);
    }
    // A missing or invalid image is stored as a null image too, so it is not loaded again;
    // textLayout then places the label without a gap.
    cache.insert(name, image);
    return image;
}

bool TaskTableCell::hoverShowsSubtaskButton(const TaskRow &row, const TaskTableCellSubtaskDelegate *delegate)
{
    return delegate && row.supportsSubtasks() && !row.isCompleted();
}

// The + 1 makes up for QRect::right() being the last pixel inside. In a cell at 0 with width 300
// the button covers 278 to 295, leaving 4 pixels free at the edge.
QRect TaskTableCell::subtaskButtonRect(const QRect &cell)
{
    constexpr int kSide = 18;
    return QRect(cell.right() - 4 - kSide + 1, cell.top() + 4, kSide, kSide);
}

// A row with neither subtasks nor a living parent has no kind settled yet, so the caller is told
// to show a menu and nothing is created. Otherwise the row's checklist flag picks the kind, and
// none means the creation was refused.
TaskTableCell::SubtaskClick TaskTableCell::subtaskChecklistButtonClicked(TaskRow &row,
                                                                         TaskTableCellSubtaskDelegate *delegate)
{
    if (row.subtasks.isEmpty() && !row.parentTaskRow.lock())
        return SubtaskClick::popUpMenu;
    if (row.isChecklistParent)
        return makeNewChecklistItem(row, delegate) ? SubtaskClick::checklistItem : SubtaskClick::none;
    return makeNewSubtask(row, delegate) ? SubtaskClick::subtask : SubtaskClick::none;
}

// Refuses a row with an empty title or a temporary identifier. True means the delegate was asked,
// not that a subtask is known to exist.
bool TaskTableCell::makeNewSubtask(TaskRow &row, TaskTableCellSubtaskDelegate *delegate)
{
    if (!delegate || row.title.isEmpty() || row.almanderID.isTemporaryID())
        return false;
    delegate->makeSubtaskForTaskRow(row);
    return true;
}

// Needs only a delegate: unlike makeNewSubtask, it checks neither the title nor the identifier.
bool TaskTableCell::makeNewChecklistItem(TaskRow &row, TaskTableCellSubtaskDelegate *delegate)
{
    if (!delegate)
        return false;
    delegate->makeChecklistItemForTaskRow(row);
    return true;
}

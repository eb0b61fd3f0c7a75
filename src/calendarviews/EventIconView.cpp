/*
 * Loads one shared set of status icon images and lays the active ones out as a strip. The setters
 * only change flags, the action and the look; iconIndexes turns them into an ordered index list at
 * each call, and counting, sizing and layout all start from that list. layoutIcons alone decides
 * positions: paint draws what it returns, and composedImage runs paint on a transparent image.
 * Since nothing is cached per strip, a setter takes effect at the next call.
 */
#include "calendarviews/EventIconView.h"

#include "foundation/ImageHelpers.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

Q_LOGGING_CATEGORY(lcIconStrip, "km.calendarviews.iconstrip")

namespace {
constexpr int kImageScale = 2; // icons are rendered at twice their size for sharp high-density drawing

// Renders the images in the order of imageNames(), one entry per name. A name that cannot be
// loaded still gets a null image, because skipping it would shift each later index.
struct SharedIcons {
    QList<QImage> images;
    SharedIcons()
    {
        const QList<QString> &names = EventIconView::imageNames();
        for (int i = 0; i < names.size(); ++i) {
            QSvgRenderer renderer(QStringLiteral(":/images/%1.svg").arg(names[i]));
            if (!renderer.isValid()) {
                // Only the task actions, from index 9 on, are reported when missing; a flag
                // without an image stays silent.
                if (i > 8)
                    qCWarning(lcIconStrip, "Image missing: %s", qPrintable(names[i]));
                images.append(QImage());
                continue;
            }
            // The pixel size is 16 x 2 = 32 a side; the ratio set below makes it count as 16 x 16
            // again.
            QImage image(EventIconView::kIconSide * kImageScale, EventIconView::kIconSide * kImageScale,
                         QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            renderer.render(&p);
            p.end();
            image.setDevicePixelRatio(kImageScale);
            images.append(image);
        }
    }
};

const SharedIcons &sharedIcons()
{
    // Built at the first call and kept until the program ends. The constructor of EventIconView
    // makes that call, so the loading is not left to the first painting.
    static const SharedIcons icons;
    return icons;
}
} // namespace

EventIconView::EventIconView()
{
    sharedIcons();
}

const QList<QString> &EventIconView::imageNames()
{
    static const QList<QString> names{
        QStringLiteral("star_hollow_small"), QStringLiteral("alarm_icon"), QStringLiteral("note_icon"),
        QStringLiteral("recurrence_icon"), QStringLiteral("recurrence_exception_icon"), QStringLiteral("meeting_icon"),
        QStringLiteral("tree_icon"), QStringLiteral("tree_parent_icon"), QStringLiteral("location_icon"),
        QStringLiteral("NextAction"), QStringLiteral("Active"), QStringLiteral("Planning"), QStringLiteral("Delegated"),
        QStringLiteral("Waiting"), QStringLiteral("Hold"), QStringLiteral("Postponed"), QStringLiteral("Someday"),
        QStringLiteral("Cancelled"), QStringLiteral("Reference"),
    };
    return names;
}

QImage EventIconView::iconImage(int index)
{
    const QList<QImage> &images = sharedIcons().images;
    // Out-of-range indexes give a null image, which iconIndexes relies on to leave an action out.
    return index >= 0 && index < images.size() ? images[index] : QImage();
}

void EventIconView::setHasRecurrence(bool on)
{
    // Switching one kind on clears the other, but switching it off leaves the other as it is.
    m_flags[3] = on;
    if (on)
        m_flags[4] = false;
}

void EventIconView::setHasBrokenRecurrence(bool on)
{
    m_flags[4] = on;
    if (on)
        m_flags[3] = false;
}

void EventIconView::setTaskAction(qint64 action)
{
    // Stored unchecked; iconIndexes tests the range before it narrows 8 + action to int.
    m_taskAction = action;
}

QList<int> EventIconView::iconIndexes() const
{
    // Ascending order is the display order: the first index lands at the right edge, and the
    // action, if shown, comes last. With the alarm, the note and action 2 set the list is 1, 2,
    // 10.
    QList<int> indexes;
    for (int i = 0; i < 9; ++i) {
        if (m_flags[i])
            indexes.append(i);
    }
    // Values beyond the known actions show nothing, like an action without its image.
    if (m_taskAction > 0 && m_taskAction <= 10 && !iconImage(int(8 + m_taskAction)).isNull())
        indexes.append(int(8 + m_taskAction));
    return indexes;
}

int EventIconView::countIcons() const
{
    return int(iconIndexes().size());
}

QSize EventIconView::intrinsicContentSize() const
{
    const int n = countIcons();
    if (n == 0)
        return QSize(0, 0);
    if (n == 1)
        return QSize(kIconSide, kIconSide);
    // Seven icons give 6 x 19 = 114 wide and (7 + 5) / 6 = 2 rows, 38 high.
    return QSize(std::min(n, kPerRow) * kPitch, (n + kPerRow - 1) / kPerRow * kPitch);
}

QList<EventIconView::PlacedIcon> EventIconView::layoutIcons(const QSize &size) const
{
    QList<PlacedIcon> placed;
    const QList<int> indexes = iconIndexes();
    if (size.width() <= 0 || size.height() <= 0 || indexes.isEmpty())
        return placed;
    const int rows = (int(indexes.size()) + kPerRow - 1) / kPerRow;
    // Rows run top-down from the first row, so a second row stays inside the strip.
    const int top = m_imageAlignment != 0 ? 0 : int(std::ceil((size.height() - kPitch * rows) / 2.0));
    for (int j = 0; j < indexes.size(); ++j) {
        const int row = j / kPerRow;
        const int column = j % kPerRow;
        // In a strip 114 wide, column 0 starts at 98, column 1 at 79 and column 5 at 3. A strip
        // that is too narrow yields negative x values; icons are not dropped.
        const int x = size.width() - kIconSide * (column + 1) - 3 * column;
        placed.append({indexes[j], QRect(x, top + kPitch * row, kIconSide, kIconSide)});
    }
    return placed;
}

void EventIconView::paint(QPainter *painter, const QRect &rect) const
{
    const QList<PlacedIcon> placed = layoutIcons(rect.size());
    if (placed.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Multiplied with the painter's own opacity, so a row that is already dimmed dims its icons
    // further.
    painter->setOpacity(painter->opacity() * m_iconAlpha);
    for (const PlacedIcon &icon : placed) {
        QImage image = iconImage(icon.index);
        if (m_tint)
            image = imageTintedWithColor(image, *m_tint);
        painter->drawImage(icon.rect.translated(rect.topLeft()), image);
    }
    painter->restore();
}

QImage EventIconView::composedImage(const QSize &size) const
{
    if (layoutIcons(size).isEmpty())
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(&painter, QRect(QPoint(0, 0), size));
    return image;
}

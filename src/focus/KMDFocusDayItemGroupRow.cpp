/*
 * Holds the state of a section header and draws it with a bare painter, without a widget. Pointer
 * moves become enter and exit calls that fill or clear the button's title, and a press on the
 * button flips the fold state, runs the action and renews the title. The fold flag and the two
 * texts choose the word, while the always-show flag keeps it there after the pointer leaves. Call
 * setFrame before painting or hit testing, since the constructor stores the frame without placing
 * the label, icon and button.
 */
#include "focus/KMDFocusDayItemGroupRow.h"

#include "calendarviews/BXCalendarWeekTheme.h"
#include "foundation/NSFontKMFonts.h"
#include "platform/base/KMLocalizedString.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

KMDFocusDayItemGroupRow::KMDFocusDayItemGroupRow(const QRectF &frame)
    : m_frame(frame),
      m_labelFont(boldKMFontOfSizeDynamic(12, false)),
      m_labelTextColor(BXCalendarWeekTheme::defaultTheme()->headerBackgroundColor()),
      m_collapseShowText(KMLocalizedString(QStringLiteral("Show"))),
      m_collapseHideText(KMLocalizedString(QStringLiteral("Hide")))
{
    // setFrame leaves the hover area alone, so a change of size reaches it through another call of
    // updateTrackingAreas.
    updateTrackingAreas();
}

void KMDFocusDayItemGroupRow::setCollapseShowText(const QString &text)
{
    m_collapseShowText = text;
    if (m_showCollapseAlways)
        _updateCollapseButtonTitle();
}

void KMDFocusDayItemGroupRow::setCollapseHideText(const QString &text)
{
    m_collapseHideText = text;
    if (m_showCollapseAlways)
        _updateCollapseButtonTitle();
}

void KMDFocusDayItemGroupRow::setCollapseActionTarget(Action action, QObject *target)
{
    m_action = std::move(action);
    m_target = target;
    // With a null target the action is stored, but a click does not run it.
    m_hasTarget = target != nullptr;
}

QFont KMDFocusDayItemGroupRow::buttonTitleFont() const
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(m_buttonFont.pointSizeF());
    font.setBold(true);
    return font;
}

QColor KMDFocusDayItemGroupRow::buttonTitleColor() const
{
    return QGuiApplication::palette().color(QPalette::PlaceholderText);
}

void KMDFocusDayItemGroupRow::setFrame(const QRectF &frame)
{
    m_frame = frame;
    layout();
}

void KMDFocusDayItemGroupRow::layout()
{
    const qreal w = m_frame.width();
    const qreal h = m_frame.height();
    // For a row of 200 by 23 the label runs from x 9 to 191, the icon gets 23 by 22 at x 177, and
    // the 80 by 18 button lands at x 115, y 2.5.
    m_labelFrame = QRectF(9, 0, w - 18, h);
    m_imageFrame = QRectF(w - h, 0, h, h - 1);
    m_buttonFrame.moveTo(w - m_buttonFrame.width() - 5, (h - m_buttonFrame.height()) / 2);
}

bool KMDFocusDayItemGroupRow::buttonHitTest(const QPointF &point) const
{
    return !isButtonHidden() && m_buttonFrame.contains(point);
}

void KMDFocusDayItemGroupRow::_updateCollapseButtonTitle()
{
    m_buttonTitle = m_isCollapsed ? m_collapseShowText : m_collapseHideText;
}

void KMDFocusDayItemGroupRow::collapseButtonClicked()
{
    // Flipped before the action runs, so the action reads the new state from the row it is given.
    m_isCollapsed = !m_isCollapsed;
    // A target that has gone away gets nothing; the state still flips.
    if (m_hasTarget && m_target && m_action)
        m_action(this);
    // An empty title means the text is hidden at the moment, and a click does not bring it back.
    // The initial single space is not empty, so the first click replaces it with a word.
    if (!m_buttonTitle.isEmpty())
        _updateCollapseButtonTitle();
}

bool KMDFocusDayItemGroupRow::mousePressAt(const QPointF &point)
{
    if (!buttonHitTest(point))
        return false;
    collapseButtonClicked();
    return true;
}

void KMDFocusDayItemGroupRow::mouseMovedTo(const std::optional<QPointF> &point)
{
    // No point counts as outside. Moves that stay on the same side of the edge stop at the next
    // test, so enter and exit run once per crossing.
    const bool inside = point && m_trackingArea.contains(*point);
    if (inside == m_pointerInside)
        return;
    m_pointerInside = inside;
    if (inside)
        mouseEntered();
    else
        mouseExited();
}

void KMDFocusDayItemGroupRow::mouseEntered()
{
    if (m_canBeCollapsed)
        _updateCollapseButtonTitle();
}

void KMDFocusDayItemGroupRow::mouseExited()
{
    // A folded section keeps its text when the pointer leaves, so the way to unfold it stays
    // visible.
    if (!m_isCollapsed && !m_showCollapseAlways)
        m_buttonTitle.clear();
}

void KMDFocusDayItemGroupRow::setSelected(bool selected)
{
    m_selected = selected;
    m_labelTextColor = selected ? QColor(Qt::white) : BXCalendarWeekTheme::defaultTheme()->activeHeaderDayLabelColor();
}

void KMDFocusDayItemGroupRow::paint(QPainter *painter) const
{
    painter->save();
    painter->setFont(m_labelFont);
    painter->setPen(m_labelTextColor);
    // The metrics come from the painter, so the label font has to be set before this line for the
    // cut to fit.
    const QString title = painter->fontMetrics().elidedText(m_labelText, Qt::ElideRight, int(m_labelFrame.width()));
    painter->drawText(m_labelFrame, Qt::AlignLeft | Qt::AlignVCenter, title);

    if (!m_image.isNull()) {
        // Scaled down proportionally (never up) and centred in the square.
        QSizeF size = m_image.size();
        // In a 23 by 22 area a 44 by 44 image shrinks to 22 by 22, while a 16 by 16 one keeps its
        // size.
        if (size.width() > m_imageFrame.width() || size.height() > m_imageFrame.height())
            size.scale(m_imageFrame.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), size);
        target.moveCenter(m_imageFrame.center());
        painter->setOpacity(imageAlpha());
        painter->drawImage(target, m_image);
        // Full opacity again, or the button text below would be drawn faded too.
        painter->setOpacity(1.0);
    }

    // The trim also skips the initial title of one space.
    if (!isButtonHidden() && !m_buttonTitle.trimmed().isEmpty()) {
        painter->setFont(buttonTitleFont());
        painter->setPen(buttonTitleColor());
        painter->drawText(m_buttonFrame, Qt::AlignCenter, m_buttonTitle);
    }
    painter->restore();
}

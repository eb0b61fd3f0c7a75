/*
 * Holds the one installed factory for each kind of part the chooser needs, and implements a label
 * that turns into a link under the mouse. A factory() call returns an empty function until the
 * matching setFactory has run. In the label, enter and leave record the hover before restyling.
 */
#include "editors/TimeChooserParts.h"

#include <QCursor>
#include <QMouseEvent>

namespace {
// One slot exists per type F, so the three Factory signatures must stay distinct; two equal ones
// would overwrite each other.
template <typename F>
F &slot()
{
    static F f;
    return f;
}
} // namespace

void TimeChooserZonePicker::setFactory(Factory factory) { slot<Factory>() = std::move(factory); }
const TimeChooserZonePicker::Factory &TimeChooserZonePicker::factory() { return slot<Factory>(); }
void AlarmRowView::setFactory(Factory factory) { slot<Factory>() = std::move(factory); }
const AlarmRowView::Factory &AlarmRowView::factory() { return slot<Factory>(); }
void CustomRecurrenceEditor::setFactory(Factory factory) { slot<Factory>() = std::move(factory); }
const CustomRecurrenceEditor::Factory &CustomRecurrenceEditor::factory()
{
    return slot<Factory>();
}

HoverableClickableTextField::HoverableClickableTextField(QWidget *parent) : QLabel(parent)
{
    setMouseTracking(true);
}

void HoverableClickableTextField::updateTextStyle()
{
    m_linkStyle = m_hover && m_action;
    QFont f = font();
    f.setUnderline(m_linkStyle);
    setFont(f);
    QPalette p = palette();
    // The plain colour comes from the parent because the label's own palette may still hold the
    // blue.
    p.setColor(QPalette::WindowText, m_linkStyle ? QColor(Qt::blue) : parentWidget() ? parentWidget()->palette().color(QPalette::WindowText)
                                                                                      : QPalette().color(QPalette::WindowText));
    setPalette(p);
}

void HoverableClickableTextField::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    m_hover = true;
    updateTextStyle();
}

void HoverableClickableTextField::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    m_hover = false;
    updateTextStyle();
}

void HoverableClickableTextField::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Qt sends the release to the pressed widget even when the mouse has left, so dragging off
    // cancels the click.
    if (m_action && rect().contains(event->position().toPoint()))
        m_action(this);
}

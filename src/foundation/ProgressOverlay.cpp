/*
 * Covers a view with a translucent child widget that holds a centred panel. The view keeps a
 * pointer to its overlay in a dynamic property, which is how showOn and overlayOn find it again.
 * Hiding goes through a one-shot timer: while it runs the overlay can still be taken back, and
 * once it fires the property is cleared and the overlay deletes itself, after a fade if asked.
 */
#include "foundation/ProgressOverlay.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr const char *kOverlayProperty = "km_progressOverlay";
constexpr int kFadeMilliseconds = 150;
} // namespace

ProgressOverlay::ProgressOverlay(QWidget *view) : QWidget(view)
{
    setObjectName(QStringLiteral("ProgressOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    auto *outer = new QVBoxLayout(this);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("ProgressOverlayPanel"));
    m_panel->setAutoFillBackground(true);
    auto *inner = new QVBoxLayout(m_panel);
    m_bar = new QProgressBar(m_panel);
    // An empty range is Qt's busy indicator, and isIndeterminate reads this state back from the
    // maximum.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_label = new QLabel(m_panel);
    m_label->setAlignment(Qt::AlignCenter);
    QFont bold = m_label->font();
    bold.setBold(true);
    m_label->setFont(bold);
    m_detail = new QLabel(m_panel);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    m_error = new QLabel(m_panel);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->hide();
    inner->addWidget(m_bar);
    inner->addWidget(m_label);
    inner->addWidget(m_detail);
    inner->addWidget(m_error);
    outer->addStretch();
    outer->addWidget(m_panel, 0, Qt::AlignHCenter);
    outer->addStretch();
    m_opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_opacity);
    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    // No layout of the view manages the overlay, so its size is kept in step through the view's
    // resize events.
    view->installEventFilter(this);
    // Stored as a QObject pointer because overlayOn reads the value back as that same type.
    view->setProperty(kOverlayProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    // No resize event has arrived yet, so the first geometry is set by hand.
    followView();
}

ProgressOverlay *ProgressOverlay::overlayOn(const QWidget *view)
{
    if (!view)
        return nullptr;
    auto *overlay = qobject_cast<ProgressOverlay *>(view->property(kOverlayProperty).value<QObject *>());
    // The parent test rejects an overlay that has since been moved to another widget.
    return overlay && overlay->parentWidget() == view ? overlay : nullptr;
}

ProgressOverlay *ProgressOverlay::showOn(QWidget *view, bool animated)
{
    if (!view)
        return nullptr;
    ProgressOverlay *overlay = overlayOn(view);
    // Stopping the timer cancels the pending hide, and disconnecting drops its handler. An overlay
    // already fading out is not found here, because its property is cleared first, so a new one is
    // made.
    if (overlay && overlay->isHiding()) {
        // A hiding overlay is taken back into use.
        overlay->m_hideTimer->stop();
        overlay->m_hideTimer->disconnect();
    }
    if (!overlay)
        overlay = new ProgressOverlay(view);
    overlay->m_opacity->setOpacity(1.0);
    overlay->show();
    overlay->raise();
    if (animated) {
        auto *fade = new QPropertyAnimation(overlay->m_opacity, "opacity", overlay);
        fade->setDuration(kFadeMilliseconds);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    return overlay;
}

void ProgressOverlay::setLabelText(const QString &text) { m_label->setText(text); }
void ProgressOverlay::setDetailText(const QString &text) { m_detail->setText(text); }

// An empty text goes back to the working state: busy bar, detail line shown, error line hidden.
void ProgressOverlay::setErrorText(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    m_detail->setVisible(text.isEmpty());
    if (text.isEmpty()) {
        m_bar->setRange(0, 0);
    } else {
        // A range of 0 to 1 with value 1 shows a full, still bar and makes isIndeterminate false.
        m_bar->setRange(0, 1);
        m_bar->setValue(1);
    }
}

QString ProgressOverlay::labelText() const { return m_label->text(); }
QString ProgressOverlay::detailText() const { return m_detail->text(); }
QString ProgressOverlay::errorText() const { return m_error->text(); }
bool ProgressOverlay::isIndeterminate() const { return m_bar->maximum() == 0; }
// True only during the delay. Once the timer has fired it is false, even while the overlay fades
// out.
bool ProgressOverlay::isHiding() const { return m_hideTimer->isActive(); }

void ProgressOverlay::hideAfterDelay(double delaySeconds, bool animated)
{
    // A second call replaces the first. Without the disconnect both handlers would run on the next
    // timeout, each with its own animated value.
    m_hideTimer->stop();
    m_hideTimer->disconnect();
    connect(m_hideTimer, &QTimer::timeout, this, [this, animated] {
        // Cleared before the fade starts, so a showOn during the fade builds a fresh overlay
        // instead of reusing one about to be deleted.
        if (QWidget *view = parentWidget())
            view->setProperty(kOverlayProperty, QVariant());
        if (!animated) {
            deleteLater();
            return;
        }
        auto *fade = new QPropertyAnimation(m_opacity, "opacity", this);
        fade->setDuration(kFadeMilliseconds);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        // The animation is a child of the overlay and goes with it.
        connect(fade, &QPropertyAnimation::finished, this, &QObject::deleteLater);
        fade->start();
    });
    // Negative delays count as 0, and 1.5 seconds become 1500 ms.
    m_hideTimer->start(int(std::max(0.0, delaySeconds) * 1000));
}

void ProgressOverlay::followView()
{
    if (QWidget *view = parentWidget())
        setGeometry(view->rect());
}

bool ProgressOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        followView();
    return QWidget::eventFilter(watched, event);
}

void ProgressOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Black at alpha 40 of 255, about 16 percent, dims the view but leaves it visible.
    painter.fillRect(rect(), QColor(0, 0, 0, 40));
}

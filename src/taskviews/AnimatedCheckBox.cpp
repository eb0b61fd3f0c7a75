/*
 * Draws a check box and animates its change between on and off. The widget keeps the look and asks
 * for a plan when the state changes; the animator runs a clock over that plan, and each tick only
 * schedules a repaint. paintEvent then computes the frame for the current time and hands look and
 * frame to paintCheckBox. The look's onLayers flag is separate from its on flag, because the
 * filled layers must stay visible while an animation to off is still playing.
 */
#include "taskviews/AnimatedCheckBox.h"

#include "settings/KMDefaultKeys.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

// The stored colour wins; without one it is red at 85% opacity.
QColor checkBoxOverdueColor()
{
    if (const std::optional<km::Color> color = KMDefaultKeys::colorForKey(QStringLiteral("KMColorTaskOverdue")))
        return color->toQColor();
    return QColor::fromRgbF(1, 0, 0, 0.85f);
}

namespace {
QList<QPointF> markPoints(const CheckBoxPathManager &paths, CheckBoxMarkPath which, bool reversed)
{
    QList<QPointF> points = which == CheckBoxMarkPath::longMark ? paths.longCheckMarkPoints()
                          : which == CheckBoxMarkPath::flat     ? paths.flatCheckMarkPoints()
                                                                 : paths.checkMarkPoints();
    if (reversed)
        std::reverse(points.begin(), points.end());
    return points;
}

// Interpolates linearly between (progress, scale) keys. With keys (0, 0), (0.5, 1.2), (1, 1) a
// progress of 0.75 lies halfway along the second span and gives 1.1. Progress beyond the last key
// holds the last scale.
double scaleAt(const QList<QPair<double, double>> &keys, double progress)
{
    if (keys.isEmpty())
        return 1;
    for (qsizetype i = 1; i < keys.size(); ++i) {
        if (progress <= keys[i].first) {
            const double span = keys[i].first - keys[i - 1].first;
            // Two keys at the same progress would divide by zero; the later key's scale is taken
            // instead.
            const double f = span > 0 ? (progress - keys[i - 1].first) / span : 1;
            return keys[i - 1].second + (keys[i].second - keys[i - 1].second) * f;
        }
    }
    return keys.last().second;
}

// A box path drawn up to a fraction of its length.
QPainterPath partialPath(const QPainterPath &path, double fraction)
{
    // The full path is returned as it is, with its true curves; an eased fraction above 1 ends
    // here too.
    if (fraction >= 1)
        return path;
    QPainterPath out;
    if (fraction <= 0)
        return out;
    // The visible part is approximated by 96 short lines, the last ending exactly at fraction.
    constexpr int kSteps = 96;
    out.moveTo(path.pointAtPercent(0));
    for (int k = 1; k <= kSteps; ++k)
        out.lineTo(path.pointAtPercent(fraction * k / kSteps));
    return out;
}
} // namespace

// Used whenever no animation runs, even for a box that is off; there the look's onLayers keeps the
// mark from being drawn.
CheckBoxFrame restingCheckBoxFrame(const CheckBoxPathManager &paths)
{
    CheckBoxFrame frame;
    frame.markPoints = paths.checkMarkPoints();
    return frame;
}

// Depends only on its arguments, so any time can be asked for in any order. Each animation in
// force writes one property of the frame; when two write the same one, the later in the plan wins.
CheckBoxFrame CheckBoxAnimator::frameAt(const CheckBoxAnimationPlan &plan, double t, const CheckBoxPathManager &paths)
{
    CheckBoxFrame frame;
    frame.markPoints = markPoints(paths, plan.markLayerPath, plan.markLayerReversed);
    if (plan.buttLineCapAt && t >= *plan.buttLineCapAt)
        frame.markButtCap = true;
    for (const CheckBoxAnimation &a : plan.animations) {
        double progress;
        // Outside its time span an animation counts only if it fills in that direction: backwards
        // holds its start value, forwards its end value. Otherwise the property keeps what the
        // frame already has.
        if (t < a.beginTime) {
            if (!a.fillBackwards)
                continue;
            progress = 0;
        } else if (t >= a.beginTime + a.duration) {
            if (!a.fillForwards)
                continue;
            progress = 1;
        } else {
            // An animation beginning at 0.2 and lasting 0.3 is at progress 0.5 when t is 0.35.
            progress = a.duration > 0 ? (t - a.beginTime) / a.duration : 1;
        }
        // Some easing curves overshoot, so eased can leave the range 0 to 1; the painting code
        // clamps opacities for that reason.
        const double eased = QEasingCurve(a.easing).valueForProgress(progress);
        const bool box = a.layer == CheckBoxLayer::onBox;
        if (a.keyPath == QLatin1String("path")) {
            // Both ends use the plan's reversal, so point i of one shape moves to point i of the
            // other. If the counts differ, the surplus points are dropped.
            const QList<QPointF> from = markPoints(paths, a.fromPath, plan.markLayerReversed);
            const QList<QPointF> to = markPoints(paths, a.toPath, plan.markLayerReversed);
            QList<QPointF> points;
            for (qsizetype i = 0; i < std::min(from.size(), to.size()); ++i)
                points.append(from[i] + (to[i] - from[i]) * eased);
            frame.markPoints = points;
        } else if (a.keyPath == QLatin1String("transform")) {
            (box ? frame.boxScale : frame.markScale) = scaleAt(a.keyFrames, eased);
        } else {
            const double value = a.from + (a.to - a.from) * eased;
            if (a.keyPath == QLatin1String("opacity"))
                (box ? frame.boxOpacity : frame.markOpacity) = value;
            else
                (box ? frame.boxStroke : frame.markStroke) = value;
        }
    }
    return frame;
}

// Paints from back to front: the plain box, the overdue dot, the percentage, then the filled box
// and the mark. The painter's state is restored at the end.
void paintCheckBox(QPainter *painter, const QRectF &rect, const CheckBoxLook &look, const CheckBoxFrame &frame)
{
    // The height alone sets the size, so in a wider rect the box stays at the left.
    const double s = rect.height();
    if (s <= 0 || rect.width() <= 0)
        return;
    CheckBoxPathManager paths(look.lineWidth, look.boxType);
    paths.size = s;
    painter->save();
    painter->translate(rect.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath box = paths.pathForBox();
    const QPointF centre(s / 2, s / 2);
    // The calls read in reverse: a point is moved so the centre is the origin, scaled, then moved
    // back. With s = 20 and scale 0.55, x = 0 lands on 4.5 and x = 20 on 15.5.
    auto scaledAbout = [&](double scale) {
        QTransform t;
        t.translate(centre.x(), centre.y());
        t.scale(scale, scale);
        t.translate(-centre.x(), -centre.y());
        return t;
    };
    if (!look.hideBox) {
        painter->setPen(QPen(look.tintColor, look.lineWidth));
        painter->setBrush(look.offFillColor);
        painter->drawPath(box);
        painter->setPen(Qt::NoPen);
        if (look.overdue) {
            painter->setBrush(look.overdueColor.isValid() ? look.overdueColor : checkBoxOverdueColor());
            painter->drawPath(scaledAbout(0.55).map(box));
        }
        // 0 and 100 draw nothing here.
        if (look.percentageFilled >= 1 && look.percentageFilled <= 99) {
            painter->setBrush(look.onFillColor);
            painter->drawPath(paths.pathForPercentageCircle(look.percentageFilled));
        }
    }
    if (look.onLayers) {
        if (!look.hideBox) {
            painter->save();
            // Multiplying keeps the opacity set by the caller: a disabled box at 0.75 with a layer
            // at 0.5 paints at 0.375.
            painter->setOpacity(painter->opacity() * std::clamp(frame.boxOpacity, 0.0, 1.0));
            // Passing true adds the scale to the current transform; replacing it would lose the
            // move to rect's corner.
            painter->setTransform(scaledAbout(frame.boxScale), true);
            painter->setPen(Qt::NoPen);
            painter->setBrush(look.onFillColor);
            painter->drawPath(box);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(look.onTintColor, look.lineWidth));
            painter->drawPath(partialPath(box, frame.boxStroke));
            painter->restore();
        }
        const QList<QPointF> mark = CheckBoxPathManager::partialPolyline(frame.markPoints, frame.markStroke);
        // Fewer than two points make no line, as at the very start of a stroke.
        if (mark.size() >= 2) {
            painter->save();
            painter->setOpacity(painter->opacity() * std::clamp(frame.markOpacity, 0.0, 1.0));
            painter->setTransform(scaledAbout(frame.markScale), true);
            QPen pen(look.onCheckColor, look.lineWidth);
            pen.setCapStyle(frame.markButtCap ? Qt::FlatCap : Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(CheckBoxPathManager::polyline(mark));
            painter->restore();
        }
    }
    painter->restore();
}

// ---- animator ----

CheckBoxAnimator::CheckBoxAnimator(QObject *parent)
    : QObject(parent)
    , m_animation(new QVariantAnimation(this))
{
    // The value from 0 to 1 serves only as a tick; frames are computed from the animation's
    // current time.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] {
        if (onFrame)
            onFrame();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // stop() clears m_running first, so a finish signal arriving after that is ignored.
        if (!m_running)
            return;
        // Cleared before the callback, so the callback sees the animator at rest and may start a
        // new plan.
        m_running = false;
        if (onFinished)
            onFinished();
    });
}

CheckBoxAnimator::~CheckBoxAnimator()
{
    // Destroyed mid-animation: nobody hears of it.
    m_running = false;
    onFinished = nullptr;
    onFrame = nullptr;
    m_animation->stop();
}

void CheckBoxAnimator::start(const CheckBoxAnimationPlan &plan)
{
    // Ends a running plan without calling onFinished, so only the plan that plays to its end
    // reports.
    stop();
    m_plan = plan;
    const double total = plan.totalDuration();
    // Nothing to play: the animator stays at rest and onFinished is not called.
    if (plan.animations.isEmpty() || total <= 0)
        return;
    // Seconds become whole milliseconds, 0.35 giving 350; at least 1, so a tiny plan still runs
    // and finishes.
    m_animation->setDuration(std::max(1, int(std::lround(total * 1000))));
    // Set before start(), which can deliver its first tick at once; frame() must already use the
    // plan by then.
    m_running = true;
    m_animation->start();
}

void CheckBoxAnimator::stop()
{
    m_running = false;
    m_animation->stop();
    m_plan = {};
}

bool CheckBoxAnimator::isRunning() const
{
    return m_running;
}

// In seconds, the unit of the plan's times.
double CheckBoxAnimator::currentTime() const
{
    return m_animation->currentTime() / 1000.0;
}

void CheckBoxAnimator::pause()
{
    // m_running stays true while paused, so frame() keeps showing the halted moment.
    if (m_running)
        m_animation->pause();
}

// Ignored at rest. Seeking to the end finishes the animation and so runs onFinished.
void CheckBoxAnimator::setCurrentTime(double seconds)
{
    if (m_running)
        m_animation->setCurrentTime(int(std::lround(seconds * 1000)));
}

CheckBoxFrame CheckBoxAnimator::frame(const CheckBoxPathManager &paths) const
{
    if (!m_running)
        return restingCheckBoxFrame(paths);
    return frameAt(m_plan, currentTime(), paths);
}

// ---- widget ----

AnimatedCheckBox::AnimatedCheckBox(QWidget *parent)
    : QWidget(parent)
    , m_pathManager(2.0, CheckBoxShape::circle)
    , m_animationManager(0.5)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_look.overdueColor = checkBoxOverdueColor();
    m_animator.onFrame = [this] { update(); };
    m_animator.onFinished = [this] { animationDidStop(); };
}

AnimatedCheckBox::~AnimatedCheckBox()
{
    m_delegate = nullptr;
    m_animator.onFinished = nullptr;
    m_animator.onFrame = nullptr;
}

// Setting the state it already has only repaints, with no signal and no restart. Every real change
// emits onChanged, whether it came from a tap or from code.
void AnimatedCheckBox::setOn(bool on, bool animated)
{
    if (on == m_look.on) {
        update();
        return;
    }
    m_look.on = on;
    m_pathManager.size = height();
    if (on) {
        // Shown at once, since the animation to on is drawn with these layers.
        m_look.onLayers = true;
        if (animated)
            m_animator.start(m_animationManager.onPlan(m_onAnimationType, m_look.boxType));
        else
            m_animator.stop();
    } else {
        const CheckBoxAnimationPlan plan = animated ? m_animationManager.offPlan(m_offAnimationType, m_look.boxType)
                                                    : CheckBoxAnimationPlan{};
        // With no animation to wait for, the layers go now; otherwise animationDidStop() removes
        // them when the plan ends.
        if (plan.animations.isEmpty()) {
            m_animator.stop();
            m_look.onLayers = false;
        } else {
            m_animator.start(plan);
        }
    }
    update();
    // Emitted last, so a handler already sees the new state and the started animation.
    emit onChanged(on);
}

// Runs only after a plan has played to its end, in either direction; a box that is on keeps its
// layers.
void AnimatedCheckBox::animationDidStop()
{
    if (!m_look.on)
        m_look.onLayers = false;
    update();
    if (m_delegate)
        m_delegate->animationDidStopForCheckBox(this);
}

// Keeps a flag of its own, which dims the painting and blocks taps; QWidget's enabled state is not
// changed.
void AnimatedCheckBox::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    update();
}

void AnimatedCheckBox::setOverdue(bool overdue)
{
    // The new animation type applies from the next change to on; a running plan goes on as it is.
    if (overdue == m_look.overdue)
        return;
    m_look.overdue = overdue;
    // An overdue task fades its fill in over the dot instead of scaling it.
    m_onAnimationType = overdue ? 5 : 1;
    update();
}

void AnimatedCheckBox::setLineWidth(double width)
{
    // The width is held twice: painting builds the box from the look, while the mark's points come
    // from m_pathManager. Both must change together, as in setBoxType().
    m_look.lineWidth = width;
    m_pathManager.lineWidth = width;
    reload();
}

void AnimatedCheckBox::setPercentageFilled(qint64 percent)
{
    if (percent == m_look.percentageFilled)
        return;
    m_look.percentageFilled = percent;
    reload();
}

void AnimatedCheckBox::setBoxType(CheckBoxShape shape)
{
    m_look.boxType = shape;
    m_pathManager.boxType = shape;
    reload();
}

void AnimatedCheckBox::handleTapCheckBox()
{
    if (!m_enabled)
        return;
    // The state changes first, so the delegate is told after onChanged and can read the new value.
    setOn(!m_look.on, true);
    if (m_delegate)
        m_delegate->didTapCheckBox(this);
}

void AnimatedCheckBox::paintEvent(QPaintEvent *)
{
    // Must precede frame(), which takes the mark's points from this manager at its current size.
    m_pathManager.size = height();
    QPainter painter(this);
    painter.setOpacity(m_enabled ? 1.0 : 0.75);
    paintCheckBox(&painter, QRectF(0, 0, width(), height()), m_look, m_animator.frame(m_pathManager));
}

void AnimatedCheckBox::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void AnimatedCheckBox::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs the left button both pressed and released inside the widget; dragging out
    // before release cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        handleTapCheckBox();
}

/*
 * Builds the switch between on and off as a list of timed layer animations. The small factory
 * methods make one animation each, lasting the full animationDuration; onPlan and offPlan pick
 * them by type, assign layers and shorten or delay some as fractions of that duration. Each plan
 * that is not empty has one reporting animation, and it ends exactly when the whole plan ends, so
 * its end can stand for the end of the transition. Keep that when changing times.
 */
#include "taskviews/CheckBoxAnimationManager.h"

#include <algorithm>

// The latest end among the animations, not the sum of their durations, since they overlap; 0 for
// an empty plan.
double CheckBoxAnimationPlan::totalDuration() const
{
    double end = 0;
    for (const CheckBoxAnimation &a : animations)
        end = std::max(end, a.beginTime + a.duration);
    return end;
}

int CheckBoxAnimationPlan::reporterCount() const
{
    return int(std::count_if(animations.begin(), animations.end(), [](const CheckBoxAnimation &a) { return a.reports; }));
}

CheckBoxAnimation CheckBoxAnimationManager::strokeAnimationReverse(bool reverse) const
{
    CheckBoxAnimation a;
    a.keyPath = QStringLiteral("strokeEnd");
    a.from = reverse ? 1 : 0;
    a.to = reverse ? 0 : 1;
    a.duration = animationDuration;
    return a;
}

// Shares direction and duration with the stroke animation; only the attribute differs, so a change
// there also changes the fades.
CheckBoxAnimation CheckBoxAnimationManager::opacityAnimationReverse(bool reverse) const
{
    CheckBoxAnimation a = strokeAnimationReverse(reverse);
    a.keyPath = QStringLiteral("opacity");
    return a;
}

CheckBoxAnimation CheckBoxAnimationManager::morphAnimationFromPath(CheckBoxMarkPath from, CheckBoxMarkPath to) const
{
    CheckBoxAnimation a;
    a.layer = CheckBoxLayer::checkMark;
    a.keyPath = QStringLiteral("path");
    a.fromPath = from;
    a.toPath = to;
    a.duration = animationDuration;
    // After the morph the layer falls back to the plan's markLayerPath. This shows no jump as long
    // as that path equals toPath; otherwise the caller has to set fillForwards.
    a.fillForwards = false;
    return a;
}

// Scale key frames that swing around 1 with shrinking strength: odd bounces overshoot, even ones
// undershoot. One bounce with amplitude 0.18 gives 0, 1.18, 1 at the times 0, 0.5, 1; a second
// bounce would sit at 2/3 with 1 - 0.09 = 0.91.
CheckBoxAnimation CheckBoxAnimationManager::fillAnimationWithBounces(int bounces, double amplitude, bool reverse) const
{
    CheckBoxAnimation a;
    a.keyPath = QStringLiteral("transform");
    a.keyFrames.append({0.0, reverse ? 1.0 : 0.0});
    for (int j = 1; j <= bounces; ++j)
        a.keyFrames.append({double(j) / (bounces + 1), j % 2 ? 1 + amplitude / j : 1 - amplitude / j});
    // The shrinking direction stops at 0.0001 instead of 0, which keeps the scale transform
    // invertible.
    a.keyFrames.append({1.0, reverse ? 0.0001 : 1.0});
    a.from = a.keyFrames.first().second;
    a.to = a.keyFrames.last().second;
    a.duration = animationDuration;
    return a;
}

namespace {
CheckBoxAnimation on(CheckBoxAnimation a, CheckBoxLayer layer, bool reports = false)
{
    a.layer = layer;
    a.reports = reports;
    return a;
}

// Peak overshoot of the popping mark: it grows to 1.35 in a circle but only to 1.2 in the lower
// rounded rectangle.
double markPopAmplitude(CheckBoxShape shape)
{
    return shape == CheckBoxShape::circle ? 0.35 : 0.2;
}
} // namespace

CheckBoxAnimationPlan CheckBoxAnimationManager::onPlan(int type, CheckBoxShape shape) const
{
    CheckBoxAnimationPlan plan;
    const double d = animationDuration;
    if (d <= 0)
        return plan;
    using L = CheckBoxLayer;
    // Negative types act as 0.
    switch (std::clamp(type, 0, 5)) {
    case 0:
        plan.animations = {on(strokeAnimationReverse(false), L::onBox), on(strokeAnimationReverse(false), L::checkMark, true)};
        break;
    case 1:
        plan.animations = {on(fillAnimationWithBounces(1, 0.18, false), L::onBox),
                           on(opacityAnimationReverse(false), L::checkMark, true)};
        break;
    case 2: {
        CheckBoxAnimation fade = on(opacityAnimationReverse(false), L::onBox);
        // With a duration of 0.5 s the box is opaque after about 0.36 s, while the mark is still
        // popping. The mark therefore reports, as it lasts the full time.
        fade.duration = d / 1.4;
        plan.animations = {on(fillAnimationWithBounces(1, markPopAmplitude(shape), false), L::checkMark, true), fade};
        break;
    }
    case 3: {
        CheckBoxAnimation boxFade = on(opacityAnimationReverse(false), L::onBox);
        // Both layers appear within the first fifth, so most of the morph from the flat line to
        // the check mark is visible.
        boxFade.duration = d / 5;
        CheckBoxAnimation markFade = boxFade;
        markFade.layer = L::checkMark;
        plan.animations = {on(morphAnimationFromPath(CheckBoxMarkPath::flat, CheckBoxMarkPath::normal), L::checkMark, true),
                           boxFade, markFade};
        break;
    }
    // Three steps in a row that add up to d. For d = 0.5: the box is drawn from 0 to 0.25 s, the
    // long mark from 0.25 to about 0.417 s, then it shortens to the normal mark until 0.5 s.
    case 4: {
        plan.markLayerPath = CheckBoxMarkPath::longMark;
        plan.markLayerReversed = true;
        CheckBoxAnimation box = on(strokeAnimationReverse(false), L::onBox);
        box.duration = d / 2;
        CheckBoxAnimation mark = on(strokeAnimationReverse(false), L::checkMark);
        mark.duration = d / 3;
        mark.beginTime = d / 2;
        mark.easing = QEasingCurve::OutQuad;
        // Holds the stroke at 0 until the box is drawn; without it the long mark would have no
        // start value to hide it during the first half.
        mark.fillBackwards = true;
        CheckBoxAnimation morph = on(morphAnimationFromPath(CheckBoxMarkPath::longMark, CheckBoxMarkPath::normal), L::checkMark, true);
        morph.duration = d / 6;
        morph.beginTime = d / 2 + d / 3;
        morph.easing = QEasingCurve::OutQuad;
        // Needed because the layer's own path is the long mark here: without it the mark would
        // spring back to its long form once the morph ends.
        morph.fillForwards = true;
        plan.animations = {box, mark, morph};
        break;
    }
    default:
        plan.animations = {on(opacityAnimationReverse(false), L::onBox), on(opacityAnimationReverse(false), L::checkMark, true)};
        break;
    }
    return plan;
}

CheckBoxAnimationPlan CheckBoxAnimationManager::offPlan(int type, CheckBoxShape shape) const
{
    CheckBoxAnimationPlan plan;
    const double d = animationDuration;
    if (d <= 0)
        return plan;
    using L = CheckBoxLayer;
    switch (std::clamp(type, 0, 5)) {
    case 0:
        plan.animations = {on(strokeAnimationReverse(true), L::onBox), on(strokeAnimationReverse(true), L::checkMark, true)};
        break;
    case 1:
        // The box reports here, not the mark as in the on plan; both last equally long.
        plan.animations = {on(fillAnimationWithBounces(1, 0.18, true), L::onBox, true),
                           on(opacityAnimationReverse(true), L::checkMark)};
        break;
    case 2: {
        CheckBoxAnimation pop = on(fillAnimationWithBounces(1, markPopAmplitude(shape), true), L::checkMark);
        // The mark is gone slightly before the box (0.45 s of 0.5 s), so the box fade is the one
        // to report.
        pop.duration = d / 1.1;
        plan.animations = {pop, on(opacityAnimationReverse(true), L::onBox, true)};
        break;
    }
    case 3:
        plan.animations = {on(morphAnimationFromPath(CheckBoxMarkPath::normal, CheckBoxMarkPath::flat), L::checkMark, true),
                           on(opacityAnimationReverse(true), L::onBox), on(opacityAnimationReverse(true), L::checkMark)};
        break;
    // The on sequence backwards: the mark lengthens until d / 6, is erased until d / 2, then the
    // box is erased until d. The late steps need no fillBackwards, as they start from 1, the full
    // stroke. The morph needs no fillForwards, as it ends on the layer's own long path.
    case 4: {
        plan.markLayerPath = CheckBoxMarkPath::longMark;
        plan.markLayerReversed = true;
        CheckBoxAnimation morph = on(morphAnimationFromPath(CheckBoxMarkPath::normal, CheckBoxMarkPath::longMark), L::checkMark);
        morph.duration = d / 6;
        CheckBoxAnimation mark = on(strokeAnimationReverse(true), L::checkMark);
        mark.duration = d / 3;
        mark.beginTime = d / 6;
        CheckBoxAnimation box = on(strokeAnimationReverse(true), L::onBox, true);
        box.duration = d / 2;
        box.beginTime = d / 6 + d / 3;
        plan.animations = {morph, mark, box};
        // The moment the mark's stroke reaches 0. A round or square cap could still leave a dot at
        // zero length; a butt cap adds nothing.
        plan.buttLineCapAt = d / 6 + d / 3;
        break;
    }
    default:
        plan.animations = {on(opacityAnimationReverse(true), L::onBox), on(opacityAnimationReverse(true), L::checkMark, true)};
        break;
    }
    return plan;
}

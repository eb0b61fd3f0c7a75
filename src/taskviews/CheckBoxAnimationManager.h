// The on and off animations of the completion check box as data: which layer, which attribute,
// from and to, when it begins, how long it lasts, its easing, whether it stays after completion,
// and the one animation of each transition that reports its end.
#pragma once

#include "taskviews/CheckBoxPathManager.h"

#include <QEasingCurve>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

enum class CheckBoxAnimationType { outlineDraw = 0, boxPop = 1, markPop = 2, lineMorph = 3, continuousLine = 4, fade = 5 };

enum class CheckBoxLayer { onBox, checkMark };

enum class CheckBoxMarkPath { normal, longMark, flat };

struct CheckBoxAnimation {
    CheckBoxLayer layer = CheckBoxLayer::onBox;
    QString keyPath; // "strokeEnd", "opacity", "transform" or "path"
    double from = 0, to = 1;
    // "transform": (key time 0 to 1, uniform scale) pairs.
    QList<QPair<double, double>> keyFrames;
    // "path": the marks morphed between.
    CheckBoxMarkPath fromPath = CheckBoxMarkPath::normal, toPath = CheckBoxMarkPath::normal;
    double beginTime = 0; // seconds after the start
    double duration = 0;
    QEasingCurve::Type easing = QEasingCurve::InOutQuad;
    bool fillForwards = true;  // kept after completion
    bool fillBackwards = false; // shows its start value before it begins
    bool reports = false;
};

struct CheckBoxAnimationPlan {
    QList<CheckBoxAnimation> animations;
    // The check mark layer's path while the plan runs (type 4: the long mark drawn backwards).
    CheckBoxMarkPath markLayerPath = CheckBoxMarkPath::normal;
    bool markLayerReversed = false;
    // Seconds after the start at which the mark's line cap becomes butt (type 4 off), if ever.
    std::optional<double> buttLineCapAt;

    double totalDuration() const;
    int reporterCount() const;
};

class CheckBoxAnimationManager {
public:
    explicit CheckBoxAnimationManager(double animationDuration = 0.5) : animationDuration(animationDuration) {}
    double animationDuration;

    CheckBoxAnimation strokeAnimationReverse(bool reverse) const;
    CheckBoxAnimation opacityAnimationReverse(bool reverse) const;
    CheckBoxAnimation morphAnimationFromPath(CheckBoxMarkPath from, CheckBoxMarkPath to) const;
    CheckBoxAnimation fillAnimationWithBounces(int bounces, double amplitude, bool reverse) const;

    // Empty when the duration is 0. Types above 5 act as 5.
    CheckBoxAnimationPlan onPlan(int type, CheckBoxShape shape) const;
    CheckBoxAnimationPlan offPlan(int type, CheckBoxShape shape) const;
};

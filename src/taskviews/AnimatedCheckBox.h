// The completion control of task rows: an outlined circle (or, for checklist items, a rounded
// rectangle) that fills and shows a check mark when on, with an animated change between the two
// states, an overdue dot (55 % of the box) and a pie of the percentage done (1 to 99).
//
// The look (CheckBoxLook), the animated values of one moment (CheckBoxFrame) and the painter are
// plain data and a function, so list cells paint boxes without widgets; CheckBoxAnimator runs one
// plan and reports the end of its reporting animation exactly once. Main thread.
#pragma once

#include "taskviews/CheckBoxAnimationManager.h"
#include "taskviews/CheckBoxPathManager.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QPainter;

struct CheckBoxLook {
    bool on = false;
    bool overdue = false;
    bool hideBox = false;
    bool onLayers = false; // the on box and the check mark exist (also while an off animation runs)
    double lineWidth = 2.0;
    qint64 percentageFilled = 100;
    CheckBoxShape boxType = CheckBoxShape::circle;
    QColor onTintColor = QColor::fromRgbF(0, 0.502f, 1.0f);
    QColor onFillColor = QColor::fromRgbF(0, 0.502f, 1.0f);
    QColor offFillColor = Qt::transparent;
    QColor onCheckColor = Qt::white;
    QColor tintColor = Qt::lightGray;
    QColor overdueColor; // "KMColorTaskOverdue"
};

struct CheckBoxFrame {
    double boxStroke = 1, boxOpacity = 1, boxScale = 1;
    double markStroke = 1, markOpacity = 1, markScale = 1;
    QList<QPointF> markPoints; // the check mark polyline at this moment
    bool markButtCap = false;
};

// The overdue colour of the settings ("KMColorTaskOverdue").
QColor checkBoxOverdueColor();
// The frame of a box at rest (no animation).
CheckBoxFrame restingCheckBoxFrame(const CheckBoxPathManager &paths);
// Paints the box in rect (its height is the drawing square).
void paintCheckBox(QPainter *painter, const QRectF &rect, const CheckBoxLook &look, const CheckBoxFrame &frame);

class CheckBoxAnimator : public QObject {
    Q_OBJECT
public:
    explicit CheckBoxAnimator(QObject *parent = nullptr);
    ~CheckBoxAnimator() override;

    // Replaces a running plan (which then reports nothing). An empty plan does not start.
    void start(const CheckBoxAnimationPlan &plan);
    // Stops without reporting.
    void stop();
    bool isRunning() const;
    double currentTime() const; // seconds
    // Moves a running plan to a time (tests, benchmarks); reaching the end finishes it.
    void setCurrentTime(double seconds);
    void pause();
    CheckBoxFrame frame(const CheckBoxPathManager &paths) const;
    static CheckBoxFrame frameAt(const CheckBoxAnimationPlan &plan, double t, const CheckBoxPathManager &paths);

    std::function<void()> onFrame;    // a new value to draw
    std::function<void()> onFinished; // the reporting animation ended

private:
    CheckBoxAnimationPlan m_plan;
    QVariantAnimation *m_animation = nullptr;
    bool m_running = false;
};

class AnimatedCheckBox;

class AnimatedCheckBoxDelegate {
public:
    virtual ~AnimatedCheckBoxDelegate() = default;
    virtual void didTapCheckBox(AnimatedCheckBox *) {}
    virtual void animationDidStopForCheckBox(AnimatedCheckBox *) {}
};

class AnimatedCheckBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY onChanged)
public:
    explicit AnimatedCheckBox(QWidget *parent = nullptr);
    ~AnimatedCheckBox() override;

    bool on() const { return m_look.on; }
    void setOn(bool on) { setOn(on, false); }
    void setOn(bool on, bool animated);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool overdue() const { return m_look.overdue; }
    void setOverdue(bool overdue);
    bool hideBox() const { return m_look.hideBox; }
    void setHideBox(bool hide) { m_look.hideBox = hide; }
    double lineWidth() const { return m_look.lineWidth; }
    void setLineWidth(double width);
    double animationDuration() const { return m_animationManager.animationDuration; }
    void setAnimationDuration(double seconds) { m_animationManager.animationDuration = seconds; }
    QColor onTintColor() const { return m_look.onTintColor; }
    void setOnTintColor(const QColor &c) { m_look.onTintColor = c; reload(); }
    QColor onFillColor() const { return m_look.onFillColor; }
    void setOnFillColor(const QColor &c) { m_look.onFillColor = c; reload(); }
    QColor offFillColor() const { return m_look.offFillColor; }
    void setOffFillColor(const QColor &c) { m_look.offFillColor = c; reload(); }
    QColor onCheckColor() const { return m_look.onCheckColor; }
    void setOnCheckColor(const QColor &c) { m_look.onCheckColor = c; reload(); }
    QColor tintColor() const { return m_look.tintColor; }
    void setTintColor(const QColor &c) { m_look.tintColor = c; update(); }
    qint64 percentageFilled() const { return m_look.percentageFilled; }
    void setPercentageFilled(qint64 percent);
    CheckBoxShape boxType() const { return m_look.boxType; }
    void setBoxType(CheckBoxShape shape);
    int onAnimationType() const { return m_onAnimationType; }
    void setOnAnimationType(int type) { m_onAnimationType = type; }
    int offAnimationType() const { return m_offAnimationType; }
    void setOffAnimationType(int type) { m_offAnimationType = type; }
    AnimatedCheckBoxDelegate *delegate() const { return m_delegate; }
    void setDelegate(AnimatedCheckBoxDelegate *delegate) { m_delegate = delegate; }

    const CheckBoxLook &look() const { return m_look; }
    const CheckBoxPathManager &pathManager() const { return m_pathManager; }
    const CheckBoxAnimationManager &animationManager() const { return m_animationManager; }
    CheckBoxAnimator &animator() { return m_animator; }
    void reload() { update(); }
    // A click: toggles with animation and tells the delegate; nothing when disabled.
    void handleTapCheckBox();

signals:
    void onChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void animationDidStop();

    CheckBoxLook m_look;
    bool m_enabled = true;
    bool m_pressed = false;
    int m_onAnimationType = 1, m_offAnimationType = 1;
    CheckBoxPathManager m_pathManager;
    CheckBoxAnimationManager m_animationManager;
    CheckBoxAnimator m_animator;
    AnimatedCheckBoxDelegate *m_delegate = nullptr;
};

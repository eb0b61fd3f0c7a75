// A progress overlay laid over a view while long work runs: an indeterminate bar, a label, a detail
// line and, when the work failed, an error text; it hides itself after a delay. One overlay per view
// (showOn gives the view's overlay back when one is shown). Main thread.
#pragma once

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QProgressBar;
class QTimer;

class ProgressOverlay : public QWidget {
    Q_OBJECT
public:
    // The overlay of view, made and shown when there is none; it follows the view's size.
    static ProgressOverlay *showOn(QWidget *view, bool animated = true);
    // The overlay shown on view, or null.
    static ProgressOverlay *overlayOn(const QWidget *view);

    void setLabelText(const QString &text);
    void setDetailText(const QString &text);
    // A failure: the bar stops and the text shows in place of the detail line.
    void setErrorText(const QString &text);
    QString labelText() const;
    QString detailText() const;
    QString errorText() const;
    bool isIndeterminate() const;

    // Hides and deletes the overlay after delaySeconds (0: at once, on the next event loop turn).
    void hideAfterDelay(double delaySeconds, bool animated = true);
    bool isHiding() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit ProgressOverlay(QWidget *view);
    void followView();

    QWidget *m_panel = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_label = nullptr;
    QLabel *m_detail = nullptr;
    QLabel *m_error = nullptr;
    QTimer *m_hideTimer = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
};

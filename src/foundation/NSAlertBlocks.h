// Alerts shown window-modally on a window, reporting the pressed button to callbacks of that alert,
// or run modally, answering the pressed button before they return. Every alert goes through one
// prompter, which tests replace to answer alerts.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QMessageBox;

namespace km {

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

struct AlertRequest {
    QPointer<QWidget> window;
    QString message;
    QString informativeText;
    AlertStyle style = AlertStyle::Warning;
    // Button titles in order; a cancel button, when there is one, is the last.
    QStringList buttons;
    bool hasCancelButton = false;
    // Keys of the buttons by index (none where missing or empty).
    QList<QKeySequence> buttonKeys;
    // The title of a "do not ask again" check box; none when null.
    QString suppressionTitle;
};

class AlertPrompter {
public:
    virtual ~AlertPrompter() = default;
    // Shows the alert and returns at once; calls done once with the index of the pressed button
    // (-1 when it was closed without one). May return the box it shows, or null.
    virtual QMessageBox *present(const AlertRequest &request, std::function<void(int buttonIndex)> done) = 0;
    // Runs the alert modally (a nested event loop) and returns the index of the pressed button, -1
    // when it was closed without one. With a suppression title, *suppressed gets the check box's
    // state. A prompter that does not run modal alerts answers -1.
    virtual int runModal(const AlertRequest &request, bool *suppressed = nullptr);
    // The system's alert sound.
    virtual void beep() {}
};

// Replaces the prompter (null restores the window-modal message box).
void setAlertPrompter(std::shared_ptr<AlertPrompter> prompter);
std::shared_ptr<AlertPrompter> alertPrompter();

// The button pressed in a modal alert of the prompter (0 for the first button, -1 for none).
int runModalAlert(const AlertRequest &request, bool *suppressed = nullptr);
void beep();

} // namespace km

// NSAlert(Blocks): shows the alert with the other buttons in order and the cancel button (when a
// title is given) last. Pressing other button i calls onDismiss(i); pressing cancel calls onCancel.
// The callbacks belong to this alert alone. Returns the box shown (null with a test prompter).
QMessageBox *showSheetModalForWindowMessageInformativeTextAlertStyleCancelButtonTitleOtherButtonTitlesOnDismissOnCancel(
    QWidget *window, const QString &message, const QString &informativeText, km::AlertStyle alertStyle,
    const QString &cancelButtonTitle, const QStringList &otherButtonTitles, std::function<void(int)> onDismiss,
    std::function<void()> onCancel);

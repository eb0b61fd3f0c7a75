#include "foundation/NSAlertBlocks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>

namespace {

class MessageBoxPrompter : public km::AlertPrompter {
public:
    QMessageBox *present(const km::AlertRequest &request, std::function<void(int)> done) override
    {
        auto *box = new QMessageBox(request.window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QList<QAbstractButton *> buttons = fill(*box, request);
        box->setWindowModality(request.window ? Qt::WindowModal : Qt::ApplicationModal);
        auto answered = std::make_shared<bool>(false);
        QObject::connect(box, &QMessageBox::buttonClicked, box, [buttons, done, answered](QAbstractButton *b) {
            if (*answered)
                return;
            *answered = true;
            done(int(buttons.indexOf(b)));
        });
        QObject::connect(box, &QDialog::finished, box, [done, answered](int) {
            if (*answered)
                return;
            *answered = true;
            done(-1);
        });
        box->open();
        return box;
    }

    int runModal(const km::AlertRequest &request, bool *suppressed) override
    {
        QMessageBox box(request.window);
        const QList<QAbstractButton *> buttons = fill(box, request);
        QCheckBox *check = nullptr;
        if (!request.suppressionTitle.isNull()) {
            check = new QCheckBox(request.suppressionTitle, &box);
            box.setCheckBox(check);
        }
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        if (suppressed && check)
            *suppressed = check->isChecked();
        return int(buttons.indexOf(box.clickedButton()));
    }

    void beep() override { QApplication::beep(); }

private:
    static QList<QAbstractButton *> fill(QMessageBox &box, const km::AlertRequest &request)
    {
        box.setText(request.message);
        box.setInformativeText(request.informativeText);
        switch (request.style) {
        case km::AlertStyle::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case km::AlertStyle::Informational:
            box.setIcon(QMessageBox::Information);
            break;
        case km::AlertStyle::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        }
        QList<QAbstractButton *> buttons;
        for (qsizetype i = 0; i < request.buttons.size(); ++i) {
            const bool cancel = request.hasCancelButton && i == request.buttons.size() - 1;
            buttons << box.addButton(request.buttons[i], cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
            if (i < request.buttonKeys.size() && !request.buttonKeys[i].isEmpty())
                buttons.back()->setShortcut(request.buttonKeys[i]);
        }
        if (!buttons.isEmpty())
            box.setDefaultButton(qobject_cast<QPushButton *>(buttons.front()));
        if (request.hasCancelButton)
            box.setEscapeButton(buttons.back());
        return buttons;
    }
};

QMutex g_alertsMutex;
std::shared_ptr<km::AlertPrompter> g_prompter;

} // namespace

namespace km {

int AlertPrompter::runModal(const AlertRequest &, bool *) { return -1; }

int runModalAlert(const AlertRequest &request, bool *suppressed)
{
    // The prompter is held across the nested loop, so a replacement meanwhile cannot free it.
    const std::shared_ptr<AlertPrompter> prompter = alertPrompter();
    return prompter->runModal(request, suppressed);
}

void beep() { alertPrompter()->beep(); }

void setAlertPrompter(std::shared_ptr<AlertPrompter> prompter)
{
    QMutexLocker lock(&g_alertsMutex);
    g_prompter = std::move(prompter);
}

std::shared_ptr<AlertPrompter> alertPrompter()
{
    QMutexLocker lock(&g_alertsMutex);
    if (!g_prompter)
        g_prompter = std::make_shared<MessageBoxPrompter>();
    return g_prompter;
}

} // namespace km

QMessageBox *showSheetModalForWindowMessageInformativeTextAlertStyleCancelButtonTitleOtherButtonTitlesOnDismissOnCancel(
    QWidget *window, const QString &message, const QString &informativeText, km::AlertStyle alertStyle,
    const QString &cancelButtonTitle, const QStringList &otherButtonTitles, std::function<void(int)> onDismiss,
    std::function<void()> onCancel)
{
    km::AlertRequest request;
    request.window = window;
    request.message = message;
    request.informativeText = informativeText;
    request.style = alertStyle;
    request.buttons = otherButtonTitles;
    request.hasCancelButton = !cancelButtonTitle.isNull();
    if (request.hasCancelButton)
        request.buttons << cancelButtonTitle;
    const int count = int(request.buttons.size());
    const bool hasCancel = request.hasCancelButton;
    // The callbacks travel with this alert only, so a second alert cannot take them over.
    auto done = [count, hasCancel, onDismiss = std::move(onDismiss), onCancel = std::move(onCancel)](int index) {
        const bool cancelled = hasCancel && (index == count - 1 || index < 0);
        if (cancelled) {
            if (onCancel)
                onCancel();
            return;
        }
        if (index >= 0 && onDismiss)
            onDismiss(index);
    };
    return km::alertPrompter()->present(request, std::move(done));
}

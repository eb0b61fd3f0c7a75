/*
 * Takes an export from the save dialog to the delegate. exportTasks starts the progress bar and
 * asks the panel for a path, then exportToPath has the exporter write a temporary file and moves
 * it onto that path. Success, failure and a cancelled dialog all end in
 * stopProgressAndDismissWith, which works on the main queue. The callbacks hold the controller
 * through a QPointer, so one destroyed meanwhile gets no further calls, and its delegate none
 * either.
 */
#include "export/KMDTaskExportViewController.h"

#include "export/CSVExporter.h"
#include "export/TaskCSVExporter.h"
#include "foundation/FileManagerExpanded.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"

#include <QFileDialog>
#include <QMutex>
#include <QVBoxLayout>

namespace {

// Guards g_panel, which all controllers share.
QMutex g_panelMutex;
KMDTaskExportViewController::SavePanel g_panel;

void runSavePanel(QWidget *window, const QString &proposedName, std::function<void(const QString &)> done)
{
    auto *dialog = new QFileDialog(window, QString(), proposedName, QStringLiteral("CSV (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!proposedName.isEmpty())
        dialog->selectFile(proposedName);
    if (window) {
        dialog->setWindowModality(Qt::WindowModal);
        // open returns at once, so done is called later, from this handler. The dialog is also the
        // context object, which ends the connection with it.
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
            const QStringList files = dialog->selectedFiles();
            done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
        });
        dialog->open();
        return;
    }
    const int result = dialog->exec();
    const QStringList files = dialog->selectedFiles();
    done(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
}

} // namespace

KMDTaskExportViewController::KMDTaskExportViewController(QWidget *window, QObject *parent)
    : QObject(parent), m_window(window)
{
    if (window) {
        // The window's progress bar, turning while an export runs.
        auto *bar = new QProgressBar(window);
        bar->setObjectName(QStringLiteral("progressBar"));
        // A range of 0..1 shows a still bar; exportTasks switches it to 0..0, the busy form.
        bar->setRange(0, 1);
        if (!window->layout())
            new QVBoxLayout(window);
        window->layout()->addWidget(bar);
        m_progressBar = bar;
    }
}

void KMDTaskExportViewController::setSavePanel(SavePanel panel)
{
    QMutexLocker lock(&g_panelMutex);
    g_panel = std::move(panel);
}

km::Error KMDTaskExportViewController::exportError(int code)
{
    return km::Error(kErrorDomain, code, {{km::Error::kLocalizedDescriptionKey, QStringLiteral("Error exporting file")}});
}

void KMDTaskExportViewController::exportTasks(const QList<std::shared_ptr<BXTask>> &tasks)
{
    if (m_progressBar)
        m_progressBar->setRange(0, 0); // busy
    SavePanel panel;
    {
        // Copies the panel under the lock but calls it after release: QMutex is not recursive, so
        // a panel that called setSavePanel would otherwise deadlock.
        QMutexLocker lock(&g_panelMutex);
        panel = g_panel;
    }
    if (!panel)
        panel = runSavePanel;
    QPointer<KMDTaskExportViewController> self(this);
    panel(m_window, m_defaultTitle, [self, tasks](const QString &path) {
        if (!self)
            return;
        // Cancelling still takes the common way out, since the bar is already turning; the null
        // error marks it as no failure.
        if (path.isEmpty()) {
            self->stopProgressAndDismissWith(km::Error());
            return;
        }
        self->exportToPath(tasks, path);
    });
}

void KMDTaskExportViewController::exportToPath(const QList<std::shared_ptr<BXTask>> &tasks, const QString &path)
{
    auto exporter = std::make_shared<TaskCSVExporter>(tasks, true);
    QPointer<KMDTaskExportViewController> self(this);
    // The completion runs off the main thread, so it only carries self along and looks at it in
    // the main-queue hop below. The move happens even if the controller is gone by then.
    exporter->exportFile([self, path](const QUrl &file, const km::Error &error) {
        km::Error outcome;
        if (file.isEmpty()) {
            KM_LOG_ERROR(QStringLiteral("Error with export!  ") + error.toString());
            // CSV codes are counted down from CSVErrorBase, clear of MoveFailed and ExportFailed:
            // emptyData (0) gives -100, headerCountMismatch (2) gives -102. An error of another
            // domain becomes ExportFailed.
            outcome = error.domain() == km::exporting::kCSVExportErrorsDomain ? exportError(CSVErrorBase - int(error.code()))
                                                                               : exportError(ExportFailed);
        } else {
            km::Error moveError;
            if (!moveAndReplace(file, QUrl::fromLocalFile(path), &moveError)) {
                KM_LOG_ERROR(QStringLiteral("Error moving exported file to selected location!  ") + moveError.toString());
                outcome = exportError(MoveFailed);
            }
        }
        km::MainQueue::async([self, outcome] {
            if (self)
                self->stopProgressAndDismissWith(outcome);
        });
    });
}

void KMDTaskExportViewController::stopProgressAndDismissWith(const km::Error &error)
{
    QPointer<KMDTaskExportViewController> self(this);
    // Queues even when called on the main thread, so after a cancel the delegate is not called
    // from inside the panel's callback. m_delegate is a plain pointer and must stay valid, or be
    // reset, until then.
    km::MainQueue::async([self, error] {
        if (!self)
            return;
        if (self->m_progressBar)
            self->m_progressBar->setRange(0, 1);
        if (self->m_delegate)
            self->m_delegate->KMDTaskExporterDidFinishExportingWithError(self, error);
    });
}

// Exports tasks to a CSV file the user picks: a save dialog (window-modal on the controller's
// window, else application-modal), TaskCSVExporter writing on the pool, the file moved onto the
// chosen place, and one call of the delegate on the main thread (no error after success or a
// cancelled dialog). No view of the program opens it yet.
#pragma once

#include "platform/base/Error.h"

#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <functional>
#include <memory>

class BXTask;
class KMDTaskExportViewController;

class KMDTaskExportDelegate {
public:
    virtual ~KMDTaskExportDelegate() = default;
    virtual void KMDTaskExporterDidFinishExportingWithError(KMDTaskExportViewController *exporter,
                                                            const km::Error &error) = 0;
};

class KMDTaskExportViewController : public QObject {
    Q_OBJECT
public:
    static inline const QString kErrorDomain = QStringLiteral("KMDTaskExportViewController");
    enum : int { MoveFailed = -1, ExportFailed = -2, CSVErrorBase = -100 };
    // Shows the save dialog and calls done with the chosen path (empty: cancelled). Tests replace it.
    using SavePanel = std::function<void(QWidget *window, const QString &proposedName, std::function<void(const QString &)> done)>;

    explicit KMDTaskExportViewController(QWidget *window = nullptr, QObject *parent = nullptr);

    QWidget *window() const { return m_window; }
    QProgressBar *progressBar() const { return m_progressBar; }
    void setProgressBar(QProgressBar *bar) { m_progressBar = bar; }
    KMDTaskExportDelegate *delegate() const { return m_delegate; }
    void setDelegate(KMDTaskExportDelegate *delegate) { m_delegate = delegate; }
    QString defaultTitle() const { return m_defaultTitle; }
    void setDefaultTitle(const QString &title) { m_defaultTitle = title; }
    static void setSavePanel(SavePanel panel);

    // Main thread.
    void exportTasks(const QList<std::shared_ptr<BXTask>> &tasks);
    // On the main queue: stops the progress bar and tells the delegate.
    void stopProgressAndDismissWith(const km::Error &error);

    static km::Error exportError(int code);

private:
    void exportToPath(const QList<std::shared_ptr<BXTask>> &tasks, const QString &path);

    QPointer<QWidget> m_window;
    QPointer<QProgressBar> m_progressBar;
    KMDTaskExportDelegate *m_delegate = nullptr;
    QString m_defaultTitle;
};

// The protocol of every exporter: the export as bytes, or written to a new private temporary file
// whose URL the completion hands over (the caller then owns the file and moves it away).
#pragma once

#include "platform/base/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class CalendarItemExporter {
public:
    // Called exactly once: a file URL and a null error, or no URL and the error.
    using Completion = std::function<void(const QUrl &file, const km::Error &error)>;

    virtual ~CalendarItemExporter() = default;
    virtual QString fileExtension() const = 0;
    // The bytes, or nothing with the error.
    virtual std::optional<QByteArray> exportData(km::Error *error) = 0;
    // Returns at once; the file work and the completion run on the global thread pool.
    virtual void exportFile(Completion completion) = 0;
};

// A new file path in the private export folder: "<UUID in upper case>.<extension>". The folder
// (0700, under $XDG_RUNTIME_DIR, else the temporary folder) is made when missing; the file is not.
QUrl temporaryExportFileURL(const QString &fileExtension);
// The private export folder; empty when it cannot be made or is not ours alone.
QString privateExportFolder();
// Creates the file exclusively with mode 0600; -1 with the errno left set when it cannot.
int createPrivateExportFile(const QString &path);
// Runs work on the global pool (the user-initiated queue).
void runExportWork(std::function<void()> work);

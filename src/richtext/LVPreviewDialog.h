// A small window that shows a picture or the text of a file (in place of the desktop's quick
// preview).
#pragma once

#include "richtext/LVRichTextExport.h"

#include <QDialog>
#include <QUrl>

class LVRICHTEXT_EXPORT LVPreviewDialog : public QDialog {
    Q_OBJECT
public:
    // Text files are shown up to this many bytes.
    static constexpr qint64 kMaximumTextBytes = 1024 * 1024;

    explicit LVPreviewDialog(const QUrl &file, QWidget *parent = nullptr);
    QUrl file() const { return m_file; }
    bool showsImage() const { return m_showsImage; }

private:
    QUrl m_file;
    bool m_showsImage = false;
};

/*
 * Tries to decode the file as an image and builds its only view from the outcome: a scrollable
 * picture, or read-only plain text when decoding fails.
 */
#include "richtext/LVPreviewDialog.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

LVPreviewDialog::LVPreviewDialog(const QUrl &file, QWidget *parent)
    : QDialog(parent)
    , m_file(file)
{
    const QString path = file.toLocalFile();
    setWindowTitle(QFileInfo(path).fileName());
    auto *layout = new QVBoxLayout(this);
    QImageReader reader(path);
    const QImage image = reader.read();
    if (!image.isNull()) {
        m_showsImage = true;
        auto *label = new QLabel(this);
        label->setPixmap(QPixmap::fromImage(image));
        auto *scroll = new QScrollArea(this);
        scroll->setWidget(label);
        layout->addWidget(scroll);
    } else {
        auto *text = new QPlainTextEdit(this);
        text->setReadOnly(true);
        QFile f(path);
        // A file that cannot be opened leaves the text empty. The limit counts bytes, not
        // characters, and the rest is left out.
        if (f.open(QIODevice::ReadOnly))
            text->setPlainText(QString::fromUtf8(f.read(kMaximumTextBytes)));
        layout->addWidget(text);
    }
    resize(600, 450);
}

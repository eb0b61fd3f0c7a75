// Pictures, rules and files in the text of LVRichTextEditorController.
#include "richtext/LVRichTextEditorController.h"

#include "richtext/LVAttachments.h"
#include "richtext/LVCustomDragTypesTextView.h"
#include "richtext/LVPreviewDialog.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QImageWriter>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTextDocument>
#include <QUuid>

namespace {

// Rules carry this as their anchor. clickedOnLink() answers the "lvtag" scheme as handled without
// doing anything, so a click on a rule opens nothing.
const QString kRuleLink = QStringLiteral("lvtag://hr");

// Gives a null image for a file that cannot be decoded. insertPicture() drops such an image, and
// the drop path uses it to tell pictures from other files.
QImage readImage(const QString &path)
{
    QImageReader reader(path);
    return reader.read(); // null past QImageReader's allocation limit
}

// A file-type icon for a file that is no picture, in three sizes.
QImage fileIcon(const QString &path)
{
    // The icon is looked up in steps: the icon of the exact type, the generic one of its family,
    // then a plain text icon. A desktop without an icon theme may have none of them.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    QImage image = icon.pixmap(64, 64).toImage();
    // An empty icon gives a null image here. The grey square takes its place, so that a file
    // object has something to draw.
    if (image.isNull()) {
        image = QImage(64, 64, QImage::Format_ARGB32);
        image.fill(QColor(220, 220, 220));
    }
    return image;
}

} // namespace

// The result is joined into a file name by writeAttachmentData(). "JPEG" is kept as it is, while
// "c++" and an empty suffix give the fallback.
QString LVRichTextEditorController::safeExtension(const QString &extension, const QString &fallback)
{
    static const QRegularExpression kSafe(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
    return kSafe.match(extension).hasMatch() ? extension : fallback;
}

void LVRichTextEditorController::insertImage()
{
    // The choice can arrive long after this method has returned, and an installed chooser may call
    // back when the editor is already gone. The guarded pointer turns that late call into nothing.
    QPointer<LVRichTextEditorController> self(this);
    auto chosen = [self](const QString &path) {
        // An empty path stands for a choice that was called off.
        if (self && !path.isEmpty())
            self->insertPicture(readImage(path));
    };
    if (m_pictureChooser) {
        m_pictureChooser(this, chosen);
        return;
    }
    auto *dialog = new QFileDialog(this, QStringLiteral("Insert Picture"), QString(),
                                   QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, chosen);
    // open() returns at once. The result comes through fileSelected, which is not emitted on
    // cancel, and the dialog deletes itself when it closes.
    dialog->open();
}

// Takes the picture without a file: nothing is written to the resource folder here, unlike pasted
// or dropped pictures.
void LVRichTextEditorController::insertPicture(const QImage &image)
{
    if (image.isNull())
        return;
    insertObject(makePicture(image));
}

void LVRichTextEditorController::insertLine()
{
    QTextCharFormat rule = makeRule();
    rule.setAnchor(true);
    rule.setAnchorHref(kRuleLink);
    insertObject(rule);
}

// An object is one replacement character whose format carries everything about it. Pictures and
// rules both go in through here.
void LVRichTextEditorController::insertObject(QTextCharFormat format)
{
    // The typing format under the object's own properties; one edit block, so undo brings back
    // what the object replaced.
    QTextCharFormat merged = m_textView->currentCharFormat();
    // Where both formats set a property, the object's value wins. Merging the other way round
    // would let the typing format overwrite parts of the object.
    merged.merge(format);
    QTextCursor cursor = m_textView->textCursor();
    cursor.beginEditBlock();
    cursor.insertText(objectReplacementCharacter(), merged);
    cursor.endEditBlock();
    // textCursor() hands out a copy, so it is set back to leave the caret right behind the new
    // object.
    m_textView->setTextCursor(cursor);
}

// Returns the path of the new file, or an empty string when there is no local folder or the write
// fails. Callers then keep the bytes in the object itself, so an empty result must not be treated
// as a lost attachment. The extension goes into the name unchecked and has to be a plain one
// already.
QString LVRichTextEditorController::writeAttachmentData(const QByteArray &data, const QString &extension)
{
    if (!m_resourceBasePath.isLocalFile() || !QFileInfo(m_resourceBasePath.toLocalFile()).isDir())
        return {};
    const QString name = QStringLiteral("-LV-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QLatin1Char('.') + extension;
    const QString path = QDir(m_resourceBasePath.toLocalFile()).filePath(name);
    // QSaveFile writes to a temporary file and puts it in place on commit(). After a short write
    // commit() is not reached, and no half-written attachment appears under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        qWarning("LVRichTextEditorController: could not write the attachment %s", qPrintable(path));
        return {};
    }
    return path;
}

// The result says who deals with the data: true means it ends here, even when it was refused, and
// false leaves it to the text view. Image data is tried first, then URLs, then text, so a
// clipboard holding both an image and file URLs gives one picture.
bool LVRichTextEditorController::insertAttachmentsFromMimeData(const QMimeData *source)
{
    QList<QTextCharFormat> objects;
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (image.isNull())
            return false;
        // Compares the decoded pixels, not the size of a file, with the reader's limit, which is
        // in megabytes: a limit of 256 allows 268435456 bytes. The multiplication is done in
        // qsizetype so that it does not overflow an int.
        if (image.sizeInBytes() > qsizetype(QImageReader::allocationLimit()) * 1024 * 1024) {
            reportRefusal(QStringLiteral("The pasted picture is too large to be attached."));
            return true;
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(image);
        const QString path = writeAttachmentData(png, QStringLiteral("png"));
        LVFileWrapper wrapper;
        wrapper.preferredFileName = QStringLiteral("image.png");
        if (path.isEmpty()) {
            wrapper.data = png; // no folder or a failed write: the data stays with the object
            objects << makePicture(image, {}, wrapper);
        } else {
            // Two names are kept: the generated one of the file in the folder, and the preferred
            // one from the source. doubleClickedOnCell() can find the file again by a stored file
            // name.
            wrapper.fileName = QFileInfo(path).fileName();
            objects << makePicture(image, QUrl::fromLocalFile(path), wrapper);
        }
    } else if (source->hasUrls()) {
        // Remembers links that are no local files. It matters when nothing could be attached, to
        // decide whether the text view still gets the data.
        bool otherLinks = false;
        for (const QUrl &url : source->urls()) {
            if (!url.isLocalFile()) {
                otherLinks = true;
                continue;
            }
            const QFileInfo info(url.toLocalFile());
            // Links, folders and unreadable files are passed over without a message.
            if (info.isSymLink() || !info.isFile() || !info.isReadable())
                continue;
            // Checked before readAll(), so that an oversized file is not loaded into memory first.
            if (info.size() > kMaximumAttachmentBytes) {
                reportRefusal(QStringLiteral("\"%1\" is larger than 64 MB and was not attached.").arg(info.fileName()));
                continue;
            }
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray data = file.readAll();
            // The decoded image is for display, while the bytes read above are what is stored. The
            // attachment keeps its original format instead of being encoded again.
            QImage image = readImage(info.filePath());
            const bool isPicture = !image.isNull();
            // A file that calls itself an image but cannot be decoded is refused, rather than
            // being attached under a file icon like a document.
            if (!isPicture && QMimeDatabase().mimeTypeForFile(info).name().startsWith(QLatin1String("image/"))) {
                reportRefusal(QStringLiteral("The picture \"%1\" cannot be read (it is too large or damaged) and was not attached.")
                                  .arg(info.fileName()));
                continue;
            }
            int sizes = 1;
            if (!isPicture) {
                image = fileIcon(info.filePath());
                sizes = 3;
            }
            // A file without a usable suffix is stored as "png" when it could be decoded as a
            // picture, and as "dat" otherwise.
            const QString extension = safeExtension(info.suffix(), isPicture ? QStringLiteral("png") : QStringLiteral("dat"));
            const QString path = writeAttachmentData(data, extension);
            LVFileWrapper wrapper;
            wrapper.preferredFileName = info.fileName();
            if (path.isEmpty()) {
                wrapper.data = data;
                objects << makePicture(image, {}, wrapper, sizes);
            } else {
                wrapper.fileName = QFileInfo(path).fileName();
                objects << makePicture(image, QUrl::fromLocalFile(path), wrapper, sizes);
            }
        }
        // One refused file alone gives true and the paste ends. The same file next to a web link
        // gives false, so the text view can still take the link.
        if (objects.isEmpty())
            return !otherLinks; // only refused files: their paths are not pasted as text either
    } else {
        // Text and HTML go to the text view; its pictures become objects right after the paste.
        if (source->hasHtml()) {
            QPointer<LVRichTextEditorController> self(this);
            // The paste happens after this method has returned false. The zero timer runs once
            // control is back in the event loop, when the pictures are in the document, and their
            // conversion joins the undo step of the paste.
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->normalizeAttachments(true);
            });
        }
        return false;
    }
    QTextCursor cursor = m_textView->textCursor();
    // Taken once before the loop, so that no object picks up properties of the one inserted before
    // it.
    const QTextCharFormat typing = m_textView->currentCharFormat();
    // One block for all objects: the first insertion replaces the selection, the others follow
    // behind it, and a single undo takes them all back.
    cursor.beginEditBlock();
    for (const QTextCharFormat &object : objects) {
        QTextCharFormat merged = typing;
        merged.merge(object);
        cursor.insertText(objectReplacementCharacter(), merged);
    }
    cursor.endEditBlock();
    m_textView->setTextCursor(cursor);
    return true;
}

// Does not wait for the user: the box is opened without blocking, and a drop of several files goes
// on with the next one. Each refused file gives its own message.
void LVRichTextEditorController::reportRefusal(const QString &message)
{
    qWarning("LVRichTextEditorController: %s", qPrintable(message));
    if (m_messagePresenter) {
        m_messagePresenter(message);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Not Attached"), message, QMessageBox::Ok, this);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Works in two passes: it first collects the changes, then applies them. Setting formats while
// walking the fragments would alter the very fragments the iterator stands on. The collected
// positions stay right because only formats change and no text is added or removed.
void LVRichTextEditorController::normalizeAttachments(bool joinUndo)
{
    QTextDocument *doc = m_textView->document();
    struct Change {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Change> changes;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            // Through the view's resource loading: files of the attachment folder only.
            const QVariant resource = doc->resource(QTextDocument::ImageResource, QUrl(name));
            // The resource may come as an image, a pixmap or encoded bytes, and the three forms
            // are tried in turn. A picture that gives none of them stays an ordinary image
            // character.
            QImage image = qvariant_cast<QImage>(resource);
            if (image.isNull() && resource.typeId() == QMetaType::QPixmap)
                image = qvariant_cast<QPixmap>(resource).toImage();
            if (image.isNull() && resource.typeId() == QMetaType::QByteArray)
                image = QImage::fromData(resource.toByteArray());
            if (image.isNull())
                continue;
            const QUrl url(name);
            // Only a regular file inside the resource folder stays linked to the object. Any other
            // source gives an empty URL, and the object has just its image.
            const QUrl fileURL = url.isLocalFile() && isRegularFileInside(url.toLocalFile(), m_resourceBasePath) ? url : QUrl();
            // Starts from the existing format, so a link or other property on the image character
            // survives. The image name and size are cleared because merge() by itself removes
            // nothing.
            QTextCharFormat picture = format;
            for (int property : {int(QTextFormat::ImageName), int(QTextFormat::ImageWidth), int(QTextFormat::ImageHeight)})
                picture.clearProperty(property);
            picture.merge(makePicture(image, fileURL));
            // Equal image characters side by side can share one fragment, hence the stored length
            // instead of a fixed 1.
            changes.append({fragment.position(), fragment.length(), picture});
        }
    }
    // Leaves before an edit block is opened, so that a text without pictures gets no undo step.
    if (changes.isEmpty())
        return;
    QTextCursor cursor(doc);
    if (joinUndo)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    for (const Change &change : changes) {
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
    cursor.endEditBlock();
}

void LVRichTextEditorController::doubleClickedOnCell(const QTextFormat &format, int)
{
    // Emptied before any test, so the list does not keep an earlier preview when this click opens
    // nothing.
    m_attachmentURLsBeingViewed.clear();
    if (!isTextAttachmentCell(format) || attachmentKind(format) == LVAttachmentKind::Checkbox)
        return;
    QString path;
    // The stored file URL comes first. Without a local one, the bare file name is looked up in the
    // current resource folder.
    const QUrl fileURL = format.property(LVTextProperty::FileURL).toUrl();
    if (fileURL.isLocalFile())
        path = fileURL.toLocalFile();
    else if (const QString name = format.stringProperty(LVTextProperty::FileName);
             !name.isEmpty() && m_resourceBasePath.isLocalFile())
        path = QDir(m_resourceBasePath.toLocalFile()).filePath(name);
    // Note text comes from sync: open only files of the note's own folder.
    if (!isRegularFileInside(path, m_resourceBasePath)) {
        // An object without any file leaves quietly; only a path that was refused is logged.
        if (!path.isEmpty())
            qWarning("LVRichTextEditorController: %s is outside the attachment folder and is not opened", qPrintable(path));
        return;
    }
    // The canonical path has links and ".." resolved, so the opener gets the real location of the
    // file.
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath());
    if (m_fileOpener)
        m_fileOpener(url);
    else
        QDesktopServices::openUrl(url);
}

void LVRichTextEditorController::previewFile(const QUrl &url)
{
    if (!url.isLocalFile() || !isRegularFileInside(url.toLocalFile(), m_resourceBasePath)) {
        qWarning("LVRichTextEditorController: %s is outside the attachment folder and is not shown",
                 qPrintable(url.toString()));
        return;
    }
    // Set only after the check above: a refused URL leaves the previous list as it was.
    m_attachmentURLsBeingViewed = {url};
    auto *preview = new LVPreviewDialog(url, this);
    preview->setObjectName(QStringLiteral("LVPreviewDialog"));
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->show();
}

// The editor view of the rich text editor: a formatting toolbar above the text view, adopting the
// editor protocol. Hosts create it only with editorViewController() and own it. It asks its delegate
// for the text once, when it first appears (and again on reloadFromDelegate()), and tells it each
// time it is about to disappear. The toolbar half is in LVRichTextEditorControllerToolbar.cpp, check
// boxes and links in LVRichTextEditorControllerLinks.cpp, attachments in
// LVRichTextEditorControllerAttachments.cpp.
#pragma once

#include "richtext/LVRichTextEditor.h"
#include "richtext/LVRichTextExport.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class LVColorPickView;
class LVCustomDragTypesTextView;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QKeyEvent;
class QMenu;
class QMimeData;
class QPrinter;
class QToolButton;

class LVRICHTEXT_EXPORT LVRichTextEditorController : public QWidget, public LVRichTextEditor {
    Q_OBJECT
public:
    static std::unique_ptr<LVRichTextEditorController> editorViewController(LVRichTextEditorProtocol *delegate);
    ~LVRichTextEditorController() override;

    // ---- LVRichTextEditor ----
    QTextEdit *textView() const override;
    // The controller keeps its own text view: another one is not taken.
    void setTextView(QTextEdit *) override {}
    // Not owned; a host that goes away first sets it to null.
    LVRichTextEditorProtocol *delegate() const override { return m_delegate; }
    void setDelegate(LVRichTextEditorProtocol *delegate) override { m_delegate = delegate; }
    bool editable() const override { return m_editable; }
    // Read-only text and a hidden toolbar when false.
    void setEditable(bool editable) override;
    QUrl resourceBasePath() const override { return m_resourceBasePath; }
    void setResourceBasePath(const QUrl &url) override;

    // Installs the text, its pictures (image characters of HTML) made picture objects, with an
    // empty undo stack.
    void setAttributedString(const QTextDocument &text) override;
    // Asks the delegate for the text again and installs an answer.
    void reloadFromDelegate();

    // Prints a copy of the text laid out on the printer's page; without a printer the print dialog
    // chooses one. The editor's text, selection and undo stay as they are.
    void KMDCustomPrintHandler(QPrinter *printer = nullptr);

    // ---- toolbar ----
    QComboBox *fontButton() const { return m_fontButton; }
    QComboBox *fontSizeButton() const { return m_fontSizeButton; }
    QToolButton *boldButton() const { return m_boldButton; }
    QToolButton *italicsButton() const { return m_italicsButton; }
    QToolButton *strikethroughButton() const { return m_strikethroughButton; }
    QToolButton *underlineButton() const { return m_underlineButton; }
    QToolButton *indentMenu() const { return m_indentMenu; }
    QToolButton *outdentMenu() const { return m_outdentMenu; }
    QComboBox *listMenuButton() const { return m_listMenuButton; }
    // The four alignment segments, left to right; each carries its tag (an LVTextAlignment value).
    QButtonGroup *justificationSegment() const { return m_justificationSegment; }
    QToolButton *textColorWell() const { return m_textColorWell; }
    QColor textColorWellColor() const { return m_textColorWellColor; }
    QWidget *toolbarStackView() const { return m_toolbarStackView; }
    LVListStyles lastListStyle() const { return m_lastListStyle; }

    // Font family names in code point order after canonical composition (case-sensitive).
    static QStringList sortedFontFamilies(QStringList families);
    void setupFontMenu();
    void setupListOptions();
    void updateToolbarWithTextTraits();

    void boldAction();
    void italicAction();
    void strikethroughAction();
    void underlineAction();
    void indentButton();
    // Removes one leading tab from every selected paragraph.
    void outdentButton();
    void listStyleSelected(int index);
    void justificationSelected(int segmentIndex);
    void fontFamilySelected();
    void changeTextColor(const QColor &color);
    void highlightColor(QObject *sender);
    void removeHighlightColor();
    // The size box: Return, or leaving the box with Tab or a click, applies the typed size and gives
    // the text the focus; a list choice applies and keeps the focus. A text that is not a plain C-locale number above 4 is ignored.
    void controlTextDidEndEditing();
    void comboBoxSelectionDidChange(int index);
    // The text view's context menu: the proposed one, a separator, the highlight swatch row, a
    // separator.
    QMenu *menuForContextMenu(QMenu *proposed);
    // The colours of the highlight swatch row.
    static QList<QColor> highlightColors();

    // ---- check boxes and links ----
    // Toggles the check box at the index (its state and its "checkbox://true" or "checkbox://false"
    // link) in one undo step; anything else there is left alone.
    void updateCheckboxAtIndex(int index);
    // True when the controller handled the click.
    bool clickedOnLink(const QUrl &link, int index);
    // Opens links of other schemes; the default opens http, https and mailto links on the desktop
    // and refuses the rest. Returns whether the link was opened.
    using LinkOpener = std::function<bool(const QUrl &)>;
    void setLinkOpener(LinkOpener opener) { m_linkOpener = std::move(opener); }

    // ---- attachments ----
    // Lets the user choose a picture file (window-modal file dialog) and inserts it.
    void insertImage();
    using PictureChooser = std::function<void(QWidget *parent, std::function<void(const QString &path)> chosen)>;
    void setPictureChooser(PictureChooser chooser) { m_pictureChooser = std::move(chooser); }
    // Replaces the selection with the picture (typing format), one undo step; a null image: nothing.
    void insertPicture(const QImage &image);
    // Replaces the selection with a rule ("lvtag://hr", typing format), one undo step.
    void insertLine();
    // Pictures from image data and local files become picture objects; their data is written into
    // the resource folder as "-LV-<uuid>.<ext>". False for data this does not take.
    bool insertAttachmentsFromMimeData(const QMimeData *source);
    // Opens the file of a picture or file object inside the resource folder.
    void doubleClickedOnCell(const QTextFormat &format, int index);
    // Shows a file inside the resource folder in the preview dialog.
    void previewFile(const QUrl &url);
    QList<QUrl> attachmentURLsBeingViewed() const { return m_attachmentURLsBeingViewed; }
    using FileOpener = std::function<void(const QUrl &)>;
    void setFileOpener(FileOpener opener) { m_fileOpener = std::move(opener); }

    // Tells the user why pasted or dropped data was not taken; the default shows a window-modal
    // message box.
    using MessagePresenter = std::function<void(const QString &message)>;
    void setMessagePresenter(MessagePresenter presenter) { m_messagePresenter = std::move(presenter); }

    // Limits on outside data.
    static constexpr qint64 kMaximumAttachmentBytes = 64LL * 1024 * 1024;
    // The extension kept for a written file: [A-Za-z0-9]{1,16}, else the fallback.
    static QString safeExtension(const QString &extension, const QString &fallback);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LVRichTextEditorController();
    void buildView();
    void buildToolbar();
    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    void askDelegate();
    void updateBackground();
    void selectionChanged();
    // True when the size was applied.
    bool applySizeText(const QString &text, bool focusText);
    // The editor's own keys in the text view: the formatting shortcuts, Shift+Tab, Return in a list.
    bool handleKey(QKeyEvent *event);
    void insertObject(QTextCharFormat format);
    // Turns image characters whose picture can be loaded into picture objects; with joinUndo, as part
    // of the edit before (a paste).
    void normalizeAttachments(bool joinUndo);
    QString writeAttachmentData(const QByteArray &data, const QString &extension);
    void reportRefusal(const QString &message);

    LVRichTextEditorProtocol *m_delegate = nullptr;
    bool m_editable = true;
    QUrl m_resourceBasePath;
    bool m_askedDelegate = false;
    bool m_updatingBackground = false;
    LVListStyles m_lastListStyle = LVListStyles::none;
    QList<QUrl> m_attachmentURLsBeingViewed;
    LinkOpener m_linkOpener;
    PictureChooser m_pictureChooser;
    FileOpener m_fileOpener;
    MessagePresenter m_messagePresenter;

    LVCustomDragTypesTextView *m_textView = nullptr;
    QWidget *m_toolbarStackView = nullptr;
    QComboBox *m_fontButton = nullptr;
    QComboBox *m_fontSizeButton = nullptr;
    QToolButton *m_boldButton = nullptr;
    QToolButton *m_italicsButton = nullptr;
    QToolButton *m_strikethroughButton = nullptr;
    QToolButton *m_underlineButton = nullptr;
    QToolButton *m_indentMenu = nullptr;
    QToolButton *m_outdentMenu = nullptr;
    QComboBox *m_listMenuButton = nullptr;
    QButtonGroup *m_justificationSegment = nullptr;
    QToolButton *m_textColorWell = nullptr;
    QColor m_textColorWellColor = Qt::white;
    LVTextRange m_lastSelection;
    bool m_adjustingSelection = false;
};

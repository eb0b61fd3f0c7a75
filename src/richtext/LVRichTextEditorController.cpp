// Creation, life cycle with the delegate, the editable switch, the background and printing.
#include "richtext/LVRichTextEditorController.h"

#include "richtext/LVAttachmentCells.h"
#include "richtext/LVAttachments.h"
#include "richtext/LVCustomDragTypesTextView.h"
#include "richtext/LVRichTextEditorProtocol.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QShowEvent>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

// The caller owns the controller. The delegate is only stored here; its text is requested once the
// editor has been shown or reloadFromDelegate() is called.
std::unique_ptr<LVRichTextEditorController> LVRichTextEditorController::editorViewController(LVRichTextEditorProtocol *delegate)
{
    std::unique_ptr<LVRichTextEditorController> controller(new LVRichTextEditorController());
    controller->setDelegate(delegate);
    return controller;
}

// The application object must exist before a controller is created, as the filter is installed on
// it. Qt drops the filter when the controller is destroyed.
LVRichTextEditorController::LVRichTextEditorController()
{
    buildView();
    updateBackground();
    QCoreApplication::instance()->installEventFilter(this);
}

LVRichTextEditorController::~LVRichTextEditorController() = default;

QTextEdit *LVRichTextEditorController::textView() const
{
    return m_textView;
}

void LVRichTextEditorController::buildView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_textView = new LVCustomDragTypesTextView(this);
    // The text container inset: none at the sides, 10 points above and below.
    m_textView->document()->setDocumentMargin(0);
    m_textView->setContainerInset(0, 10);
    registerAttachmentCells(m_textView->document());
    buildToolbar();
    layout->addWidget(m_toolbarStackView);
    // The stretch factor gives the text view the spare height below the toolbar.
    layout->addWidget(m_textView, 1);

    // The hooks and connections route the view's events to this object, so the view needs no
    // knowledge of the controller.
    m_textView->clickedOnLink = [this](const QUrl &link, int index) { return clickedOnLink(link, index); };
    m_textView->doubleClickedOnCell = [this](const QTextFormat &format, int index) { doubleClickedOnCell(format, index); };
    m_textView->menuForContextMenu = [this](QMenu *menu) { return menuForContextMenu(menu); };
    m_textView->insertAttachments = [this](const QMimeData *source) { return insertAttachmentsFromMimeData(source); };
    m_textView->keyPressed = [this](QKeyEvent *event) { return handleKey(event); };
    connect(m_textView, &QTextEdit::cursorPositionChanged, this, &LVRichTextEditorController::selectionChanged);
    connect(m_textView, &QTextEdit::currentCharFormatChanged, this, [this] { updateToolbarWithTextTraits(); });
}

void LVRichTextEditorController::setEditable(bool editable)
{
    m_editable = editable;
    // The view's read-only flag is also what replaceWith() checks, so this blocks that command as
    // well as typing.
    m_textView->setReadOnly(!editable);
    m_toolbarStackView->setVisible(editable);
}

void LVRichTextEditorController::setResourceBasePath(const QUrl &url)
{
    m_resourceBasePath = url;
    // The view keeps its own copy of the folder, so both must be set together.
    m_textView->resourceBasePath = url;
}

void LVRichTextEditorController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored, and do not count as appearing.
    if (event->spontaneous())
        return;
    viewWillAppear();
    // Runs on a later pass of the event loop. The editor may be hidden again by then, which is why
    // viewDidAppear() tests isVisible().
    QTimer::singleShot(0, this, [this] { viewDidAppear(); });
}

void LVRichTextEditorController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        viewWillDisappear();
}

void LVRichTextEditorController::viewWillAppear()
{
    setupFontMenu();
    updateToolbarWithTextTraits();
    setupListOptions();
}

void LVRichTextEditorController::viewDidAppear()
{
    // Once per controller: showing the editor again keeps what was typed (the host asks for a
    // fresh text with reloadFromDelegate()).
    if (m_askedDelegate || !isVisible())
        return;
    // Set before the call, so that a show event during the delegate's work cannot ask twice. The
    // return above for a hidden editor leaves it unset, so the next showing still asks.
    m_askedDelegate = true;
    askDelegate();
}

void LVRichTextEditorController::setAttributedString(const QTextDocument &text)
{
    // The qualified name calls the base version; a plain call would recurse.
    LVRichTextEditor::setAttributedString(text);
    normalizeAttachments(false);
    // The base version has already emptied the stacks, but edits made while normalizing would make
    // dirty() true again.
    m_textView->document()->clearUndoRedoStacks();
}

void LVRichTextEditorController::reloadFromDelegate()
{
    // Keeps a first appearance still to come from asking again and replacing this text.
    m_askedDelegate = true;
    askDelegate();
}

void LVRichTextEditorController::askDelegate()
{
    if (!m_delegate)
        return;
    const std::unique_ptr<QTextDocument> text = m_delegate->richTextEditorInitializeWithAttributedString(this);
    // A null result keeps the present content. Otherwise the text is copied, and the delegate's
    // document is freed on return.
    if (text)
        setAttributedString(*text);
}

void LVRichTextEditorController::viewWillDisappear()
{
    if (m_delegate)
        m_delegate->richTextEditorWillDisappear(this);
}

void LVRichTextEditorController::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateBackground();
}

bool LVRichTextEditorController::eventFilter(QObject *watched, QEvent *event)
{
    // The application's palette changed: the widget's own window colour keeps the widget from
    // seeing it as a change of its palette.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        updateBackground();
    // The event is only observed here and goes on to its receiver.
    return QWidget::eventFilter(watched, event);
}

void LVRichTextEditorController::updateBackground()
{
    if (m_updatingBackground)
        return;
    // setPalette() below can send a PaletteChange to changeEvent(), which calls this function
    // again; the flag ends that loop.
    m_updatingBackground = true;
    // No colour scheme query in Qt 6.4: a dark window colour of the application's palette means
    // the dark appearance.
    const bool dark = QApplication::palette(this).color(QPalette::Window).lightness() < 128;
    QPalette p = palette();
    p.setColor(QPalette::Window, dark ? QColor::fromRgbF(0.196f, 0.196f, 0.196f) : QColor(Qt::white));
    setPalette(p);
    setAutoFillBackground(true);
    m_updatingBackground = false;
}

void LVRichTextEditorController::KMDCustomPrintHandler(QPrinter *printer)
{
    std::unique_ptr<QPrinter> chosen;
    // A given printer is used without a dialog. Otherwise chosen owns the new one until printing
    // is done, and cancelling prints nothing.
    if (!printer) {
        chosen = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog dialog(chosen.get(), this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        printer = chosen.get();
    }
    // A copy, so that laying it out on the page leaves the editor's document alone.
    const std::unique_ptr<QTextDocument> copy(m_textView->document()->clone());
    // A cloned document has a layout of its own, which does not take over the object handlers
    // registered for the original.
    registerAttachmentCells(copy.get());
    // With a page size set, print() uses this pagination; without one it would lay the text out
    // itself and add its own margins.
    copy->setPageSize(printer->pageLayout().paintRect(QPageLayout::Point).size());
    copy->print(printer);
}

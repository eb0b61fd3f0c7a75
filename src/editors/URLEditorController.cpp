/*
 * Edits a URL in a small text field and keeps m_URL in step with it. Typing flows from the field
 * through setURL to URLChanged, while viewBecameActive loads the stored value the other way with
 * m_loading set. Return closes the editor by way of the event filter. The attachment and photo
 * choosers here only set up an empty named view.
 */
#include "editors/URLEditorController.h"

#include "editors/KMDTextViewWithPlaceholder.h"
#include "platform/base/KMLocalizedString.h"

#include <QKeyEvent>
#include <QVBoxLayout>

URLEditorController::URLEditorController(QObject *parent) : SubEditorViewController(parent)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("URLEditor"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_urlField = new KMDTextViewWithPlaceholder(view);
    m_urlField->setObjectName(QStringLiteral("urlField"));
    // A 5 × 5 inset around the text.
    m_urlField->document()->setDocumentMargin(5);
    m_urlField->setFrameShape(QFrame::NoFrame);
    m_urlField->setTabChangesFocus(true);
    // Room for two lines plus the margin of 5 above and below.
    m_urlField->setFixedHeight(m_urlField->fontMetrics().lineSpacing() * 2 + 10);
    m_urlField->setCustomPlaceholder(KMLocalizedString(QStringLiteral("Add URL")));
    m_urlField->installEventFilter(this);
    connect(m_urlField, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            setURL(m_urlField->toPlainText());
    });
    layout->addWidget(m_urlField);
    setView(view);
    awakeFromNib();
}

// The comparison keeps an unchanged text from sending URLChanged.
void URLEditorController::setURL(const QString &url)
{
    if (url == m_URL)
        return;
    m_URL = url;
    emit URLChanged();
}

void URLEditorController::viewBecameActive()
{
    // setPlainText sends textChanged before it returns; without the flag, loading would be treated
    // as typing and written back.
    m_loading = true;
    m_urlField->setPlainText(m_URL.isEmpty() ? QString() : m_URL);
    m_loading = false;
    m_urlField->moveCursor(QTextCursor::End);
    // The base takes the focus into the field when asked.
    SubEditorViewController::viewBecameActive();
}

QWidget *URLEditorController::initialFirstResponder() const { return m_urlField; }

bool URLEditorController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_urlField && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift is not in the mask, so Shift+Return closes the editor too, while Ctrl+Return goes
        // on to the field.
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        // Tab and Shift+Tab move the focus on (tabChangesFocus), entering no tab.
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            requestMainEditorToDismiss();
            // The key is used up here, so no line break gets into the URL.
            return true;
        }
    }
    return SubEditorViewController::eventFilter(watched, event);
}

// The view is set before awakeFromNib, in the same order as in the URL editor.
AttachmentChooserController::AttachmentChooserController(QObject *parent) : SubEditorViewController(parent)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("AttachmentChooser"));
    setView(view);
    awakeFromNib();
}

PhotoChooserController::PhotoChooserController(QObject *parent) : SubEditorViewController(parent)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("PhotoChooser"));
    setView(view);
    awakeFromNib();
}

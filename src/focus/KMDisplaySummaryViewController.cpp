/*
 * Shows the summary of one event, task or note in a text view whose size follows the text. Each
 * time the widget is shown, the item is fetched by its identifier and handed to the summary for
 * its kind; a note whose body is not loaded is downloaded first. The text is kept in m_body, and
 * layoutSummary puts a copy of it on screen. Clicked links come back through handleLink, which can
 * flag or complete a task or switch the summary to another one. Callbacks hold a QPointer, because
 * the widget may be gone when they run.
 */
#include "focus/KMDisplaySummaryViewController.h"

#include "calendarviews/KMDBaseCalendarViewController.h"
#include "app/IDesktopOpener.h"
#include "foundation/NSFontKMFonts.h"
#include "foundation/NSFontTornel.h"
#include "model/KMCalEvent.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/objectstore/Model.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cmath>

using km::ostore::ManagedObject;

std::unique_ptr<KMDisplaySummaryViewController>
KMDisplaySummaryViewController::displaySummaryViewController(const AlmanderID &identifier)
{
    return std::unique_ptr<KMDisplaySummaryViewController>(new KMDisplaySummaryViewController(identifier));
}

void KMDisplaySummaryViewController::registerAsSummaryContent()
{
    // The calendar views get only a maker for a plain QWidget, so they create summaries without
    // knowing this class.
    KMDBaseCalendarViewController::setSummaryFactory(
        [](const AlmanderID &identifier) -> std::unique_ptr<QWidget> { return displaySummaryViewController(identifier); });
}

void KMDisplaySummaryViewController::unregisterSummaryContent()
{
    KMDBaseCalendarViewController::setSummaryFactory(nullptr);
}

KMDisplaySummaryViewController::KMDisplaySummaryViewController(const AlmanderID &identifier)
    : m_almanderID(identifier), m_body(std::make_unique<QTextDocument>())
{
    setObjectName(QStringLiteral("KMDisplaySummaryViewController"));
    // Setting 10 gives 20 and 16, setting 15 gives 22 and 18; any other value keeps the sizes the
    // members start with. The fonts below are made from these, so this has to come first.
    switch (KMDefaultKeys::sharedGroupDefaults()->integerForKey(kFontSizeKey)) {
    case 10:
        m_largeFontSize = 20;
        m_regularFontSize = 16;
        break;
    case 15:
        m_largeFontSize = 22;
        m_regularFontSize = 18;
        break;
    default:
        break;
    }
    m_regFont = kmFontOfSizeDynamic(m_regularFontSize, true);
    m_body->setDefaultFont(m_regFont);
    viewDidLoad();
}

KMDisplaySummaryViewController::~KMDisplaySummaryViewController() = default;

qreal KMDisplaySummaryViewController::fontLineHeight()
{
    // Measured once and kept, as the regular font is set in the constructor before this can be
    // asked for.
    if (!m_fontLineHeight)
        m_fontLineHeight = tornel_lineHeight(m_regFont);
    return *m_fontLineHeight;
}

void KMDisplaySummaryViewController::viewDidLoad()
{
    // A second run would create another text view and try to install a second layout, so later
    // calls return here.
    if (m_loaded)
        return;
    m_loaded = true;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(int(kMargin), int(kMargin), int(kMargin), int(kMargin));
    m_textView = new NoQuickLookTextView(this);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setLineWrapMode(QTextEdit::WidgetWidth);
    // Every linked range shows in the link colour, whatever colour the summary gave it.
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Link, QColor::fromRgbF(0.052f, 0.175f, 0.332f, 1));
    palette.setColor(QPalette::Base, Qt::transparent);
    m_textView->setPalette(palette);
    // Link clicks and context menus of the text view are answered by this object.
    m_textView->setDelegate(this);
    layout->addWidget(m_textView);
    // Stands until the first layoutSummary call replaces it with the measured size.
    m_preferredContentSize = QSize(kFirstWidth, kFirstHeight);
}

void KMDisplaySummaryViewController::showEvent(QShowEvent *event)
{
    // Qt also sends a show event when a minimised window is restored, so the item is fetched
    // afresh then too.
    QWidget::showEvent(event);
    viewWillAppear();
}

void KMDisplaySummaryViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    viewWillDisappear();
}

void KMDisplaySummaryViewController::viewWillAppear()
{
    if (!m_almanderID)
        return;
    QPointer<KMDisplaySummaryViewController> self(this);
    KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
        KMCalCalendarStore::defaultCalendarStore(), *m_almanderID, [self](ManagedObject *object, KMCalCalendarStore *) {
            if (self)
                self->showItemSummary(object);
        });
}

void KMDisplaySummaryViewController::viewWillDisappear()
{
    // The activity is kept but no longer current; the next summary shown replaces it with a
    // current one.
    if (m_userActivity)
        m_userActivity->current = false;
}

void KMDisplaySummaryViewController::showItemSummary(ManagedObject *object)
{
    // A null object, for instance from a fetch that found nothing, fails this cast and leaves the
    // display as it was. A null title also stops here, while an empty but non-null one goes on.
    auto *item = dynamic_cast<KMCoreCalCalendarItemProtocol *>(object);
    if (!item || item->title().isNull())
        return;
    setUpUserActivity(item->title());
    if (auto *task = dynamic_cast<KMCalTask *>(object))
        showTaskSummary(task);
    else if (auto *event = dynamic_cast<KMCalEvent *>(object))
        showEventSummary(event);
    else if (auto *note = dynamic_cast<KMCalNote *>(object)) {
        // The body of a note may still be remote. In that case the summary follows from
        // noteBodyFetched, once the download has ended.
        if (note->notesHaveBeenLoaded())
            showNoteSummary(note);
        else
            startNoteBodyDownload(note);
    }
}

void KMDisplaySummaryViewController::startNoteBodyDownload(KMCalNote *note)
{
    // Without a sync record that carries a uid no download is started, and no progress label
    // appears.
    const km::ostore::ObjectList records = note->syncInfo();
    if (records.isEmpty() || records.first()->value(u"uid").toString().isEmpty())
        return;
    // The label is created on the first download and reused afterwards. It is not in the layout,
    // so it is given the widget's full rectangle and raised above the text view by hand.
    if (!m_downloadingNoteProgress) {
        m_downloadingNoteProgress = new QLabel(this);
        m_downloadingNoteProgress->setObjectName(QStringLiteral("downloadingNoteProgress"));
        m_downloadingNoteProgress->setAlignment(Qt::AlignCenter);
        m_downloadingNoteProgress->setWordWrap(true);
    }
    m_downloadingNoteProgress->setText(QStringLiteral("…"));
    m_downloadingNoteProgress->setGeometry(rect());
    m_downloadingNoteProgress->show();
    m_downloadingNoteProgress->raise();
    QPointer<KMDisplaySummaryViewController> self(this);
    km::ostore::ObjectRef<KMCalNote> ref(note);
    note->fetchRemoteNoteWithCompletion([self, ref](const km::Error &error) {
        // The result is handed to the main queue because it changes widgets. The widget is checked
        // there, not earlier, since it may be destroyed while the call waits.
        km::MainQueue::async([self, ref, error] {
            if (self)
                self->noteBodyFetched(error, ref.get());
        });
    });
}

void KMDisplaySummaryViewController::noteBodyFetched(const km::Error &error, KMCalNote *note)
{
    // On failure the message goes both into the label, which stays visible, and to the end of the
    // body in italics. On success the summary is laid out before the label covering it is hidden.
    if (!error.isNull()) {
        const QString text = error.localizedDescription();
        if (m_downloadingNoteProgress)
            m_downloadingNoteProgress->setText(text);
        // The message starts on its own line only when there is text before it.
        if (!m_body->isEmpty())
            appendNewLine();
        QTextCharFormat format;
        format.setFont(italicKMFontOfSizeDynamic(14, false));
        QTextCursor cursor(m_body.get());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text, format);
        layoutSummary();
        return;
    }
    showNoteSummary(note);
    if (m_downloadingNoteProgress)
        m_downloadingNoteProgress->hide();
}

void KMDisplaySummaryViewController::setUpUserActivity(const QString &title)
{
    // Replaces the whole activity and marks it current; without an identifier its almanderID entry
    // is an empty string.
    m_userActivity = UserActivity{kUserActivityType, title,
                                  {{QStringLiteral("almanderID"), m_almanderID ? m_almanderID->stringValue() : QString()}},
                                  true};
}

void KMDisplaySummaryViewController::layoutSummary()
{
    // Works on a copy parented to the text view, so m_body stays free of the links and sizes added
    // here and can be extended and laid out again.
    std::unique_ptr<QTextDocument> shown(m_body->clone(m_textView));
    for (auto it = m_images.cbegin(); it != m_images.cend(); ++it)
        shown->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    // Done before measuring, so that the measured copy holds the same formats as the shown one.
    markDetectedLinks(shown.get());

    bool isNote = false;
    if (m_almanderID) {
        const auto model = KMCalCalendarStore::managedObjectModel();
        const km::ostore::EntityDesc *entity = model ? model->entity(m_almanderID->objectType()) : nullptr;
        isNote = entity && entity->isKindOf(u"KMCalNote");
    }
    const int limit = isNote ? kMaxNoteWidth : kMaxWidth;
    // A second copy takes the trial width and page size, which leaves the shown document's own
    // layout alone.
    std::unique_ptr<QTextDocument> measured(shown->clone());
    measured->setDocumentMargin(0);
    measured->setTextWidth(limit - 15);
    measured->setPageSize(QSizeF(limit - 15, kMeasureHeight));
    // The laid-out width of a wrapping document is the box's; the widest line is its ideal width.
    const QSizeF r(measured->idealWidth(), measured->documentLayout()->documentSize().height());
    // An ideal width of 300.2 gives 301 + 15 = 316, and a height of 120.5 gives 121 + 25 = 146.
    // The width is then held between kMinWidth and the limit, the height only capped at
    // kMaxHeight; taller text scrolls.
    const int w = int(std::ceil(r.width())) + 15;
    const int h = int(std::ceil(r.height())) + 25;
    shown->setDocumentMargin(0);
    // The copy's parent is the text view, which owns it from here on, so the unique pointer has to
    // let go.
    m_textView->setDocument(shown.release());
    m_preferredContentSize = QSize(std::max(kMinWidth, std::min(limit, w)), std::min(kMaxHeight, h));
    // Takes the 15 off again: a preferred width of 316 leaves 301, just enough for the widest line
    // not to wrap anew.
    m_textView->setFixedWidth(m_preferredContentSize.width() - 15);
    m_textView->moveCursor(QTextCursor::Start);
    m_textView->ensureCursorVisible();
    updateGeometry();
    // An enclosing window shrinks or grows with the summary, but only while visible. When this
    // widget is itself the window it is not resized here.
    if (QWidget *w = window(); w != this && w->isVisible())
        w->adjustSize();
}

void KMDisplaySummaryViewController::textViewClickedOnLinkAtIndex(NoQuickLookTextView *, const QVariant &link, int)
{
    // Internal links end here; only what handleLink refuses is offered to the desktop opener.
    if (handleLink(link))
        return;
    const QUrl url = link.typeId() == QMetaType::QUrl ? link.toUrl() : QUrl(link.toString());
    IDesktopOpener::openIfAllowed(url);
}

QMenu *KMDisplaySummaryViewController::textViewMenuForEventAtIndex(NoQuickLookTextView *view, QMenu *menu, int index)
{
    if (index < 0)
        return menu;
    QTextCursor cursor(view->document());
    cursor.setPosition(index);
    if (cursor.atEnd())
        return menu;
    // A cursor's character format is that of the character before it, so index 4 needs position 5.
    // The end check above makes sure that position exists.
    cursor.setPosition(index + 1);
    const QTextCharFormat format = cursor.charFormat();
    // Returning null suppresses the menu over links and images; other text keeps the one passed
    // in.
    if (format.isAnchor() || format.isImageFormat())
        return nullptr;
    return menu;
}

// Returns true when the link is dealt with, even if nothing changed, which keeps it from the
// desktop opener. Links that arrive as QUrl instead of QString are refused at once.
bool KMDisplaySummaryViewController::handleLink(const QVariant &link)
{
    if (link.typeId() != QMetaType::QString)
        return false;
    const QString text = link.toString();
    const QUrl url(text);
    // Schemes compare exactly as written; the URL parser folds them to lower case.
    const QString scheme = text.left(std::max<qsizetype>(0, text.indexOf(u':')));
    // Text without a colon gives index -1, clamped to 0 so that the scheme comes out empty and is
    // refused here; left(-1) would return the whole text.
    if (!url.isValid() || url.scheme().isEmpty() || scheme.isEmpty())
        return false;
    if (scheme == u"star") {
        if (m_almanderID) {
            QPointer<KMDisplaySummaryViewController> self(this);
            KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
                KMCalCalendarStore::defaultCalendarStore(), *m_almanderID,
                [self](ManagedObject *object, KMCalCalendarStore *store) {
                    if (self)
                        self->toggleFlag(object, store);
                });
        }
        return true;
    }
    if (scheme == u"maps" || scheme == u"participation" || scheme == u"editTime")
        return true;
    if (scheme != u"x-coredata")
        return false;
    const qsizetype queryAt = text.indexOf(u'?');
    const QString query = url.query();
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    ManagedObject *object = KMCalCalendarStoreLookups::objectWithURI(store, QUrl(queryAt < 0 ? text : text.left(queryAt)));
    auto *task = dynamic_cast<KMCalTask *>(object);
    // An address that leads to no task still counts as handled.
    if (!task)
        return true;
    if (query == u"action=completed") {
        toggleCompletion(task);
    } else {
        // The identifier moves to the opened task, so later star clicks and the fetch on the next
        // show apply to it.
        m_almanderID = AlmanderID::AlmanderIDFromObject(task);
        showTaskSummary(task);
    }
    return true;
}

void KMDisplaySummaryViewController::toggleFlag(ManagedObject *object, KMCalCalendarStore *store)
{
    auto *task = dynamic_cast<KMCalTask *>(object);
    if (!task)
        return;
    // The summary is redrawn from the changed task before the change is saved.
    task->setFlagged(!task->flagged());
    showTaskSummary(task);
    if (store)
        store->saveChanges();
}

void KMDisplaySummaryViewController::toggleCompletion(KMCalTask *task)
{
    // The task may be a different one from the item on display, such as one linked from it. So the
    // change is saved first, and then the displayed item is fetched by its own identifier and
    // redrawn.
    task->setIsCompleted(!task->isCompleted());
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    store->saveChanges();
    if (!m_almanderID)
        return;
    QPointer<KMDisplaySummaryViewController> self(this);
    KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(store, *m_almanderID,
                                                                [self](ManagedObject *object, KMCalCalendarStore *) {
                                                                    // Redraws only if the displayed item is a task and
                                                                    // the widget still exists.
                                                                    if (auto *shown = dynamic_cast<KMCalTask *>(object);
                                                                        shown && self)
                                                                        self->showTaskSummary(shown);
                                                                });
}

void KMDisplaySummaryViewController::keyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape)
        cancelOperation();
}

void KMDisplaySummaryViewController::keyPressEvent(QKeyEvent *event)
{
    keyDown(event);
    // Every key is accepted, including those that do nothing here, so none travels on to the
    // parent widget.
    event->accept();
}

void KMDisplaySummaryViewController::cancelOperation()
{
    // Closes the whole top-level window that holds the summary, not just this widget.
    if (QWidget *w = window())
        w->close();
}

/*
 * Turns the typed line into a live summary and, on Return, into a calendar item. A text change
 * runs controlTextDidChange(), which from three characters on has refreshSummary() settle the
 * kind, record m_parsedText and show the generator's document. The window's save notification,
 * observed while the controller is shown, runs doSave(), which builds the item from m_parsedText
 * and m_isTask rather than from the field. m_invokedAsTask holds the kind asked for by shortcut or
 * pop-up, while m_isTask may follow the text.
 */
#include "quickentry/QuickEntryViewController.h"

#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "quickentry/NLParser.h"
#include "quickentry/NLParserAttributedStringGenerator.h"
#include "quickentry/NLParsersService.h"
#include "quickentry/QuickEntryView.h"
#include "quickentry/QuickEntryWindow.h"
#include "store/KMCalCalendarStore.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

namespace km::quickentry {

namespace {

constexpr int kWidth = 480;
constexpr int kExtraHeight = 65;
constexpr int kMinimumCharacters = 3;

} // namespace

QuickEntryViewController::QuickEntryViewController(QWidget *parent) : QWidget(parent)
{
    m_typePopup = new QComboBox(this);
    m_typePopup->addItem(KMLocalizedString(QStringLiteral("Event")));
    m_typePopup->addItem(KMLocalizedString(QStringLiteral("Task")));
    m_textField = new QLineEdit(this);
    m_textField->setFrame(false);
    m_textView = new QTextEdit(this);
    m_textView->setReadOnly(true);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setFocusPolicy(Qt::NoFocus);
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->addWidget(m_typePopup, 0, Qt::AlignLeft);
    layout->addWidget(m_textField);
    layout->addWidget(m_textView, 1);

    // The activated signal reports the user's choice and not setCurrentIndex(), so updateForType()
    // can move the pop-up without coming back into typeChanged().
    connect(m_typePopup, qOverload<int>(&QComboBox::activated), this, &QuickEntryViewController::typeChanged);
    // The textChanged signal also fires when code clears the field, so emptying it on close drops
    // m_parsedText too.
    connect(m_textField, &QLineEdit::textChanged, this, &QuickEntryViewController::controlTextDidChange);
    updateForType();
}

// Members are destroyed before the base class deletes the child widgets, so without the reset
// below m_textView would outlive the document that m_summary owns.
QuickEntryViewController::~QuickEntryViewController()
{
    stopObserving();
    // The view must not keep the summary that goes with this object.
    m_textView->setDocument(nullptr);
}

QuickEntryViewController *QuickEntryViewController::makeWindow()
{
    // The window owns the background, which owns the controller, so closing deletes all three and
    // the returned pointer must not be used after that.
    auto *window = new QuickEntryWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *background = new QuickEntryView(window);
    auto *controller = new QuickEntryViewController(background);
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
    auto *inner = new QVBoxLayout(background);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(controller);
    window->sampleTextField = controller->m_textField;
    window->resultsTextField = controller->m_textView;
    window->resize(kWidth, controller->m_textField->sizeHint().height() + kExtraHeight);
    return controller;
}

QuickEntryWindow *QuickEntryViewController::quickEntryWindow() const { return qobject_cast<QuickEntryWindow *>(window()); }

NLParserAttributedStringGenerator &QuickEntryViewController::nlpGenerator()
{
    if (!m_generator) {
        m_generator = std::make_unique<NLParserAttributedStringGenerator>();
        // Conflicts found in the background: summarise the same text again.
        m_generator->setReparseHandler([this](const QString &) {
            // The field may hold less text by the time the handler runs, and text under the
            // minimum has no summary to renew.
            if (m_textField->text().size() >= kMinimumCharacters)
                refreshSummary();
        });
    }
    return *m_generator;
}

bool QuickEntryViewController::show(const QString &forShortcutIdentifier)
{
    // An identifier other than the new-task one opens the window for an event.
    m_isTask = forShortcutIdentifier == kNewTaskShortcut;
    updateForType();
    m_invokedAsTask = m_isTask;
    if (QuickEntryWindow *w = quickEntryWindow())
        w->makeKeyAndOrderFront();
    else
        window()->show();
    m_textField->setFocus(Qt::ActiveWindowFocusReason);
    return true;
}

void QuickEntryViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can get several show events without a hide between them; the token check keeps it
    // to one registration, so one Return runs doSave() once.
    if (!m_savedToken) {
        // Only the own window's Return saves here.
        m_savedToken = km::NotificationCenter::defaultCenter().observe(
            QuickEntryWindow::kSavedNotification, window(), [this](const km::Notification &) { doSave(); });
    }
    m_textField->setFocus(Qt::OtherFocusReason);
}

void QuickEntryViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stopObserving();
}

void QuickEntryViewController::stopObserving()
{
    km::NotificationCenter::defaultCenter().removeObserver(m_savedToken);
    // Zero stands for no registration, which lets the next showEvent() register again.
    m_savedToken = 0;
}

void QuickEntryViewController::typeChanged(int index)
{
    m_isTask = index == 1;
    updateForType();
    m_invokedAsTask = m_isTask;
}

void QuickEntryViewController::updateForType()
{
    m_textField->setPlaceholderText(KMLocalizedString(m_isTask ? QStringLiteral("New NLP Task Placeholder")
                                                               : QStringLiteral("New NLP Event Placeholder")));
    if (m_typePopup->currentIndex() != int(m_isTask))
        m_typePopup->setCurrentIndex(int(m_isTask));
}

void QuickEntryViewController::controlTextDidChange()
{
    if (m_textField->text().size() >= kMinimumCharacters) {
        refreshSummary();
        return;
    }
    // With "ab" in the field nothing is parsed, and the empty m_parsedText makes doSave() return
    // without building an item.
    m_parsedText.clear();
    setSummary(nullptr);
}

void QuickEntryViewController::refreshSummary()
{
    NLParserAttributedStringGenerator &generator = nlpGenerator();
    const QString text = m_textField->text();
    // A task asked for by shortcut or pop-up stays a task, and its text is taken whole. Otherwise
    // the generator decides afresh at each refresh, so an entry opened as an event can turn into a
    // task and back while the text is edited; m_invokedAsTask is left alone for that reason.
    if (m_invokedAsTask) {
        m_parsedText = text;
        m_isTask = true;
    } else {
        bool task = false;
        m_parsedText = generator.processNLPIsTask(text, &task);
        m_isTask = task;
    }
    updateForType();
    if (m_isTask) {
        generator.clearPreferredDate();
        setSummary(generator.documentForTaskNLPString(m_parsedText));
    } else {
        // Set anew at each refresh, so that a window left open does not keep the moment of an
        // earlier one.
        generator.setPreferredDate(km::Date::now());
        setSummary(generator.documentForEventNLPString(m_parsedText));
    }
}

void QuickEntryViewController::setSummary(std::unique_ptr<QTextDocument> document)
{
    // The view shows the new document before the old one goes.
    m_textView->setDocument(document ? document.get() : nullptr);
    // Frees the previous summary, which the view has let go by now.
    m_summary = std::move(document);
    resizeToFitSummary();
}

void QuickEntryViewController::resizeToFitSummary()
{
    QTextDocument *document = m_textView->document();
    const int width = this->width() > 0 ? this->width() : kWidth;
    // The width has to be set before the height is read, because the wrapping of the lines depends
    // on it.
    document->setTextWidth(width);
    // An empty document still measures a line and its margins, so it is counted as 0 instead. A
    // summary 36.2 high above a field of 21 gives 37 + 21 + 65 = 123.
    const int height = document->isEmpty() ? 0 : int(std::ceil(document->size().height()));
    m_preferredContentSize = QSize(width, height + m_textField->height() + kExtraHeight);
    // A controller that is itself the top-level widget is not resized; it just records the
    // preferred size.
    if (QWidget *w = window(); w && w != this)
        w->resize(m_preferredContentSize);
}

void QuickEntryViewController::doSave()
{
    if (m_parsedText.isEmpty())
        return;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    // The text is the one the summary shows: the item gets the fields shown, without a new parse.
    std::optional<NLParsersService::Reuse> reuse;
    // The last parse serves again when both its kind and its text still match. After a change in
    // the pop-up the kinds differ, so no fields are handed over and the builder has the text
    // alone.
    if (m_generator) {
        if (const auto &last = m_generator->lastParse(); last && last->task == m_isTask && last->text == m_parsedText)
            reuse.emplace(last->task, last->text, last->fields);
    }
    // Holds the title for the verbose log line; it stays empty when the builder returns null.
    QString description;
    if (m_isTask) {
        if (auto task = KMCalTask::taskFromNLPString(m_parsedText))
            description = task->title();
    } else if (KMCalEvent *event = KMCalEvent::eventFromNLPString(m_parsedText)) {
        description = event->title();
    }
    if (!store)
        return;
    if (const km::Error error = store->saveChanges(); !error.isNull())
        KM_LOG_ERROR(QStringLiteral("[QuickEntryViewController doSave(notification:)] %1").arg(error.toString()));
    else if (NLParser::typedTextIsLogged())
        KM_LOG_VERBOSE(QStringLiteral("[QuickEntryViewController doSave(notification:)] Created %1 from Quick Entry").arg(description));
    else
        // The title is typed text: the default level names only the kind.
        KM_LOG_INFO(QStringLiteral("[QuickEntryViewController doSave(notification:)] Created a new %1 from Quick Entry")
                        .arg(m_isTask ? QStringLiteral("task") : QStringLiteral("event")));
}

} // namespace km::quickentry

// The editor base through a minimal subclass: bindings to fake panes, template triggers, the
// discard question with its suppression box, Return, the panes' order, the location display, the
// position source's freshness, contact rows and the place search on a loopback server; the
// column's scrolling in the popover; checks on a real X server.
#include "editors/KMDCalendarItemEditorController.h"

#include "MinimalItemEditor.h"
#include "OnX.h"
#include "editors/KMDEditorContactSearch.h"
#include "intermediary/BXFactory.h"
#include "intermediary/BXTemplate.h"
#include "model/KMTag.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "editors/KMDEditorFieldPicker.h"
#include "editors/AlarmRows.h"
#include "editors/StatusController.h"
#include "support/SpawnPeer.h"
#include "support/LoggedLines.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace kmd_calendar_item_editor_controller_test {

using namespace Qt::StringLiterals;
using km::test::MinimalItemEditor;

namespace {

// Stands in for two panes, the icon chooser and the status chooser, told apart by name. The
// properties are MEMBER with NOTIFY, so setProperty stores the value and emits the signal when it
// differs, whereas writing m_icon directly emits nothing. Tests that imitate a user's change must
// therefore go through setProperty.
class FakeIconPane : public SubEditorViewController {
    Q_OBJECT
    Q_PROPERTY(QString icon MEMBER m_icon NOTIFY iconChanged)
    Q_PROPERTY(QColor itemColor MEMBER m_color NOTIFY itemColorChanged)
public:
    explicit FakeIconPane(const QString &name)
    {
        auto *view = new QWidget;
        // The order tests read the view's object name, so the view needs it as well as the
        // controller.
        view->setObjectName(name);
        view->setMinimumHeight(40);
        setView(view);
        setObjectName(name);
    }
    // Counts the call and passes it on, so the base class still does its own closing work.
    void parentEditorIsClosing() override
    {
        ++closings;
        SubEditorViewController::parentEditorIsClosing();
    }
    int closings = 0;
    QString m_icon;
    QColor m_color;
signals:
    void iconChanged();
    void itemColorChanged();
};

// The tests use this pane mostly for the other direction: the editor's URL changes and m_url is
// read to see whether the value arrived.
class FakeURLPane : public SubEditorViewController {
    Q_OBJECT
    Q_PROPERTY(QString URL MEMBER m_url NOTIFY URLChanged)
public:
    FakeURLPane()
    {
        auto *view = new QWidget;
        view->setObjectName(u"URL"_s);
        view->setMinimumHeight(30);
        setView(view);
    }
    QString m_url;
signals:
    void URLChanged();
};

// The time pane is handed to the editor directly and does not come from the factory. It is also a
// permanent pane, which stays when the optional ones are removed.
class FakeTimePane : public SubEditorViewController {
    Q_OBJECT
    Q_PROPERTY(QDateTime startDate MEMBER m_start NOTIFY startDateChanged)
    Q_PROPERTY(bool isAllDay MEMBER m_allDay NOTIFY isAllDayChanged)
public:
    FakeTimePane()
    {
        auto *view = new QWidget;
        view->setObjectName(u"time"_s);
        view->setMinimumHeight(60);
        setView(view);
        // The pin takes the pane out of the option order. The tests find it first in the stack,
        // ahead of the status pane.
        setPinToPosition(1);
    }
    QDateTime m_start;
    bool m_allDay = false;
signals:
    void startDateChanged();
    void isAllDayChanged();
};

// SubEditorViewController has to be the first base, because moc expects the QObject side of a
// multiple inheritance to come first.
class FakeTagPane : public SubEditorViewController, public KMDAvailableTagsChooser {
    Q_OBJECT
    Q_PROPERTY(QVariantList selectedTags MEMBER m_selected NOTIFY selectedTagsChanged)
public:
    FakeTagPane() { setView(new QWidget); }
    // Titles are appended, so if the editor handed over its tags twice, the list would show them
    // twice and the comparison would fail.
    void setAvailableTags(const QList<KMTag *> &tags) override
    {
        for (KMTag *t : tags)
            available << t->value(u"title").toString();
    }
    QStringList available;
    QVariantList m_selected;
signals:
    void selectedTagsChanged();
};

// Owns its four panes and gives out plain pointers to them. A pane is therefore usable for as long
// as the factory lives and no longer.
class FakeFactory : public SubEditorFactory {
public:
    FakeIconPane *icon = new FakeIconPane(u"Icon"_s);
    FakeURLPane *url = new FakeURLPane;
    FakeTagPane *tags = new FakeTagPane;
    FakeIconPane *status = new FakeIconPane(u"status"_s);
    ~FakeFactory() override
    {
        delete icon;
        delete url;
        delete tags;
        delete status;
    }
    SubEditorViewController *iconChooser() override { return icon; }
    SubEditorViewController *URLEditor() override { return url; }
    SubEditorViewController *tagChooser() override { return tags; }
    SubEditorViewController *statusChooser() override { return status; }
};

// A position source that does nothing by itself. start and stop are merely counted, and a new
// position comes when a test calls arrive.
class FakePositionSource : public PositionSource {
public:
    bool servicesEnabled() const override { return enabled; }
    Authorisation authorisation() const override { return status; }
    std::optional<KMDPosition> lastKnown() const override { return last; }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    // The position is stored before the signal goes out, so a receiver that reads lastKnown in its
    // slot already gets the new one.
    void arrive(KMDPosition p)
    {
        last = p;
        emit positionUpdated();
    }
    bool enabled = true;
    Authorisation status = Authorisation::Authorized;
    std::optional<KMDPosition> last;
    int starts = 0, stops = 0;
};

// Counts how often an editor asks to be closed. The popover request is accepted and ignored.
class RecordingHost : public KMDEditorDelegate {
public:
    void cancelEditor(KMDCalendarItemEditorController *) override { ++cancels; }
    void showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(
        const QString &, QWidget *, const QRect &, int, km::Date, bool) override
    {
    }
    int cancels = 0;
};

// A loopback HTTP server answering every request with one body; answers can be held back.
class CannedServer : public QObject {
public:
    CannedServer()
    {
        // The check is an EXPECT because GoogleTest's ASSERT macros return from the function,
        // which a constructor does not allow. No port is given, so the system picks a free one and
        // endpoint reads it back.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the loop runs until
            // nextPendingConnection returns null.
            while (QTcpSocket *socket = server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    // A request may arrive in pieces. They are collected per socket, and nothing
                    // is answered until the blank line that ends the headers is there.
                    buffer[socket] += socket->readAll();
                    if (!buffer[socket].contains("\r\n\r\n"))
                        return;
                    // The first line has the form "GET /path?query HTTP/1.1", so the second word
                    // is the path with its query. The recorded URL thus has no host.
                    const QByteArray line = buffer[socket].left(buffer[socket].indexOf("\r\n"));
                    requests << QUrl(QString::fromLatin1(line.split(' ').value(1)));
                    // The request is recorded even when its answer is held back, so a test can
                    // wait for it to arrive, change something, and then call release.
                    if (hold)
                        held << socket;
                    else
                        answer(socket);
                });
        });
    }
    QUrl endpoint() const { return QUrl(u"http://127.0.0.1:%1"_s.arg(server.serverPort())); }
    // The body is read at this moment, not when the request came in, so a held request gets
    // whatever body is set at release.
    void answer(QTcpSocket *socket)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // disconnectFromHost waits until the written bytes are sent, so the answer is not cut
        // short.
        socket->disconnectFromHost();
    }
    void release()
    {
        for (QTcpSocket *s : held)
            answer(s);
        // Each socket is answered once. Without clearing, a second release would write to sockets
        // that are already closing.
        held.clear();
    }
    QTcpServer server;
    QByteArray body;
    bool hold = false;
    QList<QUrl> requests;
    QMap<QTcpSocket *, QByteArray> buffer;
    QList<QTcpSocket *> held;
};

// From the documented examples of the autocomplete and details services.
const QByteArray kAutocompleteOK = R"({"predictions": [
  {"description": "Paris Opera House, Place de l'Opera, Paris, France", "place_id": "ChIJx",
   "reference": "ref-opera", "id": "id-opera", "types": ["establishment", "point_of_interest"]}],
  "status": "OK"})";
// This answer and the denied one also go out as HTTP 200. The outcome is in the status field of
// the body, so the client has to read it there.
const QByteArray kZero = R"({"predictions": [], "status": "ZERO_RESULTS"})";
const QByteArray kDenied = R"({"error_message": "The provided API key is invalid.", "predictions": [], "status": "REQUEST_DENIED"})";
const QByteArray kDetailsOK = R"({"html_attributions": [], "result": {"name": "Paris Opera House",
  "formatted_address": "Place de l'Opera, 75009 Paris, France",
  "geometry": {"location": {"lat": 48.8719697, "lng": 2.3316014}}}, "status": "OK"})";

// Runs the event loop until the condition holds or the time is up, and returns at once when it is
// met. The condition is evaluated many times, and once more for the result, so it must not change
// anything itself.
bool waitUntil(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Gives each test a store, registered defaults, the button factory and a scripted prompter, plus
// an editor on demand. Tests call makeEditor themselves, because templates, tags, defaults and the
// position source have to be prepared before it.
class ItemEditorTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        BXFactory::registerFactory();
        prompter = km::test::ScriptedPrompter::install();
    }
    void TearDown() override
    {
        // The editor goes first, while the store, the prompter and the registered factories it may
        // use still exist. The rest is undone in the reverse order of SetUp.
        editor.reset();
        // Some tests install a factory lambda that captures their local variables by reference.
        // Resetting it here keeps a later test from calling it.
        PositionSource::setFactory(nullptr);
        km::test::ScriptedPrompter::uninstall();
        BXFactory::unregisterFactory();
        StoreTest::TearDown();
    }
    // An editor with the fake panes, loaded and set up as a new event.
    MinimalItemEditor *makeEditor(bool withPanes = true)
    {
        editor = std::make_unique<MinimalItemEditor>();
        // The panes and options are in place before loadViewIfNeeded builds the view. With false,
        // the editor gets no fake panes and factory is not set, so such tests must not use it.
        if (withPanes) {
            editor->timePane = &time;
            editor->factoryMaker = [this] {
                auto f = std::make_unique<FakeFactory>();
                // The unique_ptr passes the factory on, and the fixture keeps a plain pointer to
                // reach the panes. That pointer is not valid after the factory is gone.
                factory = f.get();
                return f;
            };
            // The order of this list is the order of the option buttons and of the opened panes.
            // The status pane is not listed and still appears, since it is permanent.
            for (const QString &type : {u"Icon"_s, u"Tags"_s, u"URL"_s})
                editor->options << *SubEditorSectionInfo::SubEditorInfoForType(type);
        }
        editor->loadViewIfNeeded();
        editor->setDelegate(&host);
        editor->setupEditorWithNewEventWithReferenceTimeUseExactTime(km::Date(8e8), true);
        return editor.get();
    }
    // The template is merely inserted here. The tests call save once all their templates are made,
    // and create the editor after that.
    KMTemplate *makeTemplate(const QString &title, const QStringList &keywords)
    {
        auto *t = dynamic_cast<KMTemplate *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), u"KMTemplate"_s));
        t->setValue(u"title", title);
        t->setValue(u"keywords", keywords);
        t->setType(TemplateType::event);
        return t;
    }
    // A failed ASSERT in a helper ends the helper and marks the test as failed, but the test body
    // goes on.
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
    // Sets the text but its last character, which is typed (one search, for the whole text).
    static void type(KMDTextFieldWithAutocomplete *field, const QString &text)
    {
        // For "MTG" this sets "MT" and types "G". The text must not be empty, because back() needs
        // a last character, and that character has to exist in Latin-1 for keyClick.
        field->setText(text.chopped(1));
        QTest::keyClick(field, text.back().toLatin1());
    }

    // The pane and the host are declared before the editor, so they are destroyed after it and its
    // pointers to them stay valid.
    FakeTimePane time;
    FakeFactory *factory = nullptr;
    RecordingHost host;
    std::unique_ptr<MinimalItemEditor> editor;
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
};

TEST_F(ItemEditorTest, BindingsCarryValuesBothWaysUntilTheEditorCloses)
{
    MinimalItemEditor *e = makeEditor();
    // The pane took the editor's value when bound.
    EXPECT_EQ(time.m_start, e->startDate());
    // From the pane to the editor: setProperty emits the change signal that the binding follows.
    time.setProperty("isAllDay", true);
    EXPECT_TRUE(e->isAllDay());
    factory->icon->setProperty("icon", u"🎂"_s);
    EXPECT_EQ(e->icon(), u"🎂"_s);
    // From the editor to the pane: the setter alone has to update the bound member.
    e->setURL(u"https://example.org"_s);
    EXPECT_EQ(factory->url->m_url, u"https://example.org"_s);
    e->setTags({QVariantMap{{u"title"_s, u"new"_s}}});
    EXPECT_EQ(factory->tags->m_selected.size(), 1);

    // The pane must be showing, since the count below is about a shown pane being told of the
    // closing.
    e->showSubEditor(u"Icon"_s, false);
    EXPECT_TRUE(e->saveEditorChanges());
    // Saving a second time succeeds as well, and must not repeat the closing work.
    EXPECT_TRUE(e->saveEditorChanges());
    EXPECT_TRUE(e->tearDownComplete());
    // Closing work once: the shown pane was told once; bindings are gone.
    EXPECT_EQ(factory->icon->closings, 1);
    // Both directions are tried after closing. The pane's star must not reach the editor, which
    // keeps the cake, and the editor's new URL must not reach the pane.
    factory->icon->setProperty("icon", u"⭐"_s);
    EXPECT_EQ(e->icon(), u"🎂"_s);
    e->setURL(u"https://other.example"_s);
    EXPECT_EQ(factory->url->m_url, u"https://example.org"_s);
}

// A title wider than the field wraps: the field grows a line at a time and shows all of it, and
// shrinks back when the title is short again.
TEST_F(ItemEditorTest, ALongTitleWrapsAndTheTitleFieldGrowsToShowIt)
{
    MinimalItemEditor *e = makeEditor();
    // The narrow width makes the long title below need more than one line.
    e->resize(320, 420);
    e->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e));
    KMDTextFieldWithAutocomplete *field = e->titleField();
    // A changed height leads to further posted layout events, so a single pass over the queue may
    // stop halfway.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    // True when nothing is scrolled off the top and the text fits the visible height. For example,
    // 3 lines of 15 pixels with a margin of 4 need 3 * 15 + 2 * 4 = 53, so a viewport of 52 still
    // passes: the one extra pixel absorbs rounding.
    const auto wholeTextShows = [&] {
        // A plain text document measures its height in lines.
        const double lines = field->document()->size().height();
        return field->verticalScrollBar()->value() == 0
               && lines * QFontMetrics(field->font()).lineSpacing() + 2 * field->document()->documentMargin()
                      <= field->viewport()->height() + 1;
    };
    field->setFocus();
    QTest::keyClicks(field, u"Lunch"_s);
    settle();
    // The height of a short title is measured here, not written as a number, because it depends on
    // the font. The growth and the final shrinking are both compared with it.
    const int oneLine = field->height();
    // A lambda, so the message describes the field at the moment of each check.
    const auto said = [&] {
        return testing::Message() << "field " << field->width() << "x" << field->height() << ", viewport "
                                  << field->viewport()->height() << ", lines " << field->document()->size().height()
                                  << ", spacing " << QFontMetrics(field->font()).lineSpacing() << ", scrolled "
                                  << field->verticalScrollBar()->value();
    };
    EXPECT_TRUE(wholeTextShows()) << said();
    QTest::keyClicks(field, u" with the whole team at the new place across the river, then the quarterly review"_s);
    settle();
    const int lineSpacing = QFontMetrics(field->font()).lineSpacing();
    EXPECT_GE(field->height(), oneLine + lineSpacing) << "the field kept one line for a wrapped title";
    EXPECT_TRUE(wholeTextShows()) << "the title's last lines are hidden: " << said();
    EXPECT_LE(field->geometry().bottom(), e->height()) << "the field grew out of the editor";
    // The title is set by code this time, so shrinking has to work without any typing.
    e->setItemTitle(u"Lunch"_s);
    settle();
    EXPECT_EQ(field->height(), oneLine);
}

TEST_F(ItemEditorTest, TheTagChooserGetsTheStoresTagsAndTheTimePaneIsPermanent)
{
    auto *tag = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), u"KMTag"_s);
    tag->setValue(u"title", u"Work"_s);
    // The tag is saved before the editor exists, because the editor passes the tags to the chooser
    // while it is being set up.
    save();
    MinimalItemEditor *e = makeEditor();
    EXPECT_EQ(factory->tags->available, QStringList{u"Work"_s});
    // URL then Icon: Icon goes above URL, in option order, below the permanent panes.
    e->showSubEditor(u"URL"_s, false);
    // The panes are opened in the reverse of the option order, so a stack that simply appended
    // would put URL before Icon and fail.
    e->showSubEditor(u"Icon"_s, false);
    QStringList order;
    for (SubEditorViewController *p : e->subEditorStack()->visibleSubEditors())
        order << p->view()->objectName();
    EXPECT_EQ(order, (QStringList{u"time"_s, u"status"_s, u"Icon"_s, u"URL"_s}));
    // Removes the opened panes, Icon and URL. Time and status are permanent and have to remain.
    e->removeAllSubEditors();
    order.clear();
    for (SubEditorViewController *p : e->subEditorStack()->visibleSubEditors())
        order << p->view()->objectName();
    EXPECT_EQ(order, (QStringList{u"time"_s, u"status"_s}));
}

TEST_F(ItemEditorTest, PreferredPanesOpenWhenTheEditorIsSetUp)
{
    // The preference is read when the editor is set up, so it must be stored before makeEditor.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QVariantList{u"URL"_s}, u"KMDEditorEventFields"_s);
    MinimalItemEditor *e = makeEditor();
    // The three are the permanent time and status panes and the preferred URL pane, which comes
    // last.
    ASSERT_EQ(e->subEditorStack()->visibleSubEditors().size(), 3);
    EXPECT_EQ(e->subEditorStack()->visibleSubEditors().last(), factory->url);
    EXPECT_TRUE(factory->url->isActive());
}

TEST_F(ItemEditorTest, TriggerSearchTable)
{
    makeTemplate(u"Meeting"_s, {u"mtg"_s, u"meet"_s});
    makeTemplate(u"Lunch"_s, {u"lunch"_s});
    save();
    MinimalItemEditor *e = makeEditor(false);
    ASSERT_EQ(e->allTriggers().size(), 2);
    // Meeting was created first, yet Lunch leads, so the triggers are not in order of creation.
    EXPECT_EQ(e->allTriggers().first()->displayTitle(), u"Lunch"_s);

    struct Row {
        QString typed;
        // Whether the search hands the field a list at all. A list that is handed over empty
        // counts as true.
        bool handed;
        QStringList titles;
    };
    const Row rows[] = {
        {u"m"_s, false, {}},                  // one character: no search
        {u"MTG"_s, true, {u"Meeting"_s}},     // letter case ignored
        {u"Meet"_s, true, {u"Meeting"_s}},    // any of the keywords
        {u"lunch mtg"_s, true, {}},           // the keyword among other words: nothing listed
        {u"mtgs"_s, true, {}},                // the whole text must equal a keyword
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        // The stale entry is a marker that tells two outcomes apart: an empty list replaces it, as
        // for "mtgs", while no search leaves it standing, as for "m".
        e->titleField()->completeWithItemsAndTitles({u"stale"_s}, {u"stale"_s});
        type(e->titleField(), row.typed);
        QCoreApplication::processEvents();
        if (row.handed)
            EXPECT_EQ(e->titleField()->completionTitles(), row.titles);
        else
            EXPECT_EQ(e->titleField()->completionTitles(), QStringList{u"stale"_s});
    }
}

TEST_F(ItemEditorTest, ChoosingATriggerTrimsTheKeywordAndAppliesTheTemplate)
{
    KMTemplate *meeting = makeTemplate(u"Meeting"_s, {u"mtg"_s});
    KMTemplate *other = makeTemplate(u"Other"_s, {u"zzz"_s});
    save();
    MinimalItemEditor *e = makeEditor(false);
    const QString meetingID = AlmanderID::AlmanderIDFromObject(meeting).stringValue();

    type(e->titleField(), u"MTG"_s);
    QCoreApplication::processEvents();
    // The completion item is the template's identifier as a string, which the editor has to
    // resolve again when the row is chosen.
    ASSERT_EQ(e->titleField()->completionItems(), QVariantList{meetingID});
    e->titleField()->selectCompletionAtRow(0);
    // The keyword was the whole title, so nothing is left in the editor or in the visible field.
    EXPECT_EQ(e->itemTitle(), QString());
    EXPECT_EQ(e->titleField()->text(), QString());
    EXPECT_EQ(e->appliedTemplates, QStringList{u"Meeting"_s});

    // The last word only, the text before it kept with its space.
    e->setItemTitle(u"Call Bob mtg"_s);
    // Calls the delegate method directly, without a list. The last word "mtg" is a keyword of the
    // template and is cut off, which leaves "Call Bob " with its space.
    e->textFieldSelectedObject(e->titleField(), meetingID);
    EXPECT_EQ(e->itemTitle(), u"Call Bob "_s);

    // No keyword equal to the last word: the title stays, the template is applied.
    e->setItemTitle(u"Call Bob"_s);
    // The template's keyword is "zzz" and the last word is "Bob", so nothing is cut.
    e->textFieldSelectedObject(e->titleField(), AlmanderID::AlmanderIDFromObject(other).stringValue());
    EXPECT_EQ(e->itemTitle(), u"Call Bob"_s);
    // Meeting stands here twice, once from the chosen row and once from the direct call.
    EXPECT_EQ(e->appliedTemplates, (QStringList{u"Meeting"_s, u"Meeting"_s, u"Other"_s}));

    // An identifier that resolves to nothing is ignored.
    e->textFieldSelectedObject(e->titleField(), u"not an identifier"_s);
    EXPECT_EQ(e->appliedTemplates.size(), 3);
}

TEST_F(ItemEditorTest, ReturnSavesAndClosesThroughTheHostUnlessTheSaveIsRefused)
{
    MinimalItemEditor *e = makeEditor();
    // A refused save has to beep, leave the host uninformed and keep the editor usable, so that
    // the same editor can be saved afterwards.
    e->refuseSave = true;
    QTest::keyClick(e->titleField(), Qt::Key_Return);
    EXPECT_EQ(host.cancels, 0);
    EXPECT_EQ(prompter->beeps, 1);
    EXPECT_FALSE(e->tearDownComplete());

    e->refuseSave = false;
    e->setItemTitle(u"Dentist"_s);
    // The second attempt uses the keypad's Enter in the location field, so both keys and both
    // fields are covered.
    QTest::keyClick(e->locationField(), Qt::Key_Enter);
    EXPECT_EQ(host.cancels, 1);
    EXPECT_EQ(e->savedTitles, QStringList{u"Dentist"_s});
    EXPECT_TRUE(e->tearDownComplete());
}

// With two editors alive, the pane's request must reach the editor that holds it. A search for
// just some open editor could pick the other one.
TEST_F(ItemEditorTest, APaneAsksItsOwnEditorToSaveAndClose)
{
    MinimalItemEditor *e = makeEditor();
    MinimalItemEditor other;
    other.loadViewIfNeeded();
    RecordingHost otherHost;
    other.setDelegate(&otherHost);
    factory->url->requestMainEditorToDismiss();
    EXPECT_EQ(host.cancels, 1);
    EXPECT_EQ(otherHost.cancels, 0);
    EXPECT_EQ(e->saves, 1);
}

TEST_F(ItemEditorTest, DiscardQuestionAndItsSuppressionBox)
{
    MinimalItemEditor *e = makeEditor();
    // Nothing changed: no question.
    EXPECT_TRUE(prompter->questions.isEmpty());
    e->setItemTitle(u"Changed"_s);

    // press chooses a button by its title, while answer below chooses by index.
    prompter->press(u"Cancel"_s);
    EXPECT_FALSE(e->confirmCancelChangesIfNecessary());
    // After Cancel the editor must not be marked as discarding, or its changes would be dropped at
    // closing.
    EXPECT_FALSE(e->discardChanges());
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions[0].message, u"Discard Changes"_s);
    EXPECT_EQ(prompter->questions[0].informativeText, u"Discard Changes Alert Text"_s);
    EXPECT_EQ(prompter->questions[0].buttons, (QStringList{u"OK"_s, u"Cancel"_s}));
    EXPECT_FALSE(prompter->questions[0].suppressionTitle.isEmpty());

    // Ticked with Cancel: kept open, and never asked again.
    prompter->answer(1, true);
    // Index 1 is Cancel, and the second argument ticks the box. The box is stored even though the
    // question was cancelled, while this call still returns false.
    EXPECT_FALSE(e->confirmCancelChangesIfNecessary());
    EXPECT_TRUE(KMDefaultKeys::sharedGroupDefaults()->boolForKey(KMDCalendarItemEditorController::kSuppressDiscardKey));
    // The suppressed question counts as agreed: the call returns true, the number of questions
    // stays at 2, and the changes are marked as discarded.
    EXPECT_TRUE(e->confirmCancelChangesIfNecessary());
    EXPECT_EQ(prompter->questions.size(), 2);
    EXPECT_TRUE(e->discardChanges());
    EXPECT_TRUE(e->tearDownComplete());
}

TEST_F(ItemEditorTest, CancelMenuItemClosesWithoutSavingAfterOK)
{
    MinimalItemEditor *e = makeEditor();
    e->setItemTitle(u"Changed"_s);
    prompter->press(u"OK"_s);
    // The menu item runs the whole path: it asks, marks the changes as discarded, and has the host
    // close the editor. The count of 0 saves shows that closing this way does not write the title.
    e->handleCancelMenuItem();
    EXPECT_TRUE(e->discardChanges());
    EXPECT_EQ(host.cancels, 1);
    EXPECT_EQ(e->saves, 0);
}

// A hidden star has width 0, so its real width must be remembered somewhere else. Showing it twice
// in a row must not replace that width with a wrong one.
TEST_F(ItemEditorTest, TheStarRestoresItsWidthAndRepeatsChangeNothing)
{
    MinimalItemEditor *e = makeEditor(false);
    EXPECT_EQ(e->flaggedButtonWidth(), 0);
    EXPECT_TRUE(e->flaggedButton()->isHidden());
    e->showFlaggedButton(true);
    const int width = e->flaggedButtonWidth();
    EXPECT_GT(width, 0);
    e->showFlaggedButton(true);
    EXPECT_EQ(e->flaggedButtonWidth(), width);
    EXPECT_EQ(e->flaggedButton()->width(), width);
    e->showFlaggedButton(false);
    // The gap beside the star closes together with it, leaving no empty space next to the title.
    EXPECT_EQ(e->titleFieldToStarSpacing(), 0);
}

TEST_F(ItemEditorTest, AddressLineMovesTheCalendarPopUp)
{
    MinimalItemEditor *e = makeEditor(false);
    EXPECT_TRUE(e->locationAddressField()->isHidden());
    // 31 is the offset while no address line is shown. The line pushes the pop-up down, and
    // clearing the address has to bring back exactly this value.
    EXPECT_EQ(e->calendarPopUpTopConstraint(), 31);
    EXPECT_EQ(e->locationField()->placeholderText(), u"Location"_s);

    e->setLocationDescription(u"1 Main St, Springfield"_s);
    EXPECT_FALSE(e->locationAddressField()->isHidden());
    EXPECT_GT(e->calendarPopUpTopConstraint(), 31);
    // Once an address is shown below, the field holds just the place's title, and the placeholder
    // changes to say so.
    EXPECT_EQ(e->locationField()->placeholderText(), u"Location Title"_s);

    e->setLocationDescription(QString());
    EXPECT_TRUE(e->locationAddressField()->isHidden());
    EXPECT_EQ(e->calendarPopUpTopConstraint(), 31);
    // Without the picker the offset drops to 0.
    e->setShowUniversalCalendarProjectPicker(false);
    EXPECT_EQ(e->calendarPopUpTopConstraint(), 0);

    // Typing sets the title alone.
    e->setLocationDescription(u"Somewhere"_s);
    // The title must not overwrite the address, so the two are compared separately after typing.
    QTest::keyClicks(e->locationField(), u"Cafe"_s);
    EXPECT_EQ(e->locationTitle(), u"Cafe"_s);
    EXPECT_EQ(e->locationDescription(), u"Somewhere"_s);
}

TEST_F(ItemEditorTest, PositionsAreFreshForLessThanThreeHundredSeconds)
{
    // The clock is set to the same moment that the positions below are dated from, so the ages do
    // not depend on how long the test takes.
    km::test::TestClock clock(8e8);
    struct Row {
        double age;
        bool taken;
    };
    // The rows lie on either side of the limit. At 299 seconds the last known position is taken
    // and nothing is started; at 301 it is ignored and updates begin.
    for (const Row row : {Row{299, true}, Row{301, false}}) {
        SCOPED_TRACE(row.age);
        FakePositionSource *source = nullptr;
        // The factory must be set before the editor asks for a source. The pointer kept in source
        // is the test's way to reach the object after the unique_ptr is handed over.
        PositionSource::setFactory([&] {
            auto s = std::make_unique<FakePositionSource>();
            s->last = KMDPosition{48.0, 2.0, km::Date(8e8 - row.age)};
            source = s.get();
            return s;
        });
        MinimalItemEditor *e = makeEditor(false);
        e->setContactFolders({});
        e->initLocation();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(e->recentLocation().has_value(), row.taken);
        EXPECT_EQ(e->isUpdatingLocation(), !row.taken);
        EXPECT_EQ(source->starts, row.taken ? 0 : 1);
        if (!row.taken) {
            // A fresh position stops the updates and is kept.
            source->arrive(KMDPosition{48.5, 2.5, km::Date(8e8)});
            EXPECT_TRUE(e->recentLocation().has_value());
            EXPECT_FALSE(e->isUpdatingLocation());
            EXPECT_EQ(source->stops, 1);
        }
        // A known position starts nothing more.
        e->initLocation();
        EXPECT_EQ(source->starts, row.taken ? 0 : 1);
        // The editor goes before the next row, so it does not outlive the local variables that
        // this round's factory captured.
        editor.reset();
    }
}

TEST_F(ItemEditorTest, DeniedOrMissingLocationServicesSearchContactsOnly)
{
    FakePositionSource *source = nullptr;
    PositionSource::setFactory([&] {
        auto s = std::make_unique<FakePositionSource>();
        // The services remain enabled and only the permission is denied, so the check cannot rest
        // on servicesEnabled alone.
        s->status = PositionSource::Authorisation::Denied;
        source = s.get();
        return s;
    });
    MinimalItemEditor *e = makeEditor(false);
    e->setContactFolders({});
    QTemporaryDir logs;
    // Runs the lambda and returns what was logged meanwhile. The message shows that the editor
    // noticed the refusal, beyond merely not starting.
    const QStringList lines = km::test::linesLoggedBy(logs.path(), u"editor"_s, [e] { e->initLocation(); });
    EXPECT_EQ(source->starts, 0);
    EXPECT_TRUE(lines.join(u'\n').contains(u"EditorBaseController: Location is disabled"_s));
}

TEST_F(ItemEditorTest, ContactRowsOnePerPostalAddress)
{
    QTemporaryDir dir;
    QFile card(dir.filePath(u"people.vcf"_s));
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    // All three names match "ann", yet there are three rows for other reasons. Anna has two usable
    // addresses, and her third has nine parts where a vCard address has seven, so it gives none.
    // Annex Bakery has one address, and Anne, who has none, gets no row.
    card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nUID:anna\r\n"
               "ADR;TYPE=home:;;Hauptstr. 5;Berlin;;10115;Germany\r\n"
               "ADR;TYPE=work:;;1 Market St;San Francisco;CA;94105;USA\r\n"
               "ADR:;;too;many;parts;here;x;y;z\r\n"
               "END:VCARD\r\n"
               "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:org\r\nFN:Annex Bakery\r\n"
               "ADR:;;2 Rue Cler;Paris;;75007;France\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anne Noaddress\r\nEND:VCARD\r\n");
    // Closing writes out the buffered text, so the search reads a complete file.
    card.close();
    const KMDEditorContactRows rows = KMDEditorContactSearch::search(u"ann"_s, {dir.path()});
    EXPECT_FALSE(rows.accessDenied);
    // The address order follows the country: "San Francisco, CA 94105" for the USA, but "10115
    // Berlin" with the code first for Germany. KIND:org is what gives the bakery its building
    // sign.
    EXPECT_EQ(rows.titles, (QStringList{u"👤 Anna Berg, Hauptstr. 5, 10115 Berlin, Germany"_s,
                                        u"👤 Anna Berg, 1 Market St, San Francisco, CA 94105, USA"_s,
                                        u"🏢 Annex Bakery, 2 Rue Cler, 75007 Paris, France"_s}));
    ASSERT_EQ(rows.items.size(), 3);
    EXPECT_EQ(rows.items[0].toMap().value(u"title"_s), u"Anna Berg"_s);
    // A folder that cannot be read is reported as denied access, which callers can tell apart from
    // a search without matches.
    EXPECT_EQ(KMDEditorContactSearch::search(u"ann"_s, {dir.filePath(u"missing"_s)}).accessDenied, true);

    // Choosing a contact keeps the coordinates (no geocoder).
    MinimalItemEditor *e = makeEditor(false);
    e->setLocationCoordinates({1.5, 2.5});
    // Item 1 is Anna's second address, so the row chosen decides the address, not just the person.
    e->textFieldSelectedObject(e->locationField(), rows.items[1]);
    EXPECT_EQ(e->locationTitle(), u"Anna Berg"_s);
    EXPECT_EQ(e->locationDescription(), u"1 Market St, San Francisco, CA 94105, USA"_s);
    EXPECT_EQ(e->locationCoordinates(), (KMLocation::Coordinates{1.5, 2.5}));
}

// Adds a place search against the loopback server. The editor gets a fresh position at once and no
// contact folders, so the rows listed in the field come from the server alone.
class LocationSearchTest : public ItemEditorTest {
protected:
    void SetUp() override
    {
        ItemEditorTest::SetUp();
        PositionSource::setFactory([] {
            auto s = std::make_unique<FakePositionSource>();
            // The real time is used because no test clock runs here, and the position has to count
            // as fresh.
            s->last = KMDPosition{48.5, 2.25, km::Date::now()};
            return s;
        });
        MinimalItemEditor *e = makeEditor(false);
        e->setContactFolders({});
        // The short delay keeps the waiting between a keystroke and its search small.
        e->setLocationSearchDelay(0.01);
        PlacesClient::Config config;
        config.apiKey = u"test-key_0123456789abcdefghijklmnopqrstu"_s;
        config.endpoint = server.endpoint();
        config.allowLoopbackHttp = true;
        e->setPlacesClient(std::make_unique<PlacesClient>(config));
        e->resize(320, 300);
        e->show();
        e->activateWindow();
        // The window must be active before the field can have the keyboard focus, and answers that
        // arrive without that focus are dropped.
        ASSERT_TRUE(QTest::qWaitForWindowActive(e));
        e->locationField()->setFocus();
        ASSERT_TRUE(waitUntil([e] { return e->locationField()->hasFocus(); }));
    }
    // requests is the total number since the server started, not the number for this text. A test
    // that has already searched therefore passes the old count plus one.
    void typeAndWait(const QString &text, int requests)
    {
        editor->locationField()->clear();
        QTest::keyClicks(editor->locationField(), text);
        // The first search starts the network stack, which a sanitizer build under load takes long for.
        ASSERT_TRUE(waitUntil([&] { return server.requests.size() >= requests; }, 60000));
    }
    CannedServer server;
};

TEST_F(LocationSearchTest, TypedDelimitersArriveAsOneInputValueAndPlacesAreListed)
{
    server.body = kAutocompleteOK;
    // The first keystrokes (two characters or fewer) only start the position.
    typeAndWait(u"a&key=x#b"_s, 1);
    ASSERT_TRUE(waitUntil([&] { return !editor->locationField()->completionTitles().isEmpty(); }));
    const QUrlQuery query(server.requests.last());
    // Without encoding, "a&key=x#b" would end the value at "a", add a second key parameter and
    // turn "#b" into a fragment. One input value and one key show that none of this happened.
    EXPECT_EQ(query.allQueryItemValues(u"input"_s, QUrl::FullyDecoded), QStringList{u"a&key=x#b"_s});
    EXPECT_EQ(query.allQueryItemValues(u"key"_s, QUrl::FullyDecoded).size(), 1);
    EXPECT_EQ(editor->locationField()->completionTitles(),
              QStringList{u"Paris Opera House, Place de l'Opera, Paris, France"_s});

    // Choosing it asks for the details: name, address and position.
    server.body = kDetailsOK;
    const int before = int(server.requests.size());
    editor->locationField()->selectCompletionAtRow(0);
    ASSERT_TRUE(waitUntil([&] { return editor->locationDescription() == u"Place de l'Opera, 75009 Paris, France"_s; }));
    // Choosing a row costs exactly one request, the one for the details.
    EXPECT_EQ(server.requests.size(), before + 1);
    EXPECT_EQ(server.requests.last().path(), u"/maps/api/place/details/json"_s);
    EXPECT_EQ(editor->locationTitle(), u"Paris Opera House"_s);
    EXPECT_EQ(editor->locationCoordinates(), (KMLocation::Coordinates{48.8719697, 2.3316014}));
}

TEST_F(LocationSearchTest, ZeroResultsAndDeniedRequestsListNoPlaces)
{
    for (const QByteArray &body : {kZero, kDenied}) {
        server.body = body;
        // The old entry is a marker again: an empty result clears it, a denied request leaves it.
        editor->locationField()->completeWithItemsAndTitles({u"old"_s}, {u"old"_s});
        const int before = int(server.requests.size());
        typeAndWait(u"cafe"_s, before + 1);
        // For the denied request nothing visible is expected to happen, so there is no condition
        // to wait for, just a fixed time in which a wrong change could show.
        QTest::qWait(100);
        // Zero results hand an empty list (the field's list empties); a denied key hands nothing.
        if (body == kZero)
            EXPECT_TRUE(editor->locationField()->completionTitles().isEmpty());
        else
            EXPECT_EQ(editor->locationField()->completionTitles(), QStringList{u"old"_s});
    }
}

TEST_F(LocationSearchTest, AnAnswerAfterTheFieldLostTheFocusIsDropped)
{
    server.body = kAutocompleteOK;
    // The answer is held so that the focus can move between the request and its answer.
    server.hold = true;
    typeAndWait(u"opera"_s, 1);
    editor->titleField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return editor->titleField()->hasFocus(); }));
    server.release();
    // Gives the late answer time to arrive. Checking at once would pass even if it were still to
    // be listed.
    QTest::qWait(200);
    EXPECT_TRUE(editor->locationField()->completionTitles().isEmpty());
}

} // namespace

} // namespace kmd_calendar_item_editor_controller_test

#include "KMDCalendarItemEditorControllerTest.moc"

namespace kmd_calendar_item_editor_controller_test {

namespace {

TEST_F(ItemEditorTest, TabFollowsTheHeaderThePanesInStackOrderAndTheOptionButtons)
{
    MinimalItemEditor *e = makeEditor();
    // The fake panes are bare widgets without anything to focus, so the fields are added here to
    // give Tab a stop in each.
    auto *iconField = new QLineEdit(factory->icon->view());
    iconField->setObjectName(u"iconField"_s);
    auto *urlField = new QLineEdit(factory->url->view());
    urlField->setObjectName(u"urlField"_s);
    e->showSubEditor(u"URL"_s, false);
    e->showSubEditor(u"Icon"_s, false);

    // All option buttons are named "option" and the duplicates removed, so the comparison does not
    // depend on how many there are.
    const auto names = [e] {
        QStringList out;
        for (QWidget *w : e->keyboardOrder())
            out << (qobject_cast<KMDEditorButton *>(w) ? u"option"_s : w->objectName());
        out.removeDuplicates();
        return out;
    };
    const QStringList header{u"titleField"_s, u"locationField"_s, u"calendarPopUp"_s, u"templateButton"_s};
    EXPECT_EQ(names(), (header + QStringList{u"iconField"_s, u"urlField"_s, u"option"_s}));
    // Tab stops follow that order, forward and back (as Tab and Shift+Tab walk the chain).
    const auto stop = [e](QWidget *from, bool forward) {
        QWidget *w = from;
        do
            w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        while (w != from && !((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden() && e->isAncestorOf(w)));
        return w;
    };
    const QList<QWidget *> order = e->keyboardOrder();
    // Each neighbouring pair is checked in both directions, because the chain is linked both ways.
    for (qsizetype i = 1; i < order.size(); ++i) {
        EXPECT_EQ(stop(order[i - 1], true), order[i]) << i;
        EXPECT_EQ(stop(order[i], false), order[i - 1]) << i;
    }

    // The method wants the position in the option list, not in the stack of open panes, so the
    // index is looked up there.
    e->hideSubEditorAtIndex(int(e->subEditorStack()->options().indexOf(*SubEditorSectionInfo::SubEditorInfoForType(u"Icon"_s))));
    EXPECT_EQ(names(), (header + QStringList{u"urlField"_s, u"option"_s}));
    // With the Icon pane hidden, its field must leave the chain, and Tab from the template button
    // goes straight to the URL pane.
    EXPECT_EQ(stop(e->templateButton(), true), urlField);
}

} // namespace

namespace {

TEST_F(ItemEditorTest, ATallEditorFitsTheTodayPopoverAndScrollsTheFocusedFieldIntoView)
{
    MinimalItemEditor *e = makeEditor();
    // At 700 pixels this pane alone exceeds the 640 of the popover, so the URL pane below it has
    // to start out of view.
    factory->icon->view()->setMinimumHeight(700);
    auto *urlField = new QLineEdit(factory->url->view());
    urlField->setObjectName(u"urlField"_s);
    // The pane's view has no layout, so the field is placed by hand.
    urlField->setGeometry(10, 4, 200, 22);
    e->showSubEditor(u"Icon"_s, false);
    e->showSubEditor(u"URL"_s, false);

    // The whole column would be taller than the popover; the editor still fits it.
    EXPECT_GT(e->sizeHint().height(), 640);
    EXPECT_LE(e->minimumSizeHint().height(), 640);
    e->resize(380, 640);
    e->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e));
    QScrollArea *scroll = e->subEditorStack()->scrollView();
    // The scroll range is set by the layout, which runs after the window appears, so the test
    // waits for it.
    ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    EXPECT_LE(e->height(), 640);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    // True when the whole widget lies inside the visible part. Its position is mapped to the
    // viewport, so scrolling changes the result.
    const auto shown = [&](QWidget *w) {
        const QRect inViewport(w->mapTo(scroll->viewport(), QPoint()), w->size());
        return scroll->viewport()->rect().contains(inViewport);
    };
    EXPECT_FALSE(shown(urlField));

    // Tab (or a click) into the URL pane's field brings it into view; back in the header, the
    // column stays where it is.
    urlField->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return urlField->hasFocus(); }));
    EXPECT_TRUE(waitUntil([&] { return shown(urlField); }));
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    const int scrolled = scroll->verticalScrollBar()->value();
    // The header is outside the scrolled column, so focusing the title gives no reason to scroll
    // back.
    e->titleField()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
}

TEST_F(ItemEditorTest, TheShownStarStandsBetweenTheCalendarPopUpAndTheTemplateButton)
{
    MinimalItemEditor *e = makeEditor();
    // A hidden star is not in the keyboard order. Showing it has to insert it and rebuild the
    // focus chain, which the last check reads directly.
    EXPECT_FALSE(e->keyboardOrder().contains(e->flaggedButton()));
    e->showFlaggedButton(true);
    const QList<QWidget *> order = e->keyboardOrder();
    const qsizetype star = order.indexOf(e->flaggedButton());
    ASSERT_GE(star, 0);
    EXPECT_EQ(order.value(star - 1), e->calendarPopUp());
    EXPECT_EQ(order.value(star + 1), e->templateButton());
    EXPECT_EQ(e->flaggedButton()->nextInFocusChain(), e->templateButton());
}

} // namespace

// ---- on a real X server (run by EditorsUnderXvfb; skipped elsewhere) ----

namespace {

using km::test::onx::activate;
using km::test::onx::keptGrab;
using km::test::onx::onX;
using km::test::onx::xdotool;

// Answers each search at once with the same three rows, whatever was typed, so the tests can count
// searches and see which item was picked.
class AnsweringDelegate : public KMDTextFieldWithAutocompleteProtocol {
public:
    void beginAutoCompleteForTextField(KMDTextFieldWithAutocomplete *field) override
    {
        ++searches;
        field->completeWithItemsAndTitles({1, 2, 3}, {u"Cafe, Rue A"_s, u"Bakery"_s, u"Bar"_s});
    }
    void textFieldSelectedObject(KMDTextFieldWithAutocomplete *, const QVariant &item) override { picked << item; }
    int searches = 0;
    QVariantList picked;
};

// Distinct colours inside a rectangle of the image (1: nothing drawn there).
int coloursIn(const QImage &image, const QRect &r)
{
    QSet<QRgb> seen;
    // The rectangle is cut to the image, so pixel is not asked for points outside it. A rectangle
    // wholly outside gives 0.
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// Looks for one strongly blue pixel. (0, 0, 255) counts, while (0, 122, 255) does not, because its
// green is above 60.
bool blueIn(const QImage &image, const QRect &r)
{
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                return true;
        }
    return false;
}

TEST(AutocompleteOnX, TypingGoesOnIntoTheFieldWhileTheListShowsAndAClickElsewhereClosesIt)
{
    if (!onX())
        GTEST_SKIP() << "runs on Xvfb through EditorsUnderXvfb";
    QWidget window;
    window.setGeometry(100, 100, 320, 400);
    auto *field = new KMDTextFieldWithAutocomplete(&window);
    field->setGeometry(10, 10, 220, 24);
    auto *other = new QPushButton(u"other"_s, &window);
    other->setGeometry(10, 350, 100, 30);
    AnsweringDelegate delegate;
    field->setAutocompleteDelegate(&delegate);
    ASSERT_TRUE(activate(&window));
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));

    ASSERT_TRUE(xdotool({u"key"_s, u"c"_s}));
    ASSERT_TRUE(waitUntil([&] { return field->isCompletionListShown(); }));
    // Qt has to know the list as the active popup, which is also why a click elsewhere can close
    // it.
    EXPECT_EQ(QApplication::activePopupWidget(), field->autocompleteWindow());
    EXPECT_EQ(field->autocompleteWindow()->geometry().topLeft(), field->mapToGlobal(QPoint(0, field->height())));
    // The popup holds the keyboard; the keys still land in the field and each one searches.
    ASSERT_TRUE(xdotool({u"type"_s, u"--delay"_s, u"50"_s, u"af"_s}));
    // One search for the first key and one for each of the two typed now make three, and the text
    // is complete.
    EXPECT_TRUE(waitUntil([&] { return field->text() == u"caf"_s && delegate.searches == 3; })) << field->text().toStdString();
    EXPECT_TRUE(field->isCompletionListShown());
    EXPECT_EQ(QApplication::focusWidget(), field);

    // Down and Return from the keyboard pick the first row.
    ASSERT_TRUE(xdotool({u"key"_s, u"Down"_s, u"Return"_s}));
    // The items are 1, 2 and 3, so 1 is the first row: Down selects it from a list where nothing
    // was selected before.
    EXPECT_TRUE(waitUntil([&] { return delegate.picked == QVariantList{1}; }));
    EXPECT_FALSE(field->isCompletionListShown());

    // Shown again, a click elsewhere closes it.
    ASSERT_TRUE(xdotool({u"key"_s, u"e"_s}));
    ASSERT_TRUE(waitUntil([&] { return field->isCompletionListShown(); }));
    const QPoint elsewhere = other->mapToGlobal(other->rect().center());
    ASSERT_TRUE(xdotool({u"mousemove"_s, QString::number(elsewhere.x()), QString::number(elsewhere.y()), u"click"_s, u"1"_s}));
    EXPECT_TRUE(waitUntil([&] { return !field->isCompletionListShown(); }));
    // The items are dropped as well as the window, and the click has picked nothing, so picked
    // still holds the one earlier choice.
    EXPECT_TRUE(waitUntil([&] { return field->completionItems().isEmpty(); }));
    EXPECT_EQ(delegate.picked, QVariantList{1});
}

TEST_F(ItemEditorTest, OnXTabThroughTheIconAndURLPanesFollowsTheStack)
{
    if (!onX())
        GTEST_SKIP() << "runs on Xvfb through EditorsUnderXvfb";
    MinimalItemEditor *e = makeEditor();
    auto *iconField = new QLineEdit(factory->icon->view());
    iconField->setObjectName(u"iconField"_s);
    auto *urlField = new QLineEdit(factory->url->view());
    urlField->setObjectName(u"urlField"_s);
    e->showSubEditor(u"URL"_s, false);
    e->showSubEditor(u"Icon"_s, false);
    e->setGeometry(100, 100, 380, 640);
    ASSERT_TRUE(activate(e));
    e->titleField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return e->titleField()->hasFocus(); }));

    const QList<QWidget *> order = e->keyboardOrder();
    // Four header controls, the two pane fields and at least one option button make seven. A
    // shorter order would let the loops pass having tested too little.
    ASSERT_GE(order.size(), 7);
    // The focus is already on the first widget, so the first Tab should lead to index 1. Waiting
    // after each key keeps the next one from overtaking the focus change.
    for (qsizetype i = 1; i < order.size(); ++i) {
        ASSERT_TRUE(xdotool({u"key"_s, u"Tab"_s}));
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == order[i]; }))
            << i << " " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    }
    // The focus now stands on the last widget, so the first step back leads to the one before it.
    for (qsizetype i = order.size() - 2; i >= 0; --i) {
        ASSERT_TRUE(xdotool({u"key"_s, u"shift+Tab"_s}));
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == order[i]; })) << i;
    }
}

TEST_F(ItemEditorTest, OnXGrabsOfTheOptionBarAndTheStatusPaneAreKept)
{
    if (!onX())
        GTEST_SKIP() << "runs on Xvfb through EditorsUnderXvfb";
    MinimalItemEditor *e = makeEditor();
    e->showSubEditor(u"Icon"_s, false);
    e->setGeometry(100, 100, 380, 640);
    ASSERT_TRUE(activate(e));
    KMDEditorFieldPicker *bar = e->fieldPicker();
    const QImage image = keptGrab(bar, u"option-bar.png"_s);
    ASSERT_EQ(image.size(), bar->size() * bar->devicePixelRatioF());
    // One drawn cell per option with empty gaps between; only the open pane's button glows.
    const QList<KMDEditorButton *> buttons = bar->buttons();
    // One button for each of the options Icon, Tags and URL, in that order, which is why the open
    // Icon pane is index 0 below.
    ASSERT_EQ(buttons.size(), 3);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const QRect cell = buttons[i]->geometry();
        EXPECT_GT(coloursIn(image, cell), 1) << i;
        EXPECT_EQ(blueIn(image, cell), i == 0) << i;
        if (i + 1 < buttons.size()) {
            // The rectangle starts and ends a little away from the two buttons, so their edges do
            // not count. A single colour in it means that nothing is drawn in the gap.
            EXPECT_EQ(coloursIn(image, QRect(QPoint(cell.right() + 2, cell.top()), QPoint(buttons[i + 1]->geometry().left() - 2, cell.bottom()))), 1) << i;
        }
    }

    StatusController status;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(status.view());
    window.setGeometry(100, 100, 360, status.paneHeight() + 10);
    ASSERT_TRUE(activate(&window));
    const QImage pane = keptGrab(status.view(), u"status-pane.png"_s);
    ASSERT_EQ(pane.size(), status.view()->size() * status.view()->devicePixelRatioF());
    // The two rows: each pop-up drawn where the pane placed it, the sensitivity row below the status row.
    for (QWidget *popUp : {static_cast<QWidget *>(status.statusPopUp()), static_cast<QWidget *>(status.sensitivityPopUp())}) {
        const QRect r(popUp->mapTo(status.view(), QPoint()), popUp->size());
        EXPECT_GT(coloursIn(pane, r), 2);
    }
    // The lower pop-up has to start after the upper one's last pixel row. With the upper one at 10
    // and 24 high, that row is 33, so the lower one must begin at 34 or further down.
    EXPECT_GT(status.sensitivityPopUp()->mapTo(status.view(), QPoint()).y(),
              status.statusPopUp()->mapTo(status.view(), QPoint()).y() + status.statusPopUp()->height() - 1);
}

} // namespace

namespace {

// QLineEdit reports the end of editing both on Return and when it loses the focus. Closing the
// editor from within that Return could therefore report it twice, or save twice, so each effect is
// counted and must be exactly one.
TEST_F(ItemEditorTest, ReturnInAnAlarmCountEndsItsEditingAndSavesTheEditorOnce)
{
    MinimalItemEditor *e = makeEditor();
    // The row is a child of the time pane's view, so it belongs to this editor and its Return can
    // find the way there.
    auto *row = new RelativeAlarmRowView(time.view());
    row->setRelativeAlarmTrigger(900);
    e->setItemTitle(u"Dentist"_s);
    e->show();
    QSignalSpy finished(row->textField(), &QLineEdit::editingFinished);
    QTest::keyClick(row->textField(), Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(e->saves, 1);
    EXPECT_EQ(host.cancels, 1);
}

} // namespace

} // namespace kmd_calendar_item_editor_controller_test

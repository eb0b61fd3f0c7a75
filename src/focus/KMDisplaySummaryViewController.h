// The read-only summary popover of one item (task, event or note): a rich text summary in a
// scrolling text view whose links act (flag star, subtask check boxes, task titles) or go to the
// desktop, sized to its text. A note whose body is not on this computer is first downloaded
// under a progress overlay. The builders of the text are in KMDisplaySummaryViewControllerText.cpp.
#pragma once

#include "foundation/NoQuickLookTextView.h"
#include "platform/base/Error.h"
#include "store/AlmanderID.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTextCharFormat>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class KMCalCalendarStore;
class KMCalEvent;
class KMCalNote;
class KMCalTask;
class QTextDocument;
namespace km::ostore {
class ManagedObject;
}

class KMDisplaySummaryViewController : public QWidget, public NoQuickLookTextView::Delegate {
    Q_OBJECT
public:
    static constexpr double kMargin = 5;
    static constexpr int kFirstWidth = 480, kFirstHeight = 200;
    static constexpr int kMinWidth = 275, kMaxWidth = 480, kMaxNoteWidth = 800, kMaxHeight = 600;
    static constexpr double kMeasureHeight = 3000;
    static constexpr qsizetype kHTMLNotesLimit = 15000;
    static inline const QString kUserActivityType = QStringLiteral("net.larvickworks.almander.view");
    static inline const QString kFontSizeKey = QStringLiteral("KMDetailViewFontSize");

    // The published activity; on this platform it is kept for inspection and goes nowhere.
    struct UserActivity {
        QString activityType;
        QString title;
        QVariantMap userInfo;
        bool current = false;
    };

    static std::unique_ptr<KMDisplaySummaryViewController> displaySummaryViewController(const AlmanderID &identifier);
    // Makes this controller the summary content of the calendar views (null factory undoes it).
    static void registerAsSummaryContent();
    static void unregisterSummaryContent();
    ~KMDisplaySummaryViewController() override;

    const std::optional<AlmanderID> &almanderID() const { return m_almanderID; }
    void setAlmanderID(const std::optional<AlmanderID> &identifier) { m_almanderID = identifier; }

    qreal largeFontSize() const { return m_largeFontSize; }
    qreal regularFontSize() const { return m_regularFontSize; }
    const QFont &regFont() const { return m_regFont; }
    qreal fontLineHeight();
    NoQuickLookTextView *textView() const { return m_textView; }
    const QTextDocument *body() const { return m_body.get(); }
    QSize preferredContentSize() const { return m_preferredContentSize; }
    QSize sizeHint() const override { return m_preferredContentSize; }
    bool isTravelEvent() const { return m_isTravelEvent; }
    QLabel *downloadingNoteProgress() const { return m_downloadingNoteProgress; }
    const std::optional<UserActivity> &userActivity() const { return m_userActivity; }

    // ---- life cycle (the widget's show and hide events call them) ----
    void viewDidLoad();
    void viewWillAppear();
    void viewWillDisappear();
    void keyDown(QKeyEvent *event);
    void cancelOperation();

    // ---- text view delegate ----
    void textViewClickedOnLinkAtIndex(NoQuickLookTextView *view, const QVariant &link, int index) override;
    QMenu *textViewMenuForEventAtIndex(NoQuickLookTextView *view, QMenu *menu, int index) override;

    // ---- internal operations ----
    void showItemSummary(km::ostore::ManagedObject *object);
    void noteBodyFetched(const km::Error &error, KMCalNote *note);
    void layoutSummary();
    // True when the link was handled here; false leaves it to the desktop.
    bool handleLink(const QVariant &link);
    void toggleFlag(km::ostore::ManagedObject *object, KMCalCalendarStore *store);
    void toggleCompletion(KMCalTask *task);
    void setUpUserActivity(const QString &title);

    // ---- the summary text ----
    void showTaskSummary(KMCalTask *task);
    void showEventSummary(KMCalEvent *event);
    void showNoteSummary(KMCalNote *note);
    static QImage percentCompleteImage(qint64 percent, qreal height);
    static bool titleHasDetectableData(const QString &text);
    // An image of ours by name; null when there is none.
    static QImage namedImage(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit KMDisplaySummaryViewController(const AlmanderID &identifier);

    // A piece of a line: text with its format, or an image (a one-character attachment).
    struct Piece {
        QString text;
        QTextCharFormat format;
        QImage image;
        double baselineOffset = 0;
    };
    using Line = QList<Piece>;

    // ---- text building (KMDisplaySummaryViewControllerText.cpp) ----
    Line styledText(const QString &text, const QColor &color, const QFont &font, const QString &link = {}) const;
    Line attachmentString(const QImage &image, bool tinted, double baselineOffset, const QString &link = {});
    void appendAsLine(const Line &line, double indent = -1);
    void appendLine(const QString &text, const QColor &color, const QFont &font);
    void appendNewLine();
    void clearBody();
    void appendLocations(km::ostore::ManagedObject *item, bool isTask);
    void appendSubtasks(KMCalTask *task, qreal indent, const QFont &font);
    void appendRecurrence(km::ostore::ManagedObject *item);
    void appendAlarms(km::ostore::ManagedObject *item);
    void appendURL(km::ostore::ManagedObject *item);
    void appendTags(km::ostore::ManagedObject *item);
    void appendCalendar(km::ostore::ManagedObject *item, bool isTask);
    void appendNotes(km::ostore::ManagedObject *item);
    void appendProjectLine(km::ostore::ManagedObject *project, const QString &title, Line tail);
    static QString projectTitle(KMCalTask *task);
    void markDetectedLinks(QTextDocument *document);
    void startNoteBodyDownload(KMCalNote *note);

    std::optional<AlmanderID> m_almanderID;
    std::unique_ptr<QTextDocument> m_body;
    QHash<QString, QImage> m_images; // resources of the text, by name
    qreal m_largeFontSize = 15;
    qreal m_regularFontSize = 13;
    std::optional<qreal> m_fontLineHeight;
    QFont m_regFont;
    bool m_isTravelEvent = false;
    bool m_loaded = false;
    NoQuickLookTextView *m_textView = nullptr;
    QPointer<QLabel> m_downloadingNoteProgress;
    QSize m_preferredContentSize{kFirstWidth, kFirstHeight};
    std::optional<UserActivity> m_userActivity;
};

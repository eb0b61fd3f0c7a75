/*
 * Keeps a vertical column of editor panes in step with a list of shown entries, each a pane and
 * the divider above it. A section type or option index is resolved to a pane through the factory
 * callback, placed by counting permanent panes and the field picker's active options, then
 * inserted into list and layout. The list changes at once, while an animated open or close ends
 * later in a callback and is counted in m_running. Panes are borrowed, so their views are
 * unparented on removal. Options, picker and permanent panes must be set before optional panes are
 * placed.
 */
#include "editors/KMDSubEditorStack.h"

#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Asks for the column's whole height (the window grows with its panes up to what its host
// allows) and needs no more than a few lines when the host is shorter.
class SubEditorScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // QScrollArea limits its own hint to a modest size, so the content's hint is returned instead,
    // plus the frame on both sides.
    QSize sizeHint() const override
    {
        const int f = 2 * frameWidth();
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return QSize(content.width() + f, content.height() + f);
    }
    // The width comes from the content because the horizontal scroll bar is off: anything narrower
    // would cut panes off with no way to reach the rest. The height may shrink to the base value
    // since the column scrolls vertically.
    QSize minimumSizeHint() const override
    {
        const QSize base = QScrollArea::minimumSizeHint();
        return QSize(widget() ? widget()->minimumSizeHint().width() + 2 * frameWidth() : base.width(), base.height());
    }
};

} // namespace

// The limits are inclusive: a height of 50 gives 0.1, 51 gives 0.2 and 101 gives 0.3 seconds.
double subEditorAnimationDuration(int height)
{
    if (height <= 50)
        return 0.1;
    if (height <= 100)
        return 0.2;
    return 0.3;
}

// Example: pins {0, 2}, option 3 and active options {0, 1, 5} give 1 permanent pane before the
// optional ones plus 2 active options before option 3, so index 3. With only 2 panes shown the
// result is cut to 2 and beyondEnd becomes true.
int subEditorInsertIndex(const QList<int> &permanentPins, int optionIndex, const QSet<int> &activeOptions,
                         int shownCount, bool *beyondEnd)
{
    int permanent = int(permanentPins.size());
    for (int i = 0; i < permanentPins.size(); ++i)
        if (permanentPins[i] == 2) {
            permanent = i;
            break;
        }
    int before = 0;
    // An option index of -1 (type not offered) counts no predecessors, so the pane goes directly
    // after the upper permanent panes. The set has no order, hence the full count.
    if (optionIndex >= 0)
        for (int active : activeOptions)
            before += active < optionIndex ? 1 : 0;
    const int index = permanent + before;
    if (beyondEnd)
        *beyondEnd = index > shownCount;
    return index > shownCount ? shownCount : index;
}

QStringList sectionsRequiredForInfo(const KMDEditorSectionInputs &in)
{
    QStringList out;
    // A colour without an icon is enough to need the Icon pane.
    if (!in.icon.isEmpty() || in.hasItemColor)
        out << QStringLiteral("Icon");
    if (in.tagCount > 0)
        out << QStringLiteral("Tags");
    if (!in.URL.isEmpty())
        out << QStringLiteral("URL");
    if (!in.notes.isEmpty())
        out << QStringLiteral("Comments");
    if (in.attachmentCount > 0)
        out << QStringLiteral("Attachments");
    if (in.photoCount > 0)
        out << QStringLiteral("Photos");
    return out;
}

KMDSubEditorStack::KMDSubEditorStack(PaneForType paneForType, QObject *parent)
    : QObject(parent), m_paneForType(std::move(paneForType)), m_stack(new QWidget)
{
    m_stack->setObjectName(QStringLiteral("subEditorStackView"));
    m_layout = new QVBoxLayout(m_stack);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The stretch stays behind the inserted panes and takes up spare height, which holds the
    // closing divider at the bottom.
    m_layout->addStretch(1);
    m_closingDivider = makeDivider();
    m_layout->addWidget(m_closingDivider);
}

KMDSubEditorStack::~KMDSubEditorStack()
{
    // The panes belong to their factory: take their views out before the column goes.
    for (const Entry &e : m_shown)
        if (e.pane && e.pane->view()) {
            e.pane->view()->setParent(nullptr);
        }
    // setWidget made the scroll area the owner of the column, so deleting the area deletes the
    // column too. Only a column that was never put in one is deleted directly.
    if (m_scrollView)
        delete m_scrollView.data();
    else
        delete m_stack;
}

QScrollArea *KMDSubEditorStack::scrollView()
{
    if (m_scrollView)
        return m_scrollView;
    auto *area = new SubEditorScrollArea;
    area->setObjectName(QStringLiteral("subEditorScrollView"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidget(m_stack);
    m_scrollView = area;
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Focus that leaves the application or goes to a widget outside the column must not move
        // the scroll position.
        if (!now || !m_stack->isAncestorOf(now))
            return;
        scrollWidgetIntoView(now);
        // Again once pending layouts have run (a pane that just opened still grows).
        QTimer::singleShot(0, this, [this, w = QPointer<QWidget>(now)] {
            // By the time the event loop gets here the widget may be deleted or the focus may have
            // moved on. In both cases the second scroll is dropped.
            if (w && w->hasFocus())
                scrollWidgetIntoView(w);
        });
    });
    return area;
}

void KMDSubEditorStack::scrollWidgetIntoView(QWidget *widget)
{
    if (!m_scrollView || !widget || !m_stack->isAncestorOf(widget))
        return;
    // The column's layout may still be pending (a pane just opened).
    if (QLayout *layout = m_stack->layout())
        layout->activate();
    // The widget's whole rectangle (ensureWidgetVisible would bring only a text field's caret).
    constexpr int kMargin = 4;
    // The rectangle is in column coordinates, the same scale as the scroll bar's value. Activating
    // the layout first makes these coordinates current.
    const QRect r(widget->mapTo(m_stack, QPoint()), widget->size());
    QScrollBar *bar = m_scrollView->verticalScrollBar();
    const int top = bar->value();
    const int height = m_scrollView->viewport()->height();
    // With a viewport 200 high at value 0, a widget at y 180 and 50 high ends at 230, so the bar
    // moves to min(176, 34) = 34. If it were 300 high, min(176, 284) = 176 would show its top
    // rather than its end.
    if (r.top() - kMargin < top)
        bar->setValue(r.top() - kMargin);
    else if (r.bottom() + 1 + kMargin > top + height)
        bar->setValue(std::min(r.top() - kMargin, r.bottom() + 1 + kMargin - height));
}

// The divider has no parent until the layout takes it in. Its line is simply the filled
// background, so autoFillBackground is needed for the colour to show.
QFrame *KMDSubEditorStack::makeDivider() const
{
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("subEditorDivider"));
    line->setFixedHeight(1);
    line->setContentsMargins(8, 0, 8, 0);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f));
    line->setPalette(p);
    return line;
}

// Positions follow the list order. The stored list also supplies the pins for placing optional
// panes and tells removeAllSubEditors which panes to spare.
void KMDSubEditorStack::setPermanentSubEditors(const QList<SubEditorViewController *> &panes)
{
    m_permanent = panes;
    for (int i = 0; i < panes.size(); ++i)
        addSubEditor(panes[i], i, false);
}

// Panes added earlier were not told they became active, so they are told here together. Panes
// added afterwards get the call from addSubEditor. Each call with true notifies all shown panes
// again.
void KMDSubEditorStack::setSetupIsDone(bool done)
{
    m_setupIsDone = done;
    if (done)
        for (const Entry &e : m_shown)
            if (e.pane)
                e.pane->viewBecameActive();
}

// An entry whose pane has been destroyed comes out as null, so callers have to check.
QList<SubEditorViewController *> KMDSubEditorStack::visibleSubEditors() const
{
    QList<SubEditorViewController *> out;
    for (const Entry &e : m_shown)
        out << e.pane.data();
    return out;
}

SubEditorViewController *KMDSubEditorStack::subEditorViewControllerForSectionType(const QString &type) const
{
    // The factory is asked only for known types. An unknown type, a missing factory and a null
    // answer all end in the same warning and a null result.
    SubEditorViewController *pane =
        SubEditorSectionInfo::knownTypes().contains(type) && m_paneForType ? m_paneForType(type) : nullptr;
    if (!pane)
        KM_LOG_WARN(QStringLiteral("Invalid section type passed to %1").arg(QStringLiteral("subEditorViewControllerForSectionType:")));
    return pane;
}

int KMDSubEditorStack::optionIndexOfType(const QString &type) const
{
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options[i].type == type)
            return i;
    return -1;
}

int KMDSubEditorStack::insertIndexForSubEditorType(const SubEditorSectionInfo &info) const
{
    QList<int> pins;
    // A null pane counts as pin 0, so it still takes a place and does not end the upper group.
    for (SubEditorViewController *pane : m_permanent)
        pins << (pane ? pane->pinToPosition() : 0);
    bool beyond = false;
    const int index = subEditorInsertIndex(pins, optionIndexOfType(info.type),
                                           m_fieldPicker ? m_fieldPicker->activeOptions() : QSet<int>(),
                                           int(m_shown.size()), &beyond);
    if (beyond)
        KM_LOG_WARN(QStringLiteral("%1 is having problems trying to figure out where to put subEditor <%2>.  I'll put it at the end.")
                        .arg(QStringLiteral("_insertIndexForSubEditorType:"), info.type));
    return index;
}

void KMDSubEditorStack::addSubEditor(SubEditorViewController *pane, int index, bool animated)
{
    // A view that already has a parent is taken as placed, which keeps a pane from being entered
    // twice.
    if (!pane || !pane->view() || pane->view()->parentWidget())
        return;
    index = std::clamp(index, 0, int(m_shown.size()));
    QFrame *divider = makeDivider();
    pane->viewWillBecomeActive();
    pane->setBecomeFirstResponderWhenBecomingActive(animated);
    m_shown.insert(index, Entry{pane, divider});
    // Each entry fills two layout slots, divider then view: entry 0 uses slots 0 and 1, entry 1
    // uses 2 and 3. The stretch and closing divider move down behind them.
    m_layout->insertWidget(2 * index, divider);
    m_layout->insertWidget(2 * index + 1, pane->view());
    pane->view()->show();
    divider->show();
    // Listeners already see the new entry here, though an animated pane has not started to grow.
    emit subEditorsChanged();
    if (!animated) {
        if (m_setupIsDone)
            pane->viewBecameActive();
        return;
    }
    QWidget *view = pane->view();
    const int h = pane->paneHeight();
    // Starting from zero height keeps the pane from flashing at full size before the animation
    // takes over.
    view->setMaximumHeight(0);
    auto *group = new QParallelAnimationGroup(this);
    auto *grow = new QPropertyAnimation(view, "maximumHeight", group);
    grow->setDuration(int(subEditorAnimationDuration(h) * 1000));
    grow->setStartValue(0);
    grow->setEndValue(h);
    QPointer<SubEditorViewController> guard(pane);
    connect(group, &QAbstractAnimation::finished, this, [this, guard, view] {
        // The cap is lifted after opening, otherwise the pane could never grow beyond the height
        // it was opened with.
        if (view)
            view->setMaximumHeight(QWIDGETSIZE_MAX);
        if (guard && m_setupIsDone)
            guard->viewBecameActive();
        animationEnded();
    });
    ++m_running;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void KMDSubEditorStack::removeSubEditor(SubEditorViewController *pane, bool animated)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_shown.size(); ++i)
        if (m_shown[i].pane == pane)
            at = i;
    // The test for a null pane matters even after a match, because an entry whose pane was
    // destroyed also compares equal to null.
    if (at < 0 || !pane)
        return;
    QFrame *divider = m_shown[at].divider;
    // The entry leaves the list before any animation, so visibleSubEditors no longer reports a
    // pane that is still shrinking.
    m_shown.removeAt(at);
    emit subEditorsChanged();
    QPointer<QWidget> view = pane->view();
    // Shared by both ways of closing. Clearing the parent lets addSubEditor accept the pane again,
    // and resetting the maximum height undoes the 0 left by the shrink animation. If the view is
    // gone, the divider is still removed.
    auto takeOut = [this, divider, view] {
        if (view) {
            m_layout->removeWidget(view);
            view->hide();
            view->setParent(nullptr);
            view->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        m_layout->removeWidget(divider);
        delete divider;
    };
    if (!animated || !view) {
        takeOut();
        return;
    }
    const int h = pane->paneHeight();
    view->setMaximumHeight(h);
    auto *group = new QParallelAnimationGroup(this);
    auto *shrink = new QPropertyAnimation(view, "maximumHeight", group);
    shrink->setDuration(int(subEditorAnimationDuration(h) * 1000));
    shrink->setStartValue(h);
    shrink->setEndValue(0);
    connect(group, &QAbstractAnimation::finished, this, [this, takeOut] {
        takeOut();
        animationEnded();
    });
    ++m_running;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void KMDSubEditorStack::animationEnded()
{
    // When animations overlap, the signal comes once, after the last one ends. Panes added or
    // removed without animation do not count.
    if (--m_running == 0)
        emit animationsFinished();
}

void KMDSubEditorStack::showSubEditor(const QString &type, bool animated)
{
    const auto info = SubEditorSectionInfo::SubEditorInfoForType(type);
    if (!info)
        return;
    const int index = optionIndexOfType(info->type);
    if (index >= 0)
        showSubEditorAtIndex(index, true, animated);
}

// The index refers to the editor's options, not to the shown list; insertIndexForSubEditorType
// converts it to a column position.
void KMDSubEditorStack::showSubEditorAtIndex(int index, bool updateFieldPickerButtonState, bool animated)
{
    if (index < 0 || index >= m_options.size())
        return;
    SubEditorViewController *pane = subEditorViewControllerForSectionType(m_options[index].type);
    if (!pane)
        return;
    addSubEditor(pane, insertIndexForSubEditorType(m_options[index]), animated);
    if (updateFieldPickerButtonState && m_fieldPicker)
        m_fieldPicker->setOptionAtIndexToState(index, 1);
}

void KMDSubEditorStack::hideSubEditorAtIndex(int index, bool updateFieldPickerButtonState, bool animated)
{
    if (index < 0 || index >= m_options.size())
        return;
    if (SubEditorViewController *pane = subEditorViewControllerForSectionType(m_options[index].type))
        removeSubEditor(pane, animated);
    if (updateFieldPickerButtonState && m_fieldPicker)
        m_fieldPicker->setOptionAtIndexToState(index, 0);
}

void KMDSubEditorStack::addSections(const QStringList &types, const std::function<bool(int)> &enableOption)
{
    for (const QString &type : types) {
        const int index = optionIndexOfType(type);
        if (index < 0 || (enableOption && !enableOption(index)))
            continue;
        // The picker button is turned on with each pane because the next pane's position is
        // counted from the active options. The column order therefore follows the options, not the
        // order of the types.
        showSubEditorAtIndex(index, true, false);
    }
}

QStringList KMDSubEditorStack::subEditorsToAutomaticallyOpenForKey(const QString &key)
{
    return KMDEditorFieldPicker::SubEditorsToAutomaticallyOpenForKey(key);
}

void KMDSubEditorStack::removeAllSubEditors()
{
    // Works on a copy, since removeSubEditor takes entries out of m_shown during the loop.
    const QList<Entry> shown = m_shown;
    for (const Entry &e : shown)
        if (e.pane && !m_permanent.contains(e.pane.data()))
            removeSubEditor(e.pane, false);
    if (m_fieldPicker)
        m_fieldPicker->resetSelectedOptions();
}

SubEditorViewController *KMDSubEditorStack::subEditorAtPoint(const QPoint &point) const
{
    // Each pane owns the band from the top of its divider to the top of the next divider.
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const QRect top = m_shown[i].divider->geometry();
        const int bottom = i + 1 < m_shown.size() ? m_shown[i + 1].divider->geometry().top()
                                                  : m_closingDivider->geometry().top();
        // The band includes its top edge but not its bottom: with dividers at y 0 and 101, y 100
        // belongs to the first pane and 101 to the second. Points on or below the closing divider
        // give null.
        if (point.x() >= top.left() && point.x() <= top.right() && point.y() >= top.top() && point.y() < bottom)
            return m_shown[i].pane;
    }
    return nullptr;
}

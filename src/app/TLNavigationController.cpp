/*
 * Keeps a stack of child controllers and slides between its top two. Both
 * reallyPushViewControllerAnimated and popViewControllerAnimated go through replaceViewController,
 * which places the incoming widget, starts the slide and returns at once. Hiding the outgoing
 * widget, the appearance hooks and the back button's fade follow later from finished signals,
 * while the stack is already in its new state. Entries are guarded pointers, so lookups go through
 * viewControllers(), which skips controllers deleted elsewhere.
 */
#include "app/TLNavigationController.h"

#include "platform/base/Log.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Used for the slide and then again for the back button's fade, so a transition with both takes
// about 500 ms.
constexpr int kAnimationMs = 250;   // the toolkit's usual duration
// The cap includes the padding, which leaves 78 for the text itself.
constexpr double kMaximumLabelWidth = 98;
constexpr double kLabelPadding = 20;
} // namespace

TLNavigationController::TLNavigationController(QWidget *parent) : TLViewController(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

TLNavigationController::~TLNavigationController()
{
    // Iterates over a copy because removeViewController takes entries out of m_stack.
    const auto stack = m_stack;
    for (const auto &c : stack)
        if (c)
            removeViewController(c);
}

void TLNavigationController::setNavigationBar(QWidget *bar)
{
    m_navigationBar = bar;
    if (bar) {
        bar->setParent(this);
        bar->setGeometry(0, 0, width(), bar->height());
        bar->show();
    }
}

void TLNavigationController::setRootViewController(TLViewController *controller)
{
    if (controller == m_root)
        return;
    m_root = controller;
    if (controller)
        setupRootViewController();
}

void TLNavigationController::setupRootViewController()
{
    TLViewController *root = m_root;
    root->viewWillAppear(false);
    root->setParent(this);
    if (m_resizeChildren)
        root->setGeometry(contentArea());
    // setParent hides a widget, so it has to be shown again here.
    root->show();
    // The connection made in addViewController reports only later title changes, so the present
    // title is applied by hand.
    updateWindowTitleWithViewController(root);
    addViewController(root);
    root->viewDidAppear(false);
}

QRect TLNavigationController::contentArea() const
{
    const int bar = m_navigationBar ? m_navigationBar->height() : 0;
    // Clamped for a widget shorter than its bar: with height 30 and a bar of 40 the area has
    // height 0, not -10.
    return QRect(0, bar, width(), std::max(0, height() - bar));
}

void TLNavigationController::resizeEvent(QResizeEvent *event)
{
    TLViewController::resizeEvent(event);
    if (m_navigationBar)
        m_navigationBar->setGeometry(0, 0, width(), m_navigationBar->height());
    // Only the top controller follows the resize; a covered one gets the current area from
    // replaceViewController when it comes back.
    if (m_resizeChildren)
        if (TLViewController *top = currentViewController())
            top->setGeometry(contentArea());
}

void TLNavigationController::setBackButton(QAbstractButton *button)
{
    m_backButton = button;
    if (!button)
        return;
    // The unique connection keeps one click from popping twice when the same button is set again.
    connect(button, &QAbstractButton::clicked, this, &TLNavigationController::backButtonAction, Qt::UniqueConnection);
    auto *effect = new QGraphicsOpacityEffect(button);
    effect->setOpacity(0);
    button->setGraphicsEffect(effect);
    button->hide();
}

QList<TLViewController *> TLNavigationController::viewControllers() const
{
    QList<TLViewController *> out;
    for (const auto &c : m_stack)
        if (c)
            out << c.data();
    return out;
}

TLViewController *TLNavigationController::currentViewController() const
{
    const auto list = viewControllers();
    return list.isEmpty() ? nullptr : list.last();
}

TLViewController *TLNavigationController::previousViewController() const
{
    const auto list = viewControllers();
    // For a stack of root, A, B the size is 3, so index 1 gives A.
    return list.size() < 2 ? nullptr : list.at(list.size() - 2);
}

void TLNavigationController::addViewController(TLViewController *controller)
{
    m_stack.append(controller);
    controller->m_navigationController = this;
    // The top is looked up when the signal fires, so a title change in a covered controller does
    // not put its title on the window.
    connect(controller, &QWidget::windowTitleChanged, this, [this] { updateWindowTitleWithViewController(currentViewController()); });
}

// Only ends the stack's tie to the controller: it is neither deleted nor reparented here.
void TLNavigationController::removeViewController(TLViewController *controller)
{
    m_stack.removeAll(controller);
    controller->m_navigationController = nullptr;
    disconnect(controller, &QWidget::windowTitleChanged, this, nullptr);
}

void TLNavigationController::updateWindowTitleWithViewController(TLViewController *controller)
{
    // A null title leaves the window's title alone; an empty but non-null one clears it.
    if (controller && !controller->windowTitle().isNull())
        window()->setWindowTitle(controller->windowTitle());
}

QDialog *TLNavigationController::pushViewControllerAnimated(TLViewController *controller, bool)
{
    auto *sheet = new QDialog(this);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout reparents the controller to the sheet, and the sheet deletes itself on close, so
    // the controller goes with it unless it is reparented first.
    layout->addWidget(controller);
    sheet->setWindowTitle(controller->windowTitle());
    sheet->open();
    return sheet;
}

void TLNavigationController::reallyPushViewControllerAnimated(TLViewController *controller, bool animated)
{
    // Read before addViewController, after which the current controller would be the new one.
    TLViewController *top = currentViewController();
    controller->setParent(this);
    addViewController(controller);
    replaceViewController(top, controller, animated, +1);
    updateWindowTitleWithViewController(controller);
}

void TLNavigationController::popViewControllerAnimated(bool animated)
{
    if (viewControllers().size() <= 1) {
        // Callers check first; popping the root would leave the view empty.
        KM_LOG_ERROR(QStringLiteral("[TLNavigationController popViewControllerAnimated] Cannot pop view controller: "
                                    "TLNavigationController must have at least 1 child view controller"));
        return;
    }
    TLViewController *top = currentViewController();
    TLViewController *previous = previousViewController();
    replaceViewController(top, previous, animated, -1);
    updateWindowTitleWithViewController(previous);
    // Must come before updateBackButtonTitle, which reads the shortened stack: popping B from
    // root, A, B leaves A on top, and the button takes the root's title. The slide still holds the
    // popped controller, whose viewDidDisappear comes later.
    removeViewController(top);
    updateBackButtonTitle();
}

void TLNavigationController::backButtonAction()
{
    if (viewControllers().size() > 1)
        popViewControllerAnimated(true);
}

void TLNavigationController::replaceViewController(TLViewController *from, TLViewController *to, bool animated, int direction)
{
    setMinimumSize(QSize());
    updateGeometry();
    const QRect area = contentArea();
    if (m_resizeChildren)
        to->setGeometry(area);
    else
        to->move(area.topLeft());
    to->show();
    to->raise();
    // Raised last so that the controllers slide beneath the bar.
    if (m_navigationBar)
        m_navigationBar->raise();

    auto *slide = new QParallelAnimationGroup(this);
    const QPoint origin = to->pos();
    auto *in = new QPropertyAnimation(to, "pos", slide);
    in->setDuration(kAnimationMs);
    // With a width of 400, a push (+1) brings the new widget from x 400 to 0 and sends the old one
    // from 0 to -400; a pop (-1) starts at -400 and sends the old one to 400.
    in->setStartValue(origin + QPoint(direction * area.width(), 0));
    in->setEndValue(origin);
    slide->addAnimation(in);
    if (from) {
        auto *out = new QPropertyAnimation(from, "pos", slide);
        out->setDuration(kAnimationMs);
        out->setStartValue(from->pos());
        out->setEndValue(from->pos() - QPoint(direction * area.width(), 0));
        slide->addAnimation(out);
    }
    // Counted down once in finish, after the fade or right after the slide if there is none, so
    // isTransitioning covers both phases.
    ++m_running;
    // Guarded because either controller may be deleted before the animations end.
    QPointer<TLViewController> incoming(to), outgoing(from);
    connect(slide, &QAbstractAnimation::finished, this, [this, incoming, outgoing, animated] {
        if (outgoing)
            outgoing->hide();
        const bool toRoot = incoming && incoming == m_root;
        QAbstractButton *button = m_backButton;
        auto finish = [this, incoming, outgoing, animated, toRoot] {
            if (toRoot && m_backButton)
                m_backButton->hide();
            if (incoming)
                incoming->viewDidAppear(animated);
            if (outgoing)
                outgoing->viewDidDisappear(animated);
            --m_running;
        };
        auto *effect = button ? qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect()) : nullptr;
        // Without a button, or without the opacity effect from setBackButton, there is nothing to
        // fade and the transition ends here.
        if (!effect) {
            finish();
            return;
        }
        // Shown before fading in, but hidden only in finish, after fading out; otherwise the fade
        // would not be seen.
        if (!toRoot)
            button->show();
        auto *fade = new QPropertyAnimation(effect, "opacity", this);
        fade->setDuration(kAnimationMs);
        // No start value is set, so the fade begins at the current opacity; between two non-root
        // controllers it simply stays at 1.
        fade->setEndValue(toRoot ? 0.0 : 1.0);
        connect(fade, &QAbstractAnimation::finished, this, finish);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void TLNavigationController::updateBackButtonTitle()
{
    TLViewController *previous = previousViewController();
    if (!previous || !m_backButton)
        return;
    const QString title = previous->windowTitle();
    // A button without text, such as one with only an icon, does not gain a label.
    if (title.isEmpty() || m_backButton->text().isEmpty())
        return;
    m_backButton->setText(title);
}

double TLNavigationController::widthForStringInControl(const QString &text, const QWidget *control)
{
    if (text.isEmpty() || !control)
        return kLabelPadding;
    // A text 60 wide gives 80; one 90 wide gives 110, which is cut to 98.
    const double w = QFontMetrics(control->font()).horizontalAdvance(text) + kLabelPadding;
    return std::min(w, kMaximumLabelWidth);
}

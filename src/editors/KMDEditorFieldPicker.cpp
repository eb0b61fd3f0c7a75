/*
 * Shows a row of toggle buttons and carries each click to the delegate and to the settings. A
 * reload creates the buttons from the delegate's answers and tags each with its index; a click
 * goes from the tag back to the index, then opens or closes the pane, then updates the remembered
 * list. State set by code skips those steps, because only the clicked signal is connected. The
 * delegate has to be set before a reload, or the bar ends up empty.
 */
#include "editors/KMDEditorFieldPicker.h"

#include "editors/SubEditorSectionInfo.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <cmath>

KMDEditorButton::KMDEditorButton(QWidget *parent) : QToolButton(parent)
{
    setCheckable(true);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Tab can reach the button, but a mouse click does not take the focus away from the field
    // being edited.
    setFocusPolicy(Qt::TabFocus);
}

void KMDEditorButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Leaves two points on each side, enough for the glow's shift of one. A 30 by 20 button gives
    // side 16 at (7, 2); the lower bound of 1 keeps the size positive in a tiny button.
    const int side = std::max(1, std::min(width(), height()) - 4);
    const QRect target((width() - side) / 2, (height() - side) / 2, side, side);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    // The Off image is requested even for a checked button, so the glow alone shows the on state.
    const QPixmap pixmap = icon().pixmap(QSize(side, side), devicePixelRatioF(), mode, QIcon::Off);
    if (pixmap.isNull())
        return;
    // A template image: drawn in the text colour.
    QPixmap tinted(pixmap.size());
    // Without the same pixel ratio the copy would be drawn at a different scale on a high-density
    // screen.
    tinted.setDevicePixelRatio(pixmap.devicePixelRatio());
    // A new pixmap has undefined content, and the compositing below depends on its alpha.
    tinted.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the pixmap is used as a source.
        QPainter p(&tinted);
        p.drawPixmap(0, 0, pixmap);
        // SourceIn keeps the alpha already drawn and replaces the colour, so the fill takes the
        // icon's shape.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    }
    if (isChecked()) {
        // The glow: the shape in pure blue, one point around.
        QPixmap glow(pixmap.size());
        glow.setDevicePixelRatio(pixmap.devicePixelRatio());
        glow.fill(Qt::transparent);
        {
            QPainter p(&glow);
            p.drawPixmap(0, 0, pixmap);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(glow.rect(), QColor::fromRgbF(0, 0, 1));
        }
        // Draws the blue shape at the eight neighbouring offsets; the tinted icon painted
        // afterwards covers the middle and leaves a rim.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx || dy)
                    painter.drawPixmap(target.translated(dx, dy), glow);
    }
    painter.drawPixmap(target, tinted);
}

KMDEditorFieldPicker::KMDEditorFieldPicker(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fieldPicker"));
    setMinimumHeight(kButtonHeight + 4);
}

KMDEditorFieldPicker::~KMDEditorFieldPicker() = default;

QString KMDEditorFieldPicker::preferenceKey() const
{
    QMutexLocker lock(&m_keyMutex);
    return m_preferenceKey;
}

void KMDEditorFieldPicker::setPreferenceKey(const QString &key)
{
    // The lock guards the key alone; the buttons and the delegate belong to the GUI thread.
    QMutexLocker lock(&m_keyMutex);
    m_preferenceKey = key;
}

KMDEditorButton *KMDEditorFieldPicker::buttonAtIndex(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}

QSet<int> KMDEditorFieldPicker::activeOptions() const
{
    QSet<int> on;
    for (const KMDEditorButton *b : m_buttons)
        if (b->isChecked())
            on.insert(_indexBasedOnTag(b->property("tag").toInt()));
    return on;
}

void KMDEditorFieldPicker::setOptionAtIndexToState(int index, int state)
{
    if (KMDEditorButton *b = buttonAtIndex(index))
        b->setChecked(state != 0);
}

void KMDEditorFieldPicker::resetSelectedOptions()
{
    for (KMDEditorButton *b : m_buttons)
        b->setChecked(false);
}

QRect KMDEditorFieldPicker::buttonFrame(int index, int count, const QSize &bar)
{
    if (count <= 0)
        return {};
    // The space taken off is 10 between neighbours plus 3 at each end: 10 * (count - 1) + 6. For 5
    // buttons in a width of 300, w is (300 - 46) / 5 = 50.8.
    const double w = (bar.width() - (10.0 * count - 4)) / count;
    const double x = 3 + index * (w + 10);
    const int y = (bar.height() - kButtonHeight) / 2;
    // Both edges are rounded from exact positions, so rounding errors don't add up. In that bar of
    // 300, button 0 spans 3 to 54 and button 1 spans 64 to 115.
    const int left = int(std::lround(x));
    return QRect(left, y, int(std::lround(x + w)) - left, kButtonHeight);
}

void KMDEditorFieldPicker::reloadAllOptions() { _updateVisibleFieldOptions(); }

void KMDEditorFieldPicker::_updateVisibleFieldOptions()
{
    const int n = m_delegate ? m_delegate->numberOfSubEditorOptions() : 0;
    if (n >= 8)
        KM_LOG_WARN(QStringLiteral("There are more than 7 field options in KMDEditorFieldPicker.  Our current layout "
                                   "isn't optimized for this."));
    // Deletes the buttons at once, so a reload must not run inside a button's own click, for
    // example from the delegate's show or hide call. The new buttons start unchecked; a caller
    // that wants the old state must set it again.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (int i = 0; i < n; ++i) {
        auto *button = new KMDEditorButton(this);
        button->setProperty("tag", _tagBasedOnIndex(i));
        button->setObjectName(QStringLiteral("option%1").arg(i));
        // clicked arrives after the check state has flipped, so the handler reads the new state.
        connect(button, &QToolButton::clicked, this, [this, button] { optionClicked(button); });
        m_buttons << button;
        _getInfoFromDelegateForButtonAtIndex(button, i);
        // A child created after its parent became visible stays hidden until it is shown
        // explicitly.
        button->show();
    }
    layoutButtons();
}

void KMDEditorFieldPicker::layoutButtons()
{
    const int n = int(m_buttons.size());
    for (int i = 0; i < n; ++i)
        m_buttons[i]->setGeometry(buttonFrame(i, n, size()));
}

void KMDEditorFieldPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void KMDEditorFieldPicker::refreshInfoOnExistingOptions()
{
    for (int i = 0; i < m_buttons.size(); ++i)
        _getInfoFromDelegateForButtonAtIndex(m_buttons[i], i);
}

void KMDEditorFieldPicker::_getInfoFromDelegateForButtonAtIndex(KMDEditorButton *button, int index)
{
    if (!m_delegate)
        return;
    button->setIcon(m_delegate->imageForSubEditorOptionAtIndex(index));
    button->setToolTip(m_delegate->toolTipForSubEditorOptionAtIndex(index));
    // An image-only button: a screen reader reads its tool tip as its name.
    button->setAccessibleName(button->toolTip());
    button->setEnabled(m_delegate->enableSubEditorOptionAtIndex(index));
    if (!button->isEnabled() && button->isChecked()) {
        // Unchecked before the notification, which reads the button's state to choose between show
        // and hide.
        button->setChecked(false);
        _notifyDelegateOfVisibilityStatusOfSubeditorAtIndex(index);
    }
}

void KMDEditorFieldPicker::optionClicked(QObject *sender)
{
    auto *button = qobject_cast<KMDEditorButton *>(sender);
    // The membership test also rejects a KMDEditorButton that belongs to another bar, whose tag
    // could otherwise match an index here.
    if (!button || !m_buttons.contains(button)) {
        KM_LOG_WARN(QStringLiteral("Unexpected sender for %1 <%2>")
                        .arg(QStringLiteral("optionClicked:"),
                             sender ? QString::fromLatin1(sender->metaObject()->className()) : QStringLiteral("(null)")));
        return;
    }
    const int index = _indexBasedOnTag(button->property("tag").toInt());
    // The pane is switched first and the settings read the button afterwards, so if the delegate
    // sets the button back during the call, that final state is remembered.
    _notifyDelegateOfVisibilityStatusOfSubeditorAtIndex(index);
    _updatePrefsWithStateOfSubEditorAtIndex(index);
}

void KMDEditorFieldPicker::_notifyDelegateOfVisibilityStatusOfSubeditorAtIndex(int index)
{
    KMDEditorButton *button = buttonAtIndex(index);
    // A delegate that doesn't open panes gets no call here, yet its options are still remembered
    // by the next step of a click.
    if (!button || !m_delegate || !m_delegate->opensSubEditors())
        return;
    if (button->isChecked())
        m_delegate->showSubEditorAtIndex(index);
    else
        m_delegate->hideSubEditorAtIndex(index);
}

QStringList KMDEditorFieldPicker::SubEditorsToAutomaticallyOpenForKey(const QString &key)
{
    QStringList out;
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    if (!defaults || key.isEmpty())
        return out;
    const QVariant stored = defaults->objectForKey(key);
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList)
        return out;
    const QStringList known = SubEditorSectionInfo::knownTypes();
    // Non-strings, unknown types and repeats are skipped and the stored order is kept: a known
    // type, a number and the same type again give one entry.
    for (const QVariant &v : stored.toList())
        if (v.typeId() == QMetaType::QString && known.contains(v.toString()) && !out.contains(v.toString()))
            out << v.toString();
    return out;
}

void KMDEditorFieldPicker::_updatePrefsWithStateOfSubEditorAtIndex(int index)
{
    // Copied once, so the list is read and written under the same key even if another thread
    // changes it in between.
    const QString key = preferenceKey();
    KMDEditorButton *button = buttonAtIndex(index);
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    if (key.isEmpty() || !m_delegate || !button || !defaults)
        return;
    // Starts from the filtered list, so entries the reader rejects disappear from the settings
    // with this write. A newly opened option goes to the end.
    QStringList remembered = SubEditorsToAutomaticallyOpenForKey(key);
    const QString identifier = m_delegate->identifierForSubEditorOptionAtIndex(index);
    if (button->isChecked()) {
        if (!remembered.contains(identifier))
            remembered << identifier;
    } else {
        remembered.removeAll(identifier);
    }
    QVariantList array;
    for (const QString &s : remembered)
        array << s;
    defaults->setObjectForKey(array, key);
}

/*
 * Keeps a key sequence field in step with one stored shortcut. Finished edits go to
 * recordCombination, which writes the setting, and the clear button removes it. After either, and
 * whenever the observed setting changes, showStored reads the value back, so the field shows what
 * is stored rather than what was typed. All of it depends on m_key, which is empty until
 * setUserDefaultsKey is called.
 */
#include "preferences/ShortcutRecorderView.h"

#include "preferences/GlobalShortcut.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "settings/KMUserDefaultsController.h"

#include <QHBoxLayout>
#include <QToolButton>

ShortcutRecorderView::ShortcutRecorderView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QKeySequenceEdit(this);
    m_clear = new QToolButton(this);
    m_clear->setText(tr("Clear"));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_clear);
    connect(m_edit, &QKeySequenceEdit::editingFinished, this, [this] {
        if (m_showing)
            return;
        const QKeySequence sequence = m_edit->keySequence();
        // Emptying the field does not remove the shortcut: the stored one comes back, and removal
        // is left to clearShortcut.
        if (sequence.isEmpty())
            return showStored();
        // Only the first combination of a multi-step sequence is recorded.
        recordCombination(sequence[0]);
    });
    connect(m_clear, &QToolButton::clicked, this, &ShortcutRecorderView::clearShortcut);
}

void ShortcutRecorderView::setUserDefaultsKey(const QString &key)
{
    m_key = key;
    showStored();
    // The setting may change elsewhere (the main application): the field follows.
    KMDefaultKeys::sharedGroupDefaults()->addObserver(key, this,
                                                     [this](const QString &, const QVariant &, const QVariant &) { showStored(); });
}

bool ShortcutRecorderView::recordCombination(QKeyCombination combination)
{
    const auto shortcut = GlobalShortcut::shortcutWithKeyCombination(combination);
    if (!shortcut || m_key.isEmpty()) {
        showStored();
        return false;
    }
    KMUserDefaultsController::sharedUserDefaultsController()->setValueForKeyPath(shortcut->archivedData(),
                                                                                QStringLiteral("values.") + m_key);
    showStored();
    return true;
}

void ShortcutRecorderView::clearShortcut()
{
    if (m_key.isEmpty())
        return;
    GlobalShortcut::setGlobalShortcutForUserDefaultsKey(nullptr, m_key);
    showStored();
}

void ShortcutRecorderView::showStored()
{
    // While set, an editingFinished signal is ignored, so showing a value cannot record it again.
    m_showing = true;
    const auto shortcut = GlobalShortcut::shortcutFromData(KMDefaultKeys::sharedGroupDefaults()->dataForKey(m_key));
    // Stored data without a usable combination counts as no shortcut: empty field, Clear disabled.
    const auto combination = shortcut ? shortcut->keyCombination() : std::nullopt;
    m_edit->setKeySequence(combination ? QKeySequence(*combination) : QKeySequence());
    m_clear->setEnabled(combination.has_value());
    m_showing = false;
}

// The recorder of one system-wide shortcut: a key sequence field that keeps one combination with
// a modifier under its settings key (written through the bindings controller, so the registered
// hot key follows), and a clear button that removes it.
#pragma once

#include <QKeySequenceEdit>
#include <QString>
#include <QWidget>

class QToolButton;

class ShortcutRecorderView : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutRecorderView(QWidget *parent = nullptr);

    QString userDefaultsKey() const { return m_key; }
    // Shows the key's stored shortcut and stores recordings under it from now on.
    void setUserDefaultsKey(const QString &key);

    // A recorded combination: stored when it has a modifier and a key the shortcut table knows
    // (true); otherwise the stored shortcut is shown again (false).
    bool recordCombination(QKeyCombination combination);
    void clearShortcut();

    QKeySequenceEdit *editor() const { return m_edit; }
    QToolButton *clearButton() const { return m_clear; }

private:
    void showStored();
    QString m_key;
    QKeySequenceEdit *m_edit;
    QToolButton *m_clear;
    bool m_showing = false;
};

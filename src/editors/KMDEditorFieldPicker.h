// The option bar of the item editors: one toggle button per optional pane. Turning a button on
// opens its pane and turning it off closes it, through the delegate; the choice is remembered in
// the shared settings under the bar's preference key, so the same panes open in the next editor
// of that kind. The host's own openings and closings only set a button's state.
#pragma once

#include <QIcon>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

class KMDEditorFieldPickerDelegate {
public:
    virtual ~KMDEditorFieldPickerDelegate() = default;
    virtual QIcon imageForSubEditorOptionAtIndex(int index) = 0;
    virtual QString toolTipForSubEditorOptionAtIndex(int index) = 0;
    // The string remembered in the settings for the option.
    virtual QString identifierForSubEditorOptionAtIndex(int index) = 0;
    virtual bool enableSubEditorOptionAtIndex(int index) = 0;
    virtual int numberOfSubEditorOptions() = 0;
    // Optional: delegates that open and close panes answer true and override the two calls.
    virtual bool opensSubEditors() const { return false; }
    virtual void showSubEditorAtIndex(int) {}
    virtual void hideSubEditorAtIndex(int) {}
};

// A borderless checkable button whose icon glows blue while it is on.
class KMDEditorButton : public QToolButton {
    Q_OBJECT
public:
    explicit KMDEditorButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class KMDEditorFieldPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonHeight = 20;
    static constexpr int kFirstTag = 100;

    explicit KMDEditorFieldPicker(QWidget *parent = nullptr);
    ~KMDEditorFieldPicker() override;

    KMDEditorFieldPickerDelegate *delegate() const { return m_delegate; }
    void setDelegate(KMDEditorFieldPickerDelegate *delegate) { m_delegate = delegate; }
    // "KMDEditorEventFields" or "KMDEditorTaskFields"; empty remembers nothing. Any thread.
    QString preferenceKey() const;
    void setPreferenceKey(const QString &key);

    // The indexes of the buttons that are on.
    virtual QSet<int> activeOptions() const;
    // The button's state only: no delegate call, no settings change (1 on, 0 off).
    virtual void setOptionAtIndexToState(int index, int state);
    // Every button off, no delegate call, no settings change.
    virtual void resetSelectedOptions();
    // Rebuilds the buttons from the delegate.
    void reloadAllOptions();
    // Asks the delegate again for every button's image, tool tip and enabled state; an active
    // option that became disabled turns off and its pane closes (the settings keep it).
    void refreshInfoOnExistingOptions();
    // The action of every button; another sender is logged and ignored.
    void optionClicked(QObject *sender);

    // The remembered identifiers under the key: strings of known section types, each once (a
    // value that is not an array reads as empty).
    static QStringList SubEditorsToAutomaticallyOpenForKey(const QString &key);
    static int _tagBasedOnIndex(int index) { return index + kFirstTag; }
    static int _indexBasedOnTag(int tag) { return tag - kFirstTag; }

    QList<KMDEditorButton *> buttons() const { return m_buttons; }
    KMDEditorButton *buttonAtIndex(int index) const;
    // The frame of button i of n in a bar of the size.
    static QRect buttonFrame(int index, int count, const QSize &bar);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _updateVisibleFieldOptions();
    void _getInfoFromDelegateForButtonAtIndex(KMDEditorButton *button, int index);
    void _notifyDelegateOfVisibilityStatusOfSubeditorAtIndex(int index);
    void _updatePrefsWithStateOfSubEditorAtIndex(int index);
    void layoutButtons();

    KMDEditorFieldPickerDelegate *m_delegate = nullptr;
    mutable QMutex m_keyMutex;
    QString m_preferenceKey;
    QList<KMDEditorButton *> m_buttons;
};

// The base of the item editor's panes: a view, its pin position, the active state, and the
// request to dismiss the editor ("SubEditorRequestingToDismiss", posted with the pane as sender).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class SubEditorViewController : public QObject {
    Q_OBJECT
public:
    explicit SubEditorViewController(QObject *parent = nullptr);
    ~SubEditorViewController() override;

    QWidget *view() const { return m_view; }
    // The open height of the pane: what its layout asks for.
    int paneHeight() const;
    // 0 by default; 1 for the time choosers (pinned to the top).
    int pinToPosition() const { return m_pinToPosition; }
    void setPinToPosition(int position) { m_pinToPosition = position; }
    void setBecomeFirstResponderWhenBecomingActive(bool become) { m_becomeFirstResponder = become; }
    bool becomeFirstResponderWhenBecomingActive() const { return m_becomeFirstResponder; }
    bool isActive() const { return m_active; }

    // Marks the pane inactive.
    virtual void viewWillBecomeActive();
    // Marks the pane active; a pane that takes the focus does so when asked.
    virtual void viewBecameActive();
    // Marks the pane inactive.
    virtual void parentEditorIsClosing();
    void requestMainEditorToDismiss();

protected:
    // The widget that takes the focus when the pane becomes active; none by default.
    virtual QWidget *initialFirstResponder() const { return nullptr; }
    void setView(QWidget *view) { m_view = view; }

private:
    QPointer<QWidget> m_view;
    int m_pinToPosition = 0;
    bool m_becomeFirstResponder = false;
    bool m_active = false;
};

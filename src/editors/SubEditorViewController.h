// The base of the item editor's panes: a view, its pin position, the active state, and the
// request to dismiss the editor (posted with the pane as object),
// its heights and the widgets it adds to the editor's Tab order; the ("SubEditorRequestingToDismiss", posted with the pane as sender).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// The object the editor animates to open and close a pane: its constant is the maximum height of
// the pane's view.
class SubEditorHeightConstraint : public QObject {
    Q_OBJECT
    Q_PROPERTY(double constant READ constant WRITE setConstant)
public:
    explicit SubEditorHeightConstraint(QWidget *view);
    double constant() const;
    void setConstant(double constant);
    QWidget *view() const { return m_view; }

private:
    QPointer<QWidget> m_view;
};

class SubEditorViewController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int accountType READ accountType WRITE setAccountType NOTIFY accountTypeChanged)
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
    bool viewIsActive() const { return m_active; }

    // The pane's natural height and full height, taken from its built view (awakeFromNib).
    float subEditorHeight() const { return m_subEditorHeight; }
    double defaultHeight() const { return m_defaultHeight; }
    // Declared for panes; nothing depends on them.
    float collapsedHeight() const { return m_collapsedHeight; }
    void setCollapsedHeight(float height) { m_collapsedHeight = height; }
    double duration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    // 0: the program's own database; 1: the system calendar store.
    int accountType() const { return m_accountType; }
    void setAccountType(int type);
    // Over the view's maximum height; null without a view.
    SubEditorHeightConstraint *heightConstraint() const { return m_heightConstraint; }
    // Records the built view's heights: subEditorHeight from its height once resized, else its
    // size hint; defaultHeight from its size hint. Panes call it when their view is built.
    void awakeFromNib();
    // The pane's focusable widgets in Tab order (by default the view's, in its focus chain).
    virtual QList<QWidget *> focusChain() const;

    // Marks the pane inactive.
    virtual void viewWillBecomeActive();
    // Marks the pane active; a pane that takes the focus does so when asked.
    virtual void viewBecameActive();
    // Marks the pane inactive.
    virtual void parentEditorIsClosing();
    void requestMainEditorToDismiss();

signals:
    void accountTypeChanged();

protected:
    // The widget that takes the focus when the pane becomes active; none by default.
    virtual QWidget *initialFirstResponder() const { return nullptr; }
    void setView(QWidget *view);

private:
    QPointer<QWidget> m_view;
    int m_pinToPosition = 0;
    bool m_becomeFirstResponder = false;
    bool m_active = false;
    float m_subEditorHeight = 0;
    float m_collapsedHeight = 0;
    double m_defaultHeight = 0;
    double m_duration = 0;
    int m_accountType = 0;
    QPointer<SubEditorHeightConstraint> m_heightConstraint;
};

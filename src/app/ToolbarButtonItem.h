// A toolbar item that sends its target action and enables itself by validation. Without a
// responder chain, validation asks the toolbar owner's delegate when there is one, else follows
// the enabled state of the target action (its owner keeps that state current); with neither the
// item is left as it is.
//
//   auto *item = new ToolbarButtonItem(QStringLiteral("today"), toolbar);
//   item->setTargetAction(goToTodayAction);
//   toolbar->addAction(item);
//   ToolbarButtonItem::validateItems(*toolbar);   // before showing, or when the state changed
#pragma once

#include <QAction>
#include <QPointer>
#include <optional>

class QToolBar;

class ToolbarButtonItem : public QAction {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual bool validateToolbarItem(const ToolbarButtonItem &) { return true; }
        // An answer here decides instead of validateToolbarItem.
        virtual std::optional<bool> validateUserInterfaceItem(const ToolbarButtonItem &) { return std::nullopt; }
    };

    // The identifier is the item's object name (see indexForToolbarItemIdentifier).
    explicit ToolbarButtonItem(const QString &identifier, QObject *parent = nullptr);

    QString itemIdentifier() const { return objectName(); }
    // The toolbar owner's delegate (not owned).
    void setDelegate(Delegate *delegate) { m_delegate = delegate; }
    // The action a click sends (not owned).
    void setTargetAction(QAction *target) { m_target = target; }
    QAction *targetAction() const { return m_target; }

    void validate();
    // Validates every such item of the toolbar.
    static void validateItems(const QToolBar &toolbar);

private:
    Delegate *m_delegate = nullptr;
    QPointer<QAction> m_target;
};

// The helper's free-standing windows by identifier: asking again for an open window brings it to
// the front; a keep-alive window is hidden on close and shown again as it was; frames are kept
// under the identifier.
//
//   LVWindowManager::sharedManager()->presentWithWindowKeepAliveViewControllerCreation(
//       noteID.stringValue(), false, [&] { return new NoteEditor(note); });
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace km::app {
class WindowFrameStore;
}

class LVWindowManager : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QWidget *()>;

    static LVWindowManager *sharedManager();
    explicit LVWindowManager(km::app::WindowFrameStore *frames, QObject *parent = nullptr);
    ~LVWindowManager() override;

    // The window of the identifier, or null.
    QWidget *windowController(const QString &identifier) const;
    bool isKeptAlive(const QString &identifier) const;
    // Closes the window and forgets its entry, keep-alive or not.
    void closeWindow(const QString &identifier);

    // The factory gives the content; a standard window is built around it.
    QWidget *presentWithWindowKeepAliveViewControllerCreation(const QString &identifier, bool keepAlive, const Factory &content);
    // The same with a utility panel (never hidden on deactivation).
    QWidget *presentWithPanelKeepAliveViewControllerCreation(const QString &identifier, bool keepAlive, const Factory &content);
    // The factory gives the window itself.
    QWidget *presentKeepAliveViewControllerCreation(const QString &identifier, bool keepAlive, const Factory &window);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Form { Window, Panel, Controller };
    struct Entry {
        QPointer<QWidget> window;
        bool keepAlive = false;
        bool hidesOnDeactivate = false;
    };
    QWidget *present(const QString &identifier, bool keepAlive, Form form, const Factory &factory);
    void windowWillClose(QWidget *window);
    void saveFrame(QWidget *window);

    km::app::WindowFrameStore *m_frames;
    QHash<QString, Entry> m_windows;
};

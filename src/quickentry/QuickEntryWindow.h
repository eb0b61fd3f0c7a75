// The floating quick entry window: frameless, on top, translucent around its rounded background.
// While shown it watches the keys typed into it: Escape closes, Return (with any modifier; not the
// keypad's Enter) posts "QuickEntrySavedNotification" with the window as sender and closes, both on
// the next turn of the event loop. Closing stops the watch and empties both fields.
#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QTextEdit;
class QAbstractButton;

namespace km::quickentry {

class QuickEntryWindow : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSavedNotification = QStringLiteral("QuickEntrySavedNotification");

    explicit QuickEntryWindow(QWidget *parent = nullptr);
    ~QuickEntryWindow() override;

    QPointer<QLineEdit> sampleTextField;
    QPointer<QTextEdit> resultsTextField;
    QPointer<QAbstractButton> closeButton;
    // A stored position; nothing reads it.
    QPointF initialLocation;

    // Shows, raises and activates the window, then watches its keys.
    void makeKeyAndOrderFront();
    void startObservingLocalEvents();
    void stopObservingLocalEvents();
    bool isObservingLocalEvents() const { return m_observing; }
    void doSave();
    void clearFields();

public slots:
    // Hides the window, stops the watch and empties the fields.
    bool close();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_observing = false;
};

} // namespace km::quickentry

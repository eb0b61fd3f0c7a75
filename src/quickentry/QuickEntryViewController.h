// The content of the quick entry window: the type pop-up (0 event, 1 task), the typing field and
// the live summary. Return in its own window saves the typed text as a task or an event of the
// default store through the item builders.
#pragma once

#include "platform/base/NotificationCenter.h"

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <memory>

class QComboBox;
class QLineEdit;
class QTextEdit;
class QTextDocument;

namespace km::quickentry {

class NLParserAttributedStringGenerator;
class QuickEntryWindow;

class QuickEntryViewController : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNewTaskShortcut = QStringLiteral("ADGlobalShortcutForNewTask");

    explicit QuickEntryViewController(QWidget *parent = nullptr);
    ~QuickEntryViewController() override;

    // A new window with its controller (deleted when closed).
    static QuickEntryViewController *makeWindow();

    bool show(const QString &forShortcutIdentifier);
    void typeChanged(int index);
    void controlTextDidChange();
    // What a save posted by the own window runs.
    void doSave();

    bool isTask() const { return m_isTask; }
    bool invokedAsTask() const { return m_invokedAsTask; }
    const QString &parsedText() const { return m_parsedText; }
    QSize preferredContentSize() const { return m_preferredContentSize; }
    NLParserAttributedStringGenerator &nlpGenerator();

    QComboBox *typePopup() const { return m_typePopup; }
    QLineEdit *quickEntryTextField() const { return m_textField; }
    QTextEdit *quickEntryTextView() const { return m_textView; }
    QuickEntryWindow *quickEntryWindow() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateForType();
    void refreshSummary();
    void setSummary(std::unique_ptr<QTextDocument> document);
    void resizeToFitSummary();
    void stopObserving();

    QComboBox *m_typePopup = nullptr;
    QLineEdit *m_textField = nullptr;
    QTextEdit *m_textView = nullptr;
    bool m_isTask = false;
    bool m_invokedAsTask = false;
    std::unique_ptr<NLParserAttributedStringGenerator> m_generator;
    QString m_parsedText;
    std::unique_ptr<QTextDocument> m_summary;
    QSize m_preferredContentSize;
    km::NotificationCenter::Token m_savedToken = 0;
};

} // namespace km::quickentry

// A token field whose height follows its tokens: each token stands for an object (a QVariant),
// shown as a chip with an optional menu; an edit line after the last token turns typed text into
// tokens (Return, Enter, a comma, leaving the field or choosing a completion) and offers
// completions after a delay. The delegate answers the texts and objects. Tokens wrap onto new
// lines; heightForWidth and sizeHint follow them, the width follows the layout.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QWidget>
#include <memory>
#include <optional>

class LVTokenGrowthField;
class QCompleter;
class QLineEdit;
class QMenu;
class QStringListModel;
class QTimer;
class QToolButton;

class LVTokenFieldDelegate {
public:
    virtual ~LVTokenFieldDelegate() = default;
    // The completions for the text being typed (no list: none); *selectedIndex -1 preselects none.
    virtual std::optional<QStringList> tokenFieldCompletionsForSubstring(LVTokenGrowthField *, const QString &substring,
                                                                         int tokenIndex, int *selectedIndex)
    {
        (void)substring, (void)tokenIndex, (void)selectedIndex;
        return std::nullopt;
    }
    // The object of a finished text; by default the text.
    virtual QVariant tokenFieldRepresentedObjectForEditingString(LVTokenGrowthField *, const QString &text) { return text; }
    // The chip's text; none: the object's own string form.
    virtual std::optional<QString> tokenFieldDisplayStringForRepresentedObject(LVTokenGrowthField *, const QVariant &)
    {
        return std::nullopt;
    }
    virtual bool tokenFieldHasMenuForRepresentedObject(LVTokenGrowthField *, const QVariant &) { return false; }
    // A menu made for one showing (the field deletes it afterwards).
    virtual QMenu *tokenFieldMenuForRepresentedObject(LVTokenGrowthField *, const QVariant &) { return nullptr; }
};

class LVTokenGrowthField : public QWidget {
    Q_OBJECT
public:
    explicit LVTokenGrowthField(QWidget *parent = nullptr);
    ~LVTokenGrowthField() override;

    void setDelegate(LVTokenFieldDelegate *delegate) { m_delegate = delegate; }
    // The represented objects in order. Setting them tells no one.
    QVariantList objectValue() const { return m_tokens; }
    void setObjectValue(const QVariantList &tokens);
    // Seconds between the last key and the completion request.
    double completionDelay() const { return m_completionDelay; }
    void setCompletionDelay(double seconds);
    void setPlaceholderString(const QString &text);
    QString placeholderString() const;
    // A field that is not editable keeps its token menus.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    QLineEdit *editLine() const { return m_edit; }
    QCompleter *completer() const { return m_completer; }
    // The chips in token order (for tests and the focus chain).
    QList<QToolButton *> tokenButtons() const { return m_chips; }
    // The displayed text of a token.
    QString displayStringAt(int index) const;
    // Turns the edit line's text into a token now.
    void tokenizeEditText();
    // Shows token i's menu (as a click on its chip does); returns the menu shown, null for none.
    QMenu *popUpMenuForTokenAt(int index, bool exec = true);
    // The menu shown last, while it lives (tests).
    QMenu *lastMenu() const { return m_lastMenu.get(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user added or removed tokens.
    void tokensChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildChips();
    // Places the chips and the edit line in rows of the width; answers the height used.
    int layoutRows(int width, bool apply) const;
    void requestCompletions();
    void insertToken(const QVariant &object);
    void removeTokenAt(int index);
    void contentChanged();

    LVTokenFieldDelegate *m_delegate = nullptr;
    QVariantList m_tokens;
    QList<QToolButton *> m_chips;
    QLineEdit *m_edit = nullptr;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_model = nullptr;
    QTimer *m_timer = nullptr;
    std::unique_ptr<QMenu> m_lastMenu;
    double m_completionDelay = 0;
    bool m_editable = true;
    bool m_choosing = false;
};

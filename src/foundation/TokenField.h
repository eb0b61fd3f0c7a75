// A token field: one chip per represented object (a QVariant) in a flow of rows, and an edit line
// where text is typed. Typed text becomes a token on Return, Enter, Tab, a comma, leaving the
// field or choosing a completion; the delegate turns it into an object and decides what is added.
// Backspace at the start of the line selects the token before it, a second one removes it; the
// arrow keys move between tokens. A token with an editing string is edited in place (a double
// click, or Return while it is selected). Return with nothing typed is left to the window.
#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QWidget>
#include <optional>

class QCompleter;
class QLineEdit;
class QStringListModel;
class QToolButton;
class TokenField;

class TokenFieldDelegate {
public:
    virtual ~TokenFieldDelegate() = default;
    // The completions of the text being typed as token tokenIndex (none: no list); *selectedIndex
    // -1 preselects none.
    virtual std::optional<QStringList> tokenFieldCompletionsForSubstring(TokenField *, const QString &substring,
                                                                         int tokenIndex, int *selectedIndex)
    {
        (void)substring, (void)tokenIndex, (void)selectedIndex;
        return std::nullopt;
    }
    // The object of a finished text; by default the text.
    virtual QVariant tokenFieldRepresentedObjectForEditingString(TokenField *, const QString &text) { return text; }
    // The chip's text; none: the object's own string form.
    virtual std::optional<QString> tokenFieldDisplayStringForRepresentedObject(TokenField *, const QVariant &)
    {
        return std::nullopt;
    }
    // The text a token offers for editing in place; none: the token cannot be edited.
    virtual std::optional<QString> tokenFieldEditingStringForRepresentedObject(TokenField *, const QVariant &)
    {
        return std::nullopt;
    }
    // Which of the objects about to be inserted at index become tokens, in order; by default all.
    virtual QVariantList tokenFieldShouldAddObjectsAtIndex(TokenField *, const QVariantList &objects, int index)
    {
        (void)index;
        return objects;
    }
};

class TokenField : public QWidget {
    Q_OBJECT
public:
    explicit TokenField(QWidget *parent = nullptr);
    ~TokenField() override;

    // Not owned.
    void setDelegate(TokenFieldDelegate *delegate) { m_delegate = delegate; }
    TokenFieldDelegate *delegate() const { return m_delegate; }
    // The represented objects in order. Setting them tells no one and ends any editing.
    QVariantList objectValue() const { return m_tokens; }
    void setObjectValue(const QVariantList &tokens);
    void setPlaceholderString(const QString &text);

    QLineEdit *editLine() const { return m_edit; }
    QCompleter *completer() const { return m_completer; }
    QList<QToolButton *> tokenButtons() const { return m_chips; }
    QString displayStringAt(int index) const;
    // The selected token, -1 for none.
    int selectedTokenIndex() const { return m_selected; }
    // The token being edited in place, -1 for none.
    int editedTokenIndex() const { return m_editing; }

    // Turns the edit line's text into tokens now; false when there was nothing to turn.
    bool tokenizeEditText();
    // Puts token i's editing string into the edit line at the token's place; false when the token
    // offers none.
    bool beginEditingTokenAt(int index);
    // Asks the delegate for the completions of the typed text and shows them.
    void requestCompletions();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user added, removed or edited tokens.
    void tokensChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where the edit line stands among the tokens.
    int editPosition() const { return m_editing >= 0 ? m_editing : int(m_tokens.size()); }
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    void selectToken(int index);
    void removeTokenAt(int index);
    void rebuildChips();
    // Places the chips and the edit line in rows of the width; answers the height used.
    int layoutRows(int width, bool apply) const;
    void contentChanged();

    TokenFieldDelegate *m_delegate = nullptr;
    QVariantList m_tokens;
    QList<QToolButton *> m_chips;
    QLineEdit *m_edit = nullptr;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_model = nullptr;
    int m_selected = -1;
    int m_editing = -1;
};

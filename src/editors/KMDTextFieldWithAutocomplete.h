// A one-paragraph text field (Return, Enter and pasted line breaks never enter its text; Tab moves
// the focus on; no scroll bars) that shows suggestions in a small floating list right below itself while
// the user types. The list is a QCompleter's popup in unfiltered mode over the field's own model of
// the delegate's titles; the popup never takes the focus and hands the keys it does not use to
// the field, so typing goes on into the field while the list shows. After the release of every key except Return, Enter, Tab, Backspace, Escape and
// the arrows it asks its autocomplete delegate to search; the delegate answers with batches of
// results: the first batch after a keystroke replaces the list, later ones are appended, an empty
// list hides it. Keys while the list shows: Down/Up move the selection, Return picks, Tab picks and
// moves on, Escape and Backspace hide it. The list closes at the end of editing and when the
// field's window is deactivated; batches that arrive after it was closed wait for the next key.
#pragma once

#include <QIcon>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QVariantList>

class KMDTextFieldWithAutocomplete;
class QCompleter;
class QListView;
class QStringListModel;

class KMDTextFieldWithAutocompleteProtocol {
public:
    virtual ~KMDTextFieldWithAutocompleteProtocol() = default;
    virtual void beginAutoCompleteForTextField(KMDTextFieldWithAutocomplete *field) = 0;
    virtual void textFieldSelectedObject(KMDTextFieldWithAutocomplete *field, const QVariant &item) = 0;
};

// The painter of the list's rows: the title's part before its first ", " in bold 13 points on a
// first line, the rest in 12 points; the selection filled inset by half a point, text drawn light.
class QACAutocompleteTableRowView : public QStyledItemDelegate {
public:
    explicit QACAutocompleteTableRowView(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The two lines of a title (the second empty without ", ").
    static std::pair<QString, QString> linesOfTitle(const QString &title);
    static QFont boldFont();
    static QFont regularFont();
    QIcon image;
};

class KMDTextFieldWithAutocomplete : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaximumVisibleRows = 10;
    static constexpr int kListWidth = 250;
    static constexpr int kMaximumBatch = 100;
    static constexpr int kRowSpacing = 3;

    explicit KMDTextFieldWithAutocomplete(QWidget *parent = nullptr);
    ~KMDTextFieldWithAutocomplete() override;

    void setAutocompleteDelegate(KMDTextFieldWithAutocompleteProtocol *delegate) { m_delegate = delegate; }
    KMDTextFieldWithAutocompleteProtocol *autocompleteDelegate() const { return m_delegate; }
    void setAutocompleteImage(const QIcon &image);
    QIcon autocompleteImage() const { return m_image; }
    // Tag 100 is the title field, 200 the location field.
    void setTag(int tag) { m_tag = tag; }
    int tag() const { return m_tag; }

    // Replaces the list with the first batch after a keystroke, appends later ones (at most 100
    // rows a batch); shows the list below the field, or hides it when it is empty.
    virtual void completeWithItemsAndTitles(const QVariantList &items, const QStringList &titles);
    const QVariantList &completionItems() const { return m_items; }
    const QStringList &completionTitles() const { return m_titles; }
    bool isCompletionListShown() const;
    // The floating list (the completer's popup, made with the field) and its completer.
    QListView *autocompleteTableView() const { return m_list; }
    QWidget *autocompleteWindow() const;
    QCompleter *completer() const { return m_completer; }
    // The selected row of the list, -1 for none.
    int selectedRow() const;
    // The user chose a row: the delegate gets its item, the list closes.
    void selectCompletionAtRow(int row);
    // Picks the selected row, if any.
    void _selectRow();
    // Closes the list; batches wait for the next keystroke.
    void dismissMe();
    void closeCompletionList() { dismissMe(); }

    // Refusing fields take no focus.
    void setRefusesFirstResponder(bool refuse);

    // The field's one paragraph. Setting it keeps breaks out, puts the caret at the end and does
    // not count as the user's edit.
    QString text() const { return toPlainText(); }
    virtual void setText(const QString &text);
    void clear() { setText(QString()); }
    // Line breaks of any kind become spaces.
    static QString oneParagraph(const QString &text);
    // The height of one line of text with the frame and the document's margin.
    int oneLineHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user changed the text (typing, pasting, deleting).
    void textEdited(const QString &text);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;

private:
    void showList();
    void hideList();
    void moveSelection(int step);

    KMDTextFieldWithAutocompleteProtocol *m_delegate = nullptr;
    QIcon m_image;
    int m_tag = 0;
    QVariantList m_items;
    QStringList m_titles;
    bool m_clearListWithNextResults = true;
    bool m_acceptBatches = true;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_model = nullptr;
    QListView *m_list = nullptr;
    bool m_hidingList = false;
    QACAutocompleteTableRowView *m_rows = nullptr;
    QPointer<QWidget> m_watchedWindow;
    Qt::FocusPolicy m_focusPolicy = Qt::StrongFocus;
    bool m_settingText = false;
    QString m_lastText;
};

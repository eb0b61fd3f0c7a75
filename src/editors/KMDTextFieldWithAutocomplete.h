// A text field that offers a list of results while the user types: after the release of every
// key except Return, Enter, Tab, Backspace, Escape and the arrows it asks its autocomplete
// delegate to search; the first results handed to it after a keystroke replace the list, later
// ones are appended; choosing a row tells the delegate the row's item and empties the list.
#pragma once

#include <QIcon>
#include <QLineEdit>
#include <QStringList>
#include <QVariantList>

class KMDTextFieldWithAutocomplete;

class KMDTextFieldWithAutocompleteProtocol {
public:
    virtual ~KMDTextFieldWithAutocompleteProtocol() = default;
    virtual void beginAutoCompleteForTextField(KMDTextFieldWithAutocomplete *field) = 0;
    virtual void textFieldSelectedObject(KMDTextFieldWithAutocomplete *field, const QVariant &item) = 0;
};

class KMDTextFieldWithAutocomplete : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kMaximumVisibleRows = 10;
    static constexpr int kListWidth = 250;

    explicit KMDTextFieldWithAutocomplete(QWidget *parent = nullptr);

    void setAutocompleteDelegate(KMDTextFieldWithAutocompleteProtocol *delegate) { m_delegate = delegate; }
    KMDTextFieldWithAutocompleteProtocol *autocompleteDelegate() const { return m_delegate; }
    void setAutocompleteImage(const QIcon &image) { m_image = image; }
    QIcon autocompleteImage() const { return m_image; }
    // Tag 100 is the title field, 200 the location field.
    void setTag(int tag) { m_tag = tag; }
    int tag() const { return m_tag; }

    // Replaces the list with the first batch after a keystroke, appends later ones.
    virtual void completeWithItemsAndTitles(const QVariantList &items, const QStringList &titles);
    const QVariantList &completionItems() const { return m_items; }
    const QStringList &completionTitles() const { return m_titles; }
    bool isCompletionListShown() const { return !m_items.isEmpty(); }
    // The user chose a row: the delegate gets its item, the list closes.
    void selectCompletionAtRow(int row);
    void closeCompletionList();

    // Refusing fields take no focus.
    void setRefusesFirstResponder(bool refuse);

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    KMDTextFieldWithAutocompleteProtocol *m_delegate = nullptr;
    QIcon m_image;
    int m_tag = 0;
    QVariantList m_items;
    QStringList m_titles;
    bool m_replaceOnNextBatch = true;
    Qt::FocusPolicy m_focusPolicy = Qt::StrongFocus;
};

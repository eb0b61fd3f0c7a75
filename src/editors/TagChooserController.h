// The tags pane of the item editors: a token field of tag dictionaries with completion from the
// store's tags, and a button whose menu lists the tags not chosen yet. A typed name that no tag
// title begins with becomes a new tag, saved at once in a context of its own.
//
// A tag dictionary: "objectID" (km::ostore::ObjectID), "almanderID" (its string form),
// "titleAndIconString", "title", "color" (km::Color) and "icon"; a tag made here holds only
// "title", "objectID" and "almanderID".
#pragma once

#include "editors/KMDAvailableTagsChooser.h"
#include "editors/SubEditorViewController.h"
#include "foundation/TokenField.h"

#include <QVariantList>
#include <QVariantMap>

class KMTag;
class QMenu;
class QToolButton;

class TagChooserController : public SubEditorViewController, public TokenFieldDelegate, public KMDAvailableTagsChooser {
    Q_OBJECT
    Q_PROPERTY(QVariantList selectedTags READ selectedTags WRITE setSelectedTags NOTIFY selectedTagsChanged)
public:
    static constexpr qsizetype kNotFound = -1;

    explicit TagChooserController(QObject *parent = nullptr);
    ~TagChooserController() override;

    static QVariantMap DictionaryForTag(const KMTag *tag);

    void setAvailableTags(const QList<KMTag *> &tags) override;
    QVariantList availableTags() const { return m_availableTags; }
    qsizetype indexOfTagInAvailableTags(const QVariantMap &tag) const;
    // The available tags, in order, that the field does not hold.
    QVariantList unusedTags() const;

    QVariantList selectedTags() const { return m_selectedTags; }
    void setSelectedTags(const QVariantList &tags);

    void viewBecameActive() override;
    // The menu of the unused tags, at the button (exec false: built and kept, not shown; tests).
    QMenu *showTagMenu(QWidget *sender, bool exec = true);
    QMenu *tagMenu() const { return m_tagMenu; }
    void _tagSelectedFromMenu(QAction *item);

    std::optional<QStringList> tokenFieldCompletionsForSubstring(TokenField *, const QString &substring, int tokenIndex,
                                                                 int *selectedIndex) override;
    QVariant tokenFieldRepresentedObjectForEditingString(TokenField *, const QString &text) override;
    std::optional<QString> tokenFieldDisplayStringForRepresentedObject(TokenField *, const QVariant &object) override;
    QVariantList tokenFieldShouldAddObjectsAtIndex(TokenField *, const QVariantList &objects, int index) override;

    TokenField *tagField() const { return m_tagField; }
    QToolButton *tagMenuButton() const { return m_tagMenuButton; }

signals:
    void selectedTagsChanged();

protected:
    QWidget *initialFirstResponder() const override;

private:
    // Saves a new tag of the typed title in a context of its own and fills the dictionary's
    // identifiers from the default store's copy; false when that failed.
    bool createTag(QVariantMap &tag);
    void insertIntoAvailableTags(const QVariantMap &tag);

    QVariantList m_availableTags;
    QVariantList m_selectedTags;
    TokenField *m_tagField = nullptr;
    QToolButton *m_tagMenuButton = nullptr;
    QMenu *m_tagMenu = nullptr;
    bool m_toldFailure = false;
    bool m_loading = false;
};

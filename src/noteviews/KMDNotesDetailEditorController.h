// The details pane of the note window: the title field, the icon and the pinned date of the note.
// `dirty` is set by any edit of the fields and cleared by refreshFields() and setDirty(false).
#pragma once

#include "platform/base/Date.h"

#include <QWidget>
#include <optional>

class QLineEdit;

class KMDNotesDetailEditorController : public QWidget {
    Q_OBJECT
public:
    explicit KMDNotesDetailEditorController(QWidget *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString icon() const { return m_icon; }
    void setIcon(const QString &icon);
    std::optional<km::Date> pinnedDate() const { return m_pinnedDate; }
    void setPinnedDate(std::optional<km::Date> date);

    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty);
    // Shows the values in the fields and clears `dirty`.
    void refreshFields();

    QLineEdit *titleField() const { return m_titleField; }

signals:
    // Every new value of `dirty`, also a repeated true.
    void dirtyChanged(bool dirty);

private:
    QLineEdit *m_titleField = nullptr;
    QString m_name;
    QString m_icon;
    std::optional<km::Date> m_pinnedDate;
    bool m_dirty = false;
    bool m_refreshing = false;
};

// The optional pane types of the item editor, as the option bar and the pane column name them.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// A section of the item editor: one optional pane type, with its option button's icon name and
// tool tip (the strings table's text of the type's tool-tip key).
struct SubEditorSectionInfo {
    QString type;
    QString iconName;
    QString toolTip;
    bool enabled = true;
    bool operator==(const SubEditorSectionInfo &other) const { return type == other.type; }

    // The descriptor of one of the ten known types; nothing (with a warning) for another.
    static std::optional<SubEditorSectionInfo> SubEditorInfoForType(const QString &type);
    static QStringList knownTypes();
};

// Infos hash by their type, as they compare.
inline size_t qHash(const SubEditorSectionInfo &info, size_t seed = 0) { return qHash(info.type, seed); }

/*
 * Looks up an optional pane type in a fixed table and builds its descriptor from the row found;
 * the same table supplies the list of type names.
 */
#include "editors/SubEditorSectionInfo.h"

#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"

namespace {

struct KnownType {
    const char *type;
    const char *icon;
    const char *toolTip;
};

// knownTypes() returns the rows in this order. The strings are read as Latin-1, so new entries
// must keep to it.
constexpr KnownType kKnownTypes[] = {
    {"Icon", "icon_field", "iconEditorToolTip"},
    {"Tags", "tags_field", "tagsEditorToolTip"},
    {"Attendees", "attendees_field", "attendeesEditorToolTip"},
    {"Comments", "comments_field", "commentsEditorToolTip"},
    {"URL", "url_field", "urlEditorToolTip"},
    {"Attachments", "attachments_field", "attachmentsEditorToolTip"},
    {"Photos", "photos_field", "photosEditorToolTip"},
    {"Project & Context", "context", "contextActionEditorToolTip"},
    {"Action, Priority & Percent Complete", "priority_field", "priorityPercentEditorToolTip"},
    {"Subtasks / Checklist Items", "subtask_field", "subtasksEditorToolTip"},
};

} // namespace

// Compares the whole name, case included: "Tags" yields tags_field with its tool tip, while "tags"
// logs the warning and yields nothing. The tool tip is looked up at each call, not stored in the
// table.
std::optional<SubEditorSectionInfo> SubEditorSectionInfo::SubEditorInfoForType(const QString &type)
{
    for (const KnownType &known : kKnownTypes)
        if (type == QLatin1String(known.type))
            return SubEditorSectionInfo{type, QString::fromLatin1(known.icon),
                                        KMLocalizedString(QString::fromLatin1(known.toolTip)), true};
    KM_LOG_WARN(QStringLiteral("Invalid section type passed to %1").arg(QLatin1String(__func__)));
    return std::nullopt;
}

QStringList SubEditorSectionInfo::knownTypes()
{
    QStringList out;
    for (const KnownType &known : kKnownTypes)
        out << QString::fromLatin1(known.type);
    return out;
}

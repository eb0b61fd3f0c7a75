#include "editors/SubEditorFactory.h"

#include "editors/StatusController.h"

SubEditorViewController *SubEditorFactory::statusChooser()
{
    if (!m_statusChooser)
        m_statusChooser = std::make_unique<StatusController>();
    return m_statusChooser.get();
}

SubEditorViewController *SubEditorFactory::paneForSectionType(const QString &type)
{
    if (type == QLatin1String("Icon"))
        return iconChooser();
    if (type == QLatin1String("Tags"))
        return tagChooser();
    if (type == QLatin1String("Comments"))
        return notesEditor();
    if (type == QLatin1String("URL"))
        return URLEditor();
    if (type == QLatin1String("Attendees"))
        return attendeeChooser();
    if (type == QLatin1String("Attachments"))
        return attachmentChooser();
    if (type == QLatin1String("Photos"))
        return photoChooser();
    if (type == QLatin1String("Project & Context"))
        return contextActionChooser();
    if (type == QLatin1String("Action, Priority & Percent Complete"))
        return priorityPercentChooser();
    if (type == QLatin1String("Subtasks / Checklist Items"))
        return subtasksChooser();
    return nullptr;
}

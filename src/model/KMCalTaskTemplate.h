// The older task template: a task (with subtasks) kept as a pattern for new tasks. Its due time is
// an offset into the applying day when it lies within the first nine days after the reference date.
#pragma once

#include "model/KMCalTask.h"

class KMCalTaskTemplate : public KMCalTask
{
public:
    static constexpr double kRelativeDueLimit = 777600;
    static inline const QString kReminderMarker = QStringLiteral("ekreminder");

    QString templateTitle() const { return value(u"templateTitle").toString(); }
    void setTemplateTitle(const QString &title) { setValue(u"templateTitle", title); }
    bool showInMenu() const { return value(u"showInMenu").toBool(); }
    void setShowInMenu(bool show) { setValue(u"showInMenu", show); }
    // The template title, else the title with icons, else "Unnamed Template".
    QString effectiveTitle() const;

    // A new template in the default store with the default list and project; no dates (unsaved).
    static km::ostore::ObjectRef<KMCalTaskTemplate> taskTemplate();
    // A template in the default store copied from the task with its subtasks, due at the start
    // of the applying day; announced in the progress overlay.
    static km::ostore::ObjectRef<KMCalTaskTemplate> insertNewTemplateObject(const KMCalTask *source);
    // Fills the task from the template (unsaved).
    void applyTemplateToTask(KMCalTask *task) const;

    void setProjectAndUpdateSyncAccountForProject(KMProject *project) override;
    void calendarStoreWillInsert(KMCalCalendarStore *) override {}

protected:
    void _myWillSave() override;
};

// Store fixtures of the group tests: tasks, projects, contexts, tags and notes in the default store
// (Paris zone), the shared settings, and a count of a request in the default store.
#pragma once

#include "filters/KMGroupManager.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "support/StoreTest.h"

#include <gtest/gtest.h>

namespace km::test {

// 2011-12-29 12:00 in Paris.
inline constexpr double kNoon = 346'849'200.0;
// Seconds: 346'849'200 - 43'200 = 346'806'000, which is 23:00 UTC on the day before. The plain
// subtraction holds because Paris changes no clock that day.
inline constexpr double kMidnight = kNoon - 12 * 3600; // 2011-12-29 00:00

// The makers below only insert into the store's context. A test calls save() once its objects are
// ready, before it counts or fetches them.
class GroupsTest : public ParisStoreTest {
protected:
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    km::ostore::ObjectRef<KMCalTask> task(const QString &title, km::ostore::ManagedObject *project = nullptr)
    {
        auto t = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(title);
        // A null project leaves the task without one. The setter also updates the sync account, so
        // tests get the link as the model makes it and not a bare attribute.
        if (project)
            t->setProjectAndUpdateSyncAccountForProject(dynamic_cast<KMProject *>(project));
        return t;
    }
    km::ostore::ObjectRef<KMProject> project(const QString &title, qint64 type = 0)
    {
        auto p = ctx()->insertAs<KMProject>(QStringLiteral("KMProject"));
        p->setTitle(title);
        p->setTypeInteger(type);
        return p;
    }
    // For entities that need no more than a title. It writes by attribute name, so the caller
    // needs no class for the entity.
    km::ostore::ObjectRef<> named(const QString &entity, const QString &title)
    {
        km::ostore::ObjectRef<> o = ctx()->insert(entity);
        o->setValue(u"title", title);
        return o;
    }
    km::ostore::ObjectRef<KMCalNote> note(const QString &title)
    {
        auto n = ctx()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
        n->setTitle(title);
        return n;
    }
    // A failed ASSERT leaves only this helper. The test is marked as failed but carries on with
    // its next line.
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
    static void setSetting(const QString &key, const QVariant &value)
    {
        KMDefaultKeys::sharedGroupDefaults()->setValueForKey(value, key);
    }
    qint64 countOf(const std::optional<KMFetchRequest> &request)
    {
        // -2 stands for no request at all and cannot be mistaken for an empty result, 0, or for
        // the -1 that KMGroup::count() gives.
        return request ? KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(store(), &*request) : -2;
    }
    QStringList titlesOf(const std::optional<KMFetchRequest> &request)
    {
        QStringList out;
        if (request)
            for (const auto &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &*request))
                out << o->value(u"title").toString();
        // Sorted so that expectations do not depend on the fetch order. The comparison minds case:
        // "B" comes before "a".
        out.sort();
        return out;
    }
    static KMGroupPtr find(const KMGroupList &list, const QString &name)
    {
        // With the same name in two sections the first one wins; without a match the result is
        // null.
        for (const KMGroupSection &s : list)
            for (const KMGroupPtr &g : s.items)
                if (g->name() == name)
                    return g;
        return nullptr;
    }
    // "title: name tag, ..." per section.
    static QString outline(const KMGroupList &list)
    {
        // Two sections might read "A: x 1, y 2 | B: z 3". The custom title is used here, whereas
        // find() goes by name.
        QStringList sections;
        for (const KMGroupSection &s : list) {
            QStringList names;
            for (const KMGroupPtr &g : s.items)
                names << QStringLiteral("%1 %2").arg(g->customTitle()).arg(g->tag());
            sections << s.title + QStringLiteral(": ") + names.join(QStringLiteral(", "));
        }
        return sections.join(QStringLiteral(" | "));
    }
    KMGroupManager *manager() { return KMGroupManager::sharedManager(); }
};

} // namespace km::test

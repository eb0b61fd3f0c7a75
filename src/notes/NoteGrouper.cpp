/*
 * Splits a raw list of items into records, each with a title and its items, by type, title,
 * related object or day. Most records also carry a test that tells whether a note belongs to them,
 * and some carry blocks that change a note dropped on them. Every grouping reads the same raw list
 * and sort direction. Grouping by related object fetches the candidate objects, builds one
 * predicate for each, and turns simple predicates into hash lookups so that a note need not be
 * tested against every group. Grouping by day gathers neighbouring notes of one day into runs
 * before it looks up or makes the day's record.
 */
#include "notes/NoteGrouper.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMCalEvent.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/MainQueue.h"
#include "platform/predicate/KeyValue.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

#include <QCollator>
#include <QHash>
#include <algorithm>
#include <optional>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectID;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using km::pred::Predicate;

namespace {

// Predicates take an object as a QVariant holding an ObjectRef, which wants a non-const pointer;
// hence the cast.
QVariant objectArgument(const ManagedObject *o) { return QVariant::fromValue(ObjectRef<>(const_cast<ManagedObject *>(o))); }

// The object of the group, looked up in the note's own store.
ManagedObject *groupObjectForNote(const KMCalNote *note, const ObjectID &id)
{
    // The drop blocks keep an object ID instead of a pointer, so the object set on the note comes
    // from the note's own context. A null note, or a context without a store, gives null.
    KMCalCalendarStore *store = note ? KMCalCalendarStore::storeReferenceForContext(note->context()) : nullptr;
    return store ? store->objectWithID(id) : nullptr;
}

ManagedObject *anyOf(const ObjectList &list) { return list.isEmpty() ? nullptr : list.first().get(); }

// The note joins the project. Its calendar changes only when the project's account is not the
// account of the note's calendar: then it moves to that account's notes calendar (the built-in notes
// calendar when the project has no account or the account none) and leaves its former project first.
// A note without a calendar gets the built-in one.
void dropNoteOnProject(KMCalNote *note, KMProject *project)
{
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(note->context());
    ManagedObject *projectAccount = anyOf(project->toMany(u"syncAccounts"));
    ManagedObject *calendar = note->calendar();
    ManagedObject *calendarAccount = calendar ? anyOf(calendar->toMany(u"syncAccounts")) : nullptr;
    // Two missing accounts do not count as the same account; the next condition handles that case
    // by also requiring at least one of them.
    const bool sameAccount = projectAccount && calendarAccount && projectAccount->objectID() == calendarAccount->objectID();
    // With project account A and calendar account A the calendar stays, and with no account on
    // either side it stays too. With no project account and calendar account B the note moves to
    // the built-in calendar.
    if ((projectAccount || calendarAccount) && !sameAccount) {
        note->setToOne(u"project", nullptr);
        ManagedObject *target = projectAccount ? projectAccount->toOne(u"defaultNotesCalendar") : nullptr;
        note->setToOne(u"calendar", target ? target : KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store));
    }
    note->setToOne(u"project", project);
    // Still needed after the move above: a note without a calendar skips that branch when the
    // project has no account.
    if (!note->calendar())
        note->setToOne(u"calendar", KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store));
}

// Groups tested as "keyPath == object" or "object IN keyPath" are found through the identity of
// the note's value at that key path, read once per note; other predicates are evaluated as they are.
struct IdentityIndex {
    km::pred::Expression keyPath;
    bool collection = false; // "object IN keyPath": the key path gives a list
    // From the identity text of the compared object to the positions, in the list of groups, of
    // those whose predicate names it.
    QHash<QString, QList<int>> groups;
    // The same groups for saved store objects, by entity and key: no identity text per value.
    QHash<std::pair<const void *, qint64>, QList<int>> saved;
};

// A saved store object's entity and key (its identity text names both); none for other values.
std::optional<std::pair<const void *, qint64>> savedKey(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<ObjectRef<>>())
        return std::nullopt;
    const ObjectRef<> o = value.value<ObjectRef<>>();
    // A temporary or null ID gives no key here, so such objects are found through their identity
    // text instead.
    if (!o || o->objectID().isTemporary() || o->objectID().isNull())
        return std::nullopt;
    // The entity is part of the key so that equal primary keys of two entities stay apart.
    return std::pair<const void *, qint64>(o->objectID().entity(), o->objectID().primaryKey());
}

// The to-many key a collection index reads ("tags", "SELF.tags"), when the note's entity has it:
// its members are read as objects, not as values converted for the evaluator.
QString toManyKeyOf(const km::pred::Expression &keyPath)
{
    // Only a key path read from the note itself qualifies; one applied to another operand goes
    // through the evaluator.
    if (keyPath.kind() != km::pred::ExprKind::KeyPath
        || (keyPath.hasOperand() && keyPath.operand().kind() != km::pred::ExprKind::Self))
        return {};
    QString key = keyPath.keyPath();
    if (key.startsWith(QLatin1String("SELF.")))
        key = key.mid(5);
    // Paths with several steps, such as "project.tags", and collection operators such as "@count"
    // are not plain keys. The empty result sends them to the evaluator.
    if (key.isEmpty() || key.contains(QLatin1Char('.')) || key.contains(QLatin1Char('@')))
        return {};
    return key;
}

void addMatches(const IdentityIndex &index, const QVariant &value, QList<int> &matched)
{
    // A group whose object has a saved key is entered under both the key and the text, so the
    // faster lookup misses nothing. Matches are appended and may repeat; the caller removes
    // duplicates.
    if (const auto key = savedKey(value)) {
        matched << index.saved.value(*key);
        return;
    }
    matched << index.groups.value(km::pred::objectIdentity(value));
}

bool identityForm(const Predicate &p, km::pred::Expression *keyPath, bool *collection, QString *identity,
                  QVariant *object)
{
    // Options such as case-insensitive comparison, or an ANY or ALL modifier, change what the
    // comparison means, so a plain identity lookup could not stand in for it.
    if (!p.isComparison() || p.options() != 0 || p.modifier() != km::pred::Modifier::Direct)
        return false;
    km::pred::Expression path, constant;
    // "calendar == X" gives the path calendar with collection false, and "X IN tags" gives the
    // path tags with collection true. The constant has to be on the right of == and on the left of
    // IN; the mirrored forms are evaluated normally.
    if (p.op() == km::pred::Op::Equal) {
        path = p.left();
        constant = p.right();
        *collection = false;
    } else if (p.op() == km::pred::Op::In) {
        path = p.right();
        constant = p.left();
        *collection = true;
    } else {
        return false;
    }
    if (path.kind() != km::pred::ExprKind::KeyPath || constant.kind() != km::pred::ExprKind::Constant)
        return false;
    const QVariant value = constant.constantValue();
    // Numbers, strings and other constants that are not objects have no identity to look up.
    if (!km::pred::objectAdapter(value))
        return false;
    *identity = km::pred::objectIdentity(value);
    if (identity->isEmpty())
        return false;
    *object = value;
    *keyPath = path;
    return true;
}

// The note's date for day grouping: the key's value, else its creation date; none at all, or the
// distant future, is no date.
std::optional<double> dayDateOf(const KMCalNote &note, const QString &key)
{
    std::optional<Date> d = KMCalCalendarItem::dateFrom(note.value(key));
    // The fallback serves only a missing value. A key date at the distant future gives no date,
    // even when the note has a creation date.
    if (!d)
        d = KMCalCalendarItem::dateFrom(note.value(u"createdDate"));
    if (!d || d->seconds() >= Date::kDistantFuture)
        return std::nullopt;
    return d->seconds();
}

} // namespace

bool NoteSectionPredicate::evaluate(const KMCalNote &note) const
{
    // A block takes precedence over the predicate; with neither set, no note belongs to the
    // section.
    if (block)
        return block(note);
    return !predicate.isNull() && predicate.evaluate(objectArgument(&note));
}

KMCalCalendarStore *NoteGrouper::calendarStore()
{
    // The default store is fetched only on the main queue and then kept. Elsewhere the result is
    // the store already held, which can be null.
    if (!m_calendarStore && km::MainQueue::isCurrent())
        m_calendarStore = KMCalCalendarStore::defaultCalendarStore();
    return m_calendarStore;
}

void NoteGrouper::addObjectToArrayInProperPosition(const NoteGroupRecord &record, Records &records) const
{
    // Callers add records in ascending order, so putting each one in front yields the reverse
    // order without a sort.
    if (m_sortAscending)
        records.append(record);
    else
        records.prepend(record);
}

QString NoteGrouper::calendarGroupTitle(const QString &title)
{
    const QString name = KMLocalizedString(QStringLiteral("Default Notes Calendar"));
    const qsizetype at = title.indexOf(name);
    if (at < 0 || title == name)
        return title;
    // Fewer than three characters after the name hold no " (x)": the title stays.
    if (title.size() - (at + name.size()) < 3)
        return title;
    // Skips the space and the opening bracket, and the length leaves out the closing one. For
    // "Default Notes Calendar (Work)" the name ends at 22, start is 24 and the length is 29 - 1 -
    // 24 = 4, which gives "Work".
    const qsizetype start = at + name.size() + 2;
    return title.mid(start, title.size() - 1 - start);
}

NoteGrouper::Records NoteGrouper::groupByType() const
{
    struct Kind {
        const char *title;
        std::function<bool(const ManagedObject *)> is;
    };
    const QList<Kind> kinds = {
        {"Notes", [](const ManagedObject *o) { return dynamic_cast<const KMCalNote *>(o) != nullptr; }},
        {"Tasks", [](const ManagedObject *o) { return dynamic_cast<const KMCalTask *>(o) != nullptr; }},
        {"Events", [](const ManagedObject *o) { return dynamic_cast<const KMCalEvent *>(o) != nullptr; }},
    };
    Records records;
    for (const Kind &kind : kinds) {
        NoteGroupRecord r;
        r.title = KMLocalizedString(QString::fromLatin1(kind.title));
        for (const ObjectRef<> &o : m_rawNoteList)
            if (kind.is(o.get()))
                r.items << o;
        if (r.items.isEmpty())
            continue;
        // Copied because the block outlives kinds, which ends with this call.
        const auto is = kind.is;
        r.sectionPredicate.block = [is](const KMCalNote &note) { return is(&note); };
        addObjectToArrayInProperPosition(r, records);
    }
    return records;
}

NoteGrouper::Records NoteGrouper::groupByTitle() const
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    NoteGroupRecord r;
    r.title = KMLocalizedString(QStringLiteral("Notes"));
    r.items = m_rawNoteList;
    const bool ascending = m_sortAscending;
    // The comparison is turned round instead of the result being reversed, so notes with equal
    // titles keep their raw order in both directions.
    std::stable_sort(r.items.begin(), r.items.end(), [&](const ObjectRef<> &a, const ObjectRef<> &b) {
        const int c = collator.compare(a->value(u"title").toString(), b->value(u"title").toString());
        return ascending ? c < 0 : c > 0;
    });
    return {r};
}

NoteGrouper::Records NoteGrouper::groupByClassPredicateStringNotPredicate(const QString &className,
                                                                         const QString &predicateFormat,
                                                                         const Predicate &notPredicate)
{
    const bool isCalendar = className == QLatin1String("KMCalCalendar");
    const bool isProject = className == QLatin1String("KMProject");
    const bool isTag = className == QLatin1String("KMTag");

    struct Group {
        ObjectRef<> object;
        Predicate predicate;
        ObjectList items;
    };
    QList<Group> groups;
    // Without a store there are no groups, and every note ends up under "None".
    if (KMCalCalendarStore *store = calendarStore()) {
        if (std::optional<KMFetchRequest> request =
                KMCalCalendarStoreFetchRequests::fetchRequestForAllObjectsOfType(className, isCalendar || isProject)) {
            // Positions in groups follow this title order, and the records are later added in the
            // same order.
            request->sortDescriptors = {km::ostore::SortDescriptor{QStringLiteral("title"), true,
                                                                    km::ostore::Comparator::LocalizedCaseInsensitive}};
            for (const ObjectRef<> &o : store->objectsForFetchRequest(*request))
                groups.append({o, Predicate::parse(predicateFormat, {objectArgument(o.get())}), {}});
        }
    }

    QList<IdentityIndex> indexes;
    QList<int> evaluated;
    for (int i = 0; i < groups.size(); ++i) {
        km::pred::Expression path;
        bool collection = false;
        QString identity;
        QVariant object;
        // A predicate that is not a plain identity test is put aside and run for every note
        // further down.
        if (!identityForm(groups[i].predicate, &path, &collection, &identity, &object)) {
            evaluated << i;
            continue;
        }
        // Predicates made from one format usually share a key path, so many groups share one index
        // and the path is read once per note.
        auto it = std::find_if(indexes.begin(), indexes.end(), [&](const IdentityIndex &x) {
            return x.collection == collection && x.keyPath == path;
        });
        if (it == indexes.end()) {
            indexes.append({path, collection, {}, {}});
            // Appending may move the list's storage, so the iterator is taken afresh.
            it = indexes.end() - 1;
        }
        it->groups[identity] << i;
        if (const auto key = savedKey(object))
            it->saved[*key] << i;
    }

    // Runs parallel to indexes: position k holds the direct to-many key of index k, or an empty
    // string when the evaluator has to read it.
    QList<QString> toManyKeys;
    for (const IdentityIndex &index : std::as_const(indexes))
        toManyKeys << (index.collection ? toManyKeyOf(index.keyPath) : QString());
    ObjectList none;
    QList<int> matched;
    for (const ObjectRef<> &o : m_rawNoteList) {
        matched.clear();
        const QVariant self = objectArgument(o.get());
        for (qsizetype k = 0; k < indexes.size(); ++k) {
            const IdentityIndex &index = indexes[k];
            // (Notes route no key of their own through value(), so the list is what it gives.)
            const bool plainNote = dynamic_cast<const KMCalNote *>(o.get()) && o->entity();
            if (const km::ostore::RelationshipDesc *r =
                    toManyKeys[k].isEmpty() || !plainNote ? nullptr : o->entity()->relationship(toManyKeys[k]);
                r && r->toMany) {
                for (const ObjectRef<> &member : o->toMany(r->name))
                    addMatches(index, QVariant::fromValue(member), matched);
                continue;
            }
            // Reached for single-object paths and for collections that could not be read directly.
            // A null or non-object value matches no group.
            const QVariant value = km::pred::evaluateExpression(index.keyPath, self);
            if (index.collection) {
                for (const QVariant &element : value.toList())
                    addMatches(index, element, matched);
            } else if (km::pred::isObjectValue(value)) {
                addMatches(index, value, matched);
            }
        }
        for (int g : std::as_const(evaluated))
            if (!groups[g].predicate.isNull() && groups[g].predicate.evaluate(self))
                matched << g;
        if (matched.isEmpty()) {
            none << o;
            continue;
        }
        // unique() removes only neighbours, so sorting comes first: 3, 1, 3 becomes 1, 3. A note
        // with two matching tags appears in both groups, but once in each.
        std::sort(matched.begin(), matched.end());
        matched.erase(std::unique(matched.begin(), matched.end()), matched.end());
        for (int g : std::as_const(matched))
            groups[g].items << o;
    }

    Records records;
    bool madeTagGroup = false;
    for (const Group &g : std::as_const(groups)) {
        if (g.items.isEmpty())
            continue;
        NoteGroupRecord r;
        r.title = g.object->value(u"title").toString();
        // Replaces a null title with an empty, non-null string.
        if (r.title.isNull())
            r.title = QStringLiteral("");
        if (isCalendar)
            r.title = calendarGroupTitle(r.title);
        r.items = g.items;
        r.sectionPredicate.predicate = g.predicate;
        const ObjectID id = g.object->objectID();
        // Only project and tag groups get drop blocks; calendar groups have none.
        if (isProject) {
            r.ddCondBlock = [](KMCalNote *) { return true; };
            // A project gone from the store changes nothing.
            r.ddValueBlock = [id](KMCalNote *note) {
                if (auto *project = dynamic_cast<KMProject *>(groupObjectForNote(note, id)))
                    dropNoteOnProject(note, project);
            };
        } else if (isTag) {
            r.ddCondBlock = [](KMCalNote *) { return true; };
            r.ddValueBlock = [id](KMCalNote *note) {
                ManagedObject *tag = groupObjectForNote(note, id);
                if (!tag)
                    return;
                const ObjectList tags = note->toMany(u"tags");
                // Compared by object ID, so dropping a note on a tag it already has changes
                // nothing.
                const bool present = std::any_of(tags.begin(), tags.end(), [&](const ObjectRef<> &t) {
                    return t->objectID() == tag->objectID();
                });
                if (!present)
                    note->addToMany(u"tags", tag);
            };
            madeTagGroup = true;
        }
        addObjectToArrayInProperPosition(r, records);
    }

    // Added even when it holds no notes. In ascending order it comes last, in descending order
    // first.
    NoteGroupRecord noneRecord;
    noneRecord.title = KMLocalizedString(QStringLiteral("None"));
    noneRecord.items = none;
    noneRecord.sectionPredicate.predicate = notPredicate;
    // Clearing the tags on a drop is offered only when at least one tag group was made.
    if (madeTagGroup)
        noneRecord.ddValueBlock = [](KMCalNote *note) { note->setToMany(u"tags", {}); };
    addObjectToArrayInProperPosition(noneRecord, records);
    return records;
}

NoteGrouper::Records NoteGrouper::groupByDateKeyDateFormatterType(const QString &key, unsigned formatterType) const
{
    const std::shared_ptr<const KMDateFormatter> formatter =
        KMDateFormatterCacheController::sharedController()->formatterForTypeUsingRelativeDates(formatterType, true);
    const km::TimeZone zone = cachedDefaultTimeZone();
    const bool pinKey = key == QLatin1String("dateToPinOnCalendar");

    NoteGroupRecord noDates;
    noDates.title = KMLocalizedString(QStringLiteral("No Dates"));
    noDates.sectionPredicate.block = [key](const KMCalNote &note) { return !dayDateOf(note, key).has_value(); };
    noDates.ddValueBlock = [key](KMCalNote *note) {
        if (note)
            note->setValue(key, QVariant());
    };

    Records days;
    // Maps a day number to a position in days, not to a pointer, because days grows while the map
    // is in use.
    QHash<qint64, qsizetype> recordOfDay;
    ObjectList run;
    double runTime = 0;
    // Closes the current run. For notes on Monday, Monday, Tuesday, Monday there are three runs
    // but two records, since the last run joins the first Monday record.
    auto closeRun = [&] {
        if (run.isEmpty())
            return;
        const qint64 day = dayNumberInTimeZone(zone, runTime);
        if (auto it = recordOfDay.constFind(day); it != recordOfDay.constEnd()) {
            days[*it].items << run;
        } else {
            NoteGroupRecord r;
            r.title = formatter ? formatter->stringFromDate(Date(runTime)) : QString();
            r.items = run;
            const double d = runTime;
            // The time zone is captured with the block, so later tests use the same day boundaries
            // as this grouping.
            r.sectionPredicate.block = [key, zone, d](const KMCalNote &note) {
                const std::optional<double> t = dayDateOf(note, key);
                return t && isSameDayInTimeZone(zone, *t, d);
            };
            r.ddValueBlock = [pinKey, zone, d](KMCalNote *note) {
                // A drop on a day changes only the pin date; when grouping by another key it does
                // nothing.
                if (!note || !pinKey)
                    return;
                const std::optional<Date> pin = note->dateToPinOnCalendar();
                // An existing pin is combined with the group's day; a note without one gets d, the
                // time of the first note in the run that made this record.
                const double moved = pin ? timeWithTimeOfDayFrom(zone, d, pin->seconds()) : d;
                note->setValue(u"dateToPinOnCalendar", QVariant::fromValue(Date(moved)));
            };
            r.sortOrder = day;
            recordOfDay.insert(day, days.size());
            days << r;
        }
        run.clear();
    };
    for (const ObjectRef<> &o : m_rawNoteList) {
        const auto *note = dynamic_cast<const KMCalNote *>(o.get());
        const std::optional<double> t = note ? dayDateOf(*note, key) : std::nullopt;
        // Items that are not notes have no date here either, and so join the notes without one.
        if (!t) {
            noDates.items << o;
        } else if (!run.isEmpty() && isSameDayInTimeZone(zone, runTime, *t)) {
            run << o;
        } else {
            closeRun();
            run << o;
            runTime = *t;
        }
    }
    // The loop closes a run only when another day begins, so the last one is still open here.
    closeRun();
    // Has to come before "No Dates" is added, since that record has no sort order to read. The
    // positions in recordOfDay no longer hold after this.
    std::stable_sort(days.begin(), days.end(), [this](const NoteGroupRecord &a, const NoteGroupRecord &b) {
        return m_sortAscending ? *a.sortOrder < *b.sortOrder : *a.sortOrder > *b.sortOrder;
    });
    // Added last in both sort directions, and even when empty.
    days << noDates;
    return days;
}

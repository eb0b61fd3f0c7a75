/*
 * Works out a group's requests, counts and children on demand from fields set from outside. A
 * stored request wins over a block, and count requests fall back to the ordinary one. Both counts
 * go to the default store and are kept until resetCount() or a changed filter predicate. Children
 * come through one process-wide list source, which must be set before the first children() call,
 * because an empty result is kept too.
 */
#include "filters/KMGroup.h"

#include "filters/KMGroupHeader.h"
#include "model/KMSmartGroup.h"
#include "platform/base/KMLocalizedString.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

std::shared_ptr<KMGroup> KMGroup::NotSetGroup()
{
    auto group = std::make_shared<KMGroup>();
    group->setName(QStringLiteral("- %1 -").arg(KMLocalizedString(QStringLiteral("Not Set"))));
    return group;
}

KMGroup::KMGroup() : m_name(KMLocalizedString(QStringLiteral("Untitled Task"))) {}

KMGroup::~KMGroup()
{
    // The blocks go first: they may hold what the other fields refer to.
    m_fetchRequestBlock = nullptr;
    m_fetchRequestForCountBlock = nullptr;
}

std::optional<KMFetchRequest> KMGroup::fetchRequest() const
{
    // A stored request is returned without regard to the filter predicate; only the blocks receive
    // it.
    if (m_fetchRequest)
        return m_fetchRequest;
    if (m_fetchRequestBlock)
        return m_fetchRequestBlock(m_filterPredicate);
    return std::nullopt;
}

std::optional<KMFetchRequest> KMGroup::fetchRequestForCount() const
{
    if (m_fetchRequestForCount)
        return m_fetchRequestForCount;
    if (m_fetchRequestForCountBlock)
        return m_fetchRequestForCountBlock(m_filterPredicate);
    return fetchRequest();
}

void KMGroup::setFilterPredicate(const km::pred::Predicate &predicate)
{
    // Compared before the assignment, since afterwards the two would always be equal. Setting an
    // equal predicate keeps the cached counts.
    const bool changed = !(predicate == m_filterPredicate);
    m_filterPredicate = predicate;
    if (changed)
        resetCount();
}

KMSmartGroup *KMGroup::relatedSmartGroup() const { return dynamic_cast<KMSmartGroup *>(m_relatedSmartGroup.get()); }

void KMGroup::setImageNamed(const QString &name)
{
    m_imageName = name;
    m_image = namedImage(name);
}

qint64 KMGroup::count()
{
    // -1 means not counted yet, so a real count of 0 is kept here, unlike in filteredCount().
    if (m_cachedCount != -1)
        return m_cachedCount;
    if (const std::optional<KMFetchRequest> request = fetchRequestForCount()) {
        const qint64 n = KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(
            KMCalCalendarStore::defaultCalendarStore(), &*request);
        // kNotFound is stored as -1, so the next call asks the store again.
        m_cachedCount = n == KMCalCalendarStoreFetching::kNotFound ? -1 : n;
    }
    return m_cachedCount;
}

qint64 KMGroup::filteredCount()
{
    if (m_cachedFilteredCount != -1)
        return m_cachedFilteredCount;
    if (m_filterPredicate.isNull())
        return 0;
    if (const std::optional<KMFetchRequest> request = fetchRequest()) {
        // Built on fetchRequest(), not on the count request, so what the list includes is counted
        // here as well.
        const KMFetchRequest filtered =
            filteredFetchRequest(*request, m_filterPredicate);
        const qint64 n = KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(
            KMCalCalendarStore::defaultCalendarStore(), &filtered);
        m_cachedFilteredCount = n == KMCalCalendarStoreFetching::kNotFound ? -1 : n;
    }
    if (m_cachedFilteredCount == 0)
        m_cachedFilteredCount = -1;
    return m_cachedFilteredCount;
}

void KMGroup::resetCount()
{
    m_cachedCount = -1;
    m_cachedFilteredCount = -1;
}

QString KMGroup::localizedTitle() const
{
    if (m_parentTag != -1 || m_tag == kSmartGroupTag)
        return customTitle();
    return KMLocalizedString(customTitle());
}

namespace {
KMGroup::ListSource &listSource()
{
    // A function-local static exists from its first use, so another file's static initializer can
    // set the source at program start.
    static KMGroup::ListSource source;
    return source;
}

KMGroupNodeList listFromSource(KMGroupListSelector selector)
{
    const KMGroup::ListSource &source = listSource();
    return source ? source(selector) : KMGroupNodeList();
}
} // namespace

void KMGroup::setListSource(ListSource source) { listSource() = std::move(source); }

KMFetchRequest KMGroup::filteredFetchRequest(const KMFetchRequest &request, const km::pred::Predicate &filter)
{
    KMFetchRequest copy = request.copy();
    // Works on a copy, so the caller's request keeps its own predicate.
    if (!filter.isNull())
        copy.predicate = copy.predicate.isNull() ? filter : km::pred::Predicate::andOf({copy.predicate, filter});
    return copy;
}

KMGroupNodeList KMGroup::children()
{
    if (!hasChildren())
        return {};
    if (!m_children)
        m_children = listFromSource(m_groupListSelector);
    return *m_children;
}

void KMGroup::setChildren(const KMGroupNodeList &children) { m_children = children; }

void KMGroup::reloadChildren()
{
    // Fetches at once instead of clearing the cache, and also replaces a list given through
    // setChildren().
    if (hasChildren())
        m_children = listFromSource(m_groupListSelector);
}

bool KMGroup::isEqual(const KMGroupNode *other) const
{
    const auto *group = dynamic_cast<const KMGroup *>(other);
    if (!group)
        return false;
    // Smart groups share tag -500 and have no group class, so without this test any two of them
    // would be equal.
    if (m_groupAlmanderID || group->m_groupAlmanderID)
        return m_groupAlmanderID && group->m_groupAlmanderID && m_groupAlmanderID.isEqual(group->m_groupAlmanderID);
    return m_tag == group->m_tag && m_groupClass == group->m_groupClass;
}

size_t KMGroup::hash() const
{
    // Matches isEqual(): equal groups have equal identifiers or, without them, equal tags. Leaving
    // out the class can only add collisions.
    return m_groupAlmanderID ? m_groupAlmanderID.hash() : qHash(QString::number(m_tag));
}

QString KMGroup::description() const
{
    return QStringLiteral("KMTaskGroup (%1): %2").arg(m_groupClass.isEmpty() ? QStringLiteral("(null)") : m_groupClass, m_name);
}

QImage KMGroup::namedImage(const QString &name)
{
    if (name.isEmpty())
        return {};
    const QString svg = QStringLiteral(":/images/%1.svg").arg(name);
    if (QFile::exists(svg)) {
        QSvgRenderer renderer(svg);
        if (!renderer.isValid())
            return {};
        QSize size = renderer.defaultSize();
        // An empty size would give a null image to paint on.
        if (size.isEmpty())
            size = QSize(16, 16);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialized pixels, which would show wherever the drawing is
        // transparent.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }
    return QImage(QStringLiteral(":/images/%1.png").arg(name));
}

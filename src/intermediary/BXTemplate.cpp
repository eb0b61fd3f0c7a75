/*
 * Fills a snapshot of a template from its managed object, carries it through a keyed archive and
 * back, and derives a display title and a recurrence rule from its properties on demand. Loading
 * copies the trigger properties, so the snapshot does not share them with the managed template.
 * The rule is not kept: each call parses the text again in a temporary store and copies the result
 * out. Encoding and decoding use the same keys, and both let the base class go first.
 */
#include "intermediary/BXTemplate.h"

#include "model/KMCalRecurrenceRule.h"
#include "model/KMTemplate.h"
#include "model/TemplateRuleText.h"
#include "platform/base/Log.h"
#include "recurrence/KMCalRecurrenceRuleOperations.h"
#include "store/KMCalTemporaryCalendarStore.h"

void BXTemplate::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    // A null object fails this cast just as one of another class does; the members then keep the
    // values they had.
    auto *t = dynamic_cast<KMTemplate *>(object);
    if (!t) {
        KM_LOG_ERROR(QStringLiteral("not a template"));
        return;
    }
    m_title = t->title();
    // A template without a stored type leaves m_type alone, which is 2 in a fresh snapshot.
    if (const auto type = t->type())
        m_type = qint64(*type);
    m_stack = t->value(u"stack").toString();
    m_showInMenu = t->value(u"showInMenu").toBool();
    m_keywords = t->value(u"keywords").toStringList();
    // A copy: the template's own values are edited in place by their holders.
    if (const auto p = t->triggerProperties())
        m_properties = std::make_shared<TemplateProperties>(*p);
    setIsEventKitObject(false);
}

QString BXTemplate::displayTitle() const
{
    if (m_properties && m_properties->title && !m_properties->title->isEmpty())
        return *m_properties->title;
    return m_title;
}

std::shared_ptr<BXRecurrenceRule> BXTemplate::recurrenceRule() const
{
    if (!m_properties || !m_properties->recurrence)
        return nullptr;
    // The conversion needs a store to make its rule in: a private store that is never saved,
    // rolled back before it goes, so no store sees the rule.
    const std::shared_ptr<KMCalTemporaryCalendarStore> scratch = KMCalTemporaryCalendarStore::TemporaryStore();
    if (!scratch)
        return nullptr;
    std::shared_ptr<BXRecurrenceRule> detached;
    // The rule is made in the scratch store, so its data must be copied into the detached snapshot
    // before the rollback below. Text that yields no rule leaves the result null.
    if (const auto rule = TemplateRuleText::ruleFromText(*m_properties->recurrence, scratch.get())) {
        detached = init<BXRecurrenceRule>();
        KMCalRecurrenceRuleOperations::copyDataFromRecurrenceRule(*detached, *rule);
    }
    scratch->rollbackChanges();
    return detached;
}

void BXTemplate::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXIntermediaryObject::encodeWithCoder(coder);
    coder.encodeString(m_title, QStringLiteral("title"));
    coder.encodeString(m_stack, QStringLiteral("stack"));
    QVariantList words;
    // The words go into a variant list so that the archive holds an array of strings, the two
    // classes the decoder accepts.
    for (const QString &w : m_keywords)
        words.append(w);
    coder.encodeObject(QVariant(words), QStringLiteral("keywords"));
    if (m_properties)
        coder.encodeObject(std::static_pointer_cast<km::Codable>(m_properties), QStringLiteral("properties"));
    coder.encodeInt64(m_type, QStringLiteral("type"));
    coder.encodeBool(m_showInMenu, QStringLiteral("showInMenu"));
}

bool BXTemplate::initWithCoder(km::KeyedUnarchiver &coder)
{
    // When the base part cannot be read, decoding stops before any field of this class has
    // changed.
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    // A missing key keeps the current value instead of overwriting it with whatever decoding would
    // give.
    if (coder.containsValueForKey(QStringLiteral("title")))
        m_title = coder.decodeString(QStringLiteral("title"));
    if (coder.containsValueForKey(QStringLiteral("stack")))
        m_stack = coder.decodeString(QStringLiteral("stack"));
    if (coder.containsValueForKey(QStringLiteral("keywords"))) {
        const QVariant v = coder.decodeObjectOfClasses({km::coder::kArray, km::coder::kString}, QStringLiteral("keywords"));
        if (v.isValid())
            m_keywords = v.toStringList();
    }
    // Unlike the fields around it, this one is assigned whether or not the key is present.
    m_properties = coder.decodeObjectOfClass<TemplateProperties>(TemplateProperties::kArchiveClassName,
                                                                 QStringLiteral("properties"));
    if (coder.containsValueForKey(QStringLiteral("type"))) {
        const qint64 type = coder.decodeInt64(QStringLiteral("type"));
        // A number outside 0 to 2 is ignored: 1 is taken, but 5 leaves a fresh snapshot at 2.
        if (type >= 0 && type <= 2)
            m_type = type;
    }
    m_showInMenu = coder.decodeBool(QStringLiteral("showInMenu"));
    return true;
}

const BXPropertyTable &BXTemplate::properties() const
{
    using T = BXTemplate;
    // Built once, on the first call, and shared by every instance; displayTitle has a getter only,
    // as it is derived.
    static const BXPropertyTable table = BXIntermediaryObject::properties() + BXPropertyTable{
        bxProperty<QString, T>("title", &T::title, &T::setTitle),
        bxProperty<QString, T>("stack", &T::stack, &T::setStack),
        bxProperty<qint64, T>("type", &T::type, &T::setType),
        bxProperty<bool, T>("showInMenu", &T::showInMenu, &T::setShowInMenu),
        bxProperty<T>("displayTitle", &T::displayTitle),
    };
    return table;
}

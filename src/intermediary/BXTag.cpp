/*
 * Copies a tag's title, icon and colour between a store object, an archive and a free-standing
 * snapshot. Field access goes through km::lockedCopy and km::lockedAssign on one plain std::mutex,
 * so no accessor may be called while that mutex is held. The colour stays optional inside: color()
 * shows a default for an unset one, while write-back and archiving read the optional itself.
 */
#include "intermediary/BXTag.h"

#include "intermediary/BXCoding.h"
#include "model/KMTag.h"
#include "platform/base/Locked.h"
#include "platform/base/KMLocalizedString.h"

std::shared_ptr<BXTag> BXTag::makeNew()
{
    auto tag = init<BXTag>();
    tag->setTitle(QStringLiteral(""));
    tag->setColor(km::Color::randomColor());
    return tag;
}

std::shared_ptr<BXTag> BXTag::initWithTitle(const QString &title)
{
    auto tag = makeNew();
    tag->setTitle(title);
    return tag;
}

QString BXTag::title() const { return km::lockedCopy(m_mutex, m_title); }

void BXTag::setTitle(const QString &v) { km::lockedAssign(m_mutex, m_title, v); }

QString BXTag::icon() const { return km::lockedCopy(m_mutex, m_icon); }

void BXTag::setIcon(const QString &v) { km::lockedAssign(m_mutex, m_icon, v); }

km::Color BXTag::color() const { return km::lockedCopy(m_mutex, m_color).value_or(km::Color()); }

void BXTag::setColor(const km::Color &c) { km::lockedAssign(m_mutex, m_color, c); }

QString BXTag::titleWithIcon(const QString &title, const QString &icon)
{
    // The two-argument arg() fills both places in one pass, so an icon that happens to contain
    // "%2" is not expanded with the title.
    return icon.isEmpty() ? title : QStringLiteral("%1 %2").arg(icon, title);
}

QString BXTag::titleWithIcon() const { return titleWithIcon(title(), icon()); }

QString BXTag::localizedTitle() const
{
    // Read once, so the comparison and the returned text use the same copy even if another thread
    // sets the title in between.
    const QString t = title();
    return t == KMTag::kNoTagTitle ? KMLocalizedString(KMTag::kNoTagTitle) : t;
}

void BXTag::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    auto *tag = dynamic_cast<KMTag *>(object);
    if (!tag)
        return;
    setTitle(tag->title());
    setIcon(tag->value(u"icon").toString());
    setColor(tag->color());
}

void BXTag::_applyValuesToManagedObject(ManagedObject *object, bool, KMCalCalendarStore *)
{
    auto *tag = dynamic_cast<KMTag *>(object);
    if (!tag)
        return;
    tag->setTitle(title());
    tag->setValue(u"icon", icon());
    // Going through color() would turn an unset colour into the default one and write that; read
    // as an optional, an unset colour leaves the tag's own alone.
    const std::optional<km::Color> c = km::lockedCopy(m_mutex, m_color);
    if (c)
        tag->setColor(*c);
}

void BXTag::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXIntermediaryObject::encodeWithCoder(coder);
    coder.encodeString(title(), QStringLiteral("title"));
    coder.encodeString(icon(), QStringLiteral("icon"));
    bxcoding::encodeColor(coder, km::lockedCopy(m_mutex, m_color), QStringLiteral("color"));
}

bool BXTag::initWithCoder(km::KeyedUnarchiver &coder)
{
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    setTitle(coder.decodeString(QStringLiteral("title")));
    setIcon(coder.decodeString(QStringLiteral("icon")));
    km::lockedAssign(m_mutex, m_color, bxcoding::decodeColor(coder, QStringLiteral("color")));
    return true;
}

const BXPropertyTable &BXTag::properties() const
{
    using T = BXTag;
    // Built on the first call and shared by all tags. titleWithIcon is overloaded with a static
    // two-argument form, so the cast picks the member; it is derived and has no setter.
    static const BXPropertyTable table = BXIntermediaryObject::properties() + BXPropertyTable{
        bxProperty<QString, T>("title", &T::title, &T::setTitle),
        bxProperty<QString, T>("icon", &T::icon, &T::setIcon),
        bxProperty<T>("titleWithIcon", static_cast<QString (T::*)() const>(&T::titleWithIcon)),
    };
    return table;
}

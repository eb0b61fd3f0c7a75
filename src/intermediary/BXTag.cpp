#include "intermediary/BXTag.h"

#include "intermediary/BXCoding.h"
#include "model/KMTag.h"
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

QString BXTag::title() const
{
    std::lock_guard lock(m_mutex);
    return m_title;
}

void BXTag::setTitle(const QString &v)
{
    std::lock_guard lock(m_mutex);
    m_title = v;
}

QString BXTag::icon() const
{
    std::lock_guard lock(m_mutex);
    return m_icon;
}

void BXTag::setIcon(const QString &v)
{
    std::lock_guard lock(m_mutex);
    m_icon = v;
}

km::Color BXTag::color() const
{
    std::lock_guard lock(m_mutex);
    return m_color.value_or(km::Color());
}

void BXTag::setColor(const km::Color &c)
{
    std::lock_guard lock(m_mutex);
    m_color = c;
}

QString BXTag::titleWithIcon(const QString &title, const QString &icon)
{
    return icon.isEmpty() ? title : QStringLiteral("%1 %2").arg(icon, title);
}

QString BXTag::titleWithIcon() const { return titleWithIcon(title(), icon()); }

QString BXTag::localizedTitle() const
{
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
    std::optional<km::Color> c;
    {
        std::lock_guard lock(m_mutex);
        c = m_color;
    }
    if (c)
        tag->setColor(*c);
}

void BXTag::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXIntermediaryObject::encodeWithCoder(coder);
    coder.encodeString(title(), QStringLiteral("title"));
    coder.encodeString(icon(), QStringLiteral("icon"));
    std::lock_guard lock(m_mutex);
    bxcoding::encodeColor(coder, m_color, QStringLiteral("color"));
}

bool BXTag::initWithCoder(km::KeyedUnarchiver &coder)
{
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    setTitle(coder.decodeString(QStringLiteral("title")));
    setIcon(coder.decodeString(QStringLiteral("icon")));
    const std::optional<km::Color> c = bxcoding::decodeColor(coder, QStringLiteral("color"));
    std::lock_guard lock(m_mutex);
    m_color = c;
    return true;
}

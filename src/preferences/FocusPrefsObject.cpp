/*
 * Keeps one section's settings in a variant map under the keys of FocusPreferencesViewController;
 * the getters look values up there and the setters replace them in place. For a drag,
 * pasteboardData archives the object through encodeWithCoder into mime data. On the drop,
 * fromPasteboardData registers a factory with the unarchiver and has it build a new object from
 * the same two fields. The dropped section is therefore a separate copy, matched to its origin by
 * content and not by pointer.
 */
#include "preferences/FocusPrefsObject.h"

#include "focus/FocusPreferencesViewController.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

#include <QMimeData>
#include <mutex>

namespace {

const QString kTitleCoderKey = QStringLiteral("title");
const QString kInfoCoderKey = QStringLiteral("infoDictionary");

// Runs before each unarchiving but registers only the first time; call_once keeps that true even
// if two threads arrive together.
void registerFocusPrefsObjectCoding()
{
    static std::once_flag once;
    std::call_once(once, [] {
        km::KeyedUnarchiver::registerClass(FocusPrefsObject::kArchiveClassName, [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
            const QVariant info = coder.decodeObjectOfClasses(
                {km::coder::kDictionary, km::coder::kString, km::coder::kNumber}, kInfoCoderKey);
            // Anything but a map under this key yields no object, so a damaged archive does not
            // turn into a section with empty settings.
            if (info.typeId() != QMetaType::QVariantMap)
                return nullptr;
            return std::make_shared<FocusPrefsObject>(info.toMap(), coder.decodeString(kTitleCoderKey));
        });
    });
}

} // namespace

FocusPrefsObject::FocusPrefsObject(const QVariantMap &infoDictionary, const QString &title)
    : m_info(infoDictionary), m_title(title)
{
}

bool FocusPrefsObject::on() const { return m_info.value(FocusPreferencesViewController::kEnabledKey).toBool(); }

void FocusPrefsObject::setOn(bool on) { m_info.insert(FocusPreferencesViewController::kEnabledKey, on); }

qint64 FocusPrefsObject::sequence() const
{
    return m_info.value(FocusPreferencesViewController::kSequenceKey).toLongLong();
}

void FocusPrefsObject::setSequence(qint64 sequence)
{
    m_info.insert(FocusPreferencesViewController::kSequenceKey, sequence);
}

QString FocusPrefsObject::key() const { return m_info.value(FocusPreferencesViewController::kIDKey).toString(); }

bool FocusPrefsObject::isSmartFilter() const
{
    return m_info.value(FocusPreferencesViewController::kTypeKey).toString() == FocusPreferencesViewController::kSmartFilter;
}

void FocusPrefsObject::encodeWithCoder(km::KeyedArchiver &coder) const
{
    // Both names must stay the ones the factory above reads, or a dragged row no longer decodes.
    coder.encodeString(m_title, kTitleCoderKey);
    coder.encodeObject(QVariant(m_info), kInfoCoderKey);
}

QMimeData *FocusPrefsObject::pasteboardData() const
{
    // Created without an owner: the caller must delete it or pass it to something that takes it
    // over, as QDrag::setMimeData does.
    auto *data = new QMimeData;
    data->setData(kPasteboardType, km::KeyedArchiver::archivedData(*this));
    return data;
}

FocusPrefsObject::Ptr FocusPrefsObject::fromPasteboardData(const QMimeData *data)
{
    if (!data || !data->hasFormat(kPasteboardType))
        return nullptr;
    registerFocusPrefsObjectCoding();
    return km::KeyedUnarchiver::unarchivedObjectOfClass<FocusPrefsObject>(data->data(kPasteboardType),
                                                                          {kArchiveClassName});
}

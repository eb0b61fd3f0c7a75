// Arbitrary bytes as a settings file to import, into a suite of its own. Whatever the file holds,
// no secret and no key with a skipped prefix reaches the suite.
#include "FuzzFolder.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "platform/base/PropertyList.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString dir = fuzz::folder();
    QDir(dir).mkpath(QStringLiteral("container"));
    qputenv("ALMANDER_CONTAINER_DIR", QFile::encodeName(dir + QStringLiteral("/container")));
    // Nothing of the user's: no home, no session bus (and so no keyring).
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        qputenv(name, QFile::encodeName(dir));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    KMDefaultKeys::setIdentifierServiceForTesting(QStringLiteral("DesktopAlmander-fuzz"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    KMDefaultKeys::resetForTesting();
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    defaults->setRefreshSender([](const QString &) {});
    defaults->removePersistentDomainForName(KMDefaultKeys::defaultsContainerName());
    const QString path = fuzz::folder() + QStringLiteral("/import.plist");
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        f.write(bytes);
    }
    (void)KMDefaultKeys::importSettingsFileConditionally(path, data[0] & 1);
    const QVariantMap file = km::PropertyList::fromXml(bytes).toMap();
    const QVariantMap stored = defaults->dictionaryRepresentation();
    for (auto it = file.cbegin(); it != file.cend(); ++it) {
        if (!stored.contains(it.key()) || stored.value(it.key()) != it.value())
            continue;
        if (KMDefaultKeys::isSecretKey(it.key()))
            abort();
        for (const QString &prefix : KMDefaultKeys::skippedImportPrefixes())
            if (it.key().startsWith(prefix))
                abort();
    }
    return 0;
}

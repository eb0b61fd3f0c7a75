/*
 * Keeps a process-wide table of transformer makers and the instances made from them, both guarded
 * by one lock. A lookup returns the cached instance or makes and keeps one.
 */
#include "settings/BindingTransformer.h"

#include "settings/PreferencesBindingTransformers.h"

#include <QHash>
#include <mutex>

namespace km {

namespace {

struct Registry {
    std::mutex lock;
    QHash<QString, std::function<std::shared_ptr<BindingTransformer>()>> makers;
    QHash<QString, std::shared_ptr<BindingTransformer>> instances;
};

Registry &registry()
{
    // Built on first use with the preferences transformers already in it, and never deleted, so it
    // stays usable during shutdown.
    static Registry *r = [] {
        auto *reg = new Registry;
        registerPreferencesBindingTransformers([reg](const QString &name, auto make) { reg->makers.insert(name, make); });
        return reg;
    }();
    return *r;
}

} // namespace

std::shared_ptr<BindingTransformer> BindingTransformer::valueTransformerForName(const QString &name)
{
    Registry &r = registry();
    std::lock_guard l(r.lock);
    if (auto it = r.instances.constFind(name); it != r.instances.cend())
        return *it;
    const auto make = r.makers.value(name);
    if (!make)
        return nullptr;
    // Runs with the lock held, so a maker must not look up or register transformers itself.
    auto t = make();
    r.instances.insert(name, t);
    return t;
}

void BindingTransformer::registerValueTransformer(const QString &name,
                                                  std::function<std::shared_ptr<BindingTransformer>()> make)
{
    Registry &r = registry();
    std::lock_guard l(r.lock);
    r.makers.insert(name, std::move(make));
    // Dropping the old instance makes the next lookup use the new maker; holders of the old one
    // keep it alive.
    r.instances.remove(name);
}

} // namespace km

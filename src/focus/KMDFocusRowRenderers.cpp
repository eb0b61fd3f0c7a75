/*
 * Hands out one shared renderer per cell identifier, built on first request and then cached.
 * Factories and built renderers sit in one function-local object without a lock, so all calls have
 * to come from one thread.
 */
#include "focus/KMDFocusRowRenderers.h"

#include "focus/KMDFocusPlainRowRenderer.h"

#include <QHash>

namespace {
struct Registry {
    QHash<QString, KMDFocusRowRenderers::Factory> factories;
    QHash<QString, std::shared_ptr<IFocusRowRenderer>> prototypes;
};

Registry &registry()
{
    static Registry r;
    return r;
}
} // namespace

void KMDFocusRowRenderers::registerRenderer(const QString &cellIdentifier, Factory factory)
{
    Registry &r = registry();
    // Dropped even when a new factory follows, so that the next request builds from that one.
    // References handed out earlier for this identifier end here.
    r.prototypes.remove(cellIdentifier);
    if (factory)
        r.factories.insert(cellIdentifier, std::move(factory));
    else
        r.factories.remove(cellIdentifier);
}

IFocusRowRenderer &KMDFocusRowRenderers::prototype(const QString &cellIdentifier)
{
    Registry &r = registry();
    if (const auto found = r.prototypes.constFind(cellIdentifier); found != r.prototypes.constEnd())
        return **found;
    std::unique_ptr<IFocusRowRenderer> made;
    if (const auto factory = r.factories.constFind(cellIdentifier); factory != r.factories.constEnd())
        made = (*factory)();
    // Covers both an unregistered identifier and a factory that returned null. The fallback is
    // cached as well, until the identifier is registered again.
    if (!made)
        made = std::make_unique<KMDFocusPlainRowRenderer>();
    std::shared_ptr<IFocusRowRenderer> kept(std::move(made));
    r.prototypes.insert(cellIdentifier, kept);
    return *kept;
}

void KMDFocusRowRenderers::reset()
{
    registry() = Registry{};
}

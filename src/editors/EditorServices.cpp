#include "editors/EditorServices.h"

#include "editors/PositionSource.h"

void EditorServices::registerServices()
{
    PositionSource::setFactory([] { return std::make_unique<GeoCluePositionSource>(); });
}

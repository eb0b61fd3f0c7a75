/*
 * Installs the GeoClue position source factory, then registers the time pane controls; sources are
 * built later.
 */
#include "editors/EditorServices.h"

#include "editors/PositionSource.h"
#include "editors/TimePaneControls.h"

void EditorServices::registerServices()
{
    PositionSource::setFactory([] { return std::make_unique<GeoCluePositionSource>(); });
    TimePaneControls::registerServices();
}

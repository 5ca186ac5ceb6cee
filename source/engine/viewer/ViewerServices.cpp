/*
 * Installs the given makers process-wide, then the desktop viewer's stop signals.
 */
#include "viewer/ViewerServices.h"

#include "viewer/DesktopViewer.h"
#include "viewer/ViewerSubsystems.h"

namespace Bv {

void InstallViewerServices(ViewerSubsystems* makers)
{
    ViewerSubsystems::Install(makers);
    DesktopViewer::InstallStopSignals();
}

} // namespace Bv

#pragma once

#include "platform/Platform.h"

namespace Bv {

class ViewerBase;

// Tells the running content that the output window went away.
class DesktopViewerPlatformEventHandler : public Platform::Handler
{
public:
    explicit DesktopViewerPlatformEventHandler(ViewerBase* viewer) : m_viewer(viewer) {}
    void OnOutputClosed() override;
    ViewerBase* GetViewer() const { return m_viewer; }

private:
    ViewerBase* m_viewer; // borrowed: the viewer, which takes this handler off the platform before it goes
};

} // namespace Bv

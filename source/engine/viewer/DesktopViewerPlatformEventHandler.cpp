/*
 * Turns the renderer's output closing into the project's quit flag and the scene's end flag, which
 * the viewer's frame reads to close the session.
 */
#include "viewer/DesktopViewerPlatformEventHandler.h"

#include "core/Log.h"
#include "viewer/ViewerBase.h"
#include "scene/nProject.h"
#include "scene/nScene.h"

namespace Bv {

void DesktopViewerPlatformEventHandler::OnOutputClosed()
{
    Log::Out() << "Renderer output closed, ending scene & project.\n";
    if (!m_viewer)
        return;
    if (m_viewer->session.project)
        m_viewer->session.project->quitFlags |= nProject::QuitRequested;
    if (m_viewer->session.scene)
        m_viewer->session.scene->SetFlags(nScene::FlagEndRequested);
}

} // namespace Bv

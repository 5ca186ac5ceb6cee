#include "viewer/ViewerSession.h"

#include "core/Log.h"
#include "physics/nPhysicWorld.h"
#include "scene/nIProjectFactory.h"
#include "scene/nProject.h"
#include "scene/nScene.h"
#include "script/base/nScriptVM.h"

namespace Bv {

ViewerSession::ViewerSession() = default;

ViewerSession::~ViewerSession()
{
    Close();
}

bool ViewerSession::AdoptScene(nScene* made)
{
    scene = made;
    if (!scene)
    {
        Log::Error() << "Failed to create scene object.\n";
        return false;
    }
    scene->SetClock(&project->GetClock());
    nIProjectFactory* factory = project->GetFactory();
    if (!scene->SetPhysicWorld(factory ? factory->CreatePhysicWorld() : nullptr))
    {
        Log::Error() << "Failed to open the scene's physics world.\n";
        return false;
    }
    return true;
}

bool ViewerSession::BringUpScene(const nMetaTag* tag, const char* name, nResourceFactories* factories,
                                 nSceneLoadMode mode)
{
    if (!LoadSceneFromNml(SceneLoadAll, mode, scene.Get(), tag, nullptr))
    {
        Log::Error() << "Could not read the scene of '" << (name ? name : "") << "'.\n";
        return false;
    }
    scene->SetName(name);
    // The editor's order, not the project's: "g_scene" is published first,
    // before the instances load, as nothing publishes it again in a scene
    // session and the scripts the instances and the items' set-up run may
    // already ask for it. (The project publishes it before every update and
    // so sets it last, just before the set-up.)
    scene->SetScriptGlobals(nullptr);
    scene->SetupInstances();
    scene->RenderSetup(factories, true);
    scene->Setup(mode);
    scene->Reset();
    return true;
}

void ViewerSession::Close()
{
    scene = nullptr;
    project.reset();
    if (scriptVM)
    {
        scriptVM->Close();
        scriptVM = nullptr;
    }
}

} // namespace Bv

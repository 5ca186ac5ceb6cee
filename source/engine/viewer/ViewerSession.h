#pragma once

#include <memory>

#include "core/nSharedPtr.h"
#include "scene/nSceneNml.h"

class nMetaTag;
class nProject;
class nResourceFactories;
class nScene;
class nScriptVM;

namespace Bv {

// The content of one session, from its start to its close: the script VM,
// the project built on it and, in a scene session, the one scene. The
// viewer's output (renderer, mixer, factories) is not part of it.
class ViewerSession
{
public:
    ViewerSession();
    ~ViewerSession();
    ViewerSession(const ViewerSession&) = delete;
    ViewerSession& operator=(const ViewerSession&) = delete;

    // Takes made as the session's scene, on the project's clock and with a
    // physics world from the project's factory; false, said, when there is
    // no scene or its world does not open.
    bool AdoptScene(nScene* made);
    // Reads tag into the scene and prepares it to run; false, said, when
    // the tag does not read.
    bool BringUpScene(const nMetaTag* tag, const char* name, nResourceFactories* factories, nSceneLoadMode mode);
    // The scene, then the project, then the VM they run on (closed first).
    void Close();

    // One reference held.
    nSharedPtr<nScriptVM> scriptVM;
    std::unique_ptr<nProject> project;
    // One reference held; only in a scene session.
    nSharedPtr<nScene> scene;
};

} // namespace Bv

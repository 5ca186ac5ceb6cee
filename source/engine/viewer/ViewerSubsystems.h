#pragma once

class nMixer;
class nPhysicWorld;
class nProject;
class nRaytracer;
class nRenderer;
class nResourceFactories;
class nScene;
class nScriptVM;

namespace Bv {

class MonitorLink;
class ViewerBase;

// Where the viewer gets the parts that live in libraries above it (script
// runtime, scenes and projects, physics, 2D, raytracer, OpenGL renderer,
// OpenAL mixer, editor link). Each answers null until its subsystem installs
// a maker, and the viewer then reports the part as unavailable.
class ViewerSubsystems
{
public:
    virtual ~ViewerSubsystems() = default;

    virtual nScriptVM* NewScriptVM() { return nullptr; }
    virtual nProject* NewProject(nScriptVM*, nResourceFactories*) { return nullptr; }
    virtual nScene* NewScene(nScriptVM*) { return nullptr; }
    virtual nPhysicWorld* NewPhysicWorld() { return nullptr; }
    virtual nRaytracer* NewRaytracer(nResourceFactories*) { return nullptr; }
    virtual nRenderer* NewEGLRenderer() { return nullptr; }
    virtual nMixer* NewOpenALMixer() { return nullptr; }
    virtual MonitorLink* NewMonitorServer(ViewerBase&) { return nullptr; }

    // The process-wide makers; never null. Install does not take ownership;
    // null puts the empty set back.
    static ViewerSubsystems* Get();
    static void Install(ViewerSubsystems* subsystems);
};

} // namespace Bv

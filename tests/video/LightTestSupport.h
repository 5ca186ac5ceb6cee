/*
 * Gives the light suites one scripted frame. TestLight supplies parameters, matrices and a spot
 * frustum derived from its own cone. LightEnvironment reports its lights list, unchanged, as the
 * lights in view. LightFrame wires a job system, one opaque material and geometry, the environment
 * and a FrustumView into the recording renderer. A test places lights, optionally changes registry
 * keys with SetKey, then calls Frame and reads ForwardTrace.
 */
#pragma once
// Lights, an environment handing the renderer exactly the lights a test
// lists, and a frame fixture over the recording back end with its own job
// system, for the forward, shadow and deferred suites.

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/nVariant.h"
#include "platform/JobSystem.h"
#include "video/gpu_base/GPUPrepareLightJob.h"

#include "GPUTestSupport.h"

namespace lighttest {

using namespace gputest;
using Lines = std::vector<std::string>;

class TestLight : public nIRenderLight
{
public:
    // Range and clip distance start at 0, and shadow is stored as given. Place runs last, so the
    // inverse and the frustum match the starting position.
    explicit TestLight(nLightType type, nVector position = nVector(0.0f, 0.0f, 0.0f), int32_t shadow = 0)
    {
        parameters.type = type;
        parameters.shadow = shadow;
        parameters.range = 0.0f;
        parameters.clipDistance = 0.0f;
        Place(nMatrix4::FromPosition(position));
    }
    // Moves the light; a spot light's frustum follows.
    void Place(const nMatrix4& matrix)
    {
        world = matrix;
        inverse = nMatrix4::InverseTransform(world);
        // The frustum opens to twice the cone plus edge angle and reaches from nearDistance to
        // volumeRange. Those parameters must be set before Place for a spot frustum to match them,
        // and changing them later needs another Place.
        const float cone = parameters.coneAngle + parameters.edgeAngle;
        frustum.SetPerspective(&world, 2.0f * cone, parameters.nearDistance, parameters.volumeRange, 1.0f, 1.0f);
    }
    const nLightParameters& GetLightParameters() const override { return parameters; }
    void UpdateLight() override {}
    const nMatrix4& GetWorldMatrix() const override { return world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return inverse; }
    const nFrustum& GetFrustum() const override { return frustum; }
    bool IsLightActive() const override { return true; }
    float GetPriority() const override { return 1.0f; }
    nLightRenderData* GetRenderData() const override { return data.get(); }

    nLightParameters parameters;
    nMatrix4 world;
    nMatrix4 inverse;
    nFrustum frustum;
    // Each light owns its render data, and GetRenderData hands out that same object every time.
    std::unique_ptr<nLightRenderData> data = std::make_unique<nLightRenderData>();
};

// The lights in view are the listed ones, in order.
class LightEnvironment : public TestEnvironment
{
public:
    // The position, frustum and limit are ignored. Each light is inserted after the node inserted
    // before it, so out keeps the order of lights.
    void LightsInView(const nVector&, const nFrustum&, nRenderLightList& out, uint32_t) override
    {
        out.Clear();
        nRenderLightList::Node* last = nullptr;
        for (nIRenderLight* light : lights)
            last = out.InsertAfter(light, last);
    }
};

// A view at the origin looking along +z with a real perspective frustum.
class FrustumView : public TestView
{
public:
    FrustumView()
    {
        // Uses the view's own world matrix and near and far distances, with an angle of 1.0 and a
        // square aspect.
        frustum.SetPerspective(&world, 1.0f, GetNearDistance(), GetFarDistance(), 1.0f, 1.0f);
    }
};

class LightFrame : public GPUFixture
{
protected:
    // The job system is started and handed to the renderer before anything is queued, and the
    // destructor stops it.
    explicit LightFrame(uint32_t workers = 0)
    {
        jobs.Start(workers);
        renderer.SetJobSystem(&jobs);
        opaque = Material("opaque");
        geometry = Geometry({opaque});
        renderable.entries = {{&item, geometry}};
        environment.view = &view;
        renderer.SetEnvironment(&environment);
        // Maps each existing variant program's recorded label to "v" plus its index, so
        // ForwardTrace can show which pass variant was bound. Variants the material lacks are
        // skipped.
        for (uint32_t variant = 0; variant < PassCount; ++variant)
            if (nRenderShader* program = opaque->GetMaterialShader()->GetVariant(variant))
                variantNames[nRecordingGPURenderer::Label(program)] = "v" + std::to_string(variant);
    }
    ~LightFrame() override { jobs.Stop(); }

    // Recording is off while the key is set and the batch is completed, and the call log is
    // cleared afterwards. The next Frame's trace therefore holds only that frame's calls.
    void SetKey(const char* key, const nVariant& value)
    {
        renderer.recording = false;
        renderer.GetRegistry().SetKey(key, &value);
        renderer.GetRegistry().SendBatchComplete();
        renderer.recording = true;
        renderer.ClearCalls();
    }
    // Statistics are reset, the single renderable is queued and drawn, and the queue is emptied,
    // so each Frame starts from nothing.
    void Frame()
    {
        renderer.ResetStatistics();
        renderer.AddToQueue(&renderable);
        renderer.BeginDrawList();
        renderer.RenderList();
        renderer.EndDrawList();
        renderer.ResetQueue();
    }
    // Markers, programs (by variant) and draws of the opaque bucket's pass.
    Lines ForwardTrace() const
    {
        Lines out;
        bool inside = false;
        // Copying starts at the forward list's marker. It stops at the EndMarker that balances
        // every BeginMarker copied so far, which closes the opaque bucket before the blended one
        // begins.
        for (const std::string& line : renderer.GetCalls())
        {
            if (line == "BeginMarker nGPURenderer::RenderListForward")
                inside = true;
            if (!inside)
                continue;
            if (line.rfind("BeginMarker", 0) == 0 || line == "EndMarker" || line.rfind("Draw ", 0) == 0 ||
                line.rfind("ClearFrame", 0) == 0)
                out.push_back(line);
            else if (line.rfind("BindShader ", 0) == 0)
            {
                // The label is the text after "BindShader " (11 characters) up to the next space.
                // Binds of programs not in variantNames are dropped from the trace.
                const std::string label = line.substr(11, line.find(' ', 11) - 11);
                auto found = variantNames.find(label);
                if (found != variantNames.end())
                    out.push_back("Program " + found->second);
            }
            // The blended bucket's call follows: the opaque one ends here.
            if (line == "EndMarker" && !out.empty() && out.back() == "EndMarker" && inside &&
                std::count(out.begin(), out.end(), "EndMarker") ==
                    std::count_if(out.begin(), out.end(),
                                  [](const std::string& l) { return l.rfind("BeginMarker", 0) == 0; }))
                break;
        }
        return out;
    }

    Bv::Threading::JobSystem jobs;
    nGPUMaterial* opaque = nullptr;
    nGPUGeometry* geometry = nullptr;
    TestItem item;
    TestRenderable renderable;
    // The environment and view are members, so the pointers given to the renderer stay valid for
    // the fixture's whole life.
    LightEnvironment environment;
    FrustumView view;
    std::map<std::string, std::string> variantNames;
};

} // namespace lighttest

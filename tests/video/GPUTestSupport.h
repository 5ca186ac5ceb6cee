/*
 * Shared helpers for the GPU renderer suites. GPUFixture opens the recording renderer with
 * recording off, sets it up over the core content, and then starts a clean trace. Materials and
 * geometries are built through the renderer's own load and build paths while recording is paused,
 * and the fixture keeps a reference to each until it is destroyed. TestItem, TestView,
 * TestEnvironment and TestRenderable return fixed or public fields, so a test sets exactly what
 * the renderer will read. MakeTrilist supplies the triangle data the geometry helper builds
 * display lists from.
 */
#pragma once
// What the GPU renderer suites share: the recording back end opened and set
// up over the source tree's core content, items, views, environments and
// renderables that hand the renderer exactly what a test needs, and
// materials and display lists built through the real load paths.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "resources/nMaterial.h"
#include "resources/nTrilist.h"
#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPUGeometry.h"
#include "video/gpu_base/nGPUMaterial.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/testing/nRecordingGPURenderer.h"
#include "video/nIRenderItem.h"
#include "video/nIRenderLight.h"
#include "video/nIRendererEnvironment.h"
#include "video/nIViewItem.h"
#include "video/nLightRenderData.h"
#include "video/nRenderResourceFactory.h"
#include "video/nRenderable.h"

#include "../support/CapturedLog.h"
#include "VariantTestSupport.h"

namespace gputest {

class TestItem : public nIRenderItem
{
public:
    // The inverse is worked out once here; a test that changes world afterwards must update
    // inverse itself.
    explicit TestItem(float x = 0.0f, float opacityValue = 1.0f) : opacity(opacityValue)
    {
        world = nMatrix4::FromPosition(nVector(x, 0.0f, 0.0f));
        inverse = nMatrix4::InverseTransform(world);
        // The previous matrix starts equal to world, so the item has no motion between frames.
        previous = world;
    }
    const nMatrix4& GetWorldMatrix() const override { return world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return inverse; }
    const nMatrix4& GetPreviousWorldMatrix() const override { return previous; }
    float GetOpacity() const override { return opacity; }
    const nMatrix4* GetBoneMatrices(uint32_t& count) const override
    {
        // The count is set even when there are no bones, and then the pointer is null.
        count = uint32_t(bones.size());
        return bones.empty() ? nullptr : bones.data();
    }
    // The previous bones are the current ones, matching the previous world matrix.
    const nMatrix4* GetPreviousBoneMatrices(uint32_t& count) const override { return GetBoneMatrices(count); }

    nMatrix4 world;
    nMatrix4 inverse;
    nMatrix4 previous;
    float opacity;
    std::vector<nMatrix4> bones;
};

class TestView : public nIViewItem
{
public:
    nRegistry* GetRegistry() override { return nullptr; }
    // Counts the calls so a test can see how often the renderer refreshes the view.
    void UpdateViewMatrices() override { ++updates; }
    const nMatrix4& GetWorldMatrix() const override { return world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return inverse; }
    const nMatrix4& GetPreviousWorldMatrix() const override { return previous; }
    // The viewport is ignored; every call returns the same projection and frustum.
    void ComputeProjectionMatrix(const float[4], nMatrix4& out) override { out = projection; }
    void ComputeFrustum(const float[4], float, float, nFrustum& out) override { out = frustum; }
    float GetNearDistance() const override { return 0.5f; }
    float GetFarDistance() const override { return 250.0f; }
    float GetZoomFactor() const override { return 2.0f; }

    nMatrix4 world;
    nMatrix4 inverse;
    nMatrix4 previous;
    nMatrix4 projection;
    nFrustum frustum;
    int updates = 0;
};

class TestEnvironment : public nIRendererEnvironment
{
public:
    ~TestEnvironment() override
    {
        // Drops the references this environment holds on the two layers.
        nSharedObject::Release(layers[0]);
        nSharedObject::Release(layers[1]);
    }
    nRenderShader* GetSkyShader() override { return skyShader; }
    bool GetSkyLayers(nRenderTexture*& layer0, nRenderTexture*& layer1) override
    {
        // For each layer that differs from the caller's, one reference is added to the new one and
        // the caller's old one is released, so the caller holds one reference to each layer.
        for (int i = 0; i < 2; ++i)
        {
            nRenderTexture*& out = i ? layer1 : layer0;
            if (out != layers[i])
            {
                if (layers[i])
                    layers[i]->AddRef();
                nSharedObject::Release(out);
                out = layers[i];
            }
        }
        // Succeeds only when both layers are set.
        return layer0 && layer1;
    }
    nColor GetBackgroundColor() override { return background; }
    nColor GetAmbientColor() override { return ambient; }
    float GetTimeOfDay() override { return 0.25f; }
    nIViewItem* GetViewItem() override { return view; }
    // Fog is on only when fogFar is positive; the default of -1 turns it off.
    bool IsFogEnabled() override { return fogFar > 0.0f; }
    bool GetFog(nColor& color, float& nearDistance, float& farDistance) override
    {
        if (fogFar < 0.0f)
            return false;
        color = fogColor;
        nearDistance = fogNear;
        farDistance = fogFar;
        return true;
    }
    void RenderUser() override
    {
        // The counter goes up on every call, even when no drawing function is set.
        ++userRenders;
        if (userDrawing)
            userDrawing();
    }
    bool HasRenderUser() override { return hasRenderUser; }
    void CollectLights(nRenderLightList& out) override
    {
        // The list is cleared first, so repeated collections do not pile up lights.
        out.Clear();
        for (nIRenderLight* light : lights)
            out.InsertAfter(light, nullptr);
    }

    // What the user's render step draws, if anything, and whether the
    // environment says it has one.
    std::function<void()> userDrawing;
    bool hasRenderUser = true;
    nIViewItem* view = nullptr;
    nRenderShader* skyShader = nullptr;
    nRenderTexture* layers[2] = {nullptr, nullptr};
    nColor background{0.25f, 0.5f, 0.75f, 0.0f};
    nColor ambient{0.1f, 0.2f, 0.3f, 1.0f};
    nColor fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float fogNear = 10.0f;
    float fogFar = -1.0f;
    int userRenders = 0;
    std::vector<nIRenderLight*> lights;
};

// Submits one geometry primitive per entry, in order.
class TestRenderable : public nRenderable
{
public:
    void GetBounds(nMinMax& out) override { out = bounds; }
    int Submit(nIViewItem*, nIViewItem*, nPrimitiveStack& stack, bool, bool) override
    {
        // Pushes one primitive per entry, in order, and reports how many were pushed.
        for (const auto& entry : entries)
            stack.Push(new nRenderablePrimitive(entry.first, entry.second));
        return int(entries.size());
    }

    std::vector<std::pair<nIRenderItem*, nRenderGeometry*>> entries;
    nMinMax bounds;
};

// A triangle list of triangles triangles with normals (and whatever a test
// adds).
inline std::unique_ptr<nTrilist> MakeTrilist(uint32_t triangles)
{
    auto list = std::make_unique<nTrilist>();
    list->vertices.Resize(triangles * 3);
    list->normals.Resize(triangles * 3);
    list->indices.Resize(triangles * 3);
    // Index i points at vertex i, so each triangle uses its own three vertices.
    for (uint32_t i = 0; i < triangles * 3; ++i)
    {
        // Vertex i is placed at (i % 3, i / 3), with a normal facing +z.
        list->vertices[i] = nVector(float(i % 3), float(i / 3), 0.0f, 1.0f);
        list->normals[i] = nVector(0.0f, 0.0f, 1.0f, 0.0f);
        list->indices[i] = i;
    }
    return list;
}

// The recording back end, opened 640 x 480 and fully set up over the core
// content, with the set-up calls cleared from its trace.
class GPUFixture : public ::testing::Test
{
protected:
    GPUFixture()
    {
        // Recording is paused during Open and Setup, whose results are not checked, and then the
        // trace is cleared, so tests see only their own calls.
        renderer.recording = false;
        renderer.Open(640, 480, 32, false, nullptr);
        renderer.Setup(true);
        renderer.recording = true;
        renderer.ClearCalls();
    }
    ~GPUFixture() override
    {
        // Releases the reference each helper took when it created the object.
        for (nGPUGeometry* geometry : geometries)
            geometry->Release();
        for (nGPUMaterial* material : materials)
            material->Release();
    }

    // A material of the default tree, loaded by the GPU load path.
    nGPUMaterial* Material(const char* name, uint32_t blendOp = nBlendOpNone, uint32_t flags = 0,
                           float opacity = 1.0f)
    {
        nMaterial source;
        source.name = name;
        source.blendOp = blendOp;
        source.renderFlags = flags;
        source.opacity = opacity;
        return Load(source);
    }
    nGPUMaterial* Load(const nMaterial& source)
    {
        // Loading with recording paused keeps load calls out of the trace; the previous setting is
        // then restored, not forced on.
        const bool was = renderer.recording;
        renderer.recording = false;
        auto* material = static_cast<nGPUMaterial*>(renderer.NewMaterial(source.name.GetText()));
        // The fixture takes its own reference, which the destructor releases.
        material->AddRef();
        const bool loaded = material->Load(renderer.GetResourceFactory(), source);
        renderer.recording = was;
        // A failed load is reported, but the material is still returned and tracked for release.
        EXPECT_TRUE(loaded) << source.name.GetText();
        materials.push_back(material);
        return material;
    }
    // A geometry of one display list per material, each of triangles triangles.
    nGPUGeometry* Geometry(const std::vector<nGPUMaterial*>& lists, uint32_t triangles = 1)
    {
        const bool was = renderer.recording;
        renderer.recording = false;
        auto* geometry = static_cast<nGPUGeometry*>(renderer.NewGeometry("geometry"));
        geometry->AddRef();
        geometry->displayLists.Resize(uint32_t(lists.size()));
        for (uint32_t i = 0; i < lists.size(); ++i)
        {
            geometry->displayLists[i] = renderer.NewDisplayList();
            // Each display list is built from a fresh triangle list for its material, and the list
            // is freed once the call returns.
            EXPECT_TRUE(geometry->displayLists[i]->Build(*MakeTrilist(triangles), lists[i]));
        }
        renderer.recording = was;
        geometries.push_back(geometry);
        return geometry;
    }
    static std::string ListLabel(nGPUGeometry* geometry, uint32_t index = 0)
    {
        // Assumes the list is a recording display list, which has a trace label.
        return static_cast<nRecordingGPUDisplayList*>(geometry->GetDisplayList(index))->label;
    }
    static std::string ProgramLabel(nGPUMaterial* material, uint32_t pass = PassConstant)
    {
        // This is the trace label of the program the material's shader uses for the given pass.
        return nRecordingGPURenderer::Label(material->GetMaterialShader()->GetVariant(pass));
    }

    // The log and core content are declared before the renderer, so they are built before it opens
    // and are destroyed after it.
    CapturedLog log;
    varianttest::CoreContent core;
    nRecordingGPURenderer renderer;
    std::vector<nGPUMaterial*> materials;
    std::vector<nGPUGeometry*> geometries;
};

} // namespace gputest

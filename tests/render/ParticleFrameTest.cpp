// An emitter's particles through the real OpenGL renderer on llvmpipe:
// overlapping, turned, tinted and translucent quads over a floor, compared
// with a reference picture (back to front, so nearer quads cover farther).

#include "EGLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../video/LightTestSupport.h"
#include "CoreFrameFixture.h"
#include "FrameCompare.h"
#include "resources/PictureCodec.h"
#include "resources/nMaterial.h"
#include "video/nIParticleSource.h"
#include "video/nRenderResourceFactory.h"
#include "video/nViewCamera.h"

using namespace egltest;

namespace {

constexpr uint32_t kParticleSide = 128;

// A draw order made by hand, farthest first along the camera's +z.
class Particles : public nIParticleSource
{
public:
    void SortParticles(const nMatrix4&) override {}
    uint32_t GetParticleCount() const override { return uint32_t(order.size()); }
    const nParticle* GetSortedParticle(uint32_t index) const override
    {
        return index < order.size() ? &order[index] : nullptr;
    }
    nRenderMaterial* GetParticleMaterial() const override { return material; }

    std::vector<nParticle> order;
    nRenderMaterial* material = nullptr;
};

class Emitter : public nRenderable
{
public:
    void GetBounds(nMinMax& out) override { out = nMinMax(); }
    int Submit(nIViewItem*, nIViewItem*, nPrimitiveStack& stack, bool, bool) override
    {
        auto* primitive = new nRenderablePrimitive(PrimitiveParticles);
        primitive->item = &item;
        primitive->particles = &particles;
        stack.Push(primitive);
        return 1;
    }
    lighttest::TestItem item;
    Particles particles;
};

class ParticleFrame : public egltest::CoreFrame<kParticleSide>
{
protected:
    void SetUp() override
    {
        CoreFrame::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The camera at the origin looks along +z.
        camera.SetWorldMatrix(nMatrix4());
        camera.SetZoomFactor(1.0f);
        camera.SetNearDistance(0.5f);
        camera.SetFarDistance(40.0f);
        environment.view = &camera;
        environment.ambient = nColor(1.0f, 1.0f, 1.0f, 1.0f);
        environment.background = nColor(0.1f, 0.1f, 0.25f, 1.0f);
        renderer->SetEnvironment(&environment);
    }
    void TearDown() override
    {
        if (renderer)
        {
            renderer->SetEnvironment(nullptr);
            renderer->SetViewItem(nullptr);
        }
        material = nullptr;
        CoreFrame::TearDown();
    }

    nSharedPtr<nRenderMaterial> material;
    lighttest::LightEnvironment environment;
    nViewCamera camera;
};

TEST_F(ParticleFrame, TurnedTintedQuadsBlendBackToFront)
{
    // Unlit, tinted by each particle's colour and faded by its opacity.
    nMaterial source;
    source.name = "particles";
    source.renderFlags = nRenderFlagUnlit | nRenderFlagVertexColor;
    source.blendOp = nBlendOpAlpha;
    source.diffuse = nColor(1.0f, 1.0f, 1.0f, 1.0f);
    source.NewTextureStage(nTextureChannelDiffuse, "@core/builtin/maps/missing_texture.png", nUVSourceUVMap, 0);
    material = nSharedPtr<nRenderMaterial>(renderer->NewMaterial("particles"));
    ASSERT_TRUE(material->Load(renderer->GetResourceFactory(), source)) << log.All();

    Emitter emitter;
    emitter.particles.material = material.Get();
    // Six particles from far to near, crossing the view left to right,
    // growing, turning and going from opaque red to faint blue.
    for (int i = 0; i < 6; ++i)
    {
        const float t = float(i) / 5.0f;
        nParticle p;
        p.age = 1.0f;
        p.position = nVector(-1.2f + 2.4f * t, 0.6f * std::sin(t * 6.0f), 6.0f - 2.0f * t);
        p.size = 0.5f + 0.3f * t;
        p.angle = t * 1.2f;
        p.red = 1.0f - t;
        p.green = 0.5f;
        p.blue = t;
        p.opacity = 1.0f - 0.6f * t;
        emitter.particles.order.push_back(p);
    }
    renderer->AddToQueue(&emitter);
    renderer->BeginDrawList();
    renderer->RenderList();
    renderer->EndDrawList();
    renderer->ResetQueue();
    nPicture frame;
    renderer->GrabDisplayToPicture(frame);
    EXPECT_EQ(CompareWithReference(frame, "particles"), "") << log.All();
}

} // namespace

#include "video/gpu_base/nDeferredLighting.h"

#include <algorithm>
#include <cmath>

#include "core/nFrameArena.h"
#include "video/gpu_base/GPUPrepareLightJob.h"
#include "video/gpu_base/nDrawRecord.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/nIRenderLight.h"
#include "video/nIRendererEnvironment.h"
#include "video/nIViewItem.h"

namespace {

// A volume needs a positive, finite range; anything else (0, negative,
// NaN) lights the whole screen instead.
bool HasVolume(float range)
{
    return range > 0.0f && std::isfinite(range);
}

// The light passes add up: depth writes off, blending one to one.
void SetAdditiveState(nGPURenderState& state)
{
    state.declared |= nGPURenderState::DeclaresBlend | nGPURenderState::DeclaresBlendFunc |
                      nGPURenderState::DeclaresDepthMask;
    state.blend = true;
    state.source = nGPUBlendFactor::One;
    state.destination = nGPUBlendFactor::One;
    state.depthMask = false;
}

} // namespace

void nDeferredLighting::RenderGBuffer(nGPUPrimitiveBucket& bucket)
{
    m_device.BindRenderTarget(m_device.GetAntialiasingTarget());
    m_device.ClearFrame(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, nRenderer::ClearColor | nRenderer::ClearDepth);
    nGPURenderPass pass;
    pass.lightPass = LightPassBase;
    pass.passMode = PassModeCaller;
    pass.variant = PassGBuffer;
    nFrameArena::Scope scratch(m_arena);
    nDrawRecordList records(m_arena, bucket.GetCount());
    m_device.AppendPrimitiveRecords(records, bucket.GetData(), bucket.GetCount(), pass);
    m_device.ReplayRecords(records);
}

void nDeferredLighting::ComposeLights()
{
    uint32_t width = 1;
    uint32_t height = 1;
    m_device.GetOutputSize(width, height);
    const nRectF& viewport = m_device.GetCurrentViewport();
    const float u = viewport.GetWidth() / float(std::max(width, 1u));
    const float v = viewport.GetHeight() / float(std::max(height, 1u));

    m_device.BindRenderTarget(m_device.GetComposeTarget());
    m_device.SetDepthMask(false);
    {
        nFrameArena::Scope scratch(m_arena);
        nDrawRecordList records(m_arena, 1);
        nGPUShader* ambient = m_device.GetCoreShader(CoreAmbient);
        nDrawRecord* record = ambient ? records.Append(nDrawRecordKind::Screen) : nullptr;
        if (record)
        {
            record->program = ambient;
            record->state.declared = nGPURenderState::DeclaresDepthMask;
            record->state.depthMask = false;
            record->Screen().screenWidth = u;
            record->Screen().screenHeight = v;
        }
        m_device.ReplayRecords(records);
    }
    m_device.SetDepthMask(true);
    m_device.SetBlendFunc(nGPUBlendFactor::One, nGPUBlendFactor::One);
    nIViewItem* viewItem = m_device.GetViewItem();
    nIRendererEnvironment* environment = m_device.GetEnvironment();
    // Scripts may draw before any view exists: the ambient pass alone then.
    if (!viewItem || !environment)
    {
        m_device.SetBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
        return;
    }
    nLightJobView view;
    view.Capture(*viewItem, m_device);
    nRenderLightList lights;
    environment->LightsInView(view.world.GetPosition(), m_device.GetViewFrustum(), lights, 0);
    for (nIRenderLight* light : lights)
    {
        if (!light)
            continue;
        const nLightParameters& parameters = light->GetLightParameters();
        bool shadowed = false;
        if (view.shadowMapping && parameters.shadow == 2)
        {
            // Only records this frame filled are drawn or sampled. A light
            // whose preparation fails draws with its plain program: the
            // shared texture still holds the previous light's depth, and
            // the shadowed program would cast that light's shadows.
            shadowed = m_device.PrepareLightShadow(*light, true, view);
            if (shadowed)
                m_device.RenderShadowMap(*light, view);
            m_device.BindRenderTarget(m_device.GetComposeTarget());
            m_device.SetBlendFunc(nGPUBlendFactor::One, nGPUBlendFactor::One);
        }
        m_device.SetDepthMask(false);
        m_device.EnableBlend(true);
        switch (parameters.type)
        {
        case nLightType::Point: m_device.DrawDeferredPointLight(*light, shadowed); break;
        case nLightType::Spot: m_device.DrawDeferredSpotLight(*light, shadowed); break;
        case nLightType::Parallel: m_device.DrawDeferredParallelLight(*light, shadowed); break;
        default: break;
        }
        m_device.EnableBlend(false);
        m_device.SetDepthMask(true);
        ++m_device.GetStatistics().lightsProcessed;
    }
    m_device.SetBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
}

void nDeferredLighting::DrawVolume(nGPUShader& shader, nIRenderLight& light, const Volume& volume)
{
    nFrameArena::Scope scratch(m_arena);
    nDrawRecordList records(m_arena, 1);
    float* vertices = m_arena.NewArray<float>(volume.floats);
    nDrawRecord* record = vertices ? records.Append(nDrawRecordKind::LightVolume) : nullptr;
    if (!record)
        return;
    std::copy(volume.corners, volume.corners + volume.floats, vertices);
    record->program = &shader;
    record->pass.light = &light;
    record->pass.shadowMap = m_device.GetShadowMapTexture();
    record->state = volume.state;
    SetAdditiveState(record->state);
    record->Screen().vertexBuffer = m_device.GetScreenVertexBuffer();
    record->Screen().indexBuffer = volume.indices;
    record->Screen().vertices = vertices;
    record->Screen().vertexBytes = volume.floats * sizeof(float);
    record->Screen().stride = volume.stride;
    record->Screen().indexCount = volume.indexCount;
    if (volume.world)
        record->Screen().world = *volume.world;
    record->Screen().viewSpace = volume.viewSpace;
    m_device.ReplayRecords(records);
}

void nDeferredLighting::DrawLightQuad(nGPUShader* shader, nIRenderLight& light)
{
    if (!shader)
        return;
    const float corners[12] = {-100.0f, -100.0f, 1.0f, 100.0f, -100.0f, 1.0f,
                               100.0f,  100.0f,  1.0f, -100.0f, 100.0f, 1.0f};
    Volume quad;
    quad.corners = corners;
    quad.floats = 12;
    quad.stride = 3 * sizeof(float);
    quad.indices = m_device.GetQuadIndexBuffer();
    quad.indexCount = 6;
    // Drawn whatever the depth, with clip-space corners.
    quad.state.declared = nGPURenderState::DeclaresDepthFunc;
    quad.state.depthFunc = nGPUDepthFunc::Always;
    DrawVolume(*shader, light, quad);
}

void nDeferredLighting::DrawPointLight(nIRenderLight& light, bool shadowed)
{
    nGPUShader* shader =
        m_device.GetCoreShader(shadowed ? CoreDeferredPointLightShadow : CoreDeferredPointLight);
    const float r = light.GetLightParameters().volumeRange;
    if (!HasVolume(r))
    {
        m_device.DrawDeferredLightQuad(shader, light);
        return;
    }
    if (!shader)
        return;
    const float corners[24] = {-r, r, -r, r, r, -r, r, -r, -r, -r, -r, -r,
                               -r, r, r,  r, r, r,  r, -r, r,  -r, -r, r};
    light.UpdateLight();
    // From inside the box its far faces are drawn where they lie behind
    // the scene.
    const bool inside =
        nGPURenderer::IsInsidePointVolume(light, m_device.GetViewItem()->GetWorldMatrix().GetPosition());
    Volume box;
    box.corners = corners;
    box.floats = 24;
    box.stride = 3 * sizeof(float);
    box.indices = m_device.GetCubeIndexBuffer();
    box.indexCount = 36;
    box.world = &light.GetWorldMatrix();
    box.viewSpace = true;
    box.state.declared = nGPURenderState::DeclaresDepthFunc | nGPURenderState::DeclaresCullFace;
    box.state.depthFunc = inside ? nGPUDepthFunc::Greater : nGPUDepthFunc::Less;
    box.state.cullFace = inside ? nGPUCullFace::Back : nGPUCullFace::Front;
    DrawVolume(*shader, light, box);
}

void nDeferredLighting::DrawSpotLight(nIRenderLight& light, bool shadowed)
{
    nGPUShader* shader = m_device.GetCoreShader(shadowed ? CoreDeferredSpotLightShadow : CoreDeferredSpotLight);
    if (!HasVolume(light.GetLightParameters().volumeRange))
    {
        m_device.DrawDeferredLightQuad(shader, light);
        return;
    }
    if (!shader)
        return;
    light.UpdateLight();
    float corners[32];
    for (int i = 0; i < 8; ++i)
    {
        const nVector& corner = light.GetFrustum().corners[i];
        corners[i * 4 + 0] = corner.x;
        corners[i * 4 + 1] = corner.y;
        corners[i * 4 + 2] = corner.z;
        corners[i * 4 + 3] = 1.0f;
    }
    Volume frustum;
    frustum.corners = corners;
    frustum.floats = 32;
    frustum.stride = 4 * sizeof(float);
    frustum.indices = m_device.GetCubeIndexBuffer();
    frustum.indexCount = 36;
    frustum.viewSpace = true;
    // Outside the frustum the state in force draws its near faces.
    if (nGPURenderer::IsInsideSpotVolume(light, m_device.GetViewItem()->GetWorldMatrix().GetPosition()))
    {
        frustum.state.declared = nGPURenderState::DeclaresDepthFunc | nGPURenderState::DeclaresCullFace;
        frustum.state.depthFunc = nGPUDepthFunc::Greater;
        frustum.state.cullFace = nGPUCullFace::Back;
    }
    DrawVolume(*shader, light, frustum);
}

void nDeferredLighting::DrawParallelLight(nIRenderLight& light, bool shadowed)
{
    nGPUShader* shader =
        m_device.GetCoreShader(shadowed ? CoreDeferredLinearLightShadow : CoreDeferredLinearLight);
    if (!shader)
        return;
    uint32_t width = 1;
    uint32_t height = 1;
    m_device.GetOutputSize(width, height);
    const nRectF& viewport = m_device.GetCurrentViewport();
    nFrameArena::Scope scratch(m_arena);
    nDrawRecordList records(m_arena, 1);
    nDrawRecord* record = records.Append(nDrawRecordKind::Screen);
    if (!record)
        return;
    record->program = shader;
    record->pass.light = &light;
    record->pass.shadowMap = m_device.GetShadowMapTexture();
    SetAdditiveState(record->state);
    record->Screen().screenWidth = viewport.GetWidth() / float(std::max(width, 1u));
    record->Screen().screenHeight = viewport.GetHeight() / float(std::max(height, 1u));
    m_device.ReplayRecords(records);
}

#include "video/gpu_base/nDeferredLighting.h"

#include <algorithm>
#include <cmath>

#include "core/nFrameArena.h"
#include "video/gpu_base/GPUPrepareLightJob.h"
#include "video/gpu_base/nDrawRecord.h"
#include "video/gpu_base/nGPUDevice.h"
#include "video/gpu_base/nShadowPass.h"
#include "video/gpu_base/nGPUFrame.h"
#include "video/gpu_base/nGPUMaterialShader.h"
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

// The box around a point light reaches a little past its volume range.
constexpr float kPointBoxScale = 2.1f;
constexpr float kSpotInsideMargin = 0.5f;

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
    nGPURenderPass pass;
    pass.lightPass = LightPassBase;
    pass.passMode = PassModeCaller;
    pass.variant = PassGBuffer;
    nFrameArena::Scope scratch(m_frame.frameArena);
    nDrawRecordList records(m_frame.frameArena, bucket.GetCount() + 1);
    // Every G-buffer texel starts at zero, so the lights read nothing where
    // no surface was drawn.
    nDrawPassBegin begin;
    begin.sets = nDrawPassBegin::SetsTarget | nDrawPassBegin::SetsClear;
    begin.target = m_frame.antialiasTarget;
    begin.clearFlags = nRenderer::ClearColor | nRenderer::ClearDepth;
    begin.clearColor[3] = 0.0f;
    AppendPassBegin(records, begin);
    m_device.AppendPrimitiveRecords(records, bucket.GetData(), bucket.GetCount(), pass);
    m_device.SubmitRecords(records);
}

void nDeferredLighting::AppendPassBegin(nDrawRecordList& records, const nDrawPassBegin& begin)
{
    if (nDrawRecord* record = records.Append(nDrawRecordKind::PassBegin))
        record->PassBegin() = begin;
    else
        // Out of memory the pass still begins, unrecorded: the draws of a
        // list that has no room are lost, not sent into another target.
        m_device.BeginPass(begin);
}

void nDeferredLighting::AppendComposeBegin(nDrawRecordList& records)
{
    nDrawPassBegin begin;
    begin.sets = nDrawPassBegin::SetsTarget;
    begin.target = m_frame.composeTarget;
    AppendPassBegin(records, begin);
}

void nDeferredLighting::GetScreenShare(float& width, float& height)
{
    uint32_t outputWidth = 1;
    uint32_t outputHeight = 1;
    m_device.GetOutputSize(outputWidth, outputHeight);
    const nRectF& viewport = m_frame.viewport;
    width = viewport.GetWidth() / float(std::max(outputWidth, 1u));
    height = viewport.GetHeight() / float(std::max(outputHeight, 1u));
}

void nDeferredLighting::ComposeLights()
{
    float u = 1.0f;
    float v = 1.0f;
    GetScreenShare(u, v);
    nFrameArena& arena = m_frame.frameArena;
    {
        nFrameArena::Scope scratch(arena);
        nDrawRecordList records(arena, 2);
        AppendComposeBegin(records);
        nGPUShader* ambient = m_frame.GetCoreShader(CoreAmbient);
        nDrawRecord* record = ambient ? records.Append(nDrawRecordKind::Screen) : nullptr;
        if (record)
        {
            record->program = ambient;
            record->state.declared = nGPURenderState::DeclaresDepthMask;
            record->state.depthMask = false;
            record->Screen().screenWidth = u;
            record->Screen().screenHeight = v;
        }
        m_device.SubmitRecords(records);
    }
    nIViewItem* viewItem = m_frame.scene->GetViewItem();
    nIRendererEnvironment* environment = m_frame.scene->GetEnvironment();
    // Scripts may draw before any view exists: the ambient pass alone then.
    if (!viewItem || !environment)
        return;
    nLightJobView view;
    view.Capture(*viewItem, m_frame);
    nRenderLightList lights;
    environment->LightsInView(view.world.GetPosition(), m_frame.scene->GetViewFrustum(), lights, 0);
    for (nIRenderLight* light : lights)
    {
        if (!light)
            continue;
        const nLightParameters& parameters = light->GetLightParameters();
        bool shadowed = false;
        // A light that may have drawn a shadow map left its target bound.
        bool leftComposition = false;
        if (view.shadowMapping && parameters.shadow == 2)
        {
            // Only records this frame filled are drawn or sampled. A light
            // whose preparation fails draws with its plain program: the
            // shared texture still holds the previous light's depth, and
            // the shadowed program would cast that light's shadows.
            shadowed = m_device.PrepareLightShadow(*light, true, view);
            if (shadowed)
                m_shadows.Render(*light, view);
            leftComposition = true;
        }
        {
            nFrameArena::Scope scratch(arena);
            nDrawRecordList records(arena, 2);
            if (leftComposition)
                AppendComposeBegin(records);
            switch (parameters.type)
            {
            case nLightType::Point: AppendPointLight(records, *light, shadowed); break;
            case nLightType::Spot: AppendSpotLight(records, *light, shadowed); break;
            case nLightType::Parallel: AppendParallelLight(records, *light, shadowed); break;
            default: break;
            }
            if (!records.IsEmpty())
                m_device.SubmitRecords(records);
        }
        ++m_frame.drawStatistics->lightsProcessed;
    }
}

void nDeferredLighting::AppendVolume(nDrawRecordList& records, nGPUShader& shader, nIRenderLight& light,
                                     const Volume& volume)
{
    float* vertices = m_frame.frameArena.NewArray<float>(volume.floats);
    const nDrawLight* drawn = vertices ? m_device.CaptureLight(light) : nullptr;
    nDrawRecord* record = drawn ? records.Append(nDrawRecordKind::LightVolume) : nullptr;
    if (!record)
        return;
    std::copy(volume.corners, volume.corners + volume.floats, vertices);
    record->program = &shader;
    record->pass.light = drawn;
    record->pass.shadowMap = m_frame.shadowTexture;
    record->state = volume.state;
    SetAdditiveState(record->state);
    record->Screen().vertexBuffer = m_frame.dynamicVertices;
    record->Screen().indexBuffer = volume.indices;
    record->Screen().vertices = vertices;
    record->Screen().vertexBytes = volume.floats * sizeof(float);
    record->Screen().stride = volume.stride;
    record->Screen().indexCount = volume.indexCount;
    if (volume.world)
        record->Screen().world = *volume.world;
    record->Screen().viewSpace = volume.viewSpace;
}

void nDeferredLighting::AppendLightQuad(nDrawRecordList& records, nGPUShader* shader, nIRenderLight& light)
{
    if (!shader)
        return;
    const float corners[12] = {-100.0f, -100.0f, 1.0f, 100.0f, -100.0f, 1.0f,
                               100.0f,  100.0f,  1.0f, -100.0f, 100.0f, 1.0f};
    Volume quad;
    quad.corners = corners;
    quad.floats = 12;
    quad.stride = 3 * sizeof(float);
    quad.indices = m_frame.quadIndices2;
    quad.indexCount = 6;
    // Drawn whatever the depth, with clip-space corners.
    quad.state.declared = nGPURenderState::DeclaresDepthFunc;
    quad.state.depthFunc = nGPUDepthFunc::Always;
    AppendVolume(records, *shader, light, quad);
}

void nDeferredLighting::AppendPointLight(nDrawRecordList& records, nIRenderLight& light, bool shadowed)
{
    nGPUShader* shader =
        m_frame.GetCoreShader(shadowed ? CoreDeferredPointLightShadow : CoreDeferredPointLight);
    const float r = light.GetLightParameters().volumeRange;
    if (!HasVolume(r))
    {
        AppendLightQuad(records, shader, light);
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
        IsInsidePointVolume(light, m_frame.scene->GetViewItem()->GetWorldMatrix().GetPosition());
    Volume box;
    box.corners = corners;
    box.floats = 24;
    box.stride = 3 * sizeof(float);
    box.indices = m_frame.cubeIndices;
    box.indexCount = 36;
    box.world = &light.GetWorldMatrix();
    box.viewSpace = true;
    box.state.declared = nGPURenderState::DeclaresDepthFunc | nGPURenderState::DeclaresCullFace;
    box.state.depthFunc = inside ? nGPUDepthFunc::Greater : nGPUDepthFunc::Less;
    box.state.cullFace = inside ? nGPUCullFace::Back : nGPUCullFace::Front;
    AppendVolume(records, *shader, light, box);
}

void nDeferredLighting::AppendSpotLight(nDrawRecordList& records, nIRenderLight& light, bool shadowed)
{
    nGPUShader* shader = m_frame.GetCoreShader(shadowed ? CoreDeferredSpotLightShadow : CoreDeferredSpotLight);
    if (!HasVolume(light.GetLightParameters().volumeRange))
    {
        AppendLightQuad(records, shader, light);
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
    frustum.indices = m_frame.cubeIndices;
    frustum.indexCount = 36;
    frustum.viewSpace = true;
    // Outside the frustum the state in force draws its near faces.
    if (IsInsideSpotVolume(light, m_frame.scene->GetViewItem()->GetWorldMatrix().GetPosition()))
    {
        frustum.state.declared = nGPURenderState::DeclaresDepthFunc | nGPURenderState::DeclaresCullFace;
        frustum.state.depthFunc = nGPUDepthFunc::Greater;
        frustum.state.cullFace = nGPUCullFace::Back;
    }
    AppendVolume(records, *shader, light, frustum);
}

void nDeferredLighting::AppendParallelLight(nDrawRecordList& records, nIRenderLight& light, bool shadowed)
{
    nGPUShader* shader =
        m_frame.GetCoreShader(shadowed ? CoreDeferredLinearLightShadow : CoreDeferredLinearLight);
    if (!shader)
        return;
    float u = 1.0f;
    float v = 1.0f;
    GetScreenShare(u, v);
    const nDrawLight* drawn = m_device.CaptureLight(light);
    nDrawRecord* record = drawn ? records.Append(nDrawRecordKind::Screen) : nullptr;
    if (!record)
        return;
    record->program = shader;
    record->pass.light = drawn;
    record->pass.shadowMap = m_frame.shadowTexture;
    SetAdditiveState(record->state);
    record->Screen().screenWidth = u;
    record->Screen().screenHeight = v;
}

bool nDeferredLighting::IsInsidePointVolume(const nIRenderLight& light, const nVector& eye)
{
    // In the light's space, since the box is drawn with the light's world
    // matrix and so turns with it. Tested against a world-aligned box, a
    // camera standing in a corner of a turned box would count as outside;
    // the box would then be drawn as seen from outside, every face culled
    // from within, and the light would vanish.
    const nVector p = nMatrix4::TransformPoint(light.GetInverseWorldMatrix(), eye);
    const float half = light.GetLightParameters().volumeRange * kPointBoxScale * 0.5f;
    return std::fabs(p.x) <= half && std::fabs(p.y) <= half && std::fabs(p.z) <= half;
}

bool nDeferredLighting::IsInsideSpotVolume(const nIRenderLight& light, const nVector& eye)
{
    const nVector point(eye.x, eye.y, eye.z, 1.0f);
    return light.GetFrustum().ClassifyPoints(&point, 1, kSpotInsideMargin) != nFrustum::Outside;
}

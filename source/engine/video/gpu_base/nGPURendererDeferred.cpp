#include <algorithm>
#include <cmath>

#include "video/gpu_base/GPUPrepareLightJob.h"
#include "video/gpu_base/nGPUFBO.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUShaderBinding.h"
#include "video/gpu_base/nGPUVBO.h"
#include "video/nIRenderLight.h"
#include "video/nIRendererEnvironment.h"
#include "video/nIViewItem.h"

// The deferred technique: the opaque bucket into the G-buffer, then the
// ambient pass and one additive screen-space pass per light.

namespace {

// The box around a point light reaches a little past its volume range.
constexpr float kPointBoxScale = 2.1f;
constexpr float kSpotInsideMargin = 0.5f;

void BindPositions(nGPUShader& program, uint32_t stride)
{
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupVertex))
        if (input.semantic == SemPosition)
            program.SetAttributePointer(*input.location, 3, nGPUComponentType::Float, false, stride, nullptr);
}

void UnbindPositions(nGPUShader& program)
{
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupVertex))
        if (input.semantic == SemPosition)
            program.SetAttributePointer(*input.location, 0, nGPUComponentType::Float, false, 0, nullptr);
}

// A volume needs a positive, finite range; anything else (0, negative,
// NaN) lights the whole screen instead.
bool HasVolume(float range)
{
    return range > 0.0f && std::isfinite(range);
}

} // namespace

void nGPURenderer::RenderDeferred(nGPUPrimitiveBucket& bucket)
{
    BindRenderTarget(antialiasTarget);
    ClearFrame(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, ClearColor | ClearDepth);
    nGPURenderPass pass;
    pass.lightPass = LightPassBase;
    pass.passMode = PassModeCaller;
    pass.variant = PassGBuffer;
    DrawPrimitiveList(bucket, pass);
}

void nGPURenderer::SetScreenRebuildInputs(nGPUShader& shader)
{
    uint32_t width = 1;
    uint32_t height = 1;
    GetOutputSize(width, height);
    if (nGPUShaderInput* input = shader.FindInput("u_screen"))
    {
        const float values[4] = {1.0f / float(std::max(width, 1u)), 1.0f / float(std::max(height, 1u)), 0.0f, 0.0f};
        shader.SetUniformFloat(*input->location, values, 4);
    }
    nGPUShaderInput* input = shader.FindInput("u_iproj2d");
    if (!input)
        return;
    // Window x runs right; window y runs up while the viewport's runs down.
    const float px = projectionMatrix(0, 0);
    const float py = projectionMatrix(1, 1);
    const float w = viewport.GetWidth();
    const float h = viewport.GetHeight();
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (px != 0.0f && py != 0.0f && w > 0.0f && h > 0.0f)
    {
        const float bottom = float(height) - viewport.ey;
        values[0] = 2.0f / (w * px);
        values[1] = 2.0f / (h * py);
        values[2] = -(2.0f * viewport.sx / w + 1.0f) / px;
        values[3] = -(2.0f * bottom / h + 1.0f) / py;
    }
    shader.SetUniformFloat(*input->location, values, 4);
}

void nGPURenderer::ComposeDeferredLights()
{
    uint32_t width = 1;
    uint32_t height = 1;
    GetOutputSize(width, height);
    const float u = viewport.GetWidth() / float(std::max(width, 1u));
    const float v = viewport.GetHeight() / float(std::max(height, 1u));

    BindRenderTarget(composeTarget);
    SetDepthMask(false);
    if (nGPUShader* ambient = GetCoreShader(CoreAmbient))
    {
        BindShader(ambient, nullptr);
        SetScreenRebuildInputs(*ambient);
        DrawFullScreenPass(nullptr, ambient, u, v, nullptr);
    }
    SetDepthMask(true);
    SetBlendFunc(nGPUBlendFactor::One, nGPUBlendFactor::One);
    // Scripts may draw before any view exists: the ambient pass alone then.
    if (!viewItem || !environment)
    {
        SetBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
        return;
    }
    nLightJobView view;
    view.Capture(*viewItem, *this);
    nRenderLightList lights;
    environment->LightsInView(view.world.GetPosition(), viewFrustum, lights, 0);
    for (nIRenderLight* light : lights)
    {
        if (!light)
            continue;
        const nLightParameters& parameters = light->GetLightParameters();
        bool shadowed = false;
        if (view.shadowMapping && parameters.shadow == 2)
        {
            // Only records this frame filled are drawn or sampled.
            shadowed = PrepareLightShadow(*light, true, view);
            if (shadowed)
                RenderShadowMap(*light, view);
            BindRenderTarget(composeTarget);
            SetBlendFunc(nGPUBlendFactor::One, nGPUBlendFactor::One);
        }
        SetDepthMask(false);
        EnableBlend(true);
        switch (parameters.type)
        {
        case nLightType::Point: DrawDeferredPointLight(*light, shadowed); break;
        case nLightType::Spot: DrawDeferredSpotLight(*light, shadowed); break;
        case nLightType::Parallel: DrawDeferredParallelLight(*light, shadowed); break;
        default: break;
        }
        EnableBlend(false);
        SetDepthMask(true);
        ++statistics.lightsProcessed;
    }
    SetBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
}

void nGPURenderer::DrawDeferredLightQuad(nGPUShader* shader, nIRenderLight& light)
{
    if (!shader)
        return;
    SetDepthFunc(nGPUDepthFunc::Always);
    const float vertices[12] = {-100.0f, -100.0f, 1.0f, 100.0f, -100.0f, 1.0f,
                                100.0f,  100.0f,  1.0f, -100.0f, 100.0f, 1.0f};
    if (dynamicVertices)
        dynamicVertices->Update(vertices, 0, sizeof(vertices));
    BindShader(shader, nullptr);
    BindIndexBuffer(quadIndices2);
    BindVertexBuffer(dynamicVertices, 3 * sizeof(float));
    BindPositions(*shader, 3 * sizeof(float));
    const nMatrix4& identity = nMatrix4::IdentityMatrix;
    SetMatrixParameters(*shader, identity, identity, identity, identity);
    SetLightParameters(viewItem, *shader, *this, light);
    SetCommonParameters(*shader, *this, nullptr);
    SetScreenRebuildInputs(*shader);
    shader->Commit();
    DrawPrimitives(nGPUPrimitiveKind::Triangles, 6, nGPUComponentType::UnsignedShort, nullptr);
    UnbindPositions(*shader);
    SetDepthFunc(nGPUDepthFunc::Less);
}

bool nGPURenderer::IsInsidePointVolume(const nIRenderLight& light, const nVector& eye)
{
    // In the light's space: the box turns with the light.
    const nVector p = nMatrix4::TransformPoint(light.GetInverseWorldMatrix(), eye);
    const float half = light.GetLightParameters().volumeRange * kPointBoxScale * 0.5f;
    return std::fabs(p.x) <= half && std::fabs(p.y) <= half && std::fabs(p.z) <= half;
}

bool nGPURenderer::IsInsideSpotVolume(const nIRenderLight& light, const nVector& eye)
{
    const nVector point(eye.x, eye.y, eye.z, 1.0f);
    return light.GetFrustum().ClassifyPoints(&point, 1, kSpotInsideMargin) != nFrustum::Outside;
}

void nGPURenderer::DrawDeferredPointLight(nIRenderLight& light, bool shadowed)
{
    nGPUShader* shader = GetCoreShader(shadowed ? CoreDeferredPointLightShadow : CoreDeferredPointLight);
    const float r = light.GetLightParameters().volumeRange;
    if (!HasVolume(r))
    {
        DrawDeferredLightQuad(shader, light);
        return;
    }
    if (!shader)
        return;
    const float vertices[24] = {-r, r, -r, r, r, -r, r, -r, -r, -r, -r, -r,
                                -r, r, r,  r, r, r,  r, -r, r,  -r, -r, r};
    if (dynamicVertices)
        dynamicVertices->Update(vertices, 0, sizeof(vertices));
    BindShader(shader, nullptr);
    BindIndexBuffer(cubeIndices);
    BindVertexBuffer(dynamicVertices, 3 * sizeof(float));
    BindPositions(*shader, 3 * sizeof(float));
    light.UpdateLight();
    SetMatrixParameters(*shader, projectionMatrix, cameraMatrix, inverseCameraMatrix, light.GetWorldMatrix());
    SetLightParameters(viewItem, *shader, *this, light);
    SetCommonParameters(*shader, *this, nullptr);
    SetScreenRebuildInputs(*shader);
    shader->Commit();
    const bool inside = IsInsidePointVolume(light, viewItem->GetWorldMatrix().GetPosition());
    SetDepthFunc(inside ? nGPUDepthFunc::Greater : nGPUDepthFunc::Less);
    SetCullFace(inside ? nGPUCullFace::Back : nGPUCullFace::Front);
    DrawPrimitives(nGPUPrimitiveKind::Triangles, 36, nGPUComponentType::UnsignedShort, nullptr);
    UnbindPositions(*shader);
    SetDepthFunc(nGPUDepthFunc::Less);
    SetCullFace(nGPUCullFace::Front);
}

void nGPURenderer::DrawDeferredSpotLight(nIRenderLight& light, bool shadowed)
{
    nGPUShader* shader = GetCoreShader(shadowed ? CoreDeferredSpotLightShadow : CoreDeferredSpotLight);
    if (!HasVolume(light.GetLightParameters().volumeRange))
    {
        DrawDeferredLightQuad(shader, light);
        return;
    }
    if (!shader)
        return;
    light.UpdateLight();
    float vertices[32];
    for (int i = 0; i < 8; ++i)
    {
        const nVector& corner = light.GetFrustum().corners[i];
        vertices[i * 4 + 0] = corner.x;
        vertices[i * 4 + 1] = corner.y;
        vertices[i * 4 + 2] = corner.z;
        vertices[i * 4 + 3] = 1.0f;
    }
    if (dynamicVertices)
        dynamicVertices->Update(vertices, 0, sizeof(vertices));
    BindShader(shader, nullptr);
    BindIndexBuffer(cubeIndices);
    BindVertexBuffer(dynamicVertices, 4 * sizeof(float));
    BindPositions(*shader, 4 * sizeof(float));
    const nMatrix4& identity = nMatrix4::IdentityMatrix;
    SetMatrixParameters(*shader, projectionMatrix, cameraMatrix, inverseCameraMatrix, identity);
    SetLightParameters(viewItem, *shader, *this, light);
    SetCommonParameters(*shader, *this, nullptr);
    SetScreenRebuildInputs(*shader);
    shader->Commit();
    const bool inside = IsInsideSpotVolume(light, viewItem->GetWorldMatrix().GetPosition());
    if (inside)
    {
        SetDepthFunc(nGPUDepthFunc::Greater);
        SetCullFace(nGPUCullFace::Back);
    }
    DrawPrimitives(nGPUPrimitiveKind::Triangles, 36, nGPUComponentType::UnsignedShort, nullptr);
    UnbindPositions(*shader);
    if (inside)
    {
        SetDepthFunc(nGPUDepthFunc::Less);
        SetCullFace(nGPUCullFace::Front);
    }
}

void nGPURenderer::DrawDeferredParallelLight(nIRenderLight& light, bool shadowed)
{
    nGPUShader* shader = GetCoreShader(shadowed ? CoreDeferredLinearLightShadow : CoreDeferredLinearLight);
    if (!shader)
        return;
    uint32_t width = 1;
    uint32_t height = 1;
    GetOutputSize(width, height);
    BindShader(shader, nullptr);
    SetScreenRebuildInputs(*shader);
    DrawFullScreenPass(&light, shader, viewport.GetWidth() / float(std::max(width, 1u)),
                       viewport.GetHeight() / float(std::max(height, 1u)), nullptr);
}

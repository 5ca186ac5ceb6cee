#include <algorithm>

#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUShaderBinding.h"
#include "video/gpu_base/nGPUVBO.h"
#include "video/nIViewItem.h"
#include "video/nShader.h"

// Full-screen passes, screen rectangles and the sky. A pass with no program
// draws nothing: a core program that failed to load must not take the
// renderer down with it.

namespace {

constexpr uint32_t kScreenVertexStride = 5 * sizeof(float);

void BindScreenInputs(nGPUShader& program, bool withUV)
{
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupVertex))
    {
        if (input.semantic == SemPosition)
            program.SetAttributePointer(*input.location, 3, nGPUComponentType::Float, false,
                                        withUV ? kScreenVertexStride : 3 * sizeof(float), nullptr);
        else if (input.semantic == SemUV0 && withUV)
            program.SetAttributePointer(*input.location, 2, nGPUComponentType::Float, false, kScreenVertexStride,
                                        reinterpret_cast<const void*>(uintptr_t(3 * sizeof(float))));
    }
}

void UnbindScreenInputs(nGPUShader& program)
{
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupVertex))
        if (input.semantic == SemPosition || input.semantic == SemUV0)
            program.SetAttributePointer(*input.location, 0, nGPUComponentType::Float, false, 0, nullptr);
}

} // namespace

void nGPURenderer::DrawScreenQuad(const float vertices[20], nIRenderLight* light, nGPUShader& shader,
                                  nRenderTexture* texture)
{
    if (dynamicVertices)
        dynamicVertices->Update(vertices, 0, 20 * sizeof(float));
    SetDepthFunc(nGPUDepthFunc::Always);
    SetDepthMask(false);
    BindShader(&shader, nullptr);
    BindIndexBuffer(quadIndices2);
    BindVertexBuffer(dynamicVertices, kScreenVertexStride);
    BindScreenInputs(shader, true);
    BindFirstTexture(shader, texture);
    if (viewItem && light)
        SetLightParameters(viewItem, shader, *this, *light);
    const nMatrix4& identity = nMatrix4::IdentityMatrix;
    SetMatrixParameters(shader, identity, identity, identity, identity);
    SetCommonParameters(shader, *this, nullptr);
    shader.Commit();
    DrawPrimitives(nGPUPrimitiveKind::Triangles, 6, nGPUComponentType::UnsignedShort, nullptr);
    UnbindScreenInputs(shader);
    SetDepthMask(true);
    SetDepthFunc(nGPUDepthFunc::Less);
}

void nGPURenderer::DrawFullScreenPass(nIRenderLight* light, nGPUShader* shader, float u, float v,
                                      nRenderTexture* texture)
{
    if (!shader)
        return;
    const float top = bottomUpTextures ? v : 1.0f - v;
    const float bottom = bottomUpTextures ? 0.0f : 1.0f;
    const float vertices[20] = {-1.0f, 1.0f,  1.0f, 0.0f, top,    -1.0f, -1.0f, 1.0f, 0.0f, bottom,
                                1.0f,  -1.0f, 1.0f, u,    bottom, 1.0f,  1.0f,  1.0f, u,    top};
    DrawScreenQuad(vertices, light, *shader, texture);
}

void nGPURenderer::DrawScreenRect(const float rectangle[4], nRenderTexture* texture, nGPUShader* shader,
                                  const float uv[4])
{
    if (!shader || !rectangle || !uv)
        return;
    const float x0 = rectangle[0] * 2.0f - 1.0f;
    const float y0 = rectangle[1] * 2.0f - 1.0f;
    const float x1 = rectangle[2] * 2.0f - 1.0f;
    const float y1 = rectangle[3] * 2.0f - 1.0f;
    const float vAtY0 = bottomUpTextures ? uv[1] : uv[3];
    const float vAtY1 = bottomUpTextures ? uv[3] : uv[1];
    const float vertices[20] = {x0, y0, 1.0f, uv[0], vAtY0, x1, y0, 1.0f, uv[2], vAtY0,
                                x1, y1, 1.0f, uv[2], vAtY1, x0, y1, 1.0f, uv[0], vAtY1};
    DrawScreenQuad(vertices, nullptr, *shader, texture);
}

void nGPURenderer::DrawSky(nGPUShader* shader, nRenderTexture* layer0, nRenderTexture* layer1)
{
    if (!shader)
        return;
    SetDepthFunc(nGPUDepthFunc::Equal);
    SetDepthMask(true);
    BindShader(shader, nullptr);
    BindIndexBuffer(quadIndices);
    BindVertexBuffer(quadVertices, 3 * sizeof(float));
    BindScreenInputs(*shader, false);
    const struct
    {
        const char* name;
        nRenderTexture* texture;
    } layers[2] = {{"u_layer0", layer0}, {"u_layer1", layer1}};
    for (const auto& layer : layers)
    {
        nGPUShaderInput* input = shader->FindInput(layer.name);
        if (input && layer.texture)
            shader->BindTexture(*input->location, layer.texture, std::max(input->unit, 0));
    }
    SetCommonParameters(*shader, *this, nullptr);
    nMatrix4 world;
    if (viewItem)
    {
        viewItem->UpdateViewMatrices();
        world = viewItem->GetWorldMatrix();
    }
    const nMatrix4& identity = nMatrix4::IdentityMatrix;
    SetMatrixParameters(*shader, projectionMatrix, identity, identity, world);
    shader->Commit();
    DrawPrimitives(nGPUPrimitiveKind::Triangles, 6, nGPUComponentType::UnsignedShort, nullptr);
    UnbindScreenInputs(*shader);
    SetDepthMask(true);
    SetDepthFunc(nGPUDepthFunc::Less);
}

/*
 * Draws the uncached screen-space records that DrawUncachedRecord dispatches by kind: full-screen
 * and textured quads, the sky, light volumes, debug markers, view changes and raw triangles. A
 * quad writes its 20 floats (four vertices of position and uv) into dynamicVertices and draws six
 * indices from quadIndices2. The sky uses the fixed, position-only quadVertices instead. Each draw
 * binds the program, points its position and uv inputs at the buffer, sets parameters, commits and
 * draws. It then resets those input pointers so the next draw does not inherit them.
 */
#include <algorithm>
#include <cassert>

#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUShaderBinding.h"
#include "video/gpu_base/nGPUVBO.h"
#include "video/gpu_base/nScreenPasses.h"
#include "video/nIViewItem.h"
#include "video/nShader.h"

// The device side of the screen passes: the quads and the sky their records
// describe, which nScreenPasses makes. A pass with
// no program draws nothing: a core program that failed to load must not take
// the renderer down with it.

namespace {

// Three position floats, then two uv floats per vertex: 20 bytes.
constexpr uint32_t kScreenVertexStride = 5 * sizeof(float);

void BindScreenInputs(nGPUShader& program, bool withUV)
{
    // withUV selects the interleaved 5-float stride with uv starting at byte 12. Without it,
    // positions are packed 3 floats apart.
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
    // Resets each position and uv input with zero components and a null offset.
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupVertex))
        if (input.semantic == SemPosition || input.semantic == SemUV0)
            program.SetAttributePointer(*input.location, 0, nGPUComponentType::Float, false, 0, nullptr);
}

void SetQuadInputs(nGPUShader& program, const nDrawProgramInput* inputs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const nDrawProgramInput& input = inputs[i];
        // Inputs the program does not declare are skipped. A texture input binds to the input's
        // unit, raised to 0 when negative; any other input sets its float values.
        nGPUShaderInput* found = program.FindInput(input.name);
        if (!found)
            continue;
        if (input.texture)
            program.BindTexture(*found->location, input.texture, std::max(found->unit, 0));
        else
            program.SetUniformFloat(*found->location, input.values, input.components);
    }
}

} // namespace

void nGPURenderer::DrawScreenQuad(const float vertices[20], const nDrawLight* light, nGPUShader& shader,
                                  nRenderTexture* texture, nRenderTexture* shadowMap)
{
    // The corners are written before the buffer is bound, so the draw reads this quad.
    if (dynamicVertices)
        dynamicVertices->Update(vertices, 0, 20 * sizeof(float));
    BindShader(&shader, nullptr);
    BindIndexBuffer(quadIndices2);
    BindVertexBuffer(dynamicVertices, kScreenVertexStride);
    BindScreenInputs(shader, true);
    BindFirstTexture(shader, texture);
    // Light parameters are set only when there is both a view item and a light.
    if (viewItem && light)
        SetLightParameters(shader, *this, *light, shadowMap);
    const nMatrix4& identity = nMatrix4::IdentityMatrix;
    // Identity matrices, so the vertices pass through without transformation.
    SetMatrixParameters(shader, identity, identity, identity, identity);
    SetCommonParameters(shader, *this, nullptr);
    shader.Commit();
    DrawPrimitives(nGPUPrimitiveKind::Triangles, 6, nGPUComponentType::UnsignedShort, nullptr);
    UnbindScreenInputs(shader);
}

void nGPURenderer::DrawScreenRecord(const nDrawRecord& record)
{
    if (!record.program)
        return;
    BindShader(record.program, nullptr);
    SetScreenRebuildInputs(*record.program);
    float corners[20];
    // The quad is built from the record's screen size and the renderer's texture orientation. No
    // texture is bound for it.
    nScreenPasses::FullScreenQuad(corners, record.Screen().screenWidth, record.Screen().screenHeight, bottomUpTextures);
    DrawScreenQuad(corners, record.pass.light, *record.program, nullptr, record.pass.shadowMap);
}

void nGPURenderer::DrawUncachedRecord(const nDrawRecord& record)
{
    switch (record.kind)
    {
    case nDrawRecordKind::Screen: DrawScreenRecord(record); break;
    case nDrawRecordKind::LightVolume: DrawVolumeRecord(record); break;
    case nDrawRecordKind::ScreenQuad: DrawQuadRecord(record); break;
    case nDrawRecordKind::Sky: DrawSkyRecord(record); break;
    // A closing marker ends the current one. Any other marker opens with its label and RGBA
    // colour.
    case nDrawRecordKind::Marker:
        if (record.Marker().closes)
            EndMarker();
        else
        {
            const float* c = record.Marker().color;
            BeginMarker(record.Marker().label, nColor(c[0], c[1], c[2], c[3]));
        }
        break;
    case nDrawRecordKind::View: ApplyViewRecord(record.View()); break;
    case nDrawRecordKind::Triangles:
    {
        const nDrawTrianglesPayload& t = record.Triangles();
        DrawTriangles(t.triangleCount, t.positions, t.indices, t.colors, t.uvs, t.texture, t.blendMode, t.flags,
                      nullptr);
        break;
    }
    // Any other kind draws nothing here.
    default: break;
    }
}

void nGPURenderer::DrawQuadRecord(const nDrawRecord& record)
{
    if (!record.program)
        return;
    // nScreenPasses writes every quad's four corners.
    const nDrawScreenPayload& quad = record.Screen();
    assert(quad.vertices && quad.vertexBytes == 20 * sizeof(float));
    // The program is bound first so SetQuadInputs sets values on it. DrawScreenQuad binds it
    // again.
    if (quad.inputCount)
    {
        // Inputs go to the program in use.
        BindShader(record.program, nullptr);
        SetQuadInputs(*record.program, quad.inputs, quad.inputCount);
    }
    DrawScreenQuad(quad.vertices, record.pass.light, *record.program, quad.textures[0], record.pass.shadowMap);
}

void nGPURenderer::DrawSkyRecord(const nDrawRecord& record)
{
    nGPUShader* shader = record.program;
    if (!shader)
        return;
    BindShader(shader, nullptr);
    BindIndexBuffer(quadIndices);
    BindVertexBuffer(quadVertices, 3 * sizeof(float));
    BindScreenInputs(*shader, false);
    const char* const names[2] = {"u_layer0", "u_layer1"};
    for (uint32_t i = 0; i < 2; ++i)
    {
        nGPUShaderInput* input = shader->FindInput(names[i]);
        // A layer is bound only when both the input and its texture exist.
        if (input && record.Screen().textures[i])
            shader->BindTexture(*input->location, record.Screen().textures[i], std::max(input->unit, 0));
    }
    SetCommonParameters(*shader, *this, nullptr);
    nMatrix4 world;
    // Without a view item, the world matrix stays default-constructed.
    if (viewItem)
    {
        viewItem->UpdateViewMatrices();
        world = viewItem->GetWorldMatrix();
    }
    const nMatrix4& identity = nMatrix4::IdentityMatrix;
    // Passes the renderer's projection and the view item's world matrix, with identity for the
    // other two.
    SetMatrixParameters(*shader, projectionMatrix, identity, identity, world);
    shader->Commit();
    DrawPrimitives(nGPUPrimitiveKind::Triangles, 6, nGPUComponentType::UnsignedShort, nullptr);
    UnbindScreenInputs(*shader);
}

/*
 * Draws the light-volume records of the deferred technique and gives shaders the screen inputs
 * they need to turn window pixels back into positions. DrawVolumeRecord uploads the record's
 * vertices, binds the program, buffers and position inputs, and sets matrix, light, common and
 * screen parameters. It then commits, draws indexed triangles and clears the position pointers
 * again.
 */
#include <algorithm>
#include <cmath>

#include "video/gpu_base/nGPUFBO.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUShaderBinding.h"
#include "video/gpu_base/nGPUVBO.h"
#include "video/nIRenderLight.h"
#include "video/nIRendererEnvironment.h"
#include "video/nIViewItem.h"

// The device's replay of the deferred technique's light-volume records and
// the screen-space inputs; nDeferredLighting makes the records.

namespace {

// Points every vertex input with the position semantic at three floats at offset zero of the bound
// vertex buffer, using the record's stride.
void BindPositions(nGPUShader& program, uint32_t stride)
{
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupVertex))
        if (input.semantic == SemPosition)
            program.SetAttributePointer(*input.location, 3, nGPUComponentType::Float, false, stride, nullptr);
}

// Sets those same inputs back to zero components and zero stride once the volume is drawn.
void UnbindPositions(nGPUShader& program)
{
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupVertex))
        if (input.semantic == SemPosition)
            program.SetAttributePointer(*input.location, 0, nGPUComponentType::Float, false, 0, nullptr);
}

} // namespace

void nGPURenderer::SetScreenRebuildInputs(nGPUShader& shader)
{
    uint32_t width = 1;
    uint32_t height = 1;
    GetOutputSize(width, height);
    if (nGPUShaderInput* input = shader.FindInput("u_screen"))
    {
        // Reciprocal pixel size; the max keeps a zero output size from dividing by zero, so an
        // output 800 wide gives 0.00125.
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
        // The viewport's lower edge measured from the window's bottom, the way window y counts.
        const float bottom = float(height) - viewport.ey;
        // Scale and offset that turn a window pixel into NDC divided by the projection's diagonal:
        // with w 800, sx 0 and px 1, pixel 400 gives 400 * 0.0025 - 1 = 0, the centre. A
        // degenerate projection or viewport leaves all four values zero.
        values[0] = 2.0f / (w * px);
        values[1] = 2.0f / (h * py);
        values[2] = -(2.0f * viewport.sx / w + 1.0f) / px;
        values[3] = -(2.0f * bottom / h + 1.0f) / py;
    }
    shader.SetUniformFloat(*input->location, values, 4);
}

void nGPURenderer::DrawVolumeRecord(const nDrawRecord& record)
{
    nGPUShader* shader = record.program;
    if (!shader || !record.pass.light)
        return;
    const nDrawScreenPayload& volume = record.Screen();
    if (volume.vertexBuffer)
        volume.vertexBuffer->Update(volume.vertices, 0, volume.vertexBytes);
    BindShader(shader, nullptr);
    BindIndexBuffer(volume.indexBuffer);
    BindVertexBuffer(volume.vertexBuffer, volume.stride);
    BindPositions(*shader, volume.stride);
    const nMatrix4& identity = nMatrix4::IdentityMatrix;
    // Volumes that are not in view space get identity matrices, so their positions reach the
    // shader as given.
    if (volume.viewSpace)
        SetMatrixParameters(*shader, projectionMatrix, cameraMatrix, inverseCameraMatrix, volume.world);
    else
        SetMatrixParameters(*shader, identity, identity, identity, identity);
    SetLightParameters(*shader, *this, *record.pass.light, record.pass.shadowMap);
    SetCommonParameters(*shader, *this, nullptr);
    SetScreenRebuildInputs(*shader);
    shader->Commit();
    DrawPrimitives(nGPUPrimitiveKind::Triangles, volume.indexCount, nGPUComponentType::UnsignedShort, nullptr);
    UnbindPositions(*shader);
}

/*
 * Each draw picks a program, either the one given or a core shader chosen by which of colors and
 * texture are present, then BeginImmediate sets state, texture and matrices, the arrays are bound
 * by semantic, the program is committed and DrawPrimitives runs. Afterwards the streams are
 * unbound and RestoreImmediateState is called with the same blendMode. Triangles without indices
 * and sprites are drawn in chunks so every generated u16 index stays inside one draw's arrays.
 */
#include <algorithm>
#include <vector>

#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUShaderBinding.h"
#include "video/nShader.h"

// Immediate drawing of lines, triangles and sprites from client memory.

namespace {

// u16 indices address at most this many vertices per draw.
constexpr uint32_t kMaxDrawVertices = 65536;
// (65536 - 1) / 3 = 21845 triangles use 65535 vertices, so the highest generated index is 65534.
constexpr uint32_t kMaxDrawTriangles = (kMaxDrawVertices - 1) / 3;
// 65536 / 4 = 16384 sprites; the last quad's corners reach index 16383 * 4 + 3 = 65535.
constexpr uint32_t kMaxDrawSprites = kMaxDrawVertices / 4;

} // namespace

// Blending is touched only for the alpha and add modes, and any other mode leaves blend state as
// it is. Alpha gives src * a + dst * (1 - a), and add gives src * a + dst.
void nGPURenderer::SetImmediateState(int32_t blendMode, uint32_t flags)
{
    if (blendMode == ImmediateBlendAlpha || blendMode == ImmediateBlendAdd)
    {
        EnableBlend(true);
        SetBlendFunc(nGPUBlendFactor::SourceAlpha, blendMode == ImmediateBlendAlpha
                                                       ? nGPUBlendFactor::OneMinusSourceAlpha
                                                       : nGPUBlendFactor::One);
    }
    SetDepthMask((flags & ImmediateNoDepthWrite) == 0);
    EnableDepthTest((flags & ImmediateNoDepthTest) == 0);
    EnableCulling((flags & ImmediateNoCulling) == 0);
}

// Culling, depth test and depth writes go back on whatever they were before SetImmediateState.
// Blend is switched off only for the modes that switched it on, so the caller must pass the same
// blendMode.
void nGPURenderer::RestoreImmediateState(int32_t blendMode)
{
    EnableCulling(true);
    EnableDepthTest(true);
    SetDepthMask(true);
    if (blendMode == ImmediateBlendAlpha || blendMode == ImmediateBlendAdd)
    {
        EnableBlend(false);
        SetBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
    }
}

// The order matters: with no index or vertex buffer bound, the pointers and the index array passed
// to the draw are read as client addresses.
void nGPURenderer::BeginImmediate(nGPUShader& program, int32_t blendMode, uint32_t flags, nRenderTexture* texture)
{
    // Attributes come from client memory: no buffer object may be bound.
    BindIndexBuffer(nullptr);
    BindVertexBuffer(nullptr, 0);
    SetImmediateState(blendMode, flags);
    BindFirstTexture(program, texture);
    SetCommonParameters(program, *this, nullptr);
    SetMatrixParameters(program, projectionMatrix, cameraMatrix, inverseCameraMatrix, worldMatrix);
}

// Only inputs whose semantic matches are set. A null array is set with zero components, so that
// input gets no stream.
void nGPURenderer::BindImmediateStream(nGPUShader& program, int32_t semantic, uint32_t components,
                                       nGPUComponentType type, bool normalized, uint32_t stride, const void* data)
{
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupVertex))
        if (input.semantic == semantic)
            program.SetAttributePointer(*input.location, data ? components : 0, type, normalized, stride, data);
}

// Every vertex input is reset to no pointer, so a later buffered draw does not read this draw's
// client arrays.
void nGPURenderer::UnbindImmediateStreams(nGPUShader& program)
{
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupVertex))
        program.SetAttributePointer(*input.location, 0, nGPUComponentType::Float, false, 0, nullptr);
}

// Only the first texture input is bound, and a negative unit is clamped to 0. A null texture or a
// program with no texture inputs leaves the binding unchanged.
void nGPURenderer::BindFirstTexture(nGPUShader& program, nRenderTexture* texture)
{
    nArray<nGPUShaderInput>& textures = program.GetInputs(InputGroupTexture);
    if (texture && textures.GetCount())
        program.BindTexture(*textures[0].location, texture, std::max(textures[0].unit, 0));
}

void nGPURenderer::DrawLines(uint32_t lineCount, const nVector* positions, const nColor* colors, int32_t blendMode,
                             uint32_t flags, nRenderShader* given)
{
    if (!lineCount || !positions)
        return;
    // A given program is used as it is and is not bound here; only a core shader is bound.
    auto* program = static_cast<nGPUShader*>(given);
    if (!program)
    {
        program = GetCoreShader(colors ? CoreSingleColor : CoreSimple);
        if (!program || !BindShader(program, nullptr))
            return;
    }
    BeginImmediate(*program, blendMode, flags, nullptr);
    BindImmediateStream(*program, SemPosition, 3, nGPUComponentType::Float, false, sizeof(nVector), positions);
    BindImmediateStream(*program, SemVertexColor, 4, nGPUComponentType::Float, false, sizeof(nColor), colors);
    program->Commit();
    // Lines are unindexed pairs of positions, so 3 lines read 6 positions and 6 colors.
    DrawPrimitives(nGPUPrimitiveKind::Lines, lineCount * 2, nGPUComponentType::None, nullptr);
    UnbindImmediateStreams(*program);
    RestoreImmediateState(blendMode);
}

void nGPURenderer::DrawTriangles(uint32_t triangleCount, const nVector* positions, const uint16_t* indices,
                                 const nColor* colors, const tVector2<float>* uvs, nRenderTexture* texture,
                                 int32_t blendMode, uint32_t flags, nRenderShader* given)
{
    if (!triangleCount || !positions)
        return;
    auto* program = static_cast<nGPUShader*>(given);
    if (!program)
    {
        // Without a given program, a draw with neither colors nor texture has no core shader and
        // is skipped.
        if (!colors && !texture)
            return;
        program = GetCoreShader(colors ? (texture ? CoreSingleTextureColor : CoreSingleColor) : CoreSingleTexture);
        if (!program || !BindShader(program, nullptr))
            return;
    }
    BeginImmediate(*program, blendMode, flags, texture);

    auto bindStreams = [&](uint32_t firstVertex) {
        BindImmediateStream(*program, SemPosition, 3, nGPUComponentType::Float, false, sizeof(nVector),
                            positions + firstVertex);
        BindImmediateStream(*program, SemUV0, 2, nGPUComponentType::Float, false, sizeof(tVector2<float>),
                            uvs ? uvs + firstVertex : nullptr);
        BindImmediateStream(*program, SemVertexColor, 4, nGPUComponentType::Float, false, sizeof(nColor),
                            colors ? colors + firstVertex : nullptr);
        program->Commit();
    };
    if (indices)
    {
        // The caller's indices are drawn in one call against arrays starting at vertex 0.
        bindStreams(0);
        DrawPrimitives(nGPUPrimitiveKind::Triangles, triangleCount * 3, nGPUComponentType::UnsignedShort, indices);
    }
    else
    {
        // Generated indices of one draw stop below 65536 vertices: further
        // triangles are drawn from the next chunk of the arrays, so no index
        // wraps back to the first vertices.
        const uint32_t chunk = std::min(triangleCount, kMaxDrawTriangles);
        // The list 0 .. chunk * 3 - 1 is built once and reused, because each chunk offsets the
        // arrays rather than the indices.
        std::vector<uint16_t> generated(chunk * 3);
        for (uint32_t i = 0; i < generated.size(); ++i)
            generated[i] = uint16_t(i);
        // For example, 50000 triangles give chunks of 21845, 21845 and 8310, and the second one
        // binds the arrays from vertex 65535.
        for (uint32_t first = 0; first < triangleCount; first += chunk)
        {
            const uint32_t count = std::min(chunk, triangleCount - first);
            bindStreams(first * 3);
            DrawPrimitives(nGPUPrimitiveKind::Triangles, count * 3, nGPUComponentType::UnsignedShort,
                           generated.data());
        }
    }
    statistics.trianglesDrawn += triangleCount;
    UnbindImmediateStreams(*program);
    RestoreImmediateState(blendMode);
}

void nGPURenderer::DrawSprites(uint32_t pointCount, const nVector* points, const nColor* colors, const float* sizes,
                               nRenderTexture* texture, float scale, int32_t blendMode, uint32_t flags,
                               nRenderShader* given)
{
    if (!pointCount || !points)
        return;
    // Unlike in the other draws, a given program is used only when there are neither colors nor
    // texture, and it is bound here like a core shader.
    nGPUShader* program = nullptr;
    if (colors && texture)
        program = GetCoreShader(CoreSingleTextureColor);
    else if (texture)
        program = GetCoreShader(CoreSingleTexture);
    else if (colors)
        program = GetCoreShader(CoreSingleColor);
    else
        program = given ? static_cast<nGPUShader*>(given) : GetCoreShader(CoreSimple);
    if (!program || !BindShader(program, nullptr))
        return;
    BeginImmediate(*program, blendMode, flags, texture);

    // Each quad is spanned by columns 0 and 1 of the camera matrix.
    const nVector right = cameraMatrix.GetColumn(0);
    const nVector up = cameraMatrix.GetColumn(1);
    const uint32_t chunk = std::min(pointCount, kMaxDrawSprites);
    std::vector<nVector> corners(chunk * 4);
    std::vector<nColor> cornerColors(colors ? chunk * 4 : 0);
    std::vector<tVector2<float>> cornerUVs(texture ? chunk * 4 : 0);
    // The indices are built once for a full chunk: quad i gives (4i, 4i+1, 4i+2) and (4i, 4i+2,
    // 4i+3), so sprite 2 gets 8, 9, 10, 8, 10, 11.
    std::vector<uint16_t> indices(chunk * 6);
    for (uint32_t i = 0; i < chunk; ++i)
    {
        const uint16_t base = uint16_t(i * 4);
        const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                  uint16_t(base + 3)};
        std::copy(quad, quad + 6, indices.begin() + i * 6);
    }
    static const tVector2<float> kCornerUV[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    // Every chunk overwrites the same corner arrays and rebinds them. The last chunk fills and
    // draws only count quads.
    for (uint32_t first = 0; first < pointCount; first += chunk)
    {
        const uint32_t count = std::min(chunk, pointCount - first);
        for (uint32_t i = 0; i < count; ++i)
        {
            const nVector& p = points[first + i];
            // s is a half-size, since the corners lie at p plus or minus u and r, so the quad edge
            // is 2 * s. Without sizes, every sprite gets scale.
            const float s = sizes ? sizes[first + i] * scale : scale;
            const nVector u = up * s;
            const nVector r = right * s;
            // The corners run up-left, up-right, down-right and down-left, which matches kCornerUV
            // (0,0), (1,0), (1,1), (0,1).
            corners[i * 4 + 0] = nVector(p.x + u.x - r.x, p.y + u.y - r.y, p.z + u.z - r.z, 1.0f);
            corners[i * 4 + 1] = nVector(p.x + u.x + r.x, p.y + u.y + r.y, p.z + u.z + r.z, 1.0f);
            corners[i * 4 + 2] = nVector(p.x + r.x - u.x, p.y + r.y - u.y, p.z + r.z - u.z, 1.0f);
            corners[i * 4 + 3] = nVector(p.x - u.x - r.x, p.y - u.y - r.y, p.z - u.z - r.z, 1.0f);
            for (uint32_t c = 0; c < 4; ++c)
            {
                if (colors)
                    cornerColors[i * 4 + c] = colors[first + i];
                if (texture)
                    cornerUVs[i * 4 + c] = kCornerUV[c];
            }
        }
        BindImmediateStream(*program, SemPosition, 3, nGPUComponentType::Float, false, sizeof(nVector), corners.data());
        BindImmediateStream(*program, SemUV0, 2, nGPUComponentType::Float, false, sizeof(tVector2<float>),
                            texture ? cornerUVs.data() : nullptr);
        BindImmediateStream(*program, SemVertexColor, 4, nGPUComponentType::Float, false, sizeof(nColor),
                            colors ? cornerColors.data() : nullptr);
        program->Commit();
        DrawPrimitives(nGPUPrimitiveKind::Triangles, count * 6, nGPUComponentType::UnsignedShort, indices.data());
    }
    // Each sprite counts as the two triangles of its quad.
    statistics.trianglesDrawn += pointCount * 2;
    UnbindImmediateStreams(*program);
    RestoreImmediateState(blendMode);
}

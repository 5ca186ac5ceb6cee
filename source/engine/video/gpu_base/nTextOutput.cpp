#include "video/gpu_base/nTextOutput.h"

#include <cmath>

#include "core/Log.h"
#include "core/nFrameArena.h"
#include "video/gpu_base/nDrawRecord.h"
#include "video/gpu_base/nGPUDevice.h"
#include "video/gpu_base/nGPUFrame.h"
#include "video/gpu_base/nGPUState.h"
#include "video/nQuadBatch.h"
#include "video/nRasterFont.h"
#include "video/nRenderData.h"

namespace {

// Glyphs blend over what is drawn, neither writing nor testing depth.
nGPURenderState TextState()
{
    nGPURenderState state;
    state.declared = nGPURenderState::DeclaresBlend | nGPURenderState::DeclaresBlendFunc |
                     nGPURenderState::DeclaresDepthMask | nGPURenderState::DeclaresDepthTest;
    state.blend = true;
    state.source = nGPUBlendFactor::SourceAlpha;
    state.destination = nGPUBlendFactor::OneMinusSourceAlpha;
    state.depthMask = false;
    state.depthTest = false;
    return state;
}

// Glyph quads in runs as a quad batch runs them (one page, at most a
// batch's quads), written in place into the frame arena: building the
// corners aside to copy them would cost twice the fill. Each run is drawn as
// the one quads record of the batch's list, refilled and replayed.
class nTextQuadRuns
{
public:
    static constexpr uint32_t kQuads = nQuadBatch::kTriangleCapacity / 2;

    nTextQuadRuns(nGPUDevice& device, nFrameArena& arena, nGPUShader* program)
        : m_device(device), m_records(arena, 1)
    {
        nDrawRecord* record = m_records.Append(nDrawRecordKind::Quads);
        // Left unwritten: a quad is written whole before it is drawn.
        m_positions = static_cast<nVector*>(arena.Allocate(kQuads * 4 * sizeof(nVector), alignof(nVector)));
        m_colors = static_cast<nColor*>(arena.Allocate(kQuads * 4 * sizeof(nColor), alignof(nColor)));
        m_uvs = static_cast<tVector2<float>*>(
            arena.Allocate(kQuads * 4 * sizeof(tVector2<float>), alignof(tVector2<float>)));
        m_indices = static_cast<uint16_t*>(arena.Allocate(kQuads * 6 * sizeof(uint16_t), alignof(uint16_t)));
        if (!record || !m_positions || !m_colors || !m_uvs || !m_indices)
            return;
        m_stored = true;
        record->program = program;
        record->state = TextState();
        nDrawQuadsPayload& quads = record->Quads();
        quads.positions = m_positions;
        quads.colors = m_colors;
        quads.uvs = m_uvs;
        quads.indices = m_indices;
        quads.blendMode = ImmediateBlendAlpha;
        quads.flags = nQuadBatch::kQuadFlags;
    }

    // False when memory ran out: nothing can be drawn.
    bool IsStored() const { return m_stored; }

    struct Corners
    {
        nVector* positions;
        nColor* colors;
        tVector2<float>* uvs;
    };
    // Room for one more quad of page (drawing the run first when the quad
    // cannot join it).
    Corners NextQuad(nRenderTexture* page)
    {
        if (m_quads && (m_page != page || m_quads == kQuads))
            Flush();
        m_page = page;
        const uint32_t v = m_quads * 4;
        uint16_t* indices = m_indices + m_quads * 6;
        for (int i = 0; i < 6; ++i)
            indices[i] = uint16_t(v + nQuadBatch::kTextPattern[i]);
        ++m_quads;
        return {m_positions + v, m_colors + v, m_uvs + v};
    }
    // Draws the run; out of the glyph loop, which keeps its state in
    // registers.
    [[gnu::noinline]] void Flush()
    {
        if (!m_quads)
            return;
        nDrawQuadsPayload& quads = m_records[0].Quads();
        quads.texture = m_page;
        quads.triangleCount = m_quads * 2;
        m_device.ReplayRecords(m_records);
        m_quads = 0;
    }

private:
    nGPUDevice& m_device;
    nDrawRecordList m_records;
    nVector* m_positions = nullptr;
    nColor* m_colors = nullptr;
    tVector2<float>* m_uvs = nullptr;
    uint16_t* m_indices = nullptr;
    // Borrowed from the font.
    nRenderTexture* m_page = nullptr;
    uint32_t m_quads = 0;
    bool m_stored = false;
};

} // namespace

void nTextOutput::Write(nRasterFont* font, const char* text, float* x, float* y, const nTextPlacement* placement,
                        float scale, const nColor* color, int32_t alignment)
{
    if (!font || !x || !y)
        return;
    const float pageWidth = float(font->GetPageWidth());
    const float pageHeight = float(font->GetPageHeight());
    if (pageWidth <= 0.0f || pageHeight <= 0.0f)
    {
        Bv::Log::Error() << "No glyph page in raster font '" << font->name << "'.\n";
        return;
    }
    const nRectF& viewport = m_frame.viewport;
    const float vw = viewport.GetWidth();
    const float vh = viewport.GetHeight();
    // An empty viewport has no fractions: nothing to draw, the pen stays.
    if (!text || !(vw > 0.0f) || !(vh > 0.0f))
        return;

    const nTextPlacement defaults;
    const nTextPlacement& place = placement ? *placement : defaults;
    const bool pixels = place.normalized == 0;
    const float s = scale;
    const float g = m_frame.scene ? m_frame.scene->GetAspectRatio() : 1.0f;
    const float a = place.aspect ? vh / vw : 1.0f;
    const float h = pixels ? pageWidth / vw : a;
    const float k = pixels ? pageHeight / vh : 1.0f;
    const nColor white(1.0f, 1.0f, 1.0f, 1.0f);
    const nColor tint = color ? *color : white;

    float px = *x;
    float py = *y;
    if (pixels)
    {
        px /= vw;
        py = std::floor(py) / vh;
    }
    const float lineStart = px;

    // Device coordinates: identity matrices for the draws, put back after
    // as they were, inverses included, with nothing recomputed.
    const nMatrix4 saved[5] = {m_frame.projectionMatrix, m_frame.cameraMatrix, m_frame.inverseCameraMatrix,
                               m_frame.worldMatrix, m_frame.inverseWorldMatrix};
    m_frame.projectionMatrix = nMatrix4();
    m_frame.cameraMatrix = nMatrix4();
    m_frame.inverseCameraMatrix = nMatrix4();
    m_frame.worldMatrix = nMatrix4();
    m_frame.inverseWorldMatrix = nMatrix4();

    {
        // Device units per glyph unit, down and along the line.
        const float across = 2.0f * s * k;
        const float along = 2.0f * s * h;
        const float advance = s * h;
        // Centred and right-aligned lines start back from the pen by their
        // width; an empty line moves nothing.
        // By value: a local the loop reads, its address taken, could be
        // written by any of the quads' float stores, and would be read back
        // from memory after each.
        auto beginLine = [=](const char* line, float pen) {
            if ((alignment != 1 && alignment != 2) || *line == '\0' || *line == '\n')
                return pen;
            float width = 0.0f;
            float height = 0.0f;
            MeasureRasterFontLine(line, *font, width, height);
            pen -= width * s * h * (alignment == 1 ? 0.5f : 1.0f);
            return pixels ? std::floor(pen * vw) / vw : pen;
        };
        // The runs' storage lives until the text is drawn.
        nFrameArena::Scope scratch(m_frame.frameArena);
        nTextQuadRuns runs(m_device, m_frame.frameArena, m_frame.GetCoreShader(CoreSingleTextureColor));
        int32_t pageIndex = -1;
        nRenderTexture* page = nullptr;
        px = beginLine(text, px);
        for (const char* c = text; *c; ++c)
        {
            if (*c == '\n')
            {
                px = lineStart;
                py += font->lineHeight * s * k;
                if (pixels)
                    py = std::floor(py * vh) / vh;
                px = beginLine(c + 1, px);
                continue;
            }
            // Bytes index the records unsigned: Latin-1 letters are 0x80 and up.
            // A copy: the batch's stores could otherwise alias its fields.
            const nRasterGlyph glyph = font->GetGlyph(static_cast<unsigned char>(*c));
            if (!glyph.defined)
                continue;
            if (glyph.page != pageIndex)
            {
                pageIndex = glyph.page;
                page = font->GetPage(pageIndex);
            }
            if (page && runs.IsStored())
            {
                const float top = (1.0f - py) * 2.0f - 1.0f - glyph.OffsetV * across;
                const float bottom = top - glyph.H * across;
                float left = 2.0f * px - 1.0f + glyph.OffsetU * along;
                float width = glyph.W * along;
                if (!pixels)
                {
                    left *= g;
                    width *= g;
                }
                const float right = left + width;
                const nTextQuadRuns::Corners corners = runs.NextQuad(page);
                corners.positions[0] = nVector(left, top, 0.5f, 1.0f);
                corners.positions[1] = nVector(right, top, 0.5f, 1.0f);
                corners.positions[2] = nVector(right, bottom, 0.5f, 1.0f);
                corners.positions[3] = nVector(left, bottom, 0.5f, 1.0f);
                corners.uvs[0] = {glyph.U, glyph.V};
                corners.uvs[1] = {glyph.U + glyph.W, glyph.V};
                corners.uvs[2] = {glyph.U + glyph.W, glyph.V + glyph.H};
                corners.uvs[3] = {glyph.U, glyph.V + glyph.H};
                for (uint32_t i = 0; i < 4; ++i)
                    corners.colors[i] = tint;
            }
            px += glyph.Step * advance;
        }
        runs.Flush();
    }

    m_frame.projectionMatrix = saved[0];
    m_frame.cameraMatrix = saved[1];
    m_frame.inverseCameraMatrix = saved[2];
    m_frame.worldMatrix = saved[3];
    m_frame.inverseWorldMatrix = saved[4];

    *x = pixels ? px * vw : px;
    *y = pixels ? py * vh : py;
}

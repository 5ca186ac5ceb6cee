/*
 * Write lays a string out as textured quads in device coordinates. It turns the pen into viewport
 * fractions, sets the frame's five matrices to the identity, then walks the bytes and places each
 * defined glyph that has a page through NextQuad. NextQuad gathers quads of one page into a run
 * held in the member arrays, and submits the run first when it is full or the page changes.
 * SubmitRun sends the run as the single triangles record the constructor wired to those arrays and
 * the shared index table. The last run goes out before the matrices are put back, and the pen is
 * then written back in the caller's units.
 */
#include "video/gpu_base/nTextOutput.h"

#include <cmath>

#include "core/Log.h"
#include "video/gpu_base/nDrawRecord.h"
#include "video/gpu_base/nGPUDevice.h"
#include "video/gpu_base/nGPUFrame.h"
#include "video/gpu_base/nGPUState.h"
#include "video/nQuadBatch.h"
#include "video/nRasterFont.h"
#include "video/nRenderData.h"

namespace {

// Every run's indices: two triangles per quad in the quad batch's text
// pattern, the same for every run, so no glyph writes its own.
struct RunIndices
{
    // kRunQuads * 6 entries: enough for a full run's 128 triangles.
    uint16_t values[nTextOutput::kRunQuads * 6];
    constexpr RunIndices() : values()
    {
        // Quad q's six entries are the pattern offset by 4q, its first corner; quad 2 adds 8 to
        // each.
        for (uint32_t quad = 0; quad < nTextOutput::kRunQuads; ++quad)
            for (uint32_t i = 0; i < 6; ++i)
                values[quad * 6 + i] = uint16_t(quad * 4 + nQuadBatch::kTextPattern[i]);
    }
};
// Built at compile time and shared by every instance; a run reads only its first triangleCount * 3
// entries.
constexpr RunIndices kRunIndices;

} // namespace

nTextOutput::nTextOutput(nGPUDevice& device, nGPUFrame& frame) : m_device(device), m_frame(frame)
{
    // The record and payload point at this object's own members and are set once here; SubmitRun
    // changes only the texture and the triangle count.
    m_record.kind = nDrawRecordKind::Triangles;
    m_record.payload = &m_triangles;
    m_triangles.positions = m_positions;
    m_triangles.colors = m_colors;
    m_triangles.uvs = m_uvs;
    m_triangles.indices = kRunIndices.values;
    m_triangles.blendMode = ImmediateBlendAlpha;
    m_triangles.flags = nQuadBatch::kQuadFlags;
}

void nTextOutput::SubmitRun()
{
    // An empty run submits nothing, so a Write that places no glyph makes no draw.
    if (!m_quads)
        return;
    // The arrays stay this one's: the device draws a triangles record as
    // it is submitted.
    m_triangles.texture = m_page;
    // Two triangles per quad: 5 quads give 10 triangles, which read the first 30 shared indices.
    m_triangles.triangleCount = m_quads * 2;
    m_device.SubmitRecords(nDrawRecordList(&m_record, 1));
    // Emptied so the next NextQuad writes from vertex 0 again.
    m_quads = 0;
}

void nTextOutput::Write(nRasterFont* font, const char* text, float* x, float* y, const nTextPlacement* placement,
                        float scale, const nColor* color, int32_t alignment)
{
    // A missing font or pen returns without touching anything or logging.
    if (!font || !x || !y)
        return;
    const float pageWidth = float(font->GetPageWidth());
    const float pageHeight = float(font->GetPageHeight());
    // The page size becomes the pixel-mode scales below; a font without a page logs an error and
    // draws nothing.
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
    // normalized == 0: the pen is in pixels and is snapped to whole pixels as it moves; otherwise
    // it is already in viewport fractions.
    const bool pixels = place.normalized == 0;
    const float s = scale;
    // The scene's aspect ratio stretches horizontal positions and widths, and only in normalised
    // mode.
    const float g = m_frame.scene->GetAspectRatio();
    const float a = place.aspect ? vh / vw : 1.0f;
    // h and k turn glyph units (page fractions, as the UVs show) into viewport fractions. In pixel
    // mode a 256-pixel-wide page on a 1024-pixel viewport gives h = 0.25, so a glyph 0.1 of the
    // page wide covers 0.025 of the viewport at scale 1.
    const float h = pixels ? pageWidth / vw : a;
    const float k = pixels ? pageHeight / vh : 1.0f;
    const nColor white(1.0f, 1.0f, 1.0f, 1.0f);
    const nColor tint = color ? *color : white;

    float px = *x;
    float py = *y;
    // y is floored before conversion so rows start on whole pixels; x is snapped only when a line
    // is aligned.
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
        // The pen moves in viewport fractions, not device units, so the advance has no factor 2.
        const float advance = s * h;
        // Centred and right-aligned lines start back from the pen by their
        // width; an empty line moves nothing.
        auto beginLine = [&](const char* line) {
            // Alignment 1 centres the line and 2 right-aligns it; any other value starts the line
            // at the pen.
            if ((alignment != 1 && alignment != 2) || *line == '\0' || *line == '\n')
                return;
            float width = 0.0f;
            float height = 0.0f;
            MeasureRasterFontLine(line, *font, width, height);
            // The width is scaled like the advance: centring a width of 0.4 at s = 1, h = 0.25
            // moves the pen back by 0.05.
            px -= width * s * h * (alignment == 1 ? 0.5f : 1.0f);
            if (pixels)
                px = std::floor(px * vw) / vw;
        };
        m_quads = 0;
        // Starts at -1, so a first glyph with any other page index looks its page up.
        int32_t pageIndex = -1;
        nRenderTexture* page = nullptr;
        beginLine(text);
        for (const char* c = text; *c; ++c)
        {
            if (*c == '\n')
            {
                px = lineStart;
                py += font->lineHeight * s * k;
                if (pixels)
                    py = std::floor(py * vh) / vh;
                beginLine(c + 1);
                continue;
            }
            // Bytes index the records unsigned: Latin-1 letters are 0x80 and up.
            // A copy: the run's stores could otherwise alias its fields.
            const nRasterGlyph glyph = font->GetGlyph(static_cast<unsigned char>(*c));
            // Bytes without a glyph are skipped and do not move the pen.
            if (!glyph.defined)
                continue;
            if (glyph.page != pageIndex)
            {
                pageIndex = glyph.page;
                page = font->GetPage(pageIndex);
            }
            // A glyph whose page the font cannot give still moves the pen but draws nothing.
            if (page)
            {
                // py counts down from the top: (1 - py) * 2 - 1 maps 0 to +1 and 1 to -1, so py =
                // 0.25 gives 0.5.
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
                // NextQuad may submit the run and restart it, so the corners are written only
                // after it returns their slot.
                const uint32_t v = NextQuad(page);
                nVector* positions = m_positions + v;
                positions[0] = nVector(left, top, 0.5f, 1.0f);
                positions[1] = nVector(right, top, 0.5f, 1.0f);
                positions[2] = nVector(right, bottom, 0.5f, 1.0f);
                positions[3] = nVector(left, bottom, 0.5f, 1.0f);
                tVector2<float>* uvs = m_uvs + v;
                uvs[0] = {glyph.U, glyph.V};
                uvs[1] = {glyph.U + glyph.W, glyph.V};
                uvs[2] = {glyph.U + glyph.W, glyph.V + glyph.H};
                uvs[3] = {glyph.U, glyph.V + glyph.H};
                for (uint32_t i = 0; i < 4; ++i)
                    m_colors[v + i] = tint;
            }
            px += glyph.Step * advance;
        }
        // The last run is submitted while the identity matrices are still in place.
        SubmitRun();
    }

    m_frame.projectionMatrix = saved[0];
    m_frame.cameraMatrix = saved[1];
    m_frame.inverseCameraMatrix = saved[2];
    m_frame.worldMatrix = saved[3];
    m_frame.inverseWorldMatrix = saved[4];

    *x = pixels ? px * vw : px;
    *y = pixels ? py * vh : py;
}

// Text output against a hand-written fill of the same vertex arrays: 10,000
// glyphs (100 lines of 100) through Write, its runs of 64 glyph quads
// submitted as triangles records and replayed into a DrawTriangles that does
// nothing, and the same quads written straight into arrays of 64 quads
// handed to the same sink. Rounds alternate; the ratio is
// taken between the medians (goal: ours at most 1.3x).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "video/testing/nRecordingGPURenderer.h"
#include "video/nQuadBatch.h"
#include "video/nRasterFont.h"

#include "RenderBenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each round times one Write and then one HandFill, giving 201 samples per side for the medians.
constexpr int kRounds = 201;
constexpr int kLines = 100;
constexpr int kColumns = 100;
constexpr float kViewport = 1024.0f;

// Counts what it is handed and draws nothing.
class Sink : public nRecordingGPURenderer
{
public:
    // The sink only counts triangles. DoNotOptimize and ClobberMemory keep the compiler from
    // dropping the filled arrays, since nothing reads them.
    void DrawTriangles(uint32_t triangleCount, const nVector* positions, const uint16_t* indices,
                       const nColor* colors, const tVector2<float>* uvs, nRenderTexture*, int32_t, uint32_t,
                       nRenderShader*) override
    {
        triangles += triangleCount;
        benchmark::DoNotOptimize(positions);
        benchmark::DoNotOptimize(indices);
        benchmark::DoNotOptimize(colors);
        benchmark::DoNotOptimize(uvs);
        benchmark::ClobberMemory();
    }
    // This count is reset before each side of a round and read afterwards, so the printed totals
    // compare the two sides.
    uint64_t triangles = 0;
};

// A one-page font of 8 x 16 texel cells on a 256 x 256 page, ASCII defined.
void MakeFont(Sink& renderer, nRasterFont& font)
{
    nRenderTexture* page = renderer.NewTexture("page");
    page->Upload(nullptr, 256, 256, 0, 0, 0);
    font.pages.emplace_back(page);
    // Line height and all glyph metrics are in page units: 16 texels / 256.
    font.lineHeight = 16.0f / 256.0f;
    for (int code = 32; code < 127; ++code)
    {
        nRasterGlyph& glyph = font.glyphs[code];
        glyph.defined = true;
        // There are 32 cells per row. For 'A' (65), the index is 33, giving column 1 and row 1, so
        // U = 8/256 and V = 16/256.
        glyph.U = float((code - 32) % 32) * 8.0f / 256.0f;
        glyph.V = float((code - 32) / 32) * 16.0f / 256.0f;
        // Each glyph is 7 x 14 texels inside its 8 x 16 cell, inset by half a texel and one texel,
        // and advances 8 texels.
        glyph.W = 7.0f / 256.0f;
        glyph.H = 14.0f / 256.0f;
        glyph.OffsetU = 0.5f / 256.0f;
        glyph.OffsetV = 1.0f / 256.0f;
        glyph.Step = 8.0f / 256.0f;
    }
}

// The same quads as Write in pixel placement at scale 1, written straight
// into the arrays the sink is handed.
void HandFill(Sink& sink, const nRasterFont& font, const std::string& text)
{
    nVector positions[nQuadBatch::kVertexCapacity];
    nColor colors[nQuadBatch::kVertexCapacity];
    tVector2<float> uvs[nQuadBatch::kVertexCapacity];
    uint16_t indices[nQuadBatch::kTriangleCapacity * 3];
    nRenderTexture* page = font.GetPage(0);
    // These scale page units to the viewport fraction: 256 / 1024 = 0.25, so a step of 8/256 moves
    // px by 8/1024.
    const float h = 256.0f / kViewport;
    const float k = 256.0f / kViewport;
    float px = 0.0f;
    float py = 0.0f;
    uint32_t quads = 0;
    for (const char c : text)
    {
        if (c == '\n')
        {
            px = 0.0f;
            // After a newline, px returns to 0 and py drops one line, snapped down to a whole
            // pixel. For the first line, (0 + 16/256 × 0.25) × 1024 = 16, so py = 16/1024.
            py = std::floor((py + font.lineHeight * k) * kViewport) / kViewport;
            continue;
        }
        const nRasterGlyph& glyph = font.GetGlyph(static_cast<unsigned char>(c));
        // Clip space has +1 at the top, so y is flipped: 1 − 2·py, then moved down by the glyph's
        // offset.
        const float top = 1.0f - 2.0f * py - glyph.OffsetV * 2.0f * k;
        const float bottom = top - glyph.H * 2.0f * k;
        // This maps px from the 0..1 range to −1..1 and shifts right by the glyph's offset.
        const float left = 2.0f * px - 1.0f + glyph.OffsetU * 2.0f * h;
        const float right = left + glyph.W * 2.0f * h;
        const uint32_t v = quads * 4;
        positions[v] = nVector(left, top, 0.5f, 1.0f);
        positions[v + 1] = nVector(right, top, 0.5f, 1.0f);
        positions[v + 2] = nVector(right, bottom, 0.5f, 1.0f);
        positions[v + 3] = nVector(left, bottom, 0.5f, 1.0f);
        uvs[v] = {glyph.U, glyph.V};
        uvs[v + 1] = {glyph.U + glyph.W, glyph.V};
        uvs[v + 2] = {glyph.U + glyph.W, glyph.V + glyph.H};
        uvs[v + 3] = {glyph.U, glyph.V + glyph.H};
        for (uint32_t i = 0; i < 4; ++i)
            colors[v + i] = nColor(1.0f, 1.0f, 1.0f, 1.0f);
        // Each quad forms two triangles that share the v to v+2 diagonal.
        uint16_t* index = indices + quads * 6;
        index[0] = uint16_t(v);
        index[1] = uint16_t(v + 1);
        index[2] = uint16_t(v + 2);
        index[3] = uint16_t(v);
        index[4] = uint16_t(v + 2);
        index[5] = uint16_t(v + 3);
        px += glyph.Step * h;
        // When the batch is full, the batch's triangles go to the sink and the arrays are refilled
        // from index 0.
        if (++quads == nQuadBatch::kTriangleCapacity / 2)
        {
            sink.DrawTriangles(quads * 2, positions, indices, colors, uvs, page, 1, nQuadBatch::kQuadFlags, nullptr);
            quads = 0;
        }
    }
    // Any leftover quads are flushed here. Newlines make no quads, so 10,000 glyphs give 20,000
    // triangles in all.
    if (quads)
        sink.DrawTriangles(quads * 2, positions, indices, colors, uvs, page, 1, nQuadBatch::kQuadFlags, nullptr);
}

void BM_QuadBatch(benchmark::State& state)
{
    renderbench::SilentLog log;
    Sink renderer;
    renderer.recording = false;
    renderer.Open(1024, 1024, 32, false, nullptr);
    // The viewport matches the 1024-pixel square that HandFill's constants assume.
    renderer.SetViewport(nRectF(0.0f, 0.0f, kViewport, kViewport));
    nRasterFont font;
    MakeFont(renderer, font);
    std::string text;
    for (int line = 0; line < kLines; ++line)
    {
        for (int column = 0; column < kColumns; ++column)
            text += char(33 + (line * 7 + column * 13) % 94);
        text += '\n';
    }
    const nTextPlacement placement{0, 0};

    std::vector<double> ours;
    std::vector<double> hand;
    uint64_t ourTriangles = 0;
    uint64_t handTriangles = 0;
    for (auto _ : state)
    {
        for (int round = 0; round < kRounds; ++round)
        {
            renderer.triangles = 0;
            auto start = Clock::now();
            // The pen position is reset every round, so each Write starts at the origin.
            float x = 0.0f;
            float y = 0.0f;
            renderer.Write(&font, text.c_str(), &x, &y, &placement, 1.0f, nullptr, 0);
            ours.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            ourTriangles = renderer.triangles;

            renderer.triangles = 0;
            start = Clock::now();
            HandFill(renderer, font, text);
            hand.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            handTriangles = renderer.triangles;
        }
    }
    // A result above 1 means Write took longer than the hand fill.
    const double ratio = renderbench::Median(ours) / renderbench::Median(hand);
    std::printf("10,000 glyphs: Write and its records %.1f us, hand-written fill %.1f us, ours/theirs %.2f "
                "(goal <= 1.3); triangles %llu and %llu\n",
                renderbench::Median(ours), renderbench::Median(hand), ratio,
                static_cast<unsigned long long>(ourTriangles), static_cast<unsigned long long>(handTriangles));
    state.counters["ratio"] = ratio;
}

BENCHMARK(BM_QuadBatch)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The GPU renderer's statistics overlay: the lines it writes around the base
// overlay from a fixed statistics record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/gpu_base/nGPUShaderLibrary.h"
#include "video/testing/nRecordingGPURenderer.h"
#include "video/nRasterFont.h"

namespace {

// Keeps each written text with the font it was given.
class TextSink : public nRecordingGPURenderer
{
public:
    // Records each text with a "B:" prefix when it was drawn in the font stored in bold, then
    // moves y down by 10 so the test can check that drawing advanced the cursor.
    void Write(nRasterFont* font, const char* text, float*, float* y, const nTextPlacement*, float, const nColor*,
               int32_t) override
    {
        // Any font other than bold, including the base font, leaves the text bare, so only the
        // bold headings carry the prefix in the expected lines.
        texts.push_back((font == bold ? "B:" : "") + std::string(text));
        *y += 10.0f;
    }
    // Sets the renderer's inherited statistics before DrawStatistics reads them; adapter and
    // vendor are fixed so the opening lines are the same in every case.
    void Fill(uint32_t lists, const nGPUBatchStatistics& batch, uint32_t chosenTechnique)
    {
        statistics.adapter = "Adapter";
        statistics.vendor = "Vendor";
        statistics.listsDrawn = lists;
        batchStatistics = batch;
        technique = chosenTechnique;
    }
    nRasterFont* bold = nullptr;
    std::vector<std::string> texts;
};

struct OverlayCase
{
    const char* name;
    uint32_t lists;
    nGPUBatchStatistics batch;
    uint32_t technique;
    // The lines need not be adjacent: other written texts may come between them.
    std::vector<std::string> lines; // each must be written, in this order
};

class GPUOverlay : public ::testing::TestWithParam<OverlayCase>
{
};

TEST_P(GPUOverlay, Lines)
{
    const OverlayCase& c = GetParam();
    TextSink renderer;
    nRasterFont base;
    nRasterFont bold;
    renderer.bold = &bold;
    renderer.Fill(c.lists, c.batch, c.technique);
    nRasterFont* const fonts[2] = {&base, &bold};
    float x = 0.0f;
    float y = 0.0f;
    renderer.DrawStatistics(fonts, &x, &y);
    ASSERT_GE(renderer.texts.size(), 3u);
    EXPECT_EQ(renderer.texts[0], "Recording GPU Renderer. - A GPU renderer that records every device call. (v1.0)\n\n");
    EXPECT_EQ(renderer.texts[1], "Device: Adapter\n");
    EXPECT_EQ(renderer.texts[2], "Vendor: Vendor\n\n");
    EXPECT_EQ(renderer.texts[3], "B:Profiler\n\n");
    // at only moves forward, so each expected line must be found at or after the previous match; a
    // line written earlier than its predecessor fails.
    size_t at = 0;
    for (const std::string& line : c.lines)
    {
        while (at < renderer.texts.size() && renderer.texts[at] != line)
            ++at;
        EXPECT_LT(at, renderer.texts.size()) << "missing or out of order: " << line;
    }
    EXPECT_EQ(renderer.texts.back().rfind("Technique: ", 0), 0u);
    EXPECT_GT(y, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, GPUOverlay,
    ::testing::Values(
        OverlayCase{"TwoDimensionalOnly",
                    0,
                    {0, 0, 2, 0, 0, 3},
                    TechniqueForward,
                    {"B:Batching System\n\n", "Program change = 0.00% (2)\n", "List change = 0.00% (0)\n",
                     "Material change = 0.00% (0)\n", "Item change = 0.00% (3)\n\n", "B:Terrain System\n\n",
                     "Cache miss = 0.00% (0 query/frame)\n\n", "Technique: Forward\n\n"}},
        OverlayCase{"SharesOfLists",
                    4,
                    {8, 2, 1, 2, 3, 4},
                    TechniqueDeferred,
                    {"Program change = 25.00% (1)\n", "List change = 50.00% (2)\n", "Material change = 75.00% (3)\n",
                     "Item change = 100.00% (4)\n\n", "Cache miss = 25.00% (8 query/frame)\n\n",
                     "Technique: Deferred\n\n"}}),
    [](const ::testing::TestParamInfo<OverlayCase>& info) { return std::string(info.param.name); });

} // namespace

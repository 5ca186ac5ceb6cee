// The GPU renderer's statistics overlay.
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShaderLibrary.h"

namespace {

// The colour of the section headers, which are drawn with the second font.
const nColor kHeaderColor{1.0f, 0.9f, 0.0f, 1.0f};

// A share of lists drawn; 0 when nothing changed, so a frame without lists
// reads 0.00 % rather than a division by zero.
double ShareOfLists(uint32_t count, uint32_t lists)
{
    return count && lists ? double(count) * 100.0 / double(lists) : 0.0;
}

} // namespace

// Writes the renderer's name, device and vendor, then the base renderer's statistics, then the
// batching and terrain figures. Each line moves *x and *y forward through Write. A null font array
// or position pointer draws nothing.
void nGPURenderer::DrawStatistics(nRasterFont* const fonts[2], float* x, float* y)
{
    if (!fonts || !x || !y)
        return;
    const nTextPlacement placement{1, 0};
    auto line = [&](nRasterFont* font, const nString& text, const nColor* color) {
        Write(font, text.GetText(), x, y, &placement, 1.0f, color, 0);
    };
    line(fonts[0], nString::Format("%s - %s (v%s)\n\n", GetName(), GetDescription(), GetVersion()), nullptr);
    // A null adapter or vendor text prints as an empty string rather than passing null to the
    // format.
    line(fonts[0], nString::Format("Device: %s\n", statistics.adapter.GetText() ? statistics.adapter.GetText() : ""),
         nullptr);
    line(fonts[0],
         nString::Format("Vendor: %s\n\n", statistics.vendor.GetText() ? statistics.vendor.GetText() : ""), nullptr);
    nRenderer::DrawStatistics(fonts, x, y);

    // Each change count is shown as a share of the lists drawn this frame. Example: 25 program
    // changes over 200 lists print 12.50% (25).
    const nGPUBatchStatistics& b = batchStatistics;
    const uint32_t lists = statistics.listsDrawn;
    line(fonts[1], "Batching System\n\n", &kHeaderColor);
    line(fonts[0],
         nString::Format("Program change = %0.02f%% (%d)\n", ShareOfLists(b.programChanges, lists),
                         int(b.programChanges)),
         nullptr);
    line(fonts[0],
         nString::Format("List change = %0.02f%% (%d)\n", ShareOfLists(b.displayListChanges, lists),
                         int(b.displayListChanges)),
         nullptr);
    line(fonts[0],
         nString::Format("Material change = %0.02f%% (%d)\n", ShareOfLists(b.materialChanges, lists),
                         int(b.materialChanges)),
         nullptr);
    line(fonts[0],
         nString::Format("Item change = %0.02f%% (%d)\n\n", ShareOfLists(b.itemChanges, lists), int(b.itemChanges)),
         nullptr);
    line(fonts[1], "Terrain System\n\n", &kHeaderColor);
    // The miss rate is uploads per request. Example: 30 uploads for 120 requests read 25.00%, and
    // zero requests read 0.
    const double misses = b.terrainPageRequests
                              ? double(b.terrainPageUploads) * 100.0 / double(b.terrainPageRequests)
                              : 0.0;
    line(fonts[0],
         nString::Format("Cache miss = %0.02f%% (%d query/frame)\n\n", misses, int(b.terrainPageRequests)),
         nullptr);
    // Any technique other than deferred is reported as Forward.
    line(fonts[0], nString::Format("Technique: %s\n\n", technique == TechniqueDeferred ? "Deferred" : "Forward"),
         nullptr);
}

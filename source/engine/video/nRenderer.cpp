/*
 * Holds the device-independent half of the renderer: the statistics overlay and its number
 * formatting, the render queue that renderables are pushed into and later submitted from, and the
 * weak links to a view item and an environment. Each link is kept through a holder slot on the
 * linked object. The Set methods release the old slot and take the new one. The Forget methods let
 * a dying object clear the renderer's pointer. ApplyView turns the current view item into view,
 * projection and frustum state through the device's virtual setters.
 */
#include "video/nRenderer.h"

#include <cassert>

#include "video/nIRendererEnvironment.h"
#include "video/nIViewItem.h"
#include "video/nRenderData.h"

// Goes through float, so very large counts lose their low digits, which the "%.01fM" form drops
// anyway: 1234567 gives "1.2M".
nString FormatStatisticCount(uint32_t value)
{
    return FormatStatisticValue(float(value));
}

// Thresholds are checked from the bottom: 999 gives "999", 1500 gives "1.5K", 2500000 gives
// "2.5M". Below 1000, int() truncates, so 12.7 shows as "12", and negative values always take that
// first branch.
nString FormatStatisticValue(float value)
{
    if (value < 1000.0f)
        return nString::Format("%d", int(value));
    if (value < 1000000.0f)
        return nString::Format("%.01fK", double(value * 0.001f));
    return nString::Format("%.01fM", double(value * 0.000001f));
}

nRenderer::nRenderer()
{
    // The renderer listens to its own registry, so OnRegistryMessage sees that registry's messages
    // until the destructor removes it.
    registry.AddListener(this);
}

nRenderer::~nRenderer()
{
    // The view item slot is left first, so an item that dies later does not call ForgetViewItem on
    // a destroyed renderer. SetEnvironment(nullptr) does the same for the environment's slot.
    Unwatch(viewItem);
    viewItem = nullptr;
    SetEnvironment(nullptr);
    registry.RemoveListener(this);
    windows.Clear();
    // ResetQueue and CollectQueue pass false, which keeps the storage for the next frame; teardown
    // passes true.
    queue.Clear(true);
}

// The base renderer ignores every registry message and answers 0.
int nRenderer::OnRegistryMessage(nRegistryMessage message, nRegistry* sender, void* data)
{
    (void)message;
    (void)sender;
    (void)data;
    return 0;
}

void nRenderer::ReloadResources(nRenderResourceFactory* factory)
{
    (void)factory;
}

uint32_t nRenderer::GetLimit()
{
    return 16384;
}

// A set output texture takes precedence: with a 512 x 256 texture the result is 512 x 256 whatever
// outputWidth and outputHeight hold.
void nRenderer::GetOutputSize(uint32_t& width, uint32_t& height)
{
    if (outputTexture)
    {
        width = outputTexture->GetWidth();
        height = outputTexture->GetHeight();
        return;
    }
    width = outputWidth;
    height = outputHeight;
}

void nRenderer::SetOutputTexture(nRenderTexture* texture)
{
    outputTexture = texture;
}

// Only the per-frame counters and durations go back to zero. The adapter and vendor strings and
// the two Mark times keep their values.
void nRenderer::ResetStatistics()
{
    statistics.queuePasses = 0;
    statistics.lightsProcessed = 0;
    statistics.renderablesProcessed = 0;
    statistics.renderablesDrawn = 0;
    statistics.listsDrawn = 0;
    statistics.trianglesDrawn = 0;
    statistics.lightSliceTime = Bv::Time();
    statistics.lightTasksTime = Bv::Time();
    statistics.postProcessTime = Bv::Time();
    statistics.renderQueueTime = Bv::Time();
}

namespace {

// Example: 1 s and 500000 ns give 1000.5 ms.
double Milliseconds(const Bv::Time& time)
{
    return double(time.seconds) * 1000.0 + double(time.nanoseconds) * 0.000001;
}

const nColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const nColor kRed{1.0f, 0.0f, 0.0f, 1.0f};
const nColor kGreen{0.0f, 1.0f, 0.0f, 1.0f};
const nColor kHeader{1.0f, 0.9f, 0.0f, 1.0f};

// The comparisons are strict and a higher value reads as worse. With red 32 and green 16, a value
// of 40 is red, 20 is green, and exactly 16 stays white.
const nColor* Grade(double value, double red, double green)
{
    if (value > red)
        return &kRed;
    if (value > green)
        return &kGreen;
    return &kWhite;
}

} // namespace

void nRenderer::DrawStatistics(nRasterFont* const fonts[2], float* x, float* y)
{
    // A null font array or a null pen position draws nothing.
    if (!fonts || !x || !y)
        return;
    // Aspect scaling on, positions not normalised.
    const nTextPlacement placement{1, 0};
    const nRendererStatistics& s = statistics;
    // Write leaves x and y at the pen position after each text, so successive lines stack
    // downward. fonts[1] draws the headers and fonts[0] the body.
    auto line = [&](nRasterFont* font, const nString& text, const nColor* color) {
        Write(font, text.GetText(), x, y, &placement, 1.0f, color, 0);
    };
    const uint32_t passes = s.queuePasses;

    line(fonts[1], "Profiler\n\n", &kHeader);
    const double slice = Milliseconds(s.lightSliceTime);
    const double tasks = Milliseconds(s.lightTasksTime);
    // The x factor is tasks over slice: a 2 ms slice with 6 ms of tasks shows x3.0. A zero slice
    // shows 0 instead of dividing.
    line(fonts[0], nString::Format("Prepare light: slice = %0.02f ms, tasks = %0.02f ms (// x%0.01f)\n", slice, tasks,
                                   slice > 0.0 ? tasks / slice : 0.0),
         nullptr);
    const double queueTime = Milliseconds(s.renderQueueTime);
    line(fonts[0], nString::Format("Render queue: %0.02f ms\n", queueTime), Grade(queueTime, 32.0, 16.0));
    const double postTime = Milliseconds(s.postProcessTime);
    line(fonts[0], nString::Format("Post-process: %0.02f ms\n", postTime), Grade(postTime, 3.0, 2.0));
    *y += 8.0f;
    line(fonts[1], "Statistics\n\n", &kHeader);
    line(fonts[0], nString::Format("Queue pass = %d\n", int(passes)), nullptr);
    line(fonts[0], nString::Format("Light processed = %d\n", int(s.lightsProcessed)), nullptr);
    *y += 8.0f;
    // The per-pass averages use integer division: 1000 renderables over 3 passes show 333. With no
    // passes they show 0.
    line(fonts[0],
         nString::Format("Renderable processed = %d (pass avg. = %d)\n", int(s.renderablesProcessed),
                         passes ? int(s.renderablesProcessed / passes) : 0),
         nullptr);
    line(fonts[0],
         nString::Format("Renderable drawn = %d (pass avg. = %d)\n", int(s.renderablesDrawn),
                         passes ? int(s.renderablesDrawn / passes) : 0),
         nullptr);
    // The share of processed renderables that were drawn: 250 drawn of 1000 processed gives
    // 25.00%.
    const double culled = s.renderablesProcessed ? double(s.renderablesDrawn) * 100.0 / double(s.renderablesProcessed) : 0.0;
    line(fonts[0], nString::Format("Passed culling: %.02f%% (draw/submit ratio)\n", culled), nullptr);
    *y += 8.0f;
    const float perList = s.listsDrawn ? float(s.trianglesDrawn) / float(s.listsDrawn) : 0.0f;
    // Efficiency is 100 divided by lists per pass: 200 lists over 2 passes gives 1.00. It stays
    // 1.0 when no list or no pass was counted.
    double efficiency = 1.0;
    if (s.listsDrawn && passes)
        efficiency = 100.0 / (double(s.listsDrawn) / double(passes));
    line(fonts[0],
         nString::Format("List drawn = %d (avg. tri/list = %s, efficiency = %.02f)\n", int(s.listsDrawn),
                         FormatStatisticValue(perList).GetText(), efficiency),
         Grade(double(s.listsDrawn), 1000.0, 600.0));
    line(fonts[0],
         nString::Format("Triangle drawn = %s (pass avg. = %s)\n", FormatStatisticCount(s.trianglesDrawn).GetText(),
                         FormatStatisticValue(passes ? float(s.trianglesDrawn) / float(passes) : 0.0f).GetText()),
         nullptr);
}

void nRenderer::ApplyView()
{
    if (!viewItem)
        return;
    // The view matrices are updated before the world matrix is read. The same viewport rectangle
    // feeds both the projection and the frustum, so culling matches what is projected.
    viewItem->UpdateViewMatrices();
    SetViewMatrix(viewItem->GetWorldMatrix(), &viewItem->GetInverseWorldMatrix());
    nRectF viewport;
    GetViewport(&viewport);
    const float rectangle[4] = {viewport.sx, viewport.sy, viewport.ex, viewport.ey};
    nMatrix4 projection;
    viewItem->ComputeProjectionMatrix(rectangle, projection);
    SetProjectionMatrix(projection);
    viewItem->ComputeFrustum(rectangle, -1.0f, -1.0f, viewFrustum);
}

const char* nRenderer::GetStringMember()
{
    // Callers can test for null rather than for an empty string.
    return errorText.IsTextEmpty() ? nullptr : errorText.GetText();
}

void nRenderer::Free() {}

void nRenderer::Close() {}

bool nRenderer::Setup(bool full)
{
    (void)full;
    return true;
}

void nRenderer::AddToQueue(nRenderable* renderable)
{
    queue.Push(renderable);
}

void nRenderer::ResetQueue()
{
    queue.Clear(false);
}

int nRenderer::CollectQueue(nPrimitiveStack& stack, nIViewItem* camera, nIViewItem* view, bool shadowPass)
{
    // The storage stays: grown by 64 from nothing every frame, a queue of 100 000
    // primitives spent 16 ms copying it.
    stack.Clear(false);
    int total = 0;
    // By index: a renderable that queues another while submitting moves the
    // storage, and the newcomer is still submitted. Renderables lie apart in
    // memory: the one some slots ahead is fetched, and asked for what its
    // Submit reads a few slots later.
    constexpr uint32_t kAhead = 8;
    constexpr uint32_t kBodyAhead = 4;
    for (uint32_t i = 0; i < queue.GetCount(); ++i)
    {
        if (i + kAhead < queue.GetCount())
            __builtin_prefetch(queue[i + kAhead]);
        if (i + kBodyAhead < queue.GetCount() && queue[i + kBodyAhead])
            queue[i + kBodyAhead]->PrefetchForSubmit();
        if (nRenderable* renderable = queue[i])
            total += renderable->Submit(camera, view, stack, shadowPass, true);
    }
    return total;
}

void nRenderer::SetViewItem(nIViewItem* item)
{
    // Slots change only when the item changes; TakeSlot would ignore a repeat anyway.
    if (item != viewItem)
    {
        Unwatch(viewItem);
        Watch(item);
    }
    viewItem = item;
    // The registry is always taken from the item, which replaces any value given earlier through
    // SetViewRegistry.
    viewRegistry = item ? item->GetRegistry() : nullptr;
}

void nRenderer::ForgetViewItem(nIViewItem* item)
{
    // A notice from an item that is not the current one is ignored, so a stale item cannot clear a
    // newer link.
    if (!item || item != viewItem)
        return;
    Unwatch(item);
    viewItem = nullptr;
    viewRegistry = nullptr;
}

namespace {

// The holder slots of a view item or an environment: each renderer holding
// it takes one, so the object can warn them all as it dies.
template <size_t N>
void TakeSlot(nRenderer* (&slots)[N], nRenderer* renderer)
{
    // Taking a slot twice leaves one entry, because an existing entry for this renderer returns
    // early.
    for (nRenderer* holder : slots)
        if (holder == renderer)
            return;
    for (nRenderer*& holder : slots)
        if (!holder)
        {
            holder = renderer;
            return;
        }
    // More renderers than slots hold one object: only a programming error
    // gets here, and the object then cannot warn this renderer of its death.
    assert(false && "too many renderers hold one view item or environment");
}

template <size_t N>
void LeaveSlot(nRenderer* (&slots)[N], nRenderer* renderer)
{
    // Every matching slot is cleared, not just the first.
    for (nRenderer*& holder : slots)
        if (holder == renderer)
            holder = nullptr;
}

} // namespace

void nRenderer::Watch(nIViewItem* item)
{
    if (item)
        TakeSlot(item->m_viewers, this);
}

void nRenderer::Unwatch(nIViewItem* item)
{
    if (item)
        LeaveSlot(item->m_viewers, this);
}

void nRenderer::SetEnvironment(nIRendererEnvironment* value)
{
    // Setting the same environment again does nothing. Otherwise the old slot is left before the
    // new one is taken.
    if (value == environment)
        return;
    if (environment)
        LeaveSlot(environment->m_holders, this);
    if (value)
        TakeSlot(value->m_holders, this);
    environment = value;
}

void nRenderer::ForgetEnvironment(nIRendererEnvironment* value)
{
    // Like ForgetViewItem, a notice from an environment that is not the current one is ignored.
    if (!value || value != environment)
        return;
    LeaveSlot(value->m_holders, this);
    environment = nullptr;
}

#include "video/nIRendererEnvironment.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "core/Log.h"
#include "video/nIRenderLight.h"
#include "video/nRenderer.h"

nIRendererEnvironment::~nIRendererEnvironment()
{
    for (nRenderer*& holder : m_holders)
    {
        nRenderer* renderer = holder;
        holder = nullptr;
        if (renderer)
            renderer->ForgetEnvironment(this);
    }
}

namespace {

float Distance(const nVector& a, const nVector& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool Append(nRenderLightList& out, nIRenderLight* light, uint32_t limit)
{
    out.InsertAfter(light, nullptr);
    return limit == 0 || out.GetCount() < limit;
}

struct DistanceKey
{
    float key;
    nIRenderLight* light;
};

// The middle element is the pivot; elements strictly below it gather on
// the left in scan order. Recursion takes the left part, the loop the right.
void QuickSort(DistanceKey* pairs, int start, int end)
{
    while (start < end)
    {
        std::swap(pairs[start], pairs[(start + end) / 2]);
        int last = start;
        for (int i = start + 1; i <= end; ++i)
            if (pairs[i].key < pairs[start].key)
                std::swap(pairs[++last], pairs[i]);
        std::swap(pairs[start], pairs[last]);
        QuickSort(pairs, start, last - 1);
        start = last + 1;
    }
}

// Whether light, active, can affect the view from point inside frustum.
bool IsLightInView(nIRenderLight& light, const nVector& point, const nFrustum& frustum)
{
    if (!light.IsLightActive())
        return false;
    const nLightParameters& parameters = light.GetLightParameters();
    if (parameters.range == 0.0f)
        return true;
    light.UpdateLight();
    const nVector position = light.GetPosition();
    if (Distance(position, point) >= parameters.range + parameters.clipDistance)
        return false;
    if (parameters.type == nLightType::Point)
        return frustum.ClassifySphere(position, parameters.range) != nFrustum::Outside;
    if (parameters.type == nLightType::Spot)
        return frustum.ClassifyPoints(light.GetFrustum().corners, 8, 0.0f) != nFrustum::Outside;
    return true;
}

} // namespace

void SelectLightsInView(const nRenderLightList& lights, const nVector& point, const nFrustum& frustum,
                        nRenderLightList& out, uint32_t limit)
{
    out.Clear();
    // Sorted in out itself, so a frame needs no scratch array: highest
    // priority first; a bubble sort that swaps only on strictly lower
    // priority keeps equal lights in scene order.
    for (nIRenderLight* light : lights)
        if (light && !out.InsertAfter(light, nullptr))
            break;
    const uint32_t count = out.GetCount();
    for (uint32_t pass = 0; pass + 1 < count; ++pass)
    {
        auto* node = out.GetHead();
        for (uint32_t i = 0; i + 1 < count - pass; ++i, node = node->next)
            if (node->value->GetPriority() < node->next->value->GetPriority())
                std::swap(node->value, node->next->value);
    }
    // In that order, the lights that can affect the view, up to the limit;
    // the rest leave the list unasked.
    uint32_t kept = 0;
    for (auto* node = out.GetHead(); node;)
    {
        auto* next = node->next;
        if ((limit != 0 && kept >= limit) || !IsLightInView(*node->value, point, frustum))
            out.RemoveNode(node);
        else
            ++kept;
        node = next;
    }
}

void SelectLightsByDistance(const nRenderLightList& lights, const nVector& point, nRenderLightList& out,
                            uint32_t limit)
{
    out.Clear();
    if (lights.IsEmpty())
        return;
    DistanceKey* pairs = new (std::nothrow) DistanceKey[lights.GetCount()];
    if (!pairs)
    {
        Bv::Log::Error() << "Failed to allocated sort structure.\n";
        return;
    }
    int count = 0;
    for (nIRenderLight* light : lights)
    {
        if (!light || !light->IsLightActive())
            continue;
        light->UpdateLight();
        const float d = Distance(light->GetPosition(), point);
        // Above 1 the weight would turn negative and send the light last.
        const float raw = light->GetPriority();
        const float priority = raw > 0.0f ? std::min(raw, 1.0f) : 0.0f;
        pairs[count++] = {d * d * (1.0f - priority), light};
    }
    QuickSort(pairs, 0, count - 1);
    for (int i = 0; i < count; ++i)
        if (!Append(out, pairs[i].light, limit))
            break;
    delete[] pairs;
}

void nIRendererEnvironment::LightsInView(const nVector& point, const nFrustum& frustum, nRenderLightList& out,
                                         uint32_t limit)
{
    nRenderLightList lights;
    CollectLights(lights);
    SelectLightsInView(lights, point, frustum, out, limit);
}

void nIRendererEnvironment::LightsByDistance(const nVector& point, nRenderLightList& out, uint32_t limit)
{
    nRenderLightList lights;
    CollectLights(lights);
    SelectLightsByDistance(lights, point, out, limit);
}

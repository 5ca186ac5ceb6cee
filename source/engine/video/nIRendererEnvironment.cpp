#include "video/nIRendererEnvironment.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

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

} // namespace

void SelectLightsInView(const nRenderLightList& lights, const nVector& point, const nFrustum& frustum,
                        nRenderLightList& out, uint32_t limit)
{
    out.Clear();
    // Highest priority first; a bubble sort that swaps only on strictly
    // lower priority keeps equal lights in scene order.
    std::vector<nIRenderLight*> sorted;
    sorted.reserve(lights.GetCount());
    for (nIRenderLight* light : lights)
        if (light)
            sorted.push_back(light);
    for (size_t pass = 0; pass + 1 < sorted.size(); ++pass)
        for (size_t i = 0; i + 1 < sorted.size() - pass; ++i)
            if (sorted[i]->GetPriority() < sorted[i + 1]->GetPriority())
                std::swap(sorted[i], sorted[i + 1]);

    for (nIRenderLight* light : sorted)
    {
        if (!light->IsLightActive())
            continue;
        const nLightParameters& parameters = light->GetLightParameters();
        if (parameters.range != 0.0f)
        {
            light->UpdateLight();
            const nVector position = light->GetPosition();
            if (Distance(position, point) >= parameters.range + parameters.clipDistance)
                continue;
            if (parameters.type == nLightType::Point)
            {
                if (frustum.ClassifySphere(position, parameters.range) == nFrustum::Outside)
                    continue;
            }
            else if (parameters.type == nLightType::Spot)
            {
                if (frustum.ClassifyPoints(light->GetFrustum().corners, 8, 0.0f) == nFrustum::Outside)
                    continue;
            }
        }
        if (!Append(out, light, limit))
            return;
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
        Bv::Log::Out() << "[!] Failed to allocated sort structure.\n";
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

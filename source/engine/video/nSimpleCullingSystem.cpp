/*
 * Keeps a plain list of borrowed renderables and forwards bounds and submission to each in turn.
 */
#include "video/nSimpleCullingSystem.h"

void nSimpleCullingSystem::GetBounds(nMinMax& out)
{
    for (uint32_t i = 0; i < renderables.GetCount(); ++i)
    {
        nMinMax box;
        renderables[i]->GetBounds(box);
        // The first box replaces out rather than merging, so out's earlier value never enters the
        // union.
        if (i == 0)
            out = box;
        else
            out.Merge(box);
    }
}

int nSimpleCullingSystem::Submit(nIViewItem* camera, nIViewItem* viewItem, nPrimitiveStack& stack, bool shadowPass,
                                 bool cull)
{
    int total = 0;
    // Inactive renderables are skipped; the total is the sum of what each active one returns.
    for (uint32_t i = 0; i < renderables.GetCount(); ++i)
        if (renderables[i]->IsActive())
            total += renderables[i]->Submit(camera, viewItem, stack, shadowPass, cull);
    return total;
}

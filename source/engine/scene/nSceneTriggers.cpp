// The scene's trigger test: every active trigger against every active item
// flagged for detection, once a frame.
//
// The detected items' positions are read once into flat arrays and each
// trigger's inverse once, so a pair costs one point transform. That holds
// only while no handler runs: a handler may move, add, delete or deactivate
// items and triggers. Once one may have run, the rest of that trigger's pass
// reads the items live, pair by pair as the scene stands, and the next
// trigger reads the positions afresh. Either way the events are those of the
// plain walk over the active array.
#include <utility>

#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "scene/nTrigger.h"

void nScene::UpdateTriggers()
{
    ActiveLoop loop(*this);
    // A handler's own trigger test gets buffers of its own.
    TriggerScan scan;
    std::swap(scan, m_triggerScan);
    // The triggers as they stand now, held: a handler may delete one.
    for (auto* node = m_triggers.GetHead(); node; node = node->next)
        scan.triggers.push_back(node->value);
    bool scanned = false;
    for (nMItem* owner : scan.triggers)
        scanned = TestTrigger(scan, owner, scanned);
    // Released first to last, as the triggers were listed.
    for (nSharedPtr<nMItem>& owner : scan.triggers)
        owner = nullptr;
    scan.triggers.clear();
    std::swap(scan, m_triggerScan);
}

void nScene::ScanDetected(TriggerScan& scan)
{
    scan.positions.clear();
    scan.parts.clear();
    scan.slots.clear();
    for (size_t i = 0; i < m_active.size(); ++i)
    {
        nMItem* item = m_active[i];
        if (!item || !item->HasFlag(nMItem::ItemFlagTriggerDetected) || !item->IsActive())
            continue;
        nItem* part = item->GetItem();
        if (!part)
            continue;
        scan.positions.push_back(part->GetMatrix().GetPosition());
        scan.parts.push_back(part);
        scan.slots.push_back(uint32_t(i));
    }
}

// One trigger's pass. scanned: the scan matches the scene as it stands;
// returns whether it still does.
bool nScene::TestTrigger(TriggerScan& scan, nMItem* owner, bool scanned)
{
    nTrigger* trigger = owner->GetTrigger();
    if (owner->m_scene != this || !trigger || !owner->IsActive())
        return scanned;
    trigger->ClearSeen();
    bool live = false;
    size_t liveFrom = 0;
    // Without volume nothing is inside: no pair to test.
    if (trigger->HasVolume())
    {
        if (!scanned)
            ScanDetected(scan);
        scanned = true;
        // The point transform written out (the same sums in the same order
        // as nMatrix4::TransformPoint), so the inverse stays in registers
        // over the whole pass.
        const nMatrix4 inverse = trigger->GetInverseMatrix();
        const float* m = inverse.m;
        const size_t count = scan.positions.size();
        for (size_t k = 0; k < count; ++k)
        {
            const nVector& p = scan.positions[k];
            const nVector local(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                                m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
            if (!nTrigger::IsLocalPointInside(local))
                continue;
            nItem* part = scan.parts[k];
            const bool silent = trigger->IsSilentFor(part);
            trigger->ItemInside(part);
            if (!silent)
            {
                scanned = false;
                live = true;
                liveFrom = size_t(scan.slots[k]) + 1;
                break;
            }
        }
    }
    if (live)
    {
        for (size_t i = liveFrom; i < m_active.size() && owner->m_scene == this; ++i)
        {
            nMItem* item = m_active[i];
            if (!item || !item->HasFlag(nMItem::ItemFlagTriggerDetected) || !item->IsActive())
                continue;
            nItem* part = item->GetItem();
            if (part && trigger->IsPointInside(part->GetMatrix().GetPosition()))
                trigger->ItemInside(part);
        }
    }
    if (owner->m_scene != this)
        return scanned;
    scan.gone.clear();
    trigger->GetUnseen(scan.gone);
    for (nItem* gone : scan.gone)
    {
        if (!trigger->Holds(gone))
            continue;
        if (!trigger->IsSilentFor(gone))
            scanned = false;
        trigger->ItemOutside(gone);
    }
    return scanned;
}

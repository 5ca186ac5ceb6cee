#include "scene/nItem.h"

#include <cmath>
#include <vector>

#include "core/Log.h"
#include "scene/nMItem.h"

namespace {

// Below this squared norm a quaternion carries no rotation worth dividing by.
constexpr float kMinQuaternionNorm = 1e-12f;

nMatrix4 Extend(const nMatrix3& r)
{
    return nMatrix4::FromMatrix3(r);
}

// The items whose descendants wait for their flags; a full list is settled
// before it takes another. Plain storage, so it outlives every object of
// the thread.
constexpr uint32_t kDeferredCapacity = 256;
constinit thread_local nItem* t_deferred[kDeferredCapacity] = {};

// Settles what a thread put off when the thread ends: its items may live on.
struct SettleAtThreadEnd
{
    ~SettleAtThreadEnd() { nItem::SettleMarks(); }
};
thread_local SettleAtThreadEnd t_settleAtEnd;

} // namespace

nItem::nItem()
{
    m_flags = FlagsMarkSelf | FlagRotationDirty;
}

nItem::~nItem()
{
    SettleMarks();
    Unlink();
    m_parent = nullptr;
    // Children survive as roots. Each unlinks itself from our list, so the
    // head moves on every turn.
    while (nList<nItem*>::Node* node = m_children.GetHead())
    {
        nItem* child = node->value;
        child->SetParent(nullptr);
        // A kind refusing to let go would keep us looping: unlink by force.
        if (m_children.GetHead() == node)
        {
            child->Unlink();
            child->m_parent = nullptr;
        }
    }
}

void nItem::ResetFields()
{
    SettleMarks();
    m_rotationOrder = nDefaultRotationOrder;
    m_position = nVector();
    m_rotation = nVector();
    m_scale = nVector(1.0f, 1.0f, 1.0f, 1.0f);
    m_rotationMatrix = nMatrix3();
    m_localMatrix = nMatrix4();
    m_previousMatrix = nMatrix4();
    m_worldMatrix = nMatrix4();
    m_inverseMatrix = nMatrix4();
    m_offsetMatrix = nMatrix4();
    m_registry.Clear();
    m_flags = 0;
    m_target = nVector(0.0f, 0.0f, 1.0f, 1.0f);
    m_opacity = 1.0f;
    MarkDirty();
    m_flags |= FlagRotationDirty;
}

void nItem::Unlink()
{
    if (m_parent && m_nodeInParent)
        m_parent->m_children.RemoveNode(m_nodeInParent);
    m_nodeInParent = nullptr;
    if (m_prevSibling)
        m_prevSibling->m_nextSibling = m_nextSibling;
    else if (m_parent && m_parent->m_firstChild == this)
        m_parent->m_firstChild = m_nextSibling;
    if (m_nextSibling)
        m_nextSibling->m_prevSibling = m_prevSibling;
    m_prevSibling = nullptr;
    m_nextSibling = nullptr;
}

void nItem::LinkUnder(nItem* p)
{
    nItem* last = p->m_children.IsEmpty() ? nullptr : p->m_children.GetTail()->value;
    m_nodeInParent = p->m_children.InsertAfter(this, nullptr);
    m_prevSibling = last;
    m_nextSibling = nullptr;
    if (last)
        last->m_nextSibling = this;
    else
        p->m_firstChild = this;
}

nItem* nItem::MarkStep(const nItem* top, nItem* item)
{
    const bool descend = (item->m_flags & FlagsMarkDescendants) != FlagsMarkDescendants;
    item->m_flags |= FlagsMarkDescendants;
    if (descend && item->m_firstChild)
        return item->m_firstChild;
    while (item != top && !item->m_nextSibling)
        item = item->m_parent;
    return item == top ? nullptr : item->m_nextSibling;
}

void nItem::MarkDescendants()
{
    // Depth-first through the sibling links, without a stack.
    for (nItem* item = m_firstChild; item;)
        item = MarkStep(this, item);
}

void nItem::ApplyDeferredMarks()
{
    // Many subtrees walked side by side, a step of each in turn: every step
    // waits for an item from memory, and the other walks' steps fill the
    // wait instead of stalling one chain at a time.
    constexpr uint32_t kLanes = 16;
    struct Lane
    {
        const nItem* top;
        nItem* at;
    };
    Lane lanes[kLanes];
    uint32_t live = 0;
    uint32_t next = 0;
    const uint32_t count = s_deferredMarks;
    for (;;)
    {
        while (live < kLanes && next < count)
        {
            const nItem* top = t_deferred[next++];
            if (top->m_firstChild)
            {
                __builtin_prefetch(top->m_firstChild);
                lanes[live++] = {top, top->m_firstChild};
            }
        }
        if (live == 0)
            break;
        for (uint32_t lane = 0; lane < live;)
        {
            nItem* item = MarkStep(lanes[lane].top, lanes[lane].at);
            if (item)
            {
                __builtin_prefetch(item);
                lanes[lane++].at = item;
            }
            else
            {
                lanes[lane] = lanes[--live];
            }
        }
    }
    s_deferredMarks = 0;
}

void nItem::MarkDirty(bool onlyDescendants)
{
    // A world-dirty item's descendants are flagged already, or wait for a
    // mark put off before: setting several components in a row, or moving
    // a whole chain item by item, defers one walk per subtree at most.
    const bool descendantsDirty = (m_flags & FlagWorldDirty) != 0;
    if (!onlyDescendants)
        m_flags |= FlagsMarkSelf;
    if (descendantsDirty || !m_firstChild)
        return;
    if (s_deferredMarks == kDeferredCapacity)
        ApplyDeferredMarks();
    if (s_deferredMarks == 0)
        (void)&t_settleAtEnd; // registers the settling at the thread's end
    t_deferred[s_deferredMarks++] = this;
}

void nItem::SetPosition(const nVector& position)
{
    m_position = position;
    MarkDirty();
}

void nItem::SetScale(const nVector& scale)
{
    m_scale = scale;
    MarkDirty();
}

void nItem::SetOffsetMatrix(const nMatrix4& offset)
{
    m_offsetMatrix = offset;
    MarkDirty();
}

void nItem::SetRotation(const nVector& angles)
{
    m_rotation = angles;
    m_flags |= FlagRotationDirty;
    MarkDirty();
}

void nItem::SetRotationMatrix(const nMatrix3& rotation)
{
    m_rotationMatrix = rotation;
    m_flags &= ~FlagRotationDirty;
    m_rotation = nMatrix3::ToEuler(rotation, m_rotationOrder);
    MarkDirty();
}

void nItem::SetRotationQuaternion(const nQuaternion& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float n = x * x + y * y + z * z + w * w;
    nMatrix3 r;
    if (!(n >= kMinQuaternionNorm))
    {
        // Dividing by a vanishing norm spreads NaN through every matrix below.
        Bv::Log::Warning() << "Zero rotation quaternion ignored, identity used.\n";
    }
    else
    {
        r(0, 0) = (w * w + x * x - y * y - z * z) / n;
        r(0, 1) = 2.0f * (x * y - z * w) / n;
        r(0, 2) = 2.0f * (x * z + y * w) / n;
        r(1, 0) = 2.0f * (x * y + z * w) / n;
        r(1, 1) = (w * w - x * x + y * y - z * z) / n;
        r(1, 2) = 2.0f * (y * z - x * w) / n;
        r(2, 0) = 2.0f * (x * z - y * w) / n;
        r(2, 1) = 2.0f * (y * z + x * w) / n;
        r(2, 2) = (w * w - x * x - y * y + z * z) / n;
    }
    SetRotationMatrix(r);
}

void nItem::SetRotationOrder(int32_t order)
{
    m_rotationOrder = order;
    MarkDirty();
}

void nItem::SetTarget(const nVector* target)
{
    if (target)
    {
        m_target = *target;
        m_flags |= FlagHasTarget;
    }
    else
    {
        m_flags &= ~FlagHasTarget;
    }
    MarkDirty();
}

void nItem::Translate(const nVector& d)
{
    if (!m_parent)
    {
        m_position += d;
    }
    else
    {
        // The parent's inverse as last computed: the parent's translation
        // cancels in the difference.
        const nMatrix4& p = m_parent->m_inverseMatrix;
        const nVector t = m_worldMatrix.GetPosition();
        const nVector a = nMatrix4::TransformPoint(p, t + d);
        const nVector b = nMatrix4::TransformPoint(p, t);
        m_position += a - b;
    }
    MarkDirty();
}

void nItem::SetTransformMatrix(const nMatrix4& m, bool local, bool keepComponents)
{
    SettleMarks();
    if (local || !m_parent)
        m_localMatrix = m;
    else
        nMatrix4::Multiply(m_localMatrix, m_parent->GetInverseMatrix(), m);
    m_flags &= ~FlagLocalDirty;
    if (!keepComponents)
    {
        nMatrix4 withoutOffset;
        nMatrix4::Multiply(withoutOffset, m_localMatrix, nMatrix4::InverseTransform(m_offsetMatrix));
        nVector position, scale;
        nMatrix4::Decompose(withoutOffset, &position, &m_rotationMatrix, &scale);
        m_position = nVector(position.x, position.y, position.z, 1.0f);
        m_scale = nVector(scale.x, scale.y, scale.z, 1.0f);
        m_rotation = nMatrix3::ToEuler(m_rotationMatrix, m_rotationOrder);
        m_flags &= ~FlagRotationDirty;
    }
    m_flags |= FlagsMarkDescendants;
    MarkDescendants();
}

void nItem::SetMatrix(const nMatrix4& world)
{
    SetTransformMatrix(world, false, false);
    m_worldMatrix = world;
    m_inverseMatrix = nMatrix4::InverseTransform(world);
    m_flags &= ~FlagsMarkDescendants;
}

void nItem::ComputeLocalMatrix()
{
    if (!(m_flags & FlagHasTarget) && (m_flags & FlagRotationDirty))
    {
        m_rotationMatrix = nMatrix3::FromEuler(m_rotation, m_rotationOrder);
        m_flags &= ~FlagRotationDirty;
    }
    const nMatrix4 trs = nMatrix4::Compose(m_position, m_rotationMatrix, m_scale);
    nMatrix4::Multiply(m_localMatrix, trs, m_offsetMatrix);
    m_flags &= ~FlagLocalDirty;
}

void nItem::Update()
{
    SettleMarks();
    // A clean item has clean ancestors too: their marks would have reached it.
    if (!(m_flags & (FlagLocalDirty | FlagWorldDirty)))
        return;
    if (m_parent && (m_flags & FlagWorldDirty))
    {
        // Ancestors first, from the topmost one that needs it down, so a
        // deep chain never recurses: each call below finds its parent clean.
        nItem* first = m_parent;
        if ((first->m_flags & (FlagLocalDirty | FlagWorldDirty)) &&
            (!first->m_parent || !(first->m_parent->m_flags & (FlagLocalDirty | FlagWorldDirty))))
        {
            // One dirty ancestor, the usual case: no chain to gather.
            first->Update();
        }
        else if (first->m_flags & (FlagLocalDirty | FlagWorldDirty))
        {
            std::vector<nItem*> chain;
            for (nItem* a = first; a && (a->m_flags & (FlagLocalDirty | FlagWorldDirty)); a = a->m_parent)
                chain.push_back(a);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                (*it)->Update();
        }
    }
    UpdateSelf();
}

void nItem::UpdateSelf()
{
    const bool d8 = (m_flags & FlagLocalDirty) != 0;
    const bool d10 = (m_flags & FlagWorldDirty) != 0;
    if (d8)
        ComputeLocalMatrix();
    if (!m_parent)
    {
        if (d10)
            m_worldMatrix = m_localMatrix;
    }
    else if (d10)
    {
        nMatrix4::Multiply(m_worldMatrix, m_parent->m_worldMatrix, m_localMatrix);
        if (m_flags & FlagLinkOnlyPosition)
        {
            nMatrix4 onlyPosition = Extend(m_rotationMatrix);
            onlyPosition.m[3] = m_worldMatrix.m[3];
            onlyPosition.m[7] = m_worldMatrix.m[7];
            onlyPosition.m[11] = m_worldMatrix.m[11];
            onlyPosition.m[15] = 1.0f;
            m_worldMatrix = onlyPosition;
        }
    }
    if ((d8 || d10) && (m_flags & FlagHasTarget))
    {
        nMatrix4::Decompose(m_worldMatrix, nullptr, &m_rotationMatrix, nullptr);
        const nVector t = m_worldMatrix.GetPosition();
        const nVector direction(m_target.x - t.x, m_target.y - t.y, m_target.z - t.z);
        const nMatrix3 look = nMatrix3::FromDirection(direction);
        nMatrix3 turn;
        nMatrix3::Multiply(turn, nMatrix3::Transpose(m_rotationMatrix), look);
        nMatrix4::Multiply(m_worldMatrix, m_worldMatrix, Extend(turn));
        m_rotationMatrix = look;
    }
    m_flags &= ~FlagWorldDirty;
}

const nMatrix4& nItem::GetLocalMatrix()
{
    Update();
    return m_localMatrix;
}

const nMatrix4& nItem::GetMatrix()
{
    Update();
    return m_worldMatrix;
}

const nMatrix3& nItem::GetRotationMatrix()
{
    Update();
    return m_rotationMatrix;
}

void nItem::UpdateInverseMatrix()
{
    SettleMarks();
    if (!(m_flags & FlagInverseDirty))
        return;
    Update();
    m_inverseMatrix = nMatrix4::InverseTransform(m_worldMatrix);
    m_flags &= ~FlagInverseDirty;
}

const nMatrix4& nItem::GetInverseMatrix()
{
    UpdateInverseMatrix();
    return m_inverseMatrix;
}

void nItem::GetMatrixWithoutOffset(nMatrix4& out)
{
    const nMatrix4 saved = m_offsetMatrix;
    m_offsetMatrix = nMatrix4();
    MarkDirty();
    Update();
    out = m_worldMatrix;
    m_offsetMatrix = saved;
    MarkDirty();
}

bool nItem::IsDescendantOf(const nItem* a) const
{
    for (const nItem* q = this; q; q = q->m_parent)
    {
        if (q == a)
            return true;
    }
    return false;
}

// The world translation as it stands: bounds are read without updating, so
// a child whose parent moved answers where it was until its next update.
void nItem::GetMinMax(nMinMax& out)
{
    const nVector t = PeekMatrix().GetPosition();
    out.min = nVector(t.x, t.y, t.z, 1.0f);
    out.max = out.min;
}

void nItem::SetParent(nItem* p)
{
    if (p == this)
    {
        Bv::Log::Error() << "Cannot parent item to itself.\n";
        return;
    }
    // A child follows its parent's matrices every frame, so both must be
    // updated by one scene: a parent of another one may die or stop first.
    if (p && m_owner && p->m_owner && m_owner->GetScene() && p->m_owner->GetScene() &&
        m_owner->GetScene() != p->m_owner->GetScene())
    {
        Bv::Log::Error() << "Cannot parent item to an item of another scene.\n";
        return;
    }
    if (p && m_parent == p)
        return;
    SettleMarks();
    // Only an item with children can close a cycle; a leaf linked under a
    // deep chain skips the walk up to its root.
    for (nItem* q = m_children.IsEmpty() ? nullptr : p; q; q = q->m_parent)
    {
        if (q->m_parent == this)
        {
            q->SetParent(m_parent);
            Bv::Log::Warning() << "Deadlock detected, link chain has been corrected.\n";
            break;
        }
    }
    Unlink();
    m_parent = p;
    if (p)
        LinkUnder(p);
    MarkDirty();
}

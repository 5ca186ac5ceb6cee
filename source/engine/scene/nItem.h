#pragma once

#include <cstdint>

#include "core/nList.h"
#include "core/nMath.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "core/nMinMax.h"
#include "core/nQuaternion.h"
#include "core/nRegistry.h"
#include "core/nVector.h"

class nMItem;
class nResourceFactories;

// A thing placed in a 3D scene: its transform as components and matrices,
// its place in the parent/child hierarchy, a look-at target and a few display
// flags. Matrices are rebuilt lazily from the dirty flags.
class nItem
{
public:
    enum Flag : uint32_t
    {
        FlagHasTarget = 0x1,
        FlagInvisible = 0x2,
        FlagLinkOnlyPosition = 0x4,
        FlagLocalDirty = 0x8,
        FlagWorldDirty = 0x10,
        FlagInverseDirty = 0x20,
        FlagRotationDirty = 0x40,
        FlagSkinBone = 0x10000,
        // What marking sets on the item itself and on its descendants.
        FlagsMarkSelf = FlagLocalDirty | FlagWorldDirty | FlagInverseDirty,
        FlagsMarkDescendants = FlagWorldDirty | FlagInverseDirty,
    };

    nItem();
    virtual ~nItem();
    nItem(const nItem&) = delete;
    nItem& operator=(const nItem&) = delete;

    // Brings the local and world matrices up to date, ancestors first.
    virtual void Update();
    // Links the item under p (null: a root), repairing a link that would
    // close a cycle.
    virtual void SetParent(nItem* p);
    // A bare item is a point at its world translation as stored.
    virtual void GetMinMax(nMinMax& out);
    // Loads what the kind draws with; kinds that draw nothing do nothing.
    virtual void RenderSetup(nResourceFactories*) {}

    void SetPosition(const nVector& position);
    void SetScale(const nVector& scale);
    void SetOffsetMatrix(const nMatrix4& offset);
    // Euler angles in radians, composed in the rotation order.
    void SetRotation(const nVector& angles);
    void SetRotationMatrix(const nMatrix3& rotation);
    // A quaternion too close to zero to divide by gives the identity.
    void SetRotationQuaternion(const nQuaternion& q);
    void SetRotationOrder(int32_t order);
    // A point to look at, or null to stop looking.
    void SetTarget(const nVector* target);
    // Moves the item by a world-space displacement.
    void Translate(const nVector& d);
    void SetPreviousMatrix(const nMatrix4& m) { m_previousMatrix = m; }
    // m becomes the local matrix (relative to the parent unless local); the
    // components are derived from it unless keepComponents.
    void SetTransformMatrix(const nMatrix4& m, bool local, bool keepComponents);
    // Sets the world matrix directly; the item itself stays clean.
    void SetMatrix(const nMatrix4& world);

    // Flags the item (local, world, inverse) unless onlyDescendants, and
    // every descendant (world, inverse). The descendants' flags are set at
    // the next read of any item's dirty flags or matrices on this thread
    // (see SettleMarks): a frame that moves many items then walks their
    // subtrees side by side instead of one long chain after another.
    void MarkDirty(bool onlyDescendants = false);
    // Sets the descendant flags MarkDirty has put off on this thread. Every
    // reader of dirty flags and every change to the hierarchy does it
    // first; callers never need to.
    static void SettleMarks()
    {
        if (s_deferredMarks != 0)
            ApplyDeferredMarks();
    }

    const nVector& GetPosition() const { return m_position; }
    const nVector& GetRotation() const { return m_rotation; }
    const nVector& GetScale() const { return m_scale; }
    int32_t GetRotationOrder() const { return m_rotationOrder; }
    const nMatrix4& GetOffsetMatrix() const { return m_offsetMatrix; }
    const nMatrix4& GetPreviousMatrix() const { return m_previousMatrix; }
    const nVector& GetTarget() const { return m_target; }
    const nMatrix4& GetLocalMatrix();
    const nMatrix4& GetMatrix();
    const nMatrix3& GetRotationMatrix();
    const nMatrix4& GetInverseMatrix();
    // Refreshes the inverse when flagged.
    void UpdateInverseMatrix();
    // The world matrix the item would have with an identity offset.
    void GetMatrixWithoutOffset(nMatrix4& out);
    // The matrices as they stand, without updating (for readers that know
    // they are fresh).
    const nMatrix4& PeekMatrix() const { return m_worldMatrix; }
    const nMatrix4& PeekLocalMatrix() const { return m_localMatrix; }
    const nMatrix4& PeekInverseMatrix() const { return m_inverseMatrix; }

    // True when a is this item or one of its ancestors.
    bool IsDescendantOf(const nItem* a) const;

    nItem* GetParent() const { return m_parent; }
    const nList<nItem*>& GetChildren() const { return m_children; }

    uint32_t GetFlags() const
    {
        SettleMarks();
        return m_flags;
    }
    bool HasFlag(uint32_t flag) const
    {
        if (flag & FlagsMarkSelf)
            SettleMarks();
        return (m_flags & flag) != 0;
    }
    void SetFlags(uint32_t flags)
    {
        SettleMarks();
        m_flags |= flags;
    }
    void ClearFlags(uint32_t flags)
    {
        SettleMarks();
        m_flags &= ~flags;
    }

    float GetOpacity() const { return m_opacity; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    nRegistry& GetRegistry() { return m_registry; }

    // The managed item that embeds this item, or null.
    nMItem* GetOwner() const { return m_owner; }
    void SetOwner(nMItem* owner) { m_owner = owner; }

    // Back to the state of construction, keeping the hierarchy and owner
    // (the item readers start from it).
    void ResetFields();

protected:
    // For kinds that post-process the world matrix in their update (cameras
    // and lights drop scale); the inverse must already be flagged dirty.
    nMatrix4& WorldMatrixForUpdate() { return m_worldMatrix; }

private:
    void ComputeLocalMatrix();
    // The world matrix from the local one, the parent being up to date.
    void UpdateSelf();
    // Sets the descendant flags on every descendant, iteratively
    // (hierarchies read from files can be far deeper than the stack).
    void MarkDescendants();
    // One step of a depth-first walk of top's subtree from item, which it
    // flags: the next item to flag, or null at the end. A flagged item's
    // subtree is skipped: an item only loses the flags by updating its
    // ancestors first, so everything below a flagged item is flagged
    // already, or put off with a mark of its own.
    static nItem* MarkStep(const nItem* top, nItem* item);
    static void ApplyDeferredMarks();
    // How many items of this thread wait for their descendants' flags.
    static inline constinit thread_local uint32_t s_deferredMarks = 0;
    void Unlink();
    // Appends the item to p's children (both link forms).
    void LinkUnder(nItem* p);

    // The hierarchy walks read only the flags and these links: they share
    // the first cache line with the vtable pointer, so marking a subtree
    // touches one line per item. The links repeat the children list's
    // order inside the items: the walks never touch the list's nodes.
    uint32_t m_flags = 0;
    nItem* m_parent = nullptr; // not owned
    nItem* m_firstChild = nullptr;  // not owned
    nItem* m_nextSibling = nullptr; // not owned
    nItem* m_prevSibling = nullptr; // not owned
    // Not owned; the node of this item in its parent's list, for O(1)
    // unlinking.
    nList<nItem*>::Node* m_nodeInParent = nullptr;
    nList<nItem*> m_children; // not owned: the scene owns the items

    int32_t m_rotationOrder = nDefaultRotationOrder;
    nVector m_position;
    nVector m_rotation;
    nVector m_scale{1.0f, 1.0f, 1.0f, 1.0f};
    nMatrix3 m_rotationMatrix;
    nMatrix4 m_localMatrix;
    nMatrix4 m_previousMatrix;
    nMatrix4 m_worldMatrix;
    nMatrix4 m_inverseMatrix;
    nMatrix4 m_offsetMatrix;
    nRegistry m_registry;
    nVector m_target{0.0f, 0.0f, 1.0f, 1.0f};
    float m_opacity = 1.0f;
    nMItem* m_owner = nullptr; // not owned: the owner embeds this item
};

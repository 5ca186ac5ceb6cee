#pragma once
// The touching pairs of the last sub-step, taken right after Bullet's step:
// contact callbacks may destroy bodies, which frees manifolds.
//
// A body shared when its pair is recorded is held by a reference for as long
// as the record lives, so a callback dropping it cannot free it under the
// walk. A body its creator owns outright is not retained: the record counts
// itself on the body, and the body's death clears the record's pointer
// (Forget), so only those records are ever cleared or counted down.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/nSharedPtr.h"
#include "physics/nPhysicWorld.h"

class nBulletPhysicItem;

class nBulletContactList
{
public:
    nBulletContactList() = default;
    nBulletContactList(const nBulletContactList&) = delete;
    nBulletContactList& operator=(const nBulletContactList&) = delete;

    void Reserve(size_t count);
    // A new record of the pair; its contact names the two bodies, the caller
    // fills in the points.
    nPhysicContact& Add(nBulletPhysicItem* a, nBulletPhysicItem* b);
    // Drops every record, and with them the references they hold.
    void Release();
    // The body is going: the records that name it without holding it stop
    // naming it. Records holding it keep it (it cannot be going under them).
    void Forget(nBulletPhysicItem* item);

    uint32_t GetCount() const { return uint32_t(m_records.size()); }
    // False past the end, and for a pair one of whose bodies was destroyed
    // or rebuilt since the record was made.
    bool Get(uint32_t index, nPhysicContact& out) const;

private:
    class HeldItem
    {
    public:
        explicit HeldItem(nBulletPhysicItem* item);
        ~HeldItem();
        HeldItem(HeldItem&& other) noexcept;
        HeldItem& operator=(HeldItem&&) = delete;
        HeldItem(const HeldItem&) = delete;
        HeldItem& operator=(const HeldItem&) = delete;

        // Borrowed: the body shared holds, or one its creator owns outright
        // (weak: cleared by Forget).
        nBulletPhysicItem* item = nullptr;
        uint32_t buildId = 0;
        // The reference on a shared body; null for one owned outright.
        nSharedPtr<nBulletPhysicItem> shared;
    };
    struct Record
    {
        HeldItem a;
        HeldItem b;
        nPhysicContact contact;
    };

    std::vector<Record> m_records;
};

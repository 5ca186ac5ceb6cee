#include "physics/nBulletContactList.h"

#include "physics/nBulletPhysicItem.h"

nBulletContactList::HeldItem::HeldItem(nBulletPhysicItem* held) : item(held)
{
    if (!item)
        return;
    buildId = item->GetBuildId();
    if (item->GetRefCount() > 0)
        shared = item;
    else
        ++item->m_unheldContacts;
}

nBulletContactList::HeldItem::HeldItem(HeldItem&& other) noexcept
    : item(other.item), buildId(other.buildId), shared(std::move(other.shared))
{
    other.item = nullptr;
}

nBulletContactList::HeldItem::~HeldItem()
{
    if (item && !shared)
        --item->m_unheldContacts;
}

void nBulletContactList::Reserve(size_t count)
{
    m_records.reserve(count);
}

nPhysicContact& nBulletContactList::Add(nBulletPhysicItem* a, nBulletPhysicItem* b)
{
    Record& record = m_records.emplace_back(Record{HeldItem(a), HeldItem(b), nPhysicContact()});
    record.contact.itemA = a;
    record.contact.itemB = b;
    return record.contact;
}

void nBulletContactList::Release()
{
    // Moved out first: a release may delete a body, whose death clears its
    // pointers in m_records.
    std::vector<Record> old;
    old.swap(m_records);
    old.clear();
    // The emptied buffer serves the next snapshot: every sub-step takes one
    // of about the same size, and a fresh one each time cost an allocation
    // of hundreds of kilobytes and its page faults.
    if (m_records.empty())
        m_records.swap(old);
}

void nBulletContactList::Forget(nBulletPhysicItem* item)
{
    // Only a body owned outright can die under the records; held ones live
    // as long as the records do.
    if (item->m_unheldContacts == 0)
        return;
    for (Record& record : m_records)
    {
        for (HeldItem* held : {&record.a, &record.b})
        {
            if (held->item == item && !held->shared)
            {
                held->item = nullptr;
                --item->m_unheldContacts;
            }
        }
    }
}

bool nBulletContactList::Get(uint32_t index, nPhysicContact& out) const
{
    if (index >= m_records.size())
        return false;
    const Record& record = m_records[index];
    // A body destroyed (or rebuilt) since the step no longer touches anything.
    for (const HeldItem* held : {&record.a, &record.b})
        if (!held->item || !held->item->IsBuilt() || held->item->GetBuildId() != held->buildId)
            return false;
    out = record.contact;
    return true;
}

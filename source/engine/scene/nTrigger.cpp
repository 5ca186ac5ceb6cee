#include "scene/nTrigger.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Items are ordered by address; std::less gives unrelated pointers a total
// order where < would not.
template <class Entry>
bool Below(const Entry& entry, const nItem* item)
{
    return std::less<const nItem*>()(entry.item, item);
}

} // namespace

std::vector<nTrigger::IndexEntry>::iterator nTrigger::Find(const nItem* item)
{
    return std::lower_bound(m_index.begin(), m_index.end(), item, Below<IndexEntry>);
}

std::vector<nTrigger::IndexEntry>::const_iterator nTrigger::Find(const nItem* item) const
{
    return std::lower_bound(m_index.begin(), m_index.end(), item, Below<IndexEntry>);
}

void nTrigger::ItemInside(nItem* item)
{
    auto at = Find(item);
    if (at != m_index.end() && at->item == item)
    {
        m_records[at->record].seen = true;
        return;
    }
    m_index.insert(at, {item, uint32_t(m_records.size())});
    m_records.push_back({true, item});
}

void nTrigger::ItemOutside(nItem* item)
{
    auto at = Find(item);
    if (at == m_index.end() || at->item != item)
        return;
    const uint32_t record = at->record;
    m_index.erase(at);
    m_records.erase(m_records.begin() + record);
    // The records after it moved down one place.
    for (IndexEntry& entry : m_index)
    {
        if (entry.record > record)
            --entry.record;
    }
}

bool nTrigger::IsSilentFor(nItem*) const
{
    // A kind overriding ItemInside or ItemOutside may call anything: only it
    // can tell otherwise.
    return false;
}

namespace {

// An axis of zero or non-finite length: the inverse flattens it.
bool AxesHaveVolume(const nMatrix4& m)
{
    for (int c = 0; c < 3; ++c)
    {
        const float length = m.m[c] * m.m[c] + m.m[4 + c] * m.m[4 + c] + m.m[8 + c] * m.m[8 + c];
        if (!(length > 0.0f) || !std::isfinite(length))
            return false;
    }
    return true;
}

} // namespace

bool nTrigger::HasVolume()
{
    return AxesHaveVolume(GetMatrix());
}

bool nTrigger::IsPointInside(const nVector& point)
{
    // The inverse refresh updates the world matrix too.
    const nMatrix4& inverse = GetInverseMatrix();
    if (!AxesHaveVolume(PeekMatrix()))
        return false;
    return IsLocalPointInside(nMatrix4::TransformPoint(inverse, point));
}

bool nTrigger::Holds(const nItem* item) const
{
    auto at = Find(item);
    return at != m_index.end() && at->item == item;
}

void nTrigger::ClearSeen()
{
    for (ItemInTrigger& record : m_records)
        record.seen = false;
}

void nTrigger::GetUnseen(std::vector<nItem*>& out) const
{
    for (const ItemInTrigger& record : m_records)
    {
        if (!record.seen)
            out.push_back(record.item);
    }
}

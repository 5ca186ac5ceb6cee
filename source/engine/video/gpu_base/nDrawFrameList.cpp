#include "video/gpu_base/nDrawFrameList.h"

#include <algorithm>

bool nDrawFrameList::AppendPass(const nDrawRecord* records, uint32_t count)
{
    if (!count)
        return true;
    if (m_passes == kMaxPasses)
        return false;
    constexpr uint64_t kBelowPass = (uint64_t(1) << nDrawSortKey::kPassShift) - 1;
    const uint64_t pass = uint64_t(m_passes++) << nDrawSortKey::kPassShift;
    m_records.reserve(m_records.size() + count);
    // A pass appends its records in the order they must be drawn (its
    // begin first, the bucket's material and display-list runs, a restore
    // last): a key below the one before it, such as a restore's, keeps the
    // record in its place.
    uint64_t floor = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        floor = std::max(floor, records[i].key & kBelowPass);
        m_records.push_back(records[i]);
        m_records.back().key = pass | floor;
    }
    return true;
}

void nDrawFrameList::Sort()
{
    m_spare.resize(m_records.size());
    SortRecordsByKey(m_records.data(), GetCount(), m_spare.data());
}

void nDrawFrameList::Clear()
{
    m_records.clear();
    m_passes = 0;
}

#pragma once
// The frame's draw records. While the renderer draws a frame, every pass its
// algorithms submit is appended here, each record's key stamped with the
// pass's place in the frame; the list is sorted once and executed pass by
// pass where the frame needs the device's results (a grab of what was drawn,
// the user's own drawing, a resolve) and when the frame's drawing ends.
// The records' payloads stay in the frame arena that made them, which is
// held meanwhile; the headers are copies kept here, the storage kept from
// frame to frame.

#include <cstdint>
#include <vector>

#include "video/gpu_base/nDrawRecord.h"

class nDrawFrameList
{
public:
    // The passes a list tells apart: one value of the key's pass field each.
    static constexpr uint32_t kMaxPasses = 256;

    // Appends the records of one pass, their keys' pass field set to the
    // pass's place; a pass of no records takes no place. False (nothing
    // appended) when every place is taken: the list must be executed first.
    bool AppendPass(const nDrawRecord* records, uint32_t count);
    // Orders the records by key, keeping the appended order of equal keys.
    void Sort();
    // Calls replay(records, count) for each pass's run of records, in order.
    template <class Replay>
    void ForEachPass(Replay&& replay) const
    {
        const uint32_t count = GetCount();
        for (uint32_t first = 0; first < count;)
        {
            const uint32_t pass = nDrawSortKey::PassOf(m_records[first].key);
            uint32_t end = first + 1;
            while (end < count && nDrawSortKey::PassOf(m_records[end].key) == pass)
                ++end;
            replay(m_records.data() + first, end - first);
            first = end;
        }
    }
    // Forgets the records (not the storage).
    void Clear();

    uint32_t GetCount() const { return uint32_t(m_records.size()); }
    bool IsEmpty() const { return m_records.empty(); }
    uint32_t GetPassCount() const { return m_passes; }
    const nDrawRecord* begin() const { return m_records.data(); }
    const nDrawRecord* end() const { return m_records.data() + m_records.size(); }

private:
    std::vector<nDrawRecord> m_records;
    std::vector<nDrawRecord> m_spare;
    uint32_t m_passes = 0;
};

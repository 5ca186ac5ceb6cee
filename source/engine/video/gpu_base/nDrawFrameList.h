#pragma once
// The frame's draw records. While the renderer draws a frame, every pass its
// algorithms submit is appended here, and the list is replayed pass by pass,
// in the order the passes were submitted, where the frame needs the device's
// results (a grab of what was drawn, the user's own drawing, a resolve) and
// when the frame's drawing ends. Within a pass the records keep the order
// they were appended in: each bucket comes sorted by its own radix sort.
// The records' payloads stay in the frame arena that made them, which is
// held meanwhile; the headers are copies kept here, the storage kept from
// frame to frame.

#include <cstdint>
#include <vector>

#include "video/gpu_base/nDrawRecord.h"

class nDrawFrameList
{
public:
    // Appends the records of one pass after those already waiting; a pass
    // of no records adds nothing.
    void AppendPass(const nDrawRecord* records, uint32_t count);
    // Calls replay(records, count) for each pass's records, in the order
    // the passes were appended.
    template <class Replay>
    void ForEachPass(Replay&& replay) const
    {
        uint32_t first = 0;
        for (const uint32_t end : m_passEnds)
        {
            replay(m_records.data() + first, end - first);
            first = end;
        }
    }
    // Forgets the records (not the storage).
    void Clear();

    bool IsEmpty() const { return m_records.empty(); }

private:
    std::vector<nDrawRecord> m_records;
    // Where each pass's records end in m_records.
    std::vector<uint32_t> m_passEnds;
};

/*
 * Packs each pass's record headers onto one vector and notes where each pass ends, so ForEachPass
 * can split them again.
 */
#include "video/gpu_base/nDrawFrameList.h"

void nDrawFrameList::AppendPass(const nDrawRecord* records, uint32_t count)
{
    if (!count)
        return;
    m_records.insert(m_records.end(), records, records + count);
    m_passEnds.push_back(uint32_t(m_records.size()));
}

void nDrawFrameList::Clear()
{
    m_records.clear();
    m_passEnds.clear();
}

/*
 * Keeps renderables in order of arrival, where removal nulls a slot instead of erasing it. An
 * index maps each renderable to its first slot and its count; Remove or Contains builds it, and
 * Add keeps it from then on. Pack squeezes out the holes and rebuilds the index, because slot
 * numbers shift.
 */
#include "scene/nIRenderableSet.h"

void nRenderableList::Add(nRenderable* renderable)
{
    // A null slot is a hole: there is nothing to draw in it anyway.
    if (!renderable)
        return;
    if (m_indexed)
    {
        Entry& entry = m_index[renderable];
        if (entry.count++ == 0)
            entry.first = m_renderables.size();
    }
    m_renderables.push_back(renderable);
}

bool nRenderableList::Remove(nRenderable* renderable)
{
    if (!m_indexed)
        BuildIndex();
    auto entry = m_index.find(renderable);
    if (entry == m_index.end())
        return false;
    const size_t slot = entry->second.first;
    m_renderables[slot] = nullptr;
    ++m_holes;
    if (--entry->second.count == 0)
    {
        m_index.erase(entry);
    }
    else
    {
        // Repeats are found by scanning forward. Example: in A B A, removing A nulls slot 0 and
        // first becomes 2.
        size_t next = slot + 1;
        while (m_renderables[next] != renderable)
            ++next;
        entry->second.first = next;
    }
    // Packs only past 32 holes that also exceed half the slots: 40 holes in 100 slots wait, 51
    // pack.
    if (m_holes > 32 && m_holes * 2 > m_renderables.size())
        Pack();
    return true;
}

bool nRenderableList::Contains(const nRenderable* renderable) const
{
    if (!m_indexed)
        BuildIndex();
    return m_index.count(renderable) != 0;
}

const std::vector<nRenderable*>& nRenderableList::GetRenderables() const
{
    // Any hole forces a pack here, so callers never see null slots.
    if (m_holes > 0)
        Pack();
    return m_renderables;
}

void nRenderableList::Pack() const
{
    size_t out = 0;
    for (nRenderable* renderable : m_renderables)
    {
        if (renderable)
            m_renderables[out++] = renderable;
    }
    m_renderables.resize(out);
    m_holes = 0;
    if (m_indexed)
        BuildIndex();
}

void nRenderableList::BuildIndex() const
{
    // Only packed slots here: the first occurrence of each renderable wins.
    m_index.clear();
    m_index.reserve(m_renderables.size());
    for (size_t slot = 0; slot < m_renderables.size(); ++slot)
    {
        Entry& entry = m_index[m_renderables[slot]];
        if (entry.count++ == 0)
            entry.first = slot;
    }
    m_indexed = true;
}

#include "scene/nIRenderableSet.h"

void nRenderableList::Add(nRenderable* renderable)
{
    // A null slot is a hole: there is nothing to draw in it anyway.
    if (!renderable)
        return;
    Entry& entry = m_index[renderable];
    if (entry.count++ == 0)
        entry.first = m_renderables.size();
    m_renderables.push_back(renderable);
}

bool nRenderableList::Remove(nRenderable* renderable)
{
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
        size_t next = slot + 1;
        while (m_renderables[next] != renderable)
            ++next;
        entry->second.first = next;
    }
    if (m_holes > 32 && m_holes * 2 > m_renderables.size())
        Pack();
    return true;
}

bool nRenderableList::Contains(const nRenderable* renderable) const
{
    return m_index.count(renderable) != 0;
}

const std::vector<nRenderable*>& nRenderableList::GetRenderables() const
{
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
    // Rebuilt from the packed slots: the first occurrence of each wins.
    for (auto& [renderable, entry] : m_index)
        entry.count = 0;
    for (size_t slot = 0; slot < m_renderables.size(); ++slot)
    {
        Entry& entry = m_index.find(m_renderables[slot])->second;
        if (entry.count++ == 0)
            entry.first = slot;
    }
}

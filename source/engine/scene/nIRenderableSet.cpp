#include "scene/nIRenderableSet.h"

#include <algorithm>

bool nRenderableList::Remove(nRenderable* renderable)
{
    auto it = std::find(m_renderables.begin(), m_renderables.end(), renderable);
    if (it == m_renderables.end())
        return false;
    m_renderables.erase(it);
    return true;
}

bool nRenderableList::Contains(const nRenderable* renderable) const
{
    return std::find(m_renderables.begin(), m_renderables.end(), renderable) != m_renderables.end();
}

#pragma once

#include <cstdint>
#include <vector>

class nRenderable;

// What the scene asks of a culling system: membership in order of arrival,
// and a mark that its spatial structure needs rebuilding. The renderer's
// culling systems implement it; the plain list below stands in where none is
// installed.
class nIRenderableSet
{
public:
    virtual ~nIRenderableSet() = default;
    virtual void Add(nRenderable* renderable) = 0;
    // False when the renderable was not there.
    virtual bool Remove(nRenderable* renderable) = 0;
    virtual bool Contains(const nRenderable* renderable) const = 0;
    virtual void MarkDirty() {}
};

class nRenderableList : public nIRenderableSet
{
public:
    void Add(nRenderable* renderable) override { m_renderables.push_back(renderable); }
    bool Remove(nRenderable* renderable) override;
    bool Contains(const nRenderable* renderable) const override;
    void MarkDirty() override { m_dirty = true; }

    bool IsDirty() const { return m_dirty; }
    void ClearDirty() { m_dirty = false; }
    const std::vector<nRenderable*>& GetRenderables() const { return m_renderables; }

private:
    std::vector<nRenderable*> m_renderables; // not owned: their items own them
    bool m_dirty = true;
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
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

    // How the scene queues the set for drawing, asked without a cast: a
    // culling system that draws itself answers itself and is queued whole;
    // otherwise the members (null: none) go one by one and cull themselves.
    virtual nRenderable* GetDrawnWhole() { return nullptr; }
    virtual const std::vector<nRenderable*>* GetMembers() const { return nullptr; }
};

// Removal leaves a null slot found through an index (built on the first
// question, so filling the list costs nothing extra), and the slots are
// packed once the holes outnumber the rest: a scene removing its items one
// by one costs no search and no shifting of the whole array each time.
class nRenderableList : public nIRenderableSet
{
public:
    void Add(nRenderable* renderable) override;
    bool Remove(nRenderable* renderable) override;
    bool Contains(const nRenderable* renderable) const override;
    void MarkDirty() override { m_dirty = true; }
    const std::vector<nRenderable*>* GetMembers() const override { return &GetRenderables(); }

    bool IsDirty() const { return m_dirty; }
    void ClearDirty() { m_dirty = false; }
    // In order of arrival, packed.
    const std::vector<nRenderable*>& GetRenderables() const;

private:
    // A renderable's first slot and how many slots hold it.
    struct Entry
    {
        size_t first;
        uint32_t count;
    };
    void Pack() const;
    void BuildIndex() const;

    mutable std::vector<nRenderable*> m_renderables; // not owned: their items own them
    mutable std::unordered_map<const nRenderable*, Entry> m_index;
    mutable size_t m_holes = 0;
    mutable bool m_indexed = false;
    bool m_dirty = true;
};

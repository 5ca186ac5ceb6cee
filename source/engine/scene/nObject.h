#pragma once

#include <cstdint>

#include "core/nArray.h"
#include "core/nAutoPtr.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "scene/nRenderableItem.h"
#include "video/nRenderData.h"

class nMetaTag;

// The bones that deform a skinned object and their matrices this frame and
// last (object space: O^-1 * bone * bind).
struct nSkin
{
    uint32_t boneCount = 0;
    nArray<nItem*> bones; // not owned; null entries skin with the identity
    nArray<nMatrix4> matrices;
    nArray<nMatrix4> previousMatrices;
    nArray<nMinMax> boneBounds; // each bone's box in bind space
};

// The item that draws a mesh: it loads a render geometry, picks its level of
// detail by distance, culls it and pushes it for drawing, optionally skinned
// to bone items.
class nObject : public nRenderableItem
{
public:
    nObject() = default;
    ~nObject() override;

    // The item side.
    void GetMinMax(nMinMax& out) override;
    // Loads the geometry and sizes the skin to its bones; the object has its
    // render data from then on, with or without a geometry.
    void RenderSetup(nResourceFactories* factories) override;
    bool HasRenderData() const { return m_renderSetUp; }
    // A skin of count null bones; false (logged) when it cannot be allocated.
    virtual bool AllocateSkin(uint32_t count);
    virtual void FreeSkin();
    // False without a skin or for an index beyond it; a bone gets the
    // skin-bone flag.
    virtual bool SetSkinBone(uint32_t index, nItem* bone);
    bool HasSkin() const { return m_skin && m_skin->boneCount != 0; }
    bool GetBindMatrix(uint32_t index, nMatrix4& out) const;
    // The skin matrices of this frame, the previous ones kept.
    void UpdateSkin();
    // Object-space bone matrices (O^-1 * bone * bind) from the bones' matrices
    // of this frame or the last, into out (one per skin bone). A missing bone,
    // or a bone beyond the binds, gives the identity. The renderer's binds and
    // the geometry file's serve alike.
    void ComputeSkinMatrices(const nArray<nMatrix4>& binds, bool previous, nMatrix4* out);
    // Forgets a bone item about to go away.
    void ClearSkinBone(nItem* bone);
    nSkin* GetSkin() const { return m_skin.Get(); }

    // The drawable side.
    void GetBounds(nMinMax& out) override;
    int Submit(nIViewItem* camera, nIViewItem* viewItem, nPrimitiveStack& stack, bool shadowPass, bool cull) override;
    // The object itself: Submit brings its matrices up to date and reads
    // its geometry and bounds.
    void PrefetchForSubmit() const override
    {
        const char* bytes = reinterpret_cast<const char*>(this);
        for (size_t offset = 0; offset < sizeof(nObject); offset += 64)
            __builtin_prefetch(bytes + offset);
    }

    // What the renderer reads of the skin.
    const nMatrix4* GetBoneMatrices(uint32_t& count) const override;
    const nMatrix4* GetPreviousBoneMatrices(uint32_t& count) const override;

    const nString& GetGeometryPath() const { return m_geometryPath; }
    void SetGeometryPath(const char* path) { m_geometryPath = path; }
    bool GetCacheGeometry() const { return m_cacheGeometry; }
    void SetCacheGeometry(bool cache) { m_cacheGeometry = cache; }
    nRenderGeometry* GetGeometry() const { return m_geometry.Get(); }
    // Holds geometry (one reference); null drops it.
    virtual void SetGeometry(nRenderGeometry* geometry) { m_geometry = geometry; }

    // The "Object" form.
    bool FromMetaTag(const nMetaTag* tag);
    nMetaTag* ToMetaTag();

    // Added (squared) to every object's distance to the viewer.
    static float GetLODBias();
    static void SetLODBias(float bias);

private:
    nAutoPtr<nSkin> m_skin;
    bool m_cacheGeometry = true;
    bool m_renderSetUp = false;
    nString m_geometryPath;
    nSharedPtr<nRenderGeometry> m_geometry;
};

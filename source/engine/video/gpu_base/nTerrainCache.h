#pragma once
// The terrain page cache: 32 display lists sharing one index pattern, each
// refilled from a terrain's heights when a node not held by any page is
// drawn, then drawn with the item's matrices and the terrain's material.

#include <cstdint>
#include <memory>
#include <vector>

#include "video/nRenderable.h"

class nGPUDisplayList;
class nGPUDevice;
class nIRenderItem;
struct nGPUFrame;
struct nGPURenderPass;

// One page of the cache: the node it holds and how often it was drawn lately.
struct nTerrainPage
{
    nTerrainPageKey key;
    int32_t useCount = 0;
    std::unique_ptr<nGPUDisplayList> displayList;
};

class nTerrainCache
{
public:
    // 32 pages of 65 x 65 vertices: position 3 x f32, normal 3 x s8 (one
    // byte of padding), UV 2 x f32.
    static constexpr uint32_t kPageCount = 32;
    static constexpr uint32_t kPageSide = 65;
    static constexpr uint32_t kVertexSize = 24;
    static constexpr uint32_t kPageBytes = kPageSide * kPageSide * kVertexSize;

    // device and frame are borrowed: the renderer owns both and this.
    nTerrainCache(nGPUDevice& device, nGPUFrame& frame);
    ~nTerrainCache();
    nTerrainCache(const nTerrainCache&) = delete;
    nTerrainCache& operator=(const nTerrainCache&) = delete;

    // Makes the pages and their buffers anew; a page whose list or buffer
    // cannot be made is left without it.
    bool Setup();
    void Free();
    // Once per list drawn: every use count above 0 goes down by one, so a
    // page no longer drawn is the first to be given away.
    void AgePages();
    // Finds (or refills) the node's page and draws it in pass for item; a
    // node without heights, or a terrain without material, draws nothing.
    void DrawPage(const nGPURenderPass& pass, nRenderTerrainData* terrain, nIRenderItem* item);
    // Refills page from the node's grid (sampling clamped to the grid).
    void FillPage(nTerrainPage& page, const nTerrainPageKey& key, const nIRenderTerrainGrid& grid);
    const std::vector<nTerrainPage>& GetPages() const { return m_pages; }

private:
    // The staging template (positions of a 65 x 65 grid), made once.
    void PrepareStaging();

    nGPUDevice& m_device;
    nGPUFrame& m_frame;
    std::vector<nTerrainPage> m_pages;
    // One page of vertices, kept between uploads: x and z are the template's.
    std::vector<uint8_t> m_staging;
};

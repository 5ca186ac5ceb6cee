#pragma once
// The terrain page cache: 32 display lists sharing one index pattern, each
// refilled from a terrain's heights when a node not held by any page is
// recorded. A page's record draws its list with the page's matrices in the
// item's world and the terrain's material; a refilled page's vertices ride
// in the record and reach the list's buffer right before its draw.

#include <cstdint>
#include <memory>
#include <vector>

#include "video/nRenderable.h"

class nFrameArena;
class nGPUDisplayList;
class nGPUDevice;
class nIRenderItem;
struct nDrawStreamPayload;
struct nGPUFrame;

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
    // Finds (or refills) the node's page and fills what a record of it for
    // item draws: the page's list, range and matrices, and a refilled page's
    // vertices, written into arena (uploaded at once when arena is null or
    // out of memory). False, with no list in payload, for a node without
    // heights. The terrain's material becomes the list's.
    bool RecordPage(nDrawStreamPayload& payload, nRenderTerrainData* terrain, const nIRenderItem& item,
                    nFrameArena* arena);
    // Refills page from the node's grid (sampling clamped to the grid) and
    // uploads it.
    void FillPage(nTerrainPage& page, const nTerrainPageKey& key, const nIRenderTerrainGrid& grid);
    const std::vector<nTerrainPage>& GetPages() const { return m_pages; }

private:
    // The staging template (positions of a 65 x 65 grid), made once.
    void PrepareStaging();
    // One page of vertices for the node: heights, normals and UVs, and with
    // whole the grid's x and z and the padding too (else kept from before).
    static void FillVertices(uint8_t* vertices, const nTerrainPageKey& key, const nIRenderTerrainGrid& grid,
                             bool whole);

    nGPUDevice& m_device;
    nGPUFrame& m_frame;
    std::vector<nTerrainPage> m_pages;
    // One page of vertices for uploads made at once, kept between them: x
    // and z are the template's.
    std::vector<uint8_t> m_staging;
};

/*
 * Keeps a fixed set of terrain pages and hands them to recorded terrain nodes. Each page is a
 * display list with a 65 x 65 vertex buffer and an index pattern over 64 x 64 cells. Setup builds
 * the pages. RecordPage looks a node up by its key; on a miss it takes the page with the lowest
 * use count and writes the node's vertices, either into the record's arena or, through FillPage
 * and the staging template, straight into the page's buffer. It then sets the record's list and
 * matrices. RecordPage raises a page's count on each hit, and AgePages lowers every count.
 */
#include "video/gpu_base/nTerrainCache.h"

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "core/nFrameArena.h"
#include "video/gpu_base/nDrawRecord.h"
#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPUDevice.h"
#include "video/gpu_base/nGPUFrame.h"
#include "video/gpu_base/nGPUVBO.h"
#include "video/nIRenderItem.h"
#include "video/nRenderData.h"

// Pages drawn every frame keep their vertices; the least used page is given
// to the next node that misses.

namespace {

// There are 64 cells per side between 65 vertices; six indices per cell gives 24,576 indices.
constexpr uint32_t kPageCells = nTerrainCache::kPageSide - 1;
constexpr uint32_t kIndexCount = kPageCells * kPageCells * 6;
// The normal starts after the three position floats; the UV starts after the three normal bytes
// and one padding byte.
constexpr uint32_t kNormalOffset = 12;
constexpr uint32_t kUVOffset = 16;

} // namespace

bool nTerrainCache::Setup()
{
    // Setup can run again: the old pages and their lists are freed first.
    Free();
    m_pages.resize(kPageCount);
    // With 65 x 65 vertices of 24 bytes, a page is 101,400 bytes, or 3,244,800 for all 32.
    Bv::Log::Headline() << "Setup terrain cache: " << kPageCount << " pages (" << kPageCount * kPageBytes
                        << " bytes).\n";
    std::vector<uint16_t> indices(kIndexCount);
    uint32_t n = 0;
    for (uint32_t j = 0; j < kPageCells; ++j)
        for (uint32_t k = 0; k < kPageCells; ++k)
        {
            // c is the cell's top-left vertex; c + 1 is its right neighbour, c + 65 the vertex one
            // row on and c + 66 the diagonal. Cell (0, 0) gives 0, 1, 66, 0, 66, 65, and the last
            // cell reaches 4224, the last of 4225 vertices, which fits in uint16.
            const uint16_t c = uint16_t(j * kPageSide + k);
            const uint16_t pattern[6] = {c, uint16_t(c + 1), uint16_t(c + 66), c, uint16_t(c + 66), uint16_t(c + 65)};
            for (uint16_t index : pattern)
                indices[n++] = index;
        }
    for (nTerrainPage& page : m_pages)
    {
        // A page left without a list stays in the vector, but RecordPage never chooses it.
        page.displayList.reset(m_device.NewDisplayList());
        if (!page.displayList)
            continue;
        nGPUDisplayList& list = *page.displayList;
        list.indexBuffer = m_device.NewVBO();
        // indexCount is set only when the index buffer is made and filled; the size is counted in
        // two-byte indices.
        if (list.indexBuffer &&
            list.indexBuffer->Create(kIndexCount * 2, nGPUBufferKind::Index, nGPUBufferUsage::Static))
        {
            list.indexBuffer->Update(indices.data(), 0, kIndexCount * 2);
            list.indexCount = kIndexCount;
        }
        list.stride = kVertexSize;
        list.offsets[VertexPosition] = 0;
        list.offsets[VertexNormal] = kNormalOffset;
        list.offsets[VertexUV0] = kUVOffset;
        // Left unwritten: a page is filled whole before it is first drawn,
        // and a driver gives untouched storage no memory.
        list.vertexBuffer = m_device.NewVBO();
        if (list.vertexBuffer)
            list.vertexBuffer->Create(kPageBytes, nGPUBufferKind::Vertex, nGPUBufferUsage::Stream);
    }
    // Returns true even when some pages were left without lists or buffers.
    return true;
}

// Out of line, like the destructor: the page list's class is complete here.
nTerrainCache::nTerrainCache(nGPUDevice& device, nGPUFrame& frame) : m_device(device), m_frame(frame) {}

nTerrainCache::~nTerrainCache()
{
    Free();
}

void nTerrainCache::Free()
{
    for (nTerrainPage& page : m_pages)
        page.displayList.reset();
    m_pages.clear();
}

void nTerrainCache::AgePages()
{
    // Counts stop at 0 and never go negative.
    for (nTerrainPage& page : m_pages)
        if (page.useCount > 0)
            --page.useCount;
}

void nTerrainCache::PrepareStaging()
{
    // The template is built only once; its full size marks it as done.
    if (m_staging.size() == kPageBytes)
        return;
    // Zero fill leaves each normal's padding byte at 0. Each position gets x = column, z = minus
    // the row, and y = 0, which the heights later replace.
    m_staging.assign(kPageBytes, 0);
    for (uint32_t row = 0; row < kPageSide; ++row)
        for (uint32_t column = 0; column < kPageSide; ++column)
        {
            const float position[3] = {float(column), 0.0f, -float(row)};
            std::memcpy(&m_staging[(row * kPageSide + column) * kVertexSize], position, sizeof(position));
        }
}

void nTerrainCache::FillVertices(uint8_t* vertices, const nTerrainPageKey& key, const nIRenderTerrainGrid& grid,
                                 bool whole)
{
    const float* heights = grid.GetHeights();
    const int8_t* normals = grid.GetNormals();
    const int32_t cellsX = grid.GetCellsX();
    const int32_t cellsZ = grid.GetCellsZ();
    const float s = grid.GetCellSize();
    const float w = grid.GetExtentX();
    const float d = grid.GetExtentZ();
    // A zero extent gives UVs of 0 instead of dividing by zero.
    const float inverseW = w != 0.0f ? 1.0f / w : 0.0f;
    const float inverseD = d != 0.0f ? 1.0f / d : 0.0f;
    for (uint32_t r = 0; r < kPageSide; ++r)
        for (uint32_t c = 0; c < kPageSide; ++c)
        {
            // A node's step may reach past a grid narrower on one side
            // than the other: the edge samples repeat.
            const int64_t x = std::clamp<int64_t>(int64_t(key.column) + int64_t(c) * key.step, 0, cellsX);
            const int64_t z = std::clamp<int64_t>(int64_t(key.row) + int64_t(r) * key.step, 0, cellsZ);
            // The grid has cellsX + 1 samples per row, so sample (x, z) sits at z * (cellsX + 1) +
            // x. With cellsX 200, column 128, step 2 and c 64, x is 256 and is clamped to 200.
            const size_t sample = size_t(z) * size_t(cellsX + 1) + size_t(x);
            uint8_t* vertex = vertices + (r * kPageSide + c) * kVertexSize;
            if (whole)
            {
                // x and z are the page's own grid (the page's matrix places
                // it); the normal's fourth byte is padding.
                const float grid[2] = {float(c), -float(r)};
                std::memcpy(vertex, &grid[0], sizeof(float));
                std::memcpy(vertex + 8, &grid[1], sizeof(float));
                vertex[kNormalOffset + 3] = 0;
            }
            // The height becomes the vertex's y.
            std::memcpy(vertex + 4, &heights[sample], sizeof(float));
            // A grid without normals gives every vertex the up normal.
            int8_t normal[3] = {0, 127, 0};
            if (normals)
                std::memcpy(normal, &normals[sample * 3], 3);
            std::memcpy(vertex + kNormalOffset, normal, sizeof(normal));
            // The UV is the sample's unclamped offset from the grid's origin divided by the
            // extent: column 0, cell size 1, step 1 and c 64 on an extent of 256 give u = 0.25. v
            // goes negative as the rows advance.
            const float uv[2] = {(float(key.column) * s + float(c) * float(key.step) * s) * inverseW,
                                 (-float(key.row) * s - float(r) * float(key.step) * s) * inverseD};
            std::memcpy(vertex + kUVOffset, uv, sizeof(uv));
        }
}

void nTerrainCache::FillPage(nTerrainPage& page, const nTerrainPageKey& key, const nIRenderTerrainGrid& grid)
{
    // The staging buffer already holds the template's x, z and padding, so FillVertices writes
    // only the rest.
    PrepareStaging();
    FillVertices(m_staging.data(), key, grid, false);
    if (page.displayList && page.displayList->vertexBuffer)
        page.displayList->vertexBuffer->Update(m_staging.data(), 0, kPageBytes);
    // The key is recorded even when the page has no vertex buffer to upload into.
    page.key = key;
    ++m_frame.batchStatistics.terrainPageUploads;
}

bool nTerrainCache::RecordPage(nDrawStreamPayload& payload, nRenderTerrainData* terrain, const nIRenderItem& item,
                               nFrameArena* arena)
{
    ++m_frame.batchStatistics.terrainPageRequests;
    nTerrainPageKey key;
    const nIRenderTerrainGrid* grid = terrain ? terrain->GetGrid() : nullptr;
    // Without heights there is nothing to fill a page from or to draw.
    if (!grid || !grid->GetHeights() || !terrain->GetPageKey(key) || key.step <= 0 || grid->GetCellsX() < 0 ||
        grid->GetCellsZ() < 0)
        return false;
    // The grid's identity joins the key, so nodes at the same place on different grids get
    // different pages.
    key.grid = grid->GetGridIdentity();
    nTerrainPage* hit = nullptr;
    nTerrainPage* lowest = nullptr;
    for (nTerrainPage& page : m_pages)
    {
        // The first page with the node's key is the hit.
        if (!hit && page.key == key)
            hit = &page;
        // The later page wins among equals.
        if (page.displayList && (!lowest || page.useCount <= lowest->useCount))
            lowest = &page;
    }
    if (hit)
        ++hit->useCount;
    else
    {
        // No page has a list, so there is nowhere to put the node.
        if (!lowest)
            return false;
        // The page may be drawn earlier in the same list for another node:
        // its new vertices wait in the record for their own draw.
        auto* vertices = arena ? static_cast<uint8_t*>(arena->Allocate(kPageBytes, alignof(float))) : nullptr;
        if (vertices)
        {
            // Fresh arena memory has no template in it, so every field of each vertex is written.
            FillVertices(vertices, key, *grid, true);
            // The key changes now, so a later node in this list finds the page, even though its
            // buffer is written only when this record is drawn.
            lowest->key = key;
            ++m_frame.batchStatistics.terrainPageUploads;
            payload.vertices = vertices;
            payload.vertexBytes = kPageBytes;
        }
        else
            FillPage(*lowest, key, *grid);
        // A refilled page starts at one use, whatever its count was before.
        lowest->useCount = 1;
        hit = lowest;
    }
    // A hit on a page without a list draws nothing.
    if (!hit->displayList)
        return false;

    const float s = grid->GetCellSize();
    const float k = float(key.step);
    // Vertex spacing in x and z becomes step times cell size; y keeps its scale of 1, so heights
    // pass through as they are.
    nMatrix4 page = nMatrix4::FromScale(nVector(k * s, 1.0f, k * s));
    // The offsets centre the grid on the item. With cell size 1, step 2, column 128 and an extent
    // of 256, x starts at 0 and vertex 64 lands at 128, the right edge.
    page(0, 3) = float(key.column) * s - grid->GetExtentX() * 0.5f;
    // z is negated because the page's rows run towards minus z.
    page(2, 3) = -(float(key.row) * s - grid->GetExtentZ() * 0.5f);
    nDrawItemPayload& drawn = payload.item;
    nMatrix4::Multiply(drawn.world, item.GetWorldMatrix(), page);
    drawn.inverseWorld = nMatrix4::InverseTransform(drawn.world);
    // The previous world uses the same page matrix, applied to the item's previous world matrix.
    nMatrix4::Multiply(drawn.previousWorld, item.GetPreviousWorldMatrix(), page);
    nGPUDisplayList& list = *hit->displayList;
    drawn.displayList = &list;
    drawn.firstIndex = 0;
    drawn.indexCount = list.GetIndexCount();
    // The list takes the terrain's material whenever the terrain has one, because the page may
    // have held another terrain's node before.
    if (terrain->material)
        list.material = terrain->material;
    return true;
}

/*
 * Implements the heightmap terrain: it allocates and loads the sample grid, derives byte normals
 * from it and builds a quadtree of pages over it. RenderSetup runs these steps in order (load,
 * normals, quadtree), then loads the textures and the material and gives that material to every
 * node. Each change to the heights, normals or grid size takes a new grid identity from a
 * process-wide counter, and the nodes' page keys carry it, so a page cache can tell old pages from
 * new ones. At draw time Submit walks the quadtree, culls nodes against the camera frustum and
 * pushes coarse nodes when they are far and finer children when they are near.
 */
#include "scene/nTerrain.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "core/FileAccess.h"
#include "core/Log.h"
#include "core/nOBB.h"
#include "scene/nBlob.h"
#include "video/nIViewItem.h"
#include "video/nRenderData.h"
#include "video/nResourceFactories.h"

namespace {

// A zero-length vector, as on a flat grid with cell size 0, is returned unchanged instead of being
// divided by zero.
nVector UnitOrSelf(const nVector& v)
{
    const float length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : v;
}

// A unit component times 127, truncated. Heights from a file may be NaN or
// infinite: their normals come out 0 rather than as an undefined conversion.
int8_t NormalByte(float component)
{
    const float scaled = component * 127.0f;
    if (!(scaled == scaled))
        return 0;
    // The clamp keeps the conversion within int8_t; e.g. 0.5 becomes 63.5 and truncates to 63, and
    // −1 becomes −127.
    return int8_t(std::clamp(scaled, -127.0f, 127.0f));
}

// Null for an empty path: the factories load their fallbacks for "".
const char* PathOrNull(const nString& path)
{
    return path.IsEmpty() ? nullptr : path.GetText();
}

// It is pre-incremented, so the first identity handed out is 1; it is atomic so terrains built on
// different threads still get distinct values.
std::atomic<uint64_t> g_nextGridIdentity{0};

} // namespace

const nIRenderTerrainGrid* nTerrain::Node::GetGrid() const
{
    return terrain;
}

bool nTerrain::Node::GetPageKey(nTerrainPageKey& out) const
{
    // A node with no terrain has no grid to key on, so the cache gets false and no key.
    if (!terrain)
        return false;
    out.grid = terrain->GetGridIdentity();
    out.column = column;
    out.row = row;
    out.width = width;
    out.height = height;
    out.step = step;
    return true;
}

bool nTerrain::Node::GetNodeBounds(nMinMax& out) const
{
    // This always succeeds: the box was worked out when the node was built, in the terrain's local
    // space.
    out = nMinMax(boxMin, boxMax);
    return true;
}

nTerrain::nTerrain()
{
    RenewGridIdentity();
}

void nTerrain::RenewGridIdentity()
{
    m_gridIdentity = ++g_nextGridIdentity;
}

void nTerrain::SetHeight(int32_t column, int32_t row, float h)
{
    m_heights[Index(column, row)] = h;
    RenewGridIdentity();
}

nTerrain::~nTerrain() = default;

void nTerrain::FreeGrid()
{
    // The identity is renewed first so any page keyed on the old grid stops matching; the quadtree
    // goes with the grid because its nodes describe it.
    RenewGridIdentity();
    width = height = 0.0f;
    m_heights.Resize(0);
    m_normals.Resize(0);
    m_cellsX = m_cellsZ = 0;
    m_nodeCount = 0;
    m_root.Reset();
}

bool nTerrain::AllocateHeightmap(int32_t cellsX, int32_t cellsZ, float cellSize)
{
    // The grid is freed first, so every refusal below leaves it at 0 x 0 rather than
    // half-replaced.
    FreeGrid();
    if (cellsX < 1 || cellsX > kMaxCells || cellsZ < 1 || cellsZ > kMaxCells)
    {
        Bv::Log::Error() << "Terrain heightmap size " << cellsX << " x " << cellsZ << " out of range.\n";
        return false;
    }
    // W x H cells have (W+1) x (H+1) samples with three normal bytes each; e.g. 256 x 256 cells
    // give 66,049 samples and 198,147 bytes. The product is taken in 64 bits and checked against
    // the 32-bit counts the arrays take.
    const uint64_t samples = uint64_t(cellsX + 1) * uint64_t(cellsZ + 1);
    if (samples * 3 > 0xFFFFFFFFull || !m_heights.Resize(uint32_t(samples)) || !m_normals.Resize(uint32_t(samples * 3)))
    {
        FreeGrid();
        Bv::Log::Error() << "Failed to allocate terrain heightmap.\n";
        return false;
    }
    std::fill(m_heights.begin(), m_heights.end(), 0.0f);
    std::fill(m_normals.begin(), m_normals.end(), int8_t(0));
    m_cellsX = cellsX;
    m_cellsZ = cellsZ;
    m_cellSize = cellSize;
    width = float(cellsX) * cellSize;
    height = float(cellsZ) * cellSize;
    return true;
}

bool nTerrain::LoadHeightmap(const char* path)
{
    // A grid must already be allocated, because the file's size is checked against it; a null or
    // empty path loads nothing.
    if (!path || !*path || m_heights.GetCount() == 0)
        return false;
    Bv::FileAccess* files = Bv::FileAccess::GetCurrent();
    Bv::FileAccess::Handle file = files->Open(path, Bv::FileAccess::ModeRead);
    if (!file)
    {
        Bv::Log::Warning() << "Failed to open '" << path << "'.\n";
        return false;
    }
    // The file holds W x H floats, without the extra edge samples; e.g. 256 x 256 cells expect
    // 262,144 bytes.
    const uint64_t expected = uint64_t(m_cellsX) * uint64_t(m_cellsZ) * 4;
    const int64_t size = files->GetSize(file);
    // The size is checked before anything is read: a long file is refused
    // without loading it.
    nArray<uint8_t> bytes;
    // The bytes go to a scratch buffer first, so a wrong size or a short read leaves the heights
    // unchanged.
    bool ok = size >= 0 && uint64_t(size) == expected && bytes.ResizeForOverwrite(uint32_t(expected)) &&
              files->Read(file, bytes.GetData(), size) == size;
    files->Close(file);
    if (!ok)
    {
        Bv::Log::Warning() << "Corrupt heightmap data in " << path << ", incorrect data size.\n";
        return false;
    }
    nBlobReader in(bytes.GetData(), bytes.GetCount());
    // All (W+1) x (H+1) samples are walked row by row, so each copied edge's source is already
    // set: (W, r) copies (W−1, r), which was read just before it, and row H copies row H−1.
    for (int32_t r = 0; r <= m_cellsZ; ++r)
    {
        for (int32_t c = 0; c <= m_cellsX; ++c)
        {
            // The extra column and row repeat the last ones of the file.
            if (r < m_cellsZ && c < m_cellsX)
                in.ReadF32(m_heights[Index(c, r)]);
            else
                m_heights[Index(c, r)] = m_heights[Index(std::min(c, m_cellsX - 1), std::min(r, m_cellsZ - 1))];
        }
    }
    // The identity is renewed after the heights change so that pages cached from the old heights
    // are refilled.
    RenewGridIdentity();
    return true;
}

bool nTerrain::SaveHeightmap(const char* path) const
{
    if (!path || m_heights.GetCount() == 0)
        return false;
    // Only the W x H cells are written and the repeated edge column and row are dropped, so the
    // output is exactly what LoadHeightmap expects back.
    nBlobWriter out;
    for (int32_t r = 0; r < m_cellsZ; ++r)
        for (int32_t c = 0; c < m_cellsX; ++c)
            out.WriteF32(m_heights[Index(c, r)]);
    Bv::FileAccess* files = Bv::FileAccess::GetCurrent();
    Bv::FileAccess::Handle file = files->Open(path, Bv::FileAccess::ModeWrite);
    if (!file)
    {
        Bv::Log::Error() << "Failed to write heightmap '" << path << "'.\n";
        return false;
    }
    const int64_t size = int64_t(out.GetBytes().size());
    const bool ok = files->Write(file, out.GetBytes().data(), size) == size;
    files->Close(file);
    if (!ok)
        Bv::Log::Error() << "Failed to write heightmap '" << path << "'.\n";
    return ok;
}

void nTerrain::ComputeNormals()
{
    // Without a grid there is nothing to compute.
    if (m_normals.GetCount() == 0)
        return;
    const float s = m_cellSize;
    // Only cells 0..W−1 by 0..H−1 are visited, since each reads its +1 neighbours; the normals of
    // the last column and row keep their earlier values.
    for (int32_t r = 0; r < m_cellsZ; ++r)
    {
        for (int32_t c = 0; c < m_cellsX; ++c)
        {
            const float h = GetHeight(c, r);
            const nVector a = UnitOrSelf(nVector(s, GetHeight(c + 1, r) - h, 0.0f));
            const nVector b = UnitOrSelf(nVector(0.0f, GetHeight(c, r + 1) - h, -s));
            // The cross product of the step along +x and the step along −z: on a flat grid a =
            // (1,0,0) and b = (0,0,−1), so n = (0,1,0), stored as (0,127,0).
            const nVector n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
            int8_t* out = &m_normals[3 * Index(c, r)];
            out[0] = NormalByte(n.x);
            out[1] = NormalByte(n.y);
            out[2] = NormalByte(n.z);
        }
    }
    // Pages hold normals too.
    RenewGridIdentity();
}

nTerrain::Node* nTerrain::BuildNode(int32_t column, int32_t row, int32_t w, int32_t h, int32_t step, int32_t depth)
{
    // The recursion ends once the step halves to 0, at kMaxDepth, or on an empty span.
    if (step == 0 || depth == kMaxDepth || w == 0 || h == 0)
        return nullptr;
    Node* node = new (std::nothrow) Node;
    if (!node)
        return nullptr;
    float low = GetHeight(column, row);
    float high = low;
    // The far edges are not sampled: the page's own step covers them.
    for (int32_t j = 0; j * step < h; ++j)
    {
        for (int32_t i = 0; i * step < w; ++i)
        {
            const float sample = GetHeight(column + i * step, row + j * step);
            low = std::min(low, sample);
            high = std::max(high, sample);
        }
    }
    const float s = m_cellSize;
    node->terrain = this;
    node->column = column;
    node->row = row;
    node->width = w;
    node->height = h;
    node->step = step;
    // Cells map into local space centred on the origin, with rows running along −z: for 256 cells
    // of size 1 the root spans x and z from −128 to 128, and a child at row 128 with height 128
    // spans z from −128 to 0.
    node->boxMin = nVector(float(column) * s - width / 2, low, -(float(row + h) * s - height / 2));
    node->boxMax = nVector(float(column + w) * s - width / 2, high, -(float(row) * s - height / 2));
    // Each child covers half the span at half the step, so a node keeps about kPageQuads quads
    // across: 256 cells give a root at step 4, children of 128 at step 2, then 64 at step 1; below
    // that the step is 0 and the children are null. Odd spans give the extra cell to the right and
    // lower children.
    const int32_t halfW = w / 2;
    const int32_t halfH = h / 2;
    const int32_t childStep = step / 2;
    node->children[0] = BuildNode(column, row, halfW, halfH, childStep, depth + 1);
    node->children[1] = BuildNode(column + halfW, row, w - halfW, halfH, childStep, depth + 1);
    node->children[2] = BuildNode(column, row + halfH, halfW, h - halfH, childStep, depth + 1);
    node->children[3] = BuildNode(column + halfW, row + halfH, w - halfW, h - halfH, childStep, depth + 1);
    // The count is taken after the children are built, so m_nodeCount totals every node in the
    // tree.
    ++m_nodeCount;
    return node;
}

void nTerrain::BuildQuadtree()
{
    m_nodeCount = 0;
    m_root.Reset();
    // A grid that failed to allocate has no heights to read.
    if (m_heights.GetCount() == 0)
        return;
    // The root's step is cells per page, so a grid narrower than kPageQuads cells gets step 0 and
    // no root.
    m_root = BuildNode(0, 0, m_cellsX, m_cellsZ, m_cellsX / kPageQuads, 0);
    AssignNodeMaterial(m_root);
}

void nTerrain::AssignNodeMaterial(Node* node)
{
    if (!node)
        return;
    // With no render data the nodes get no material.
    node->material = m_renderData ? m_renderData->material.Get() : nullptr;
    for (Node* child : node->children)
        AssignNodeMaterial(child);
}

void nTerrain::RenderSetup(nResourceFactories* factories)
{
    // The heights must be in place before the normals and the quadtree's height bounds are taken
    // from them; an empty path becomes null and is refused by LoadHeightmap.
    LoadHeightmap(PathOrNull(heightmapPath));
    ComputeNormals();
    BuildQuadtree();
    m_renderData = new (std::nothrow) RenderData;
    nRenderResourceFactory* renderer = factories ? factories->GetRendererFactory() : nullptr;
    // Without render data or a renderer, the nodes are still given their (null) material and no
    // textures are loaded.
    if (!m_renderData || !renderer)
    {
        AssignNodeMaterial(m_root);
        return;
    }
    RenderData& data = *m_renderData;
    auto texture = [renderer](const nString& path) { return renderer->LoadTexture(PathOrNull(path), false, nullptr); };
    data.textures[RenderData::kBlendMap] = texture(blendMap);
    data.material = renderer->LoadMaterial(PathOrNull(materialName), false, nullptr);
    // Layer i fills slots 4i to 4i+3; e.g. layer 2's normal map goes in slot 10.
    for (int i = 0; i < 4; ++i)
    {
        data.textures[4 * i + 0] = texture(layers[i].diffuse);
        data.textures[4 * i + 1] = texture(layers[i].specular);
        data.textures[4 * i + 2] = texture(layers[i].normal);
        data.textures[4 * i + 3] = texture(layers[i].self);
    }
    // This runs after the material is loaded, so every node carries that material.
    AssignNodeMaterial(m_root);
}

void nTerrain::GetBounds(nMinMax& out)
{
    // Without a quadtree, out is left as the caller passed it.
    if (!m_root)
        return;
    // The root box is in local space; an oriented box turned by the item's matrix gives world
    // bounds that still enclose a rotated terrain.
    nOBB box(nMinMax(m_root->boxMin, m_root->boxMax));
    box.Transform(GetMatrix());
    out = box.GetMinMax();
}

void nTerrain::SubmitNode(Node* node, const nFrustum* frustum, const nVector& eye, nPrimitiveStack& stack)
{
    const nMinMax box(node->boxMin, node->boxMax);
    const nMatrix4& world = PeekMatrix();
    // A node wholly outside the frustum is dropped together with all of its children.
    if (frustum && frustum->ClassifyMinMax(box, &world) == nFrustum::Outside)
        return;
    const nVector centre = nMatrix4::TransformPoint(world, (node->boxMin + node->boxMax) * 0.5f);
    // A node is drawn whole once the eye is farther away than 1.5 times its box diagonal; e.g. a
    // 64 x 64 x 10 box has a diagonal of about 91, so it is drawn whole beyond about 136 units.
    const float threshold = 1.5f * (node->boxMax - node->boxMin).Length();
    const float distance = (centre - eye).Length();
    // Only reads: shadow jobs submit the same terrain side by side.
    if (distance > threshold || !node->children[0])
    {
        nRenderablePrimitive* primitive = new (std::nothrow) nRenderablePrimitive(this, node);
        // A primitive the stack refuses is deleted here.
        if (primitive && !stack.Push(primitive))
            delete primitive;
        return;
    }
    for (Node* child : node->children)
        if (child)
            SubmitNode(child, frustum, eye, stack);
}

int nTerrain::Submit(nIViewItem* camera, nIViewItem* viewItem, nPrimitiveStack& stack, bool shadowPass, bool)
{
    if (!m_root)
        return 0;
    // Shadow jobs submit side by side and only read: the item's matrices
    // were settled before they started.
    if (!shadowPass)
        PrepareForRenderer();
    // With no camera there is no culling; the eye is the view item if one is given, else the
    // camera, else the origin.
    const nFrustum* frustum = camera ? camera->GetCullingFrustum() : nullptr;
    nIViewItem* from = viewItem ? viewItem : camera;
    const nVector eye = from ? from->GetWorldMatrix().GetPosition() : nVector();
    SubmitNode(m_root, frustum, eye, stack);
    return m_nodeCount;
}

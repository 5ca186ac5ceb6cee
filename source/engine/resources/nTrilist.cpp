/*
 * Splits a geometry into triangle lists per material, each holding at most kMaxTriangles triangles
 * and, when the geometry is skinned, at most kMaxBones palette bones. BuildTrilists calls Prepare
 * once and then BuildMaterial for each material slot. BuildMaterial repeats three steps over one
 * run of polygons: a counting pass (Count), an allocation, and a filling pass (Fill). Count leaves
 * behind the bone palette that Allocate copies and Emit looks up. Both passes renumber vertices
 * through the same remap, so they must skip the same polygons and corners for the sizes to match.
 * Polygons are fan-triangulated.
 */
#include "resources/nTrilist.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "core/Log.h"

namespace {

class TrilistBuilder
{
public:
    explicit TrilistBuilder(const nGeometry& geometry) : g(geometry) {}

    // False when there are no vertices or when the binding-offset or homogeneous tables do not
    // come back one entry per polygon and per vertex; the caller reports that as a memory failure.
    bool Prepare()
    {
        const uint32_t vertexCount = g.vertices.GetCount();
        if (!vertexCount)
            return false;
        // -1 marks a vertex not yet numbered in the list being built.
        remap.assign(vertexCount, -1);
        g.ComputePolygonBindingOffsets(offsets);
        g.ComputeVertexPolygonTable(table);
        // Only vertices whose polygons all share one material are ever
        // compared, and such a vertex is met only in that material's lists,
        // so one table with every material compared serves every list.
        g.ComputeHomogeneousVertexTable(homogeneous, offsets, table, -1);
        const uint32_t bindingCount = g.GetTotalBindingCount();
        // Skin weights are per vertex, while normals, frames, colours and UVs are per binding
        // (polygon corner); each is used only when its count matches exactly.
        hasWeights = g.skinWeights.GetCount() == vertexCount;
        hasNormals = bindingCount && g.vertexNormals.GetCount() == bindingCount;
        hasFrames = bindingCount && g.vertexTangentFrames.GetCount() == bindingCount;
        hasColors = bindingCount && g.colors.GetCount() == bindingCount;
        for (uint32_t c = 0; c < nUVMapCount; ++c)
            hasUV[c] = bindingCount && g.uvs[c].GetCount() == bindingCount;
        // Each material's polygons in polygon order, so that a list walks only
        // its own material's polygons however many slots there are.
        const uint32_t slots = g.materialSlots.GetCount();
        // Counting sort by material. With polygon materials [1,0,1] and 2 slots, the counts
        // [0,1,2] become starts [0,1,3] and byMaterial becomes [1,0,2]. Polygons whose material is
        // not below the slot count are left out.
        materialStart.assign(slots + 1, 0);
        for (const nPolygon& p : g.polygons)
            if (p.material < slots)
                ++materialStart[p.material + 1u];
        for (uint32_t m = 0; m < slots; ++m)
            materialStart[m + 1] += materialStart[m];
        byMaterial.resize(materialStart[slots]);
        // Running write position of each material, starting at its first slot.
        std::vector<uint32_t> next(materialStart.begin(), materialStart.end() - 1);
        for (uint32_t i = 0; i < g.polygons.GetCount(); ++i)
            if (g.polygons[i].material < slots)
                byMaterial[next[g.polygons[i].material]++] = i;
        return offsets.GetCount() == g.polygons.GetCount() && homogeneous.GetCount() == vertexCount;
    }

    // Builds the lists of material m.
    bool BuildMaterial(uint32_t m, nAutoList<nTrilist*>& list)
    {
        // A material with no slot range yields no lists and is not an error.
        if (m + 1 >= materialStart.size())
            return true;
        uint32_t start = materialStart[m];
        // The end of this material's range in byMaterial, not a count.
        const uint32_t polygonCount = materialStart[m + 1];
        // Each iteration makes one list from start up to where Count stopped; a run with no usable
        // polygons yields no list.
        while (start < polygonCount)
        {
            uint32_t vertexCount = 0, triangleCount = 0;
            const uint32_t end = Count(start, m, vertexCount, triangleCount);
            if (vertexCount)
            {
                nTrilist* trilist = new (std::nothrow) nTrilist();
                if (!trilist || !list.InsertAfter(trilist, nullptr) || !Allocate(*trilist, vertexCount, triangleCount))
                {
                    // Once inserted, a trilist stays in the list even if allocation fails; only
                    // one that never got into the list is deleted here.
                    if (trilist && !list.Find(trilist))
                        delete trilist;
                    Bv::Log::Error() << "Couldn't allocate triangle list container objects.\n";
                    return false;
                }
                trilist->material = m;
                // Fill relies on the palette and sizes that Count left for this same range, so
                // nothing may recount in between.
                Fill(*trilist, start, end, m);
            }
            start = end;
        }
        return true;
    }

    bool overflow = false;

private:
    static uint32_t RemappedCorners(const nPolygon& p)
    {
        // Corners beyond kMaxRemappedCorners take no part in triangulation or vertex counts.
        return p.count < nTrilist::kMaxRemappedCorners ? p.count : nTrilist::kMaxRemappedCorners;
    }

    // The same test in both passes: polygons of another material, too small
    // to make a triangle, or naming a vertex that does not exist are passed over.
    bool Takes(const nPolygon& p, uint32_t m) const
    {
        if (p.material != m || p.count < 3)
            return false;
        // The bound is the vertex count, since remap has one entry per vertex.
        for (uint32_t j = 0; j < p.count; ++j)
            if (p.bindings[j] >= remap.size())
                return false;
        return true;
    }

    int32_t PaletteSlot(uint16_t bone) const { return slotOf[bone]; }

    void ClearPalette()
    {
        // Resets only the bones in use, so the cost follows the palette size, not the 65536-entry
        // table.
        for (uint16_t bone : palette)
            slotOf[bone] = -1;
        palette.clear();
    }

    // Sets every remap entry given out since the last reset back to -1.
    void ResetRemap()
    {
        // Walking touched avoids refilling the whole per-vertex table for every list.
        for (uint32_t v : touched)
            remap[v] = -1;
        touched.clear();
    }

    // Gives a vertex the next number the first time it is met and the same number afterwards:
    // vertices 7, 3, 7 from next 0 give 0, 1, 0 and leave next at 2.
    int32_t Number(uint32_t v, uint32_t& next)
    {
        if (remap[v] < 0)
        {
            remap[v] = int32_t(next++);
            touched.push_back(v);
        }
        return remap[v];
    }

    // Returns the byMaterial position at which the list closes (exclusive), adding up the vertices
    // and triangles the list will need.
    uint32_t Count(uint32_t start, uint32_t m, uint32_t& vertexCount, uint32_t& triangleCount)
    {
        ResetRemap();
        ClearPalette();
        uint32_t p = start;
        for (; p < materialStart[m + 1]; ++p)
        {
            const nPolygon& poly = g.polygons[byMaterial[p]];
            if (!Takes(poly, m))
                continue;
            // A quad gives 2 triangles; the corner cap bounds this.
            const uint32_t triangles = RemappedCorners(poly) - 2;
            // The list closes before a polygon that would push it past kMaxTriangles.
            if (triangleCount + triangles > nTrilist::kMaxTriangles)
                break;
            if (hasWeights)
            {
                // The polygon's new bones are counted before it is admitted: a
                // list is closed when they would not fit, and only a polygon
                // that alone needs more than the palette holds is cut down.
                fresh.clear();
                // A new mark makes every freshSeen entry stale at once, without clearing the
                // table.
                ++freshMark;
                for (uint32_t j = 0; j < poly.count; ++j)
                {
                    const nSkinWeight& w = g.skinWeights[poly.bindings[j]];
                    for (uint16_t bone : w.bones)
                        if (PaletteSlot(bone) < 0 && freshSeen[bone] != freshMark)
                        {
                            freshSeen[bone] = freshMark;
                            fresh.push_back(bone);
                        }
                }
                // A list closes before a polygon whose new bones would not fit, unless the list is
                // still empty.
                if (palette.size() + fresh.size() > nTrilist::kMaxBones && triangleCount > 0)
                    break;
                for (uint16_t bone : fresh)
                {
                    if (palette.size() < nTrilist::kMaxBones)
                    {
                        slotOf[bone] = int32_t(palette.size());
                        palette.push_back(bone);
                    }
                    else
                        Bv::Log::Error() << "Bone array safeguard exceeded!\n";
                }
            }
            // Homogeneous vertices are shared through remap; any other corner gets its own vertex,
            // except corners past the cap, which Fill does not emit either.
            for (uint32_t j = 0; j < poly.count; ++j)
            {
                const uint32_t v = poly.bindings[j];
                if (homogeneous[v])
                    Number(v, vertexCount);
                else if (j < nTrilist::kMaxRemappedCorners)
                    ++vertexCount;
            }
            triangleCount += triangles;
        }
        return p;
    }

    bool Allocate(nTrilist& t, uint32_t vertexCount, uint32_t triangleCount)
    {
        // Three indices per triangle.
        bool ok = t.vertices.Resize(vertexCount) && t.indices.Resize(triangleCount * 3);
        if (hasWeights)
            ok = ok && t.skin.Resize(vertexCount);
        if (hasNormals)
            ok = ok && t.normals.Resize(vertexCount);
        if (hasFrames)
            ok = ok && t.tangentFrames.Resize(vertexCount);
        if (hasColors)
            ok = ok && t.colors.Resize(vertexCount);
        for (uint32_t c = 0; c < nUVMapCount; ++c)
            if (hasUV[c])
                ok = ok && t.uvs[c].Resize(vertexCount);
        // An empty palette, as in unskinned geometry, leaves bones unsized.
        if (ok && !palette.empty())
        {
            ok = t.bones.Resize(uint32_t(palette.size()));
            for (uint32_t i = 0; ok && i < palette.size(); ++i)
                t.bones[i] = palette[i];
        }
        return ok;
    }

    // n is the list-local vertex number, v the geometry vertex (positions, skin) and b the binding
    // (per-corner attributes). Out-of-range numbers are ignored.
    void Emit(nTrilist& t, uint32_t n, uint32_t v, uint32_t b)
    {
        if (n >= t.vertices.GetCount())
            return;
        t.vertices[n] = g.vertices[v];
        if (hasNormals)
            t.normals[n] = g.vertexNormals[b];
        if (hasFrames)
            t.tangentFrames[n] = g.vertexTangentFrames[b];
        if (hasColors)
            t.colors[n] = g.colors[b];
        for (uint32_t c = 0; c < nUVMapCount; ++c)
            if (hasUV[c])
                t.uvs[c][n] = g.uvs[c][b];
        if (hasWeights)
        {
            const nSkinWeight& w = g.skinWeights[v];
            nTrilistSkin& s = t.skin[n];
            // Each of the four influences is mapped from a bone id to its palette slot.
            for (int k = 0; k < 4; ++k)
            {
                const int32_t slot = PaletteSlot(w.bones[k]);
                s.bones[k] = uint8_t(slot < 0 ? 0 : slot);
                s.weights[k] = slot < 0 ? 0.0f : w.weights[k];
            }
        }
    }

    void Fill(nTrilist& t, uint32_t start, uint32_t end, uint32_t m)
    {
        // Restarting the remap makes numbering begin at 0 exactly as it did in Count, so the
        // counts agree.
        ResetRemap();
        uint32_t next = 0, index = 0;
        uint32_t local[nTrilist::kMaxRemappedCorners];
        for (uint32_t at = start; at < end; ++at)
        {
            const uint32_t p = byMaterial[at];
            const nPolygon& poly = g.polygons[p];
            if (!Takes(poly, m))
                continue;
            for (uint32_t j = 0; j < poly.count; ++j)
            {
                const uint32_t v = poly.bindings[j];
                const uint32_t b = offsets[p] + j;
                uint32_t number = 0;
                if (homogeneous[v])
                {
                    const uint32_t before = next;
                    number = uint32_t(Number(v, next));
                    // Only a vertex's first appearance writes its attributes; later corners reuse
                    // its number.
                    if (next != before)
                        Emit(t, number, v, b);
                }
                else if (j < nTrilist::kMaxRemappedCorners)
                {
                    number = next++;
                    Emit(t, number, v, b);
                }
                // Corners past the cap are not stored, so they drop out of the fan, and the
                // overflow is reported once at the end.
                if (j < nTrilist::kMaxRemappedCorners)
                    local[j] = number;
                else
                    overflow = true;
            }
            const uint32_t corners = RemappedCorners(poly);
            // Fan from corner 0: corners 0 to 3 give (0,1,2) and (0,2,3). The index bound keeps
            // writes within the allocated size.
            for (uint32_t k = 1; k + 1 < corners && index + 3 <= t.indices.GetCount(); ++k)
            {
                t.indices[index++] = local[0];
                t.indices[index++] = local[k];
                t.indices[index++] = local[k + 1];
            }
        }
    }

    const nGeometry& g;
    nArray<uint32_t> offsets;
    nArray<nVertexPolygonList> table;
    nArray<uint8_t> homogeneous;
    std::vector<int32_t> remap;
    std::vector<uint16_t> palette;
    std::vector<uint16_t> fresh;
    // Palette slot of every bone id, -1 when absent; and the mark of the
    // polygon that last counted a bone as new. Both keep bone lookups
    // constant-time for polygons naming any number of bones.
    std::vector<int32_t> slotOf = std::vector<int32_t>(0x10000, -1);
    std::vector<uint32_t> freshSeen = std::vector<uint32_t>(0x10000, 0);
    uint32_t freshMark = 0;
    std::vector<uint32_t> touched;
    std::vector<uint32_t> materialStart;
    std::vector<uint32_t> byMaterial;
    bool hasWeights = false, hasNormals = false, hasFrames = false, hasColors = false;
    bool hasUV[nUVMapCount] = {false, false, false};
};

} // namespace

// Appends to list. On failure it returns false, and lists already built stay in list.
bool BuildTrilists(const nGeometry& geometry, nAutoList<nTrilist*>& list)
{
    Bv::Log::Out() << "Building geometry triangle list...\n";
    if (!geometry.polygons.GetCount())
    {
        Bv::Log::Error() << "Invalid geometry (" << geometry.name << ").\n";
        return false;
    }
    TrilistBuilder builder(geometry);
    if (!builder.Prepare())
    {
        Bv::Log::Error() << "Could not allocate memory to remap vertice!\n";
        return false;
    }
    for (uint32_t m = 0; m < geometry.materialSlots.GetCount(); ++m)
        if (!builder.BuildMaterial(m, list))
            return false;
    // 64-bit sums so that totals over many lists cannot overflow.
    uint64_t triangles = 0, bones = 0;
    for (const nTrilist* t : list)
    {
        triangles += t->indices.GetCount() / 3;
        bones += t->bones.GetCount();
    }
    if (builder.overflow)
        Bv::Log::Error() << "One or more polygon vertex count exceeded remapping capability ("
                         << int(nTrilist::kMaxRemappedCorners) << ") in geometry '" << geometry.name << "'.\n";
    const uint32_t lists = list.GetCount();
    char line[160];
    // Zero lists print 0 averages; 3 lists holding 300 triangles print 100.000 tri/list.
    std::snprintf(line, sizeof(line), "Done, average: %.3f tri/list, %.3f bone/list.\n",
                  lists ? double(triangles) / lists : 0.0, lists ? double(bones) / lists : 0.0);
    Bv::Log::Out() << line;
    return true;
}

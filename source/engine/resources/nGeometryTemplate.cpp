/*
 * Collects polygons pushed attribute by attribute and turns them into a new nGeometry.
 * BeginPolygon allocates an open polygon, the Push calls append to its lists, and EndPolygon moves
 * it onto m_polygons; a push with no open polygon logs an error and is dropped. Instantiate leaves
 * the template unchanged. It gathers every corner's position in polygon order, welds nearby
 * positions into shared vertices, points each polygon into the binding array, copies per-binding
 * attributes and finally sets the material slots. Any failure in these steps deletes the partial
 * geometry and returns null.
 */
#include "resources/nGeometryTemplate.h"

#include <new>
#include <vector>

#include "core/Log.h"
#include "core/SortKeyValuePairs.h"

nGeometryTemplate::~nGeometryTemplate() = default;

void nGeometryTemplate::BeginPolygon()
{
    // If this allocation fails, m_open stays null, so every later push logs the "must begin" error
    // and drops its value.
    m_open = new (std::nothrow) Polygon();
}

nGeometryTemplate::Polygon* nGeometryTemplate::Open(const char*)
{
    // Null here tells each Push to drop its value; the error is logged once per push.
    if (!m_open)
        Bv::Log::Error() << "You must begin a polygon before pushing attributes.\n";
    return m_open;
}

void nGeometryTemplate::PushVertex(const nVector& position)
{
    if (Polygon* p = Open("vertex"))
        p->vertices.InsertAfter(position, nullptr);
}

void nGeometryTemplate::PushNormal(const nVector& normal)
{
    if (Polygon* p = Open("normal"))
        p->normals.InsertAfter(normal, nullptr);
}

void nGeometryTemplate::PushColor(const nColor& color)
{
    if (Polygon* p = Open("color"))
        p->colors.InsertAfter(color, nullptr);
}

void nGeometryTemplate::PushUV(uint32_t channel, const tVector2<float>& uv)
{
    Polygon* p = Open("uv");
    if (!p)
        return;
    // The channel is checked only after Open, so a missing polygon is reported first.
    if (channel >= nUVMapCount)
    {
        Bv::Log::Error() << "UV channel " << channel << " does not exist, only channels 0 to " << int(nUVMapCount - 1)
                         << " can be pushed.\n";
        return;
    }
    p->uvs[channel].InsertAfter(uv, nullptr);
}

void nGeometryTemplate::EndPolygon(int32_t material)
{
    if (!m_open)
    {
        Bv::Log::Error() << "You must begin a polygon before ending it.\n";
        return;
    }
    // The material is stored unchecked; LayOutTemplatePolygons maps a negative or out-of-range
    // index to 0 when the geometry is instantiated.
    m_open->material = material;
    // Listed, the polygon is the list's; otherwise it goes here.
    if (m_polygons.InsertAfter(m_open, nullptr))
        m_open.Detach();
    // Either way m_open ends up empty, so the next push needs a new BeginPolygon.
    m_open.Reset();
}

void nGeometryTemplate::Clear()
{
    // Materials survive Clear; ClearMaterials removes them separately.
    m_open.Reset();
    m_polygons.Clear();
}

namespace {

using TemplatePolygon = nGeometryTemplate::Polygon;
using TemplatePolygons = nAutoList<TemplatePolygon*>;

// Positions in polygon then corner order: a position's index is also its
// binding, since bindings are laid out polygon after polygon. offsets holds
// each polygon's first binding.
bool GatherTemplateCorners(const TemplatePolygons& polygons, std::vector<nVector>& positions,
                           std::vector<uint32_t>& offsets)
{
    uint32_t index = 0;
    for (const TemplatePolygon* p : polygons)
    {
        if (p->vertices.GetCount() > 0xFFFF)
        {
            // A 16-bit corner count cannot describe this polygon's bindings.
            Bv::Log::Warning() << "Too many vertices in polygon " << index << ".\n";
            return false;
        }
        // The offset is taken before the corners are appended. For example, polygons of 3 and 4
        // corners give offsets 0 and 3 and seven positions.
        offsets.push_back(uint32_t(positions.size()));
        for (const nVector& v : p->vertices)
            positions.push_back(v);
        ++index;
    }
    return true;
}

// One vertex per group of positions within threshold (a squared distance) of
// the group's first, taken in order of distance from the first position; each
// binding names its position's vertex.
bool WeldTemplateCorners(nGeometry& g, const std::vector<nVector>& positions, float threshold)
{
    const uint32_t K = uint32_t(positions.size());
    // Each record's key is the squared distance from the first position, and its value is the
    // position's index, which is also its binding.
    std::vector<nKeyValuePair> records(K);
    const nVector origin = positions[0];
    for (uint32_t i = 0; i < K; ++i)
        records[i] = nKeyValuePair{(positions[i] - origin).LengthSquared(), i};
    SortKeyValuePairs(records.data(), 0, int(K) - 1);

    if (!g.bindings.Resize(K))
        return false;
    std::vector<uint32_t> groupFirst;
    // Groups form greedily over the sorted records. The first record not yet grouped anchors a
    // group, and the records after it join while they are within threshold of that anchor. For
    // example, with threshold 0.0001 and keys 0, 0.00005 and 0.5 (the middle one 0.00005 from the
    // anchor), the first two share vertex 0 and the third starts vertex 1.
    for (uint32_t r = 0; r < K;)
    {
        const uint32_t group = uint32_t(groupFirst.size());
        const nVector& anchor = positions[records[r].value];
        groupFirst.push_back(records[r].value);
        // bindings is indexed by position index, which matches the polygon-order binding layout
        // built by GatherTemplateCorners.
        g.bindings[records[r].value] = group;
        for (++r; r < K && (positions[records[r].value] - anchor).LengthSquared() <= threshold; ++r)
            g.bindings[records[r].value] = group;
    }
    if (!g.SetVertexCount(uint32_t(groupFirst.size())))
        return false;
    // Vertex i takes the position of its group's anchor, with w forced to 1.
    for (uint32_t i = 0; i < groupFirst.size(); ++i)
    {
        const nVector& p = positions[groupFirst[i]];
        g.vertices[i] = nVector(p.x, p.y, p.z, 1.0f);
    }
    return true;
}

// Polygons, without SetPolygonCount: it would drop the bindings already made.
bool LayOutTemplatePolygons(nGeometry& g, const TemplatePolygons& polygons, const std::vector<uint32_t>& offsets,
                            uint32_t materialCount)
{
    if (!g.polygons.Resize(polygons.GetCount()))
        return false;
    uint32_t index = 0;
    for (const TemplatePolygon* p : polygons)
    {
        nPolygon& out = g.polygons[index];
        out.count = uint16_t(p->vertices.GetCount());
        // The pointer refers into g.bindings, which WeldTemplateCorners has already sized, so it
        // stays valid as long as bindings is not resized.
        out.bindings = g.bindings.GetData() + offsets[index];
        // Only the low 16 bits fit nPolygon's material. An index of 5 with three materials logs a
        // warning and becomes 0.
        uint32_t material = uint32_t(p->material) & 0xFFFF;
        if (p->material < 0 || uint32_t(p->material) >= materialCount)
        {
            Bv::Log::Warning() << "Polygon " << index << " is referencing a material outside of the material table.\n";
            material = 0;
        }
        out.material = uint16_t(material);
        ++index;
    }
    return true;
}

// One attribute per binding. A polygon whose count does not match its
// vertices gets neutral values: zero normals (so smoothing adds nothing) and
// opaque white.
template <typename Member, typename Array, typename Value>
void FillTemplateAttribute(const nGeometry& g, const TemplatePolygons& polygons, const std::vector<uint32_t>& offsets,
                           Member member, Array& array, const Value& neutral, const char* warning, int channel)
{
    // The array gets one entry per binding, so offsets index it directly.
    if (!array.Resize(g.bindings.GetCount()))
    {
        Bv::Log::Error() << "Failed to allocate attribute array while creating geometry '" << g.name << "'.\n";
        return;
    }
    uint32_t pi = 0;
    for (const TemplatePolygon* p : polygons)
    {
        const auto& list = member(*p);
        uint32_t b = offsets[pi];
        if (list.GetCount() != p->vertices.GetCount())
        {
            Bv::Log::Warning() << "Incoherent " << warning << " count";
            if (channel >= 0)
                Bv::Log::Out() << " in UV channel " << channel;
            Bv::Log::Out() << " in polygon " << pi << ".\n";
            // Filling every corner with the neutral value keeps later polygons aligned with their
            // bindings.
            for (uint32_t j = 0; j < p->vertices.GetCount(); ++j)
                array[b + j] = neutral;
        }
        else
            for (const auto& v : list)
                array[b++] = v;
        ++pi;
    }
}

// The first polygon decides which attributes exist.
void FillTemplateAttributes(nGeometry& g, const TemplatePolygons& polygons, const std::vector<uint32_t>& offsets)
{
    // A later polygon that lacks an attribute the first one has gets neutral values and a warning.
    // An attribute that the first polygon lacks is never copied.
    const TemplatePolygon& first = *polygons.GetHead()->value;
    if (!first.normals.IsEmpty())
        FillTemplateAttribute(
            g, polygons, offsets, [](const TemplatePolygon& p) -> const nList<nVector>& { return p.normals; },
            g.vertexNormals, nVector(0.0f, 0.0f, 0.0f, 1.0f), "normal", -1);
    if (!first.colors.IsEmpty())
        FillTemplateAttribute(
            g, polygons, offsets, [](const TemplatePolygon& p) -> const nList<nColor>& { return p.colors; }, g.colors,
            nColor(1.0f, 1.0f, 1.0f, 1.0f), "color", -1);
    for (uint32_t c = 0; c < nUVMapCount; ++c)
        if (!first.uvs[c].IsEmpty())
            FillTemplateAttribute(
                g, polygons, offsets,
                [c](const TemplatePolygon& p) -> const nList<tVector2<float>>& { return p.uvs[c]; }, g.uvs[c],
                tVector2<float>(0.0f, 0.0f), "UV", int(c));
}

bool SetTemplateMaterials(nGeometry& g, const nList<nString>& materials)
{
    if (!g.materialSlots.Resize(materials.GetCount()))
    {
        Bv::Log::Error() << "Failed to allocate material array when creating geometry '" << g.name << "'.\n";
        return false;
    }
    uint32_t index = 0;
    for (const nString& path : materials)
    {
        g.materialSlots[index].path = path;
        g.materialSlots[index].useCache = true;
        ++index;
    }
    return true;
}

} // namespace

nGeometry* nGeometryTemplate::Instantiate(const char* name) const
{
    if (m_materials.IsEmpty())
    {
        Bv::Log::Error() << "Cannot instantiate a geometry with no material array.\n";
        return nullptr;
    }
    // The non-empty first polygon guarantees at least one position, which WeldTemplateCorners
    // needs for positions[0].
    const Polygon* first = m_polygons.IsEmpty() ? nullptr : m_polygons.GetHead()->value;
    if (!first || first->vertices.IsEmpty())
    {
        Bv::Log::Error() << "Cannot instantiate geometry '" << (name ? name : "")
                         << "', its first polygon has no vertex.\n";
        return nullptr;
    }
    std::vector<nVector> positions;
    std::vector<uint32_t> offsets;
    if (!GatherTemplateCorners(m_polygons, positions, offsets))
        return nullptr;
    // The limit keeps int(K) - 1, passed to the sort in WeldTemplateCorners, from overflowing.
    if (uint64_t(positions.size()) > 0x7FFFFFFF)
        return nullptr;

    nGeometry* g = new (std::nothrow) nGeometry();
    if (!g)
    {
        Bv::Log::Error() << "Geometry allocation error.\n";
        return nullptr;
    }
    g->name = name ? name : "";
    // Welding must come first, because LayOutTemplatePolygons points each polygon into the
    // bindings array that welding sizes.
    if (!WeldTemplateCorners(*g, positions, m_threshold) ||
        !LayOutTemplatePolygons(*g, m_polygons, offsets, m_materials.GetCount()))
    {
        delete g;
        return nullptr;
    }
    // Attribute allocation failures are only logged here; the geometry is still returned, without
    // those attributes.
    FillTemplateAttributes(*g, m_polygons, offsets);
    if (!SetTemplateMaterials(*g, m_materials))
    {
        delete g;
        return nullptr;
    }
    return g;
}

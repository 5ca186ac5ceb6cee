// The geometry's NML form as read: binary chunks or their tag forms, every
// count checked against the data before anything is allocated or filled.
#include "resources/nGeometry.h"

#include <chrono>
#include <cstring>
#include <new>

#include "core/Log.h"
#include "core/NmlText.h"
#include "core/nByteCursor.h"
#include "core/nMetaFieldDesc.h"
#include "core/nMetaTag.h"
#include "platform/Platform.h"
#include "platform/io/nIEmbeddedResourceHandler.h"

namespace {

// Returns the first child with a matching name, skipping null entries, or null when none matches.
// Every chunk lookup goes through it, so a repeated tag name only ever yields its first
// occurrence.
const nMetaTag* Child(const nMetaTag& tag, const char* name)
{
    for (const nMetaTag* child : tag.GetChildren())
        if (child && child->GetName() == name)
            return child;
    return nullptr;
}

// A null tag counts as having no children, which lets the limit computations below pass an
// optional Data tag straight in.
uint32_t ChildCount(const nMetaTag* tag)
{
    return tag ? tag->GetChildren().GetCount() : 0;
}

// A count from an integer-valued tag (other numeric kinds converted); false
// for a negative count or a tag without a number.
bool ReadCount(const nMetaTag* tag, uint32_t& out)
{
    // The binary type is refused before GetInt, so a data block never passes as a count. A value
    // of 0 is accepted and yields a count of zero.
    int value = 0;
    if (!tag || tag->GetValue().GetType() == nVariant::TypeBinary || !tag->GetValue().GetInt(value) || value < 0)
        return false;
    out = uint32_t(value);
    return true;
}

// Per-binding tag values: a missing or non-float child reads as the
// fallback.
float FloatOnly(const nMetaTag& parent, const char* name, float fallback)
{
    float value = fallback;
    if (const nMetaTag* tag = Child(parent, name))
        tag->ReadFloat(value, {nTagKind::Exact, nTagMismatch::Quiet});
    return value;
}

// A binary value read in place from its tag: a cursor over its bytes, or
// false for a tag without a binary value. Stored blocks are little-endian
// and the cursor assembles every value byte by byte, so the host order never
// matters, but the first block still reports the machine's order as the log
// expects.
bool BlockOf(const nMetaTag* tag, nByteCursor& out)
{
    if (!tag || tag->GetValue().GetType() != nVariant::TypeBinary)
        return false;
    static const int32_t order = Bv::GetMemoryByteOrder();
    (void)order;
    const uint8_t* data = tag->GetValue().GetBinaryData();
    // A tag whose binary payload pointer is null gets a zero-length cursor, so every later Holds
    // or Take on it fails instead of reading.
    out = nByteCursor(data, data ? uint64_t(tag->GetValue().GetSize()) : 0);
    return true;
}

nVector DecodeNormal(const uint8_t* p)
{
    // Each signed byte is scaled and the vector then normalized. Bytes (127, 0, 0) give x = 127 ×
    // 0.007874016 ≈ 1.0 and end as (1, 0, 0). Bytes (64, 64, 0) give about (0.504, 0.504, 0),
    // which normalizes to about (0.707, 0.707, 0).
    nVector v(float(int8_t(p[0])) * 0.007874016f, float(int8_t(p[1])) * 0.007874016f,
              float(int8_t(p[2])) * 0.007874016f);
    v.NormalizeInPlace();
    return v;
}

// An optional "-" then decimal digits; no digit reads as 0. Saturates
// rather than overflowing on absurd digit runs.
int ParseWeightNumber(const char*& p)
{
    bool negative = false;
    if (*p == '-')
    {
        negative = true;
        ++p;
    }
    int64_t value = 0;
    while (*p >= '0' && *p <= '9')
    {
        // Digits stop accumulating once the value reaches 0x7FFFFFFF but are still consumed, so p
        // always ends past the whole digit run. The int64 never overflows, since at most one
        // multiply happens from below that bound.
        if (value < 0x7FFFFFFF)
            value = value * 10 + (*p - '0');
        ++p;
    }
    // The last multiply can overshoot. "9999999999" accumulates to 999999999, then 9999999999, and
    // stops growing. It is then clamped to 2147483647.
    if (value > 0x7FFFFFFF)
        value = 0x7FFFFFFF;
    // Negating the clamped value stays within int: "-5" gives -5, and a huge negative run gives
    // -2147483647.
    return int(negative ? -value : value);
}

// "b0,b1,b2,b3:w0,w1,w2,w3": after each number blanks and comments are
// skipped, then exactly one separator, and the next number follows at once.
void ParseWeightString(const char* text, int out[8])
{
    const char* p = text;
    // The end pointer bounds the comment skipper. The number parser itself stops at the
    // terminating zero because it is not a digit.
    const char* end = text + std::strlen(text);
    for (int i = 0; i < 8; ++i)
    {
        if (i > 0)
        {
            p = SkipBlanksAndComments(p, end);
            // Any single character counts as the separator, comma or colon alike, so positions are
            // not fixed by the colon. "3,1,0,0:200,55,0,0" gives bones 3,1,0,0 and weights
            // 200,55,0,0. "3:200" gives 3,200,0,0,0,0,0,0: the text runs out and the rest read as
            // 0.
            if (*p)
                ++p;
        }
        out[i] = ParseWeightNumber(p);
    }
}

// Wraps the geometry being filled. The chunk steps call its members through member pointers, and
// later chunks rely on counts that earlier ones left in the geometry.
struct Reader
{
    nGeometry& g;

    // Falls back to an empty string so every log line can stream the name even when the geometry
    // has none.
    const char* Name() const { return g.name.GetText() ? g.name.GetText() : ""; }

    // The chunk steps' entries.
    void ReadVertexBlock(const nMetaTag& chunk) { ReadVertices(chunk, false); }
    void ReadVertexTags(const nMetaTag& chunk) { ReadVertices(chunk, true); }
    void ReadPolygonBlock(const nMetaTag& chunk) { ReadPolygons(chunk, false); }
    void ReadPolygonTags(const nMetaTag& chunk) { ReadPolygons(chunk, true); }
    void ReadUVBlocks(const nMetaTag& chunk) { ReadUVs(chunk, false); }
    void ReadUVTags(const nMetaTag& chunk) { ReadUVs(chunk, true); }
    // The proxy chunks store the tag's text value as is.
    void ReadLodProxy(const nMetaTag& tag) { g.lodProxy = tag.GetValue().GetText(); }
    void ReadShadowProxy(const nMetaTag& tag) { g.shadowProxy = tag.GetValue().GetText(); }

    void ReadMaterials(const nMetaTag& chunk)
    {
        uint32_t n = 0;
        // Recognised material tags are counted first so the slot array is sized once; any other
        // child takes no slot.
        for (const nMetaTag* c : chunk.GetChildren())
            if (c && (c->GetName() == "Material" || c->GetName() == "MaterialRef" || c->GetName() == "MaterialRefEx"))
                ++n;
        // With no material tags, or a failed resize, the slots are left untouched.
        if (!n || !g.materialSlots.Resize(n))
            return;
        uint32_t slot = 0;
        // This pass walks the same children in the same order, and slot only advances for the
        // three names counted above, so it stays below n.
        for (nMetaTag* c : chunk.GetChildren())
        {
            if (!c)
                continue;
            nMaterialSlot& s = g.materialSlots[slot];
            if (c->GetName() == "Material")
            {
                nString path;
                // The embedded handler gets the tag and the slot index. If it reports failure, the
                // slot keeps whatever path the resize left in it.
                if (nIEmbeddedResourceHandler::GetInstance()->ExtractMaterial(path, c, Name(), int32_t(slot)))
                    s.path = path;
            }
            else if (c->GetName() == "MaterialRef")
                s.path = c->GetValue().GetText();
            else if (c->GetName() == "MaterialRefEx")
            {
                const nMetaTag* path = Child(*c, "Name");
                s.path = path ? path->GetValue().GetText() : "";
                const nMetaTag* useCache = Child(*c, "UseCache");
                // UseCache is taken only from a boolean-typed tag; any other type keeps the slot's
                // existing flag.
                if (useCache && useCache->GetType() == nVariant::TypeBool)
                    s.useCache = useCache->GetBool();
            }
            else
                continue;
            ++slot;
        }
    }

    void ReadVertices(const nMetaTag& chunk, bool tagForm)
    {
        const nMetaTag* data = Child(chunk, "Data");
        // The declared count is capped by the data itself. The binary form allows 12 bytes (three
        // 4-byte floats) per vertex, the tag form one child per vertex, and no Data tag allows 0.
        // A 100-byte block allows 8 vertices, so Count 9 is refused before any allocation.
        const uint64_t limit = !data                                     ? 0
                               : data->GetType() == nVariant::TypeBinary ? data->GetValue().GetSize() / 12
                                                                         : ChildCount(data);
        // Children are handled in file order, so Count must precede Data. A Data tag seen first
        // finds no vertices yet and is skipped with an error.
        for (const nMetaTag* c : chunk.GetChildren())
        {
            if (!c)
                continue;
            if (c->GetName() == "Count")
            {
                uint32_t n = 0;
                if (!ReadCount(c, n) || n > limit)
                {
                    Bv::Log::Error() << "Invalid vertex count in geometry '" << Name() << "'.\n";
                    g.vertices.Free();
                    return;
                }
                // Reallocation is skipped when the count already matches, such as a second Count
                // tag with the same value.
                if (n != g.vertices.GetCount() && !g.SetVertexCount(n))
                {
                    Bv::Log::Error() << "Failed to allocate vertice of geometry '" << Name() << "'.\n";
                    return;
                }
            }
            else if (c->GetName() == "Data")
            {
                const uint32_t n = g.vertices.GetCount();
                if (!n)
                {
                    Bv::Log::Error() << "Incomplete vertex chunk loading '" << Name()
                                     << "', expected vertex count integer tag.\n";
                    continue;
                }
                // Each child is parsed onto a point starting at (0, 0, 0, 1). Children past the
                // count stop the loop with an error; fewer children leave the remaining vertices
                // untouched.
                if (tagForm)
                {
                    uint32_t i = 0;
                    for (const nMetaTag* v : c->GetChildren())
                    {
                        if (i >= n)
                        {
                            Bv::Log::Error() << "Corrupter <AVertex> tag, more vertice than expected.\n";
                            break;
                        }
                        nVector p(0.0f, 0.0f, 0.0f, 1.0f);
                        nVector::FromMetaTag(v, p);
                        g.vertices[i++] = p;
                    }
                    continue;
                }
                nByteCursor block;
                // Holds covers the whole n × 12 bytes up front, so the per-float reads below
                // cannot run short and need no checks.
                if (!BlockOf(c, block) || !block.Holds(uint64_t(n) * 12))
                {
                    Bv::Log::Error() << "Incomplete vertex chunk loading '" << Name() << "', vertex data too short.\n";
                    g.vertices.Free();
                    return;
                }
                for (uint32_t i = 0; i < n; ++i)
                {
                    float x = 0.0f, y = 0.0f, z = 0.0f;
                    block.ReadF32(x);
                    block.ReadF32(y);
                    block.ReadF32(z);
                    g.vertices[i] = nVector(x, y, z, 1.0f);
                }
            }
        }
    }

    // Polygons hold pointers into the bindings array, so on any error the two are freed as a pair
    // here.
    void DropPolygons(const char* why)
    {
        Bv::Log::Error() << "Corrupt polygon chunk in geometry '" << Name() << "': " << why << ".\n";
        g.polygons.Free();
        g.bindings.Free();
    }

    void ReadPolygons(const nMetaTag& chunk, bool tagForm)
    {
        const nMetaTag* data = Child(chunk, "Data");
        uint64_t polygonLimit = 0, bindingLimit = 0;
        // In the binary form a polygon needs at least 8 bytes (its corner-count and material
        // words) and a binding 4, so a 64-byte block allows at most 8 polygons and 16 bindings. In
        // the tag form the limits are the polygon children and the sum of their children.
        if (data && data->GetType() == nVariant::TypeBinary)
        {
            polygonLimit = data->GetValue().GetSize() / 8;
            bindingLimit = data->GetValue().GetSize() / 4;
        }
        else if (data)
        {
            polygonLimit = ChildCount(data);
            for (const nMetaTag* p : data->GetChildren())
                bindingLimit += ChildCount(p);
        }
        for (const nMetaTag* c : chunk.GetChildren())
        {
            if (!c)
                continue;
            if (c->GetName() == "Count")
            {
                uint32_t n = 0;
                if (!ReadCount(c, n) || n > polygonLimit)
                    return DropPolygons("invalid polygon count");
                if (n != g.polygons.GetCount() && !g.SetPolygonCount(n))
                    return DropPolygons("out of memory");
            }
            else if (c->GetName() == "BindingCount")
            {
                uint32_t n = 0;
                if (!ReadCount(c, n) || n > bindingLimit)
                    return DropPolygons("invalid binding count");
                if (n != g.bindings.GetCount() && !g.bindings.Resize(n))
                    return DropPolygons("out of memory");
            }
            else if (c->GetName() == "Data")
            {
                // Data is filled only after both Count and BindingCount have appeared earlier in
                // the chunk with nonzero values.
                if (!g.polygons.GetCount() || !g.bindings.GetCount())
                {
                    Bv::Log::Error() << "Could not allocate polygon/binding memory.\n";
                    continue;
                }
                // A failed fill has already freed both arrays, so reading stops.
                if (!(tagForm ? FillTagPolygons(*c) : FillBinaryPolygons(*c)))
                    return;
            }
        }
    }

    // Each binary polygon is a 32-bit corner count, that many 32-bit binding values, then a 32-bit
    // material. Polygons take consecutive runs of the bindings array.
    bool FillBinaryPolygons(const nMetaTag& dataTag)
    {
        nByteCursor block;
        if (!BlockOf(&dataTag, block))
        {
            DropPolygons("polygon data is not a binary block");
            return false;
        }
        const uint32_t total = g.bindings.GetCount();
        uint32_t used = 0;
        for (nPolygon& poly : g.polygons)
        {
            uint32_t count = 0;
            if (!block.ReadU32(count))
            {
                DropPolygons("polygon data too short");
                return false;
            }
            // The count must fit the 16-bit field and stay within the declared bindings. The block
            // must also hold its corners plus the material word. With 7 bindings, counts 3 then 4
            // use all 7, and a third polygon of 1 corner is refused.
            if (count > 0xFFFF || uint64_t(used) + count > total || !block.Holds(uint64_t(count) * 4 + 4))
            {
                DropPolygons("polygon corners exceed the data or the binding count");
                return false;
            }
            poly.count = uint16_t(count);
            // The polygon points into the shared bindings array at offset used, so it is only
            // valid while that array keeps its storage.
            poly.bindings = g.bindings.GetData() + used;
            for (uint32_t j = 0; j < count; ++j)
                block.ReadU32(g.bindings[used + j]);
            uint32_t material = 0;
            // The material is read as 32 bits but kept as 16.
            block.ReadU32(material);
            poly.material = uint16_t(material);
            used += count;
        }
        ZeroUnusedBindings(used);
        return true;
    }

    // Bindings past the last corner belong to no polygon; they are never
    // drawn but are still walked, so they must not hold garbage.
    void ZeroUnusedBindings(uint32_t used)
    {
        for (uint32_t b = used; b < g.bindings.GetCount(); ++b)
            g.bindings[b] = 0;
    }

    // In the tag form each child is one polygon, with Count, Material and Index children. Its
    // corners fill consecutive binding runs, as in the binary form.
    bool FillTagPolygons(const nMetaTag& dataTag)
    {
        const uint32_t total = g.bindings.GetCount();
        uint32_t used = 0, i = 0;
        for (const nMetaTag* p : dataTag.GetChildren())
        {
            if (i >= g.polygons.GetCount())
            {
                Bv::Log::Error() << "Corrupted <APolygon> tag, too many polygons.\n";
                break;
            }
            nPolygon& poly = g.polygons[i++];
            poly.bindings = g.bindings.GetData() + used;
            uint32_t count = 0, material = 0;
            const nMetaTag* countTag = Child(*p, "Count");
            const nMetaTag* materialTag = Child(*p, "Material");
            int value = 0;
            // A polygon without a readable Count or Material is kept with no corners, and filling
            // moves on. Its bindings pointer still sits at the current offset.
            if (!countTag || !materialTag || !ReadCount(countTag, count) || !materialTag->GetValue().GetInt(value))
            {
                Bv::Log::Error() << "Corrupt <Polygon> tag in <APolygon>.\n";
                poly.count = 0;
                poly.material = 0;
                continue;
            }
            material = uint32_t(value);
            if (count > 0xFFFF || uint64_t(used) + count > total)
            {
                DropPolygons("polygon corners exceed the binding count");
                return false;
            }
            poly.count = uint16_t(count);
            poly.material = uint16_t(material);
            uint32_t j = 0;
            // Only Index children count as corners, in order. Extra indices past the polygon's
            // count are ignored.
            for (const nMetaTag* index : p->GetChildren())
            {
                if (!index || !(index->GetName() == "Index") || j >= count)
                    continue;
                int vertex = 0;
                index->GetValue().GetInt(vertex);
                g.bindings[used + j++] = uint32_t(vertex);
            }
            // Fewer indices than declared would leave bindings unset, so the whole chunk is
            // dropped.
            if (j < count)
            {
                DropPolygons("polygon lists fewer indices than its count");
                return false;
            }
            used += count;
        }
        // Polygons the file did not describe have no corners.
        for (; i < g.polygons.GetCount(); ++i)
        {
            g.polygons[i].count = 0;
            g.polygons[i].material = 0;
            // Trailing empty polygons still point at the end of the used run, like every other
            // polygon.
            g.polygons[i].bindings = g.bindings.GetData() + used;
        }
        ZeroUnusedBindings(used);
        return true;
    }

    // One normal (or tangent pair) per element from 3 (or 6) signed bytes.
    template <class Store>
    bool ReadNormalBlock(const nMetaTag* data, uint32_t n, uint32_t stride, Store store)
    {
        nByteCursor block;
        const uint8_t* p = nullptr;
        // Take reserves n × stride bytes at once and hands back their start. Ten elements at
        // stride 6 need 60 bytes, or nothing is stored.
        if (!BlockOf(data, block) || !block.Take(uint64_t(n) * stride, p))
            return false;
        for (uint32_t i = 0; i < n; ++i, p += stride)
            store(i, p);
        return true;
    }

    void ReadPolygonNormals(const nMetaTag& chunk)
    {
        const uint32_t polygonCount = g.polygons.GetCount();
        for (const nMetaTag* c : chunk.GetChildren())
        {
            if (!c)
                continue;
            if (c->GetName() == "Count")
            {
                uint32_t n = 0;
                // Count must equal the polygon count exactly, which needs the polygon chunk read
                // first, as the chunk order ensures.
                if (!ReadCount(c, n) || n != polygonCount)
                {
                    Bv::Log::Error() << "Incomplete polygon normal chunk loading '" << Name() << "'.\n";
                    g.polygonNormals.Free();
                    return;
                }
                // A failed resize ends the chunk without a log line.
                if (!g.polygonNormals.Resize(n))
                    return;
            }
            else if (c->GetName() == "Data")
            {
                const uint32_t n = g.polygonNormals.GetCount();
                // A Data tag before a valid Count sees n of 0: it logs and frees, but the loop
                // goes on, so a later Count and Data can still be read. A failed decode with n set
                // ends the chunk.
                if (!n || !ReadNormalBlock(
                              c, n, 3, [&](uint32_t i, const uint8_t* p) { g.polygonNormals[i] = DecodeNormal(p); }))
                {
                    Bv::Log::Error() << "Incomplete polygon normal chunk loading '" << Name() << "'.\n";
                    g.polygonNormals.Free();
                    if (n)
                        return;
                }
            }
        }
    }

    // A chunk of one signed-byte vector set per binding: its count must be
    // the binding count and its block hold stride bytes for each.
    template <class T, class Store>
    void ReadPerBinding(const nMetaTag& chunk, const char* tagName, const char* what, nArray<T>& out, uint32_t stride,
                        Store store)
    {
        const nMetaTag* count = Child(chunk, "Count");
        const nMetaTag* data = Child(chunk, "Data");
        // Count and Data are found by name, so their order within the chunk does not matter here,
        // unlike in the vertex and polygon chunks.
        if (!count)
            Bv::Log::Error() << "No count tag in <" << tagName << ">.\n";
        if (!data)
            Bv::Log::Error() << "No data tag in <" << tagName << ">.\n";
        if (!count || !data)
            return;
        uint32_t n = 0;
        // The count must equal the geometry's total binding count, so these chunks depend on the
        // polygon chunk. Any failure frees the output, so no partly filled array survives.
        if (!ReadCount(count, n) || n != g.GetTotalBindingCount() || !out.Resize(n) ||
            !ReadNormalBlock(data, n, stride, store))
        {
            Bv::Log::Error() << "Incomplete " << what << " chunk loading '" << Name() << "'.\n";
            out.Free();
        }
    }

    void ReadVertexNormals(const nMetaTag& chunk)
    {
        ReadPerBinding(chunk, "VNormal", "vertex normal", g.vertexNormals, 3,
                       [&](uint32_t i, const uint8_t* p) { g.vertexNormals[i] = DecodeNormal(p); });
    }

    void ReadVertexTangents(const nMetaTag& chunk)
    {
        // Stride 6: the tangent comes from the first three bytes, the bitangent from the next
        // three.
        ReadPerBinding(chunk, "VTangent", "vertex tangent", g.vertexTangentFrames, 6,
                       [&](uint32_t i, const uint8_t* p) {
                           g.vertexTangentFrames[i].tangent = DecodeNormal(p);
                           g.vertexTangentFrames[i].bitangent = DecodeNormal(p + 3);
                       });
    }

    void ReadSkin(const nMetaTag& chunk)
    {
        if (const nMetaTag* bones = Child(chunk, "Bones"))
        {
            // The bone list is sized from the Bones child count and filled with each child's text;
            // a null child gives an empty id.
            const uint32_t n = ChildCount(bones);
            if (!g.SetBoneCount(n))
            {
                // On failure both bone arrays are freed, so the count read below comes out as zero
                // bones.
                Bv::Log::Error() << "Failed to allocate bone id list.\n";
                g.boneIds.Free();
                g.boneBinds.Free();
            }
            else
            {
                uint32_t i = 0;
                for (const nMetaTag* b : bones->GetChildren())
                    g.boneIds[i++] = b ? b->GetValue().GetText() : "";
            }
        }
        const uint32_t boneCount = g.GetBoneCount();
        const nMetaTag* binds = Child(chunk, "Binds");
        // Bind matrices are read only when there is exactly one per bone. A matrix that fails to
        // parse becomes a default-constructed nMatrix4.
        if (binds && boneCount && ChildCount(binds) == boneCount)
        {
            uint32_t i = 0;
            for (const nMetaTag* m : binds->GetChildren())
            {
                nMatrix4 matrix;
                if (!nMatrix4::FromMetaTag(m, matrix))
                    matrix = nMatrix4();
                g.boneBinds[i++] = matrix;
            }
        }
        const nMetaTag* weights = Child(chunk, "Weights");
        // Weights index bones, so without a bone list they are ignored.
        if (!weights || !boneCount)
            return;
        // The vertex count comes from the vertex chunk, which is read earlier in the chunk order.
        const uint32_t vertexCount = g.vertices.GetCount();
        const uint32_t given = ChildCount(weights);
        if (given != vertexCount)
            Bv::Log::Warning() << "Incoherent weight count (" << given << " for " << vertexCount
                               << " vertice (is the skin being declared before the vertice?)).\n";
        // One entry per vertex whatever the file gave: consumers index the
        // weights by vertex, and vertices without a weight are simply unskinned.
        if (!g.skinWeights.Resize(vertexCount))
        {
            Bv::Log::Error() << "Failed to allocate skin weights array.\n";
            return;
        }
        // Every entry is reset first, so vertices the file gave no weight for keep the default.
        for (nSkinWeight& w : g.skinWeights)
            w = nSkinWeight();
        uint32_t i = 0, outOfRange = 0;
        for (const nMetaTag* w : weights->GetChildren())
        {
            if (i >= vertexCount)
                break;
            int values[8];
            ParseWeightString(w ? w->GetValue().GetText() : "", values);
            nSkinWeight& out = g.skinWeights[i++];
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                // Values 0 to 3 are bone indices; values 4 to 7 are their weights.
                if (values[k] < 0 || uint32_t(values[k]) >= boneCount)
                {
                    // A bone that does not exist weighs nothing.
                    ++outOfRange;
                    out.bones[k] = 0;
                    out.weights[k] = 0.0f;
                    continue;
                }
                out.bones[k] = uint16_t(values[k]);
                // Weights are scaled here and then divided by their sum, so only their ratios
                // matter. Weights 100,100,0,0 scale to about 0.392 each, sum to 0.784, and end as
                // 0.5 and 0.5. A dropped bone is left out of the sum, so the remaining weights
                // still add to 1.
                out.weights[k] = float(values[4 + k]) * 0.003921569f;
                sum += out.weights[k];
            }
            // All-zero weights stay zero, and no division happens.
            if (sum != 0.0f)
                for (float& f : out.weights)
                    f *= 1.0f / sum;
        }
        if (outOfRange)
            Bv::Log::Warning() << outOfRange << " skin weight(s) of geometry '" << Name()
                               << "' name a bone beyond the bone list, dropped.\n";
    }

    void ReadBinaryColors(const nMetaTag& chunk)
    {
        const nMetaTag* data = Child(chunk, "Data");
        if (!data)
        {
            Bv::Log::Error() << "Expected <Data> tag under <RGB> tag.\n";
            return;
        }
        // Colours have one entry per binding, so they depend on the polygon chunk.
        const uint32_t n = g.GetTotalBindingCount();
        if (!g.colors.Resize(n))
        {
            Bv::Log::Error() << "Could not allocate RGB channel for geometry '" << Name() << "'.\n";
            return;
        }
        nByteCursor block;
        // A zero binding count also ends here, freeing the array.
        if (!n || !BlockOf(data, block) || !block.Holds(uint64_t(n) * 12))
        {
            Bv::Log::Error() << "Incomplete RGB chunk loading '" << Name() << "'.\n";
            g.colors.Free();
            return;
        }
        // Alpha is read only when the block is exactly 16 bytes per binding. For 2 bindings, 24
        // bytes read as RGB and 32 as RGBA. 28 bytes read as RGB with the last 4 ignored, and
        // alpha stays 1.
        const bool rgba = block.GetSize() == uint64_t(n) * 16;
        for (uint32_t i = 0; i < n; ++i)
        {
            float r = 0.0f, gr = 0.0f, b = 0.0f, a = 1.0f;
            block.ReadF32(r);
            block.ReadF32(gr);
            block.ReadF32(b);
            if (rgba)
                block.ReadF32(a);
            g.colors[i] = nColor(r, gr, b, a);
        }
    }

    void ReadTagColors(const nMetaTag& chunk)
    {
        const nMetaTag* count = Child(chunk, "Count");
        const nMetaTag* data = Child(chunk, "Data");
        if (!count)
            Bv::Log::Error() << "No count tag in <ARGB>.\n";
        if (!data)
            Bv::Log::Error() << "No data tag in <ARGB>.\n";
        if (!count || !data)
            return;
        uint32_t n = 0;
        // The count must be nonzero and match the bindings before anything is allocated.
        if (!ReadCount(count, n) || n != g.GetTotalBindingCount() || !n)
        {
            Bv::Log::Error() << "Incomplete RGB chunk loading '" << Name() << "'.\n";
            return;
        }
        if (!g.colors.Resize(n))
        {
            Bv::Log::Error() << "Could not allocate RGB for geometry '" << Name() << "'.\n";
            return;
        }
        uint32_t i = 0;
        for (const nMetaTag* v : data->GetChildren())
        {
            if (i >= n)
            {
                Bv::Log::Error() << "Too many <Value> tags in RGB list of geometry '" << Name() << "'.\n";
                break;
            }
            // Missing R, G or B read as 0, and a missing A reads as 1.
            g.colors[i++] = nColor(FloatOnly(*v, "R", 0.0f), FloatOnly(*v, "G", 0.0f), FloatOnly(*v, "B", 0.0f),
                                   FloatOnly(*v, "A", 1.0f));
        }
        if (i < n)
        {
            Bv::Log::Warning() << "Not enough <Value> tags in RGB list of geometry '" << Name() << "'.\n";
            // A short list is padded with opaque black, so every binding has a colour.
            for (; i < n; ++i)
                g.colors[i] = nColor(0.0f, 0.0f, 0.0f, 1.0f);
        }
    }

    void ReadUVs(const nMetaTag& chunk, bool tagForm)
    {
        // Every UV channel has one entry per binding.
        const uint32_t n = g.GetTotalBindingCount();
        uint32_t channel = 0;
        // Each Data child is one channel, numbered in file order up to nUVMapCount.
        for (const nMetaTag* c : chunk.GetChildren())
        {
            if (!c || !(c->GetName() == "Data"))
                continue;
            if (channel >= nUVMapCount)
            {
                if (tagForm)
                {
                    Bv::Log::Warning() << "'" << Name() << "' requires more UV channels than this build can handle.\n";
                    Bv::Log::Warning()
                        << "   Please increase nUVMapCount and recompile Zedeziv to fully import this object.\n";
                }
                else
                {
                    Bv::Log::Warning() << "Geometry '" << Name()
                                       << "' requires more UV channels than this build can handle.\n";
                    Bv::Log::Warning() << "Please increase nUVMapCount and recompile to fully import this object.\n";
                }
                break;
            }
            nArray<tVector2<float>>& uv = g.uvs[channel];
            const uint32_t index = channel++;
            // A zero binding count also takes this path and leaves the channel without storage.
            // The channel number has already advanced.
            if (!n || !uv.Resize(n))
            {
                Bv::Log::Error() << "could not allocate UV channel for geometry '" << Name() << "'.\n";
                continue;
            }
            // Entries are zeroed first, so a tag list with fewer children leaves the rest at (0,
            // 0).
            for (auto& e : uv)
                e = tVector2<float>(0.0f, 0.0f);
            if (tagForm)
            {
                uint32_t i = 0;
                for (const nMetaTag* v : c->GetChildren())
                {
                    if (i >= n)
                    {
                        Bv::Log::Error() << "Too many <Value> tags in UV channel " << index << " of geometry '"
                                         << Name() << "'.\n";
                        break;
                    }
                    uv[i++] = tVector2<float>(FloatOnly(*v, "U", 0.0f), FloatOnly(*v, "V", 0.0f));
                }
                continue;
            }
            nByteCursor block;
            // The binary form needs 8 bytes per binding, two floats each.
            if (!BlockOf(c, block) || !block.Holds(uint64_t(n) * 8))
            {
                Bv::Log::Error() << "Incomplete UV chunk loading '" << Name() << "'.\n";
                uv.Free();
                continue;
            }
            for (uint32_t i = 0; i < n; ++i)
            {
                block.ReadF32(uv[i].u);
                block.ReadF32(uv[i].v);
            }
        }
        // Channels are addressed by number, so a dropped channel must not
        // leave a later one shifted: compact what was read.
        uint32_t to = 0;
        // A channel without storage counts as empty. If channel 0 failed and channels 1 and 2 were
        // read, channel 1 moves to 0 and channel 2 to 1.
        for (uint32_t from = 0; from < nUVMapCount; ++from)
        {
            if (!g.uvs[from].GetData())
                continue;
            if (from != to)
                g.uvs[to].TakeFrom(g.uvs[from]);
            ++to;
        }
    }
};

// The chunks, read in this order whatever the file's: each may need those
// before it (polygons their vertices; normals, colours and UVs the
// bindings). The first tag of a name is read, a chunk's tag form only when
// its binary form is absent.
using ChunkRead = void (Reader::*)(const nMetaTag& chunk);
// Each step names its binary chunk and reader, and optionally a tag-form name and reader. Both
// default to null for chunks with a single form.
const struct ChunkStep
{
    const char* name;
    ChunkRead read;
    const char* tagFormName = nullptr;
    ChunkRead readTagForm = nullptr;
} kChunkSteps[] = {
    {"Materials", &Reader::ReadMaterials},
    {"Vertex", &Reader::ReadVertexBlock, "AVertex", &Reader::ReadVertexTags},
    {"Polygon", &Reader::ReadPolygonBlock, "APolygon", &Reader::ReadPolygonTags},
    {"PNormal", &Reader::ReadPolygonNormals},
    {"VNormal", &Reader::ReadVertexNormals},
    {"VTangent", &Reader::ReadVertexTangents},
    {"Skin", &Reader::ReadSkin},
    {"RGB", &Reader::ReadBinaryColors, "ARGB", &Reader::ReadTagColors},
    {"UV", &Reader::ReadUVBlocks, "AUV", &Reader::ReadUVTags},
    {"LodProxy", &Reader::ReadLodProxy},
    {"ShadowProxy", &Reader::ReadShadowProxy},
};

// A distance without a number keeps the one before, silently.
void LodDistanceField(const nMetaTag& child, void* g)
{
    child.ReadFloat(static_cast<nGeometry*>(g)->lodDistance, {nTagKind::Number, nTagMismatch::Quiet});
}

template <uint32_t Flag>
void FlagField(const nMetaTag& child, void* g)
{
    // Flag is a bit mask: a true value sets it and a false one clears it, so the last tag of a
    // name decides.
    uint32_t& flags = static_cast<nGeometry*>(g)->flags;
    flags = child.GetBool() ? flags | Flag : flags & ~Flag;
}

// Each entry maps a tag name to a custom handler; the all-null entry ends the table.
const nMetaFieldDesc kValueFields[] = {
    {nMetaFieldDesc::KindCustom, "LodDistance", 0, nullptr, LodDistanceField},
    {nMetaFieldDesc::KindCustom, "LodNull", 0, nullptr, FlagField<nGeometry::FlagLodNull>},
    {nMetaFieldDesc::KindCustom, "ShadowNull", 0, nullptr, FlagField<nGeometry::FlagShadowNull>},
    {0, nullptr, 0, nullptr},
};

} // namespace

bool nGeometry::FromMetaTag(const nMetaTag& tag)
{
    const auto start = std::chrono::steady_clock::now();
    // Only a root named Geometry is accepted, and nothing is cleared when it is not.
    if (!(tag.GetName() == "Geometry"))
    {
        Bv::Log::Error() << "Could not parse geometry, incorrect root tag (" << tag.GetName() << ").\n";
        return false;
    }
    // Clear drops any earlier contents before reading, so no array from a previous read survives
    // into this one.
    Clear();
    Reader r{*this};
    // Steps run in table order. When the binary chunk is present, its tag form is never looked at.
    for (const ChunkStep& step : kChunkSteps)
    {
        if (const nMetaTag* t = Child(tag, step.name))
            (r.*step.read)(*t);
        else if (const nMetaTag* t = step.tagFormName ? Child(tag, step.tagFormName) : nullptr)
            (r.*step.readTagForm)(*t);
    }
    // The plain values, in file order: the last of a name wins.
    for (const nMetaTag* c : tag.GetChildren())
        if (c)
            FieldFromMetaTag(*c, this, kValueFields, {});
    // At least one vertex and one polygon are required; a chunk dropped as corrupt ends up here as
    // a failure.
    if (!vertices.GetCount())
    {
        Bv::Log::Error() << "No vertice in geometry '" << name << "'.\n";
        return false;
    }
    if (!polygons.GetCount())
    {
        Bv::Log::Error() << "No polygon in geometry '" << name << "'.\n";
        return false;
    }
    if (!Validate())
        return false;
    // Tangent frames are computed only when no VTangent chunk left any, including one freed as
    // incomplete.
    if (vertexTangentFrames.GetCount() == 0)
        ComputeVertexTangentFrame();
    // Elapsed time is logged truncated to whole milliseconds.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Bv::Log::Out() << "nGeometry::FromMetaTag(nMetaTag &tag) done in " << int(ms) << "ms. " << vertices.GetCount()
                   << " vertice, " << polygons.GetCount() << " polygon(s), " << materialSlots.GetCount()
                   << " material(s).\n";
    return true;
}

#include "resources/nGeometry.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include "core/Log.h"
#include "core/nByteCursor.h"
#include "core/nMetaTag.h"
#include "platform/Platform.h"
#include "platform/io/nIEmbeddedResourceHandler.h"

namespace {

using TagNode = nList<nMetaTag*>::Node;

const nMetaTag* Child(const nMetaTag& tag, const char* name)
{
    for (const TagNode* node = tag.GetChildren().GetHead(); node; node = node->next)
        if (node->value && node->value->GetName() == name)
            return node->value;
    return nullptr;
}

uint32_t ChildCount(const nMetaTag* tag)
{
    return tag ? tag->GetChildren().GetCount() : 0;
}

// A count from an integer-valued tag (other numeric kinds converted); false
// for a negative count or a tag without a number.
bool ReadCount(const nMetaTag* tag, uint32_t& out)
{
    int value = 0;
    if (!tag || tag->GetValue().GetType() == nVariant::TypeBinary || !tag->GetValue().GetInt(value) || value < 0)
        return false;
    out = uint32_t(value);
    return true;
}

// A missing tag or one without a number reads as the fallback, silently.
float ReadFloat(const nMetaTag* tag, float fallback)
{
    float value = fallback;
    if (tag)
        tag->ReadFloat(value, {nTagKind::Number, nTagMismatch::Quiet});
    return value;
}

// Per-binding tag values: a missing or non-float value reads as the fallback.
float FloatOnly(const nMetaTag* tag, float fallback)
{
    float value = fallback;
    if (tag)
        tag->ReadFloat(value, {nTagKind::Exact, nTagMismatch::Quiet});
    return value;
}

const char* ReadString(const nMetaTag* tag)
{
    return tag ? tag->GetValue().GetText() : "";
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
    out = nByteCursor(data, data ? uint64_t(tag->GetValue().GetSize()) : 0);
    return true;
}

void PutU32(uint8_t*& p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
    p += 4;
}

void PutF32(uint8_t*& p, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(p, bits);
}

nVector DecodeNormal(const uint8_t* p)
{
    nVector v(float(int8_t(p[0])) * 0.007874016f, float(int8_t(p[1])) * 0.007874016f,
              float(int8_t(p[2])) * 0.007874016f);
    v.NormalizeInPlace();
    return v;
}

int8_t EncodeComponent(float c)
{
    if (!(c >= -1.0f))
        c = c > 0.0f ? 1.0f : -1.0f; // NaN and below -1
    if (c > 1.0f)
        c = 1.0f;
    return int8_t(int(c * 127.0f));
}

void EncodeNormal(uint8_t*& p, const nVector& v)
{
    *p++ = uint8_t(EncodeComponent(v.x));
    *p++ = uint8_t(EncodeComponent(v.y));
    *p++ = uint8_t(EncodeComponent(v.z));
}

// Blanks, "//" line comments and "/* */" comments.
const char* SkipBlanksAndComments(const char* p)
{
    for (;;)
    {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        if (p[0] == '/' && p[1] == '/')
        {
            while (*p && *p != '\n')
                ++p;
            continue;
        }
        if (p[0] == '/' && p[1] == '*')
        {
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/'))
                ++p;
            if (*p)
                p += 2;
            continue;
        }
        return p;
    }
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
        if (value < 0x7FFFFFFF)
            value = value * 10 + (*p - '0');
        ++p;
    }
    if (value > 0x7FFFFFFF)
        value = 0x7FFFFFFF;
    return int(negative ? -value : value);
}

// "b0,b1,b2,b3:w0,w1,w2,w3": after each number blanks and comments are
// skipped, then exactly one separator, and the next number follows at once.
void ParseWeightString(const char* text, int out[8])
{
    const char* p = text;
    for (int i = 0; i < 8; ++i)
    {
        if (i > 0)
        {
            p = SkipBlanksAndComments(p);
            if (*p)
                ++p;
        }
        out[i] = ParseWeightNumber(p);
    }
}

} // namespace

nGeometry::nGeometry() = default;

nGeometry::~nGeometry() = default;

void nGeometry::Clear()
{
    vertices.Free();
    vertexNormals.Free();
    vertexTangentFrames.Free();
    colors.Free();
    for (auto& uv : uvs)
        uv.Free();
    polygons.Free();
    bindings.Free();
    boneIds.Free();
    boneBinds.Free();
    skinWeights.Free();
    polygonNormals.Free();
    polygonTangentFrames.Free();
    materialSlots.Free();
    lodProxy.Clear();
    shadowProxy.Clear();
    lodDistance = kDefaultLodDistance;
    flags &= ~uint32_t(FlagLodNull | FlagShadowNull);
}

bool nGeometry::SetVertexCount(uint32_t count)
{
    return vertices.Resize(count);
}

bool nGeometry::SetPolygonCount(uint32_t count)
{
    bindings.Free();
    return polygons.Resize(count);
}

bool nGeometry::SetBoneCount(uint32_t count)
{
    if (!boneIds.Resize(count))
        return false;
    if (!boneBinds.Resize(count))
        return false;
    // Binds a file does not give stay neutral rather than undefined.
    for (nMatrix4& m : boneBinds)
        m = nMatrix4();
    return true;
}

uint32_t nGeometry::GetUVChannelCount() const
{
    uint32_t n = 0;
    for (const auto& uv : uvs)
        if (uv.GetData())
            ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

struct Reader
{
    nGeometry& g;

    const char* Name() const { return g.name.GetText() ? g.name.GetText() : ""; }

    void ReadMaterials(const nMetaTag& chunk)
    {
        uint32_t n = 0;
        for (const nMetaTag* c : chunk.GetChildren())
            if (c && (c->GetName() == "Material" || c->GetName() == "MaterialRef" || c->GetName() == "MaterialRefEx"))
                ++n;
        if (!n || !g.materialSlots.Resize(n))
            return;
        uint32_t slot = 0;
        for (nMetaTag* c : chunk.GetChildren())
        {
            if (!c)
                continue;
            nMaterialSlot& s = g.materialSlots[slot];
            if (c->GetName() == "Material")
            {
                nString path;
                if (nIEmbeddedResourceHandler::GetInstance()->ExtractMaterial(path, c, Name(), int32_t(slot)))
                    s.path = path;
            }
            else if (c->GetName() == "MaterialRef")
                s.path = c->GetValue().GetText();
            else if (c->GetName() == "MaterialRefEx")
            {
                s.path = ReadString(Child(*c, "Name"));
                const nMetaTag* useCache = Child(*c, "UseCache");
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
        const uint64_t limit = !data                                     ? 0
                               : data->GetType() == nVariant::TypeBinary ? data->GetValue().GetSize() / 12
                                                                         : ChildCount(data);
        for (const nMetaTag* c : chunk.GetChildren())
        {
            if (!c)
                continue;
            if (c->GetName() == "Count")
            {
                uint32_t n = 0;
                if (!ReadCount(c, n) || n > limit)
                {
                    Bv::Log::Out() << "[!] Invalid vertex count in geometry '" << Name() << "'.\n";
                    g.vertices.Free();
                    return;
                }
                if (n != g.vertices.GetCount() && !g.SetVertexCount(n))
                {
                    Bv::Log::Out() << "[!] Failed to allocate vertice of geometry '" << Name() << "'.\n";
                    return;
                }
            }
            else if (c->GetName() == "Data")
            {
                const uint32_t n = g.vertices.GetCount();
                if (!n)
                {
                    Bv::Log::Out() << "[!] Incomplete vertex chunk loading '" << Name()
                                   << "', expected vertex count integer tag.\n";
                    continue;
                }
                if (tagForm)
                {
                    uint32_t i = 0;
                    for (const nMetaTag* v : c->GetChildren())
                    {
                        if (i >= n)
                        {
                            Bv::Log::Out() << "[!] Corrupter <AVertex> tag, more vertice than expected.\n";
                            break;
                        }
                        nVector p(0.0f, 0.0f, 0.0f, 1.0f);
                        nVector::FromMetaTag(v, p);
                        g.vertices[i++] = p;
                    }
                    continue;
                }
                nByteCursor block;
                if (!BlockOf(c, block) || !block.Holds(uint64_t(n) * 12))
                {
                    Bv::Log::Out() << "[!] Incomplete vertex chunk loading '" << Name()
                                   << "', vertex data too short.\n";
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

    void DropPolygons(const char* why)
    {
        Bv::Log::Out() << "[!] Corrupt polygon chunk in geometry '" << Name() << "': " << why << ".\n";
        g.polygons.Free();
        g.bindings.Free();
    }

    void ReadPolygons(const nMetaTag& chunk, bool tagForm)
    {
        const nMetaTag* data = Child(chunk, "Data");
        uint64_t polygonLimit = 0, bindingLimit = 0;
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
                if (!g.polygons.GetCount() || !g.bindings.GetCount())
                {
                    Bv::Log::Out() << "[!] Could not allocate polygon/binding memory.\n";
                    continue;
                }
                if (!(tagForm ? FillTagPolygons(*c) : FillBinaryPolygons(*c)))
                    return;
            }
        }
    }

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
            if (count > 0xFFFF || uint64_t(used) + count > total || !block.Holds(uint64_t(count) * 4 + 4))
            {
                DropPolygons("polygon corners exceed the data or the binding count");
                return false;
            }
            poly.count = uint16_t(count);
            poly.bindings = g.bindings.GetData() + used;
            for (uint32_t j = 0; j < count; ++j)
                block.ReadU32(g.bindings[used + j]);
            uint32_t material = 0;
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

    bool FillTagPolygons(const nMetaTag& dataTag)
    {
        const uint32_t total = g.bindings.GetCount();
        uint32_t used = 0, i = 0;
        for (const nMetaTag* p : dataTag.GetChildren())
        {
            if (i >= g.polygons.GetCount())
            {
                Bv::Log::Out() << "[!] Corrupted <APolygon> tag, too many polygons.\n";
                break;
            }
            nPolygon& poly = g.polygons[i++];
            poly.bindings = g.bindings.GetData() + used;
            uint32_t count = 0, material = 0;
            const nMetaTag* countTag = Child(*p, "Count");
            const nMetaTag* materialTag = Child(*p, "Material");
            int value = 0;
            if (!countTag || !materialTag || !ReadCount(countTag, count) || !materialTag->GetValue().GetInt(value))
            {
                Bv::Log::Out() << "[!] Corrupt <Polygon> tag in <APolygon>.\n";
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
            for (const nMetaTag* index : p->GetChildren())
            {
                if (!index || !(index->GetName() == "Index") || j >= count)
                    continue;
                int vertex = 0;
                index->GetValue().GetInt(vertex);
                g.bindings[used + j++] = uint32_t(vertex);
            }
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
                if (!ReadCount(c, n) || n != polygonCount)
                {
                    Bv::Log::Out() << "[!] Incomplete polygon normal chunk loading '" << Name() << "'.\n";
                    g.polygonNormals.Free();
                    return;
                }
                if (!g.polygonNormals.Resize(n))
                    return;
            }
            else if (c->GetName() == "Data")
            {
                const uint32_t n = g.polygonNormals.GetCount();
                if (!n || !ReadNormalBlock(
                              c, n, 3, [&](uint32_t i, const uint8_t* p) { g.polygonNormals[i] = DecodeNormal(p); }))
                {
                    Bv::Log::Out() << "[!] Incomplete polygon normal chunk loading '" << Name() << "'.\n";
                    g.polygonNormals.Free();
                    if (n)
                        return;
                }
            }
        }
    }

    void ReadVertexNormals(const nMetaTag& chunk)
    {
        const nMetaTag* count = Child(chunk, "Count");
        const nMetaTag* data = Child(chunk, "Data");
        if (!count)
            Bv::Log::Out() << "[!] No count tag in <VNormal>.\n";
        if (!data)
            Bv::Log::Out() << "[!] No data tag in <VNormal>.\n";
        if (!count || !data)
            return;
        uint32_t n = 0;
        if (!ReadCount(count, n) || n != g.GetTotalBindingCount() || !g.vertexNormals.Resize(n) ||
            !ReadNormalBlock(data, n, 3, [&](uint32_t i, const uint8_t* p) { g.vertexNormals[i] = DecodeNormal(p); }))
        {
            Bv::Log::Out() << "[!] Incomplete vertex normal chunk loading '" << Name() << "'.\n";
            g.vertexNormals.Free();
        }
    }

    void ReadVertexTangents(const nMetaTag& chunk)
    {
        const nMetaTag* count = Child(chunk, "Count");
        const nMetaTag* data = Child(chunk, "Data");
        if (!count)
            Bv::Log::Out() << "[!] No count tag in <VTangent>.\n";
        if (!data)
            Bv::Log::Out() << "[!] No data tag in <VTangent>.\n";
        if (!count || !data)
            return;
        uint32_t n = 0;
        if (!ReadCount(count, n) || n != g.GetTotalBindingCount() || !g.vertexTangentFrames.Resize(n) ||
            !ReadNormalBlock(data, n, 6, [&](uint32_t i, const uint8_t* p) {
                g.vertexTangentFrames[i].tangent = DecodeNormal(p);
                g.vertexTangentFrames[i].bitangent = DecodeNormal(p + 3);
            }))
        {
            Bv::Log::Out() << "[!] Incomplete vertex tangent chunk loading '" << Name() << "'.\n";
            g.vertexTangentFrames.Free();
        }
    }

    void ReadSkin(const nMetaTag& chunk)
    {
        if (const nMetaTag* bones = Child(chunk, "Bones"))
        {
            const uint32_t n = ChildCount(bones);
            if (!g.SetBoneCount(n))
            {
                Bv::Log::Out() << "[!] Failed to allocate bone id list.\n";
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
        if (!weights || !boneCount)
            return;
        const uint32_t vertexCount = g.vertices.GetCount();
        const uint32_t given = ChildCount(weights);
        if (given != vertexCount)
            Bv::Log::Out() << "[*] Incoherent weight count (" << given << " for " << vertexCount
                           << " vertice (is the skin being declared before the vertice?)).\n";
        // One entry per vertex whatever the file gave: consumers index the
        // weights by vertex, and vertices without a weight are simply unskinned.
        if (!g.skinWeights.Resize(vertexCount))
        {
            Bv::Log::Out() << "[!] Failed to allocate skin weights array.\n";
            return;
        }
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
                if (values[k] < 0 || uint32_t(values[k]) >= boneCount)
                {
                    // A bone that does not exist weighs nothing.
                    ++outOfRange;
                    out.bones[k] = 0;
                    out.weights[k] = 0.0f;
                    continue;
                }
                out.bones[k] = uint16_t(values[k]);
                out.weights[k] = float(values[4 + k]) * 0.003921569f;
                sum += out.weights[k];
            }
            if (sum != 0.0f)
                for (float& f : out.weights)
                    f *= 1.0f / sum;
        }
        if (outOfRange)
            Bv::Log::Out() << "[*] " << outOfRange << " skin weight(s) of geometry '" << Name()
                           << "' name a bone beyond the bone list, dropped.\n";
    }

    void ReadBinaryColors(const nMetaTag& chunk)
    {
        const nMetaTag* data = Child(chunk, "Data");
        if (!data)
        {
            Bv::Log::Out() << "[!] Expected <Data> tag under <RGB> tag.\n";
            return;
        }
        const uint32_t n = g.GetTotalBindingCount();
        if (!g.colors.Resize(n))
        {
            Bv::Log::Out() << "[!] Could not allocate RGB channel for geometry '" << Name() << "'.\n";
            return;
        }
        nByteCursor block;
        if (!n || !BlockOf(data, block) || !block.Holds(uint64_t(n) * 12))
        {
            Bv::Log::Out() << "[!] Incomplete RGB chunk loading '" << Name() << "'.\n";
            g.colors.Free();
            return;
        }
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
            Bv::Log::Out() << "[!] No count tag in <ARGB>.\n";
        if (!data)
            Bv::Log::Out() << "[!] No data tag in <ARGB>.\n";
        if (!count || !data)
            return;
        uint32_t n = 0;
        if (!ReadCount(count, n) || n != g.GetTotalBindingCount() || !n)
        {
            Bv::Log::Out() << "[!] Incomplete RGB chunk loading '" << Name() << "'.\n";
            return;
        }
        if (!g.colors.Resize(n))
        {
            Bv::Log::Out() << "[!] Could not allocate RGB for geometry '" << Name() << "'.\n";
            return;
        }
        auto component = [](const nMetaTag& v, const char* name, float fallback) {
            return FloatOnly(Child(v, name), fallback);
        };
        uint32_t i = 0;
        for (const nMetaTag* v : data->GetChildren())
        {
            if (i >= n)
            {
                Bv::Log::Out() << "[!] Too many <Value> tags in RGB list of geometry '" << Name() << "'.\n";
                break;
            }
            g.colors[i++] = nColor(component(*v, "R", 0.0f), component(*v, "G", 0.0f), component(*v, "B", 0.0f),
                                   component(*v, "A", 1.0f));
        }
        if (i < n)
        {
            Bv::Log::Out() << "[*] Not enough <Value> tags in RGB list of geometry '" << Name() << "'.\n";
            for (; i < n; ++i)
                g.colors[i] = nColor(0.0f, 0.0f, 0.0f, 1.0f);
        }
    }

    void ReadUVs(const nMetaTag& chunk, bool tagForm)
    {
        const uint32_t n = g.GetTotalBindingCount();
        uint32_t channel = 0;
        for (const nMetaTag* c : chunk.GetChildren())
        {
            if (!c || !(c->GetName() == "Data"))
                continue;
            if (channel >= nUVMapCount)
            {
                if (tagForm)
                {
                    Bv::Log::Out() << "[*] '" << Name() << "' requires more UV channels than this build can handle.\n";
                    Bv::Log::Out()
                        << "[*]    Please increase nUVMapCount and recompile Zedeziv to fully import this object.\n";
                }
                else
                {
                    Bv::Log::Out() << "[*] Geometry '" << Name()
                                   << "' requires more UV channels than this build can handle.\n";
                    Bv::Log::Out() << "[*] Please increase nUVMapCount and recompile to fully import this object.\n";
                }
                break;
            }
            nArray<tVector2<float>>& uv = g.uvs[channel];
            const uint32_t index = channel++;
            if (!n || !uv.Resize(n))
            {
                Bv::Log::Out() << "[!] could not allocate UV channel for geometry '" << Name() << "'.\n";
                continue;
            }
            for (auto& e : uv)
                e = tVector2<float>(0.0f, 0.0f);
            if (tagForm)
            {
                uint32_t i = 0;
                for (const nMetaTag* v : c->GetChildren())
                {
                    if (i >= n)
                    {
                        Bv::Log::Out() << "[!] Too many <Value> tags in UV channel " << index << " of geometry '"
                                       << Name() << "'.\n";
                        break;
                    }
                    uv[i++] = tVector2<float>(FloatOnly(Child(*v, "U"), 0.0f), FloatOnly(Child(*v, "V"), 0.0f));
                }
                continue;
            }
            nByteCursor block;
            if (!BlockOf(c, block) || !block.Holds(uint64_t(n) * 8))
            {
                Bv::Log::Out() << "[!] Incomplete UV chunk loading '" << Name() << "'.\n";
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

} // namespace

bool nGeometry::FromMetaTag(const nMetaTag& tag)
{
    const auto start = std::chrono::steady_clock::now();
    if (!(tag.GetName() == "Geometry"))
    {
        Bv::Log::Out() << "[!] Could not parse geometry, incorrect root tag (" << tag.GetName() << ").\n";
        return false;
    }
    Clear();
    Reader r{*this};
    if (const nMetaTag* t = Child(tag, "Materials"))
        r.ReadMaterials(*t);
    if (const nMetaTag* t = Child(tag, "Vertex"))
        r.ReadVertices(*t, false);
    else if (const nMetaTag* t = Child(tag, "AVertex"))
        r.ReadVertices(*t, true);
    if (const nMetaTag* t = Child(tag, "Polygon"))
        r.ReadPolygons(*t, false);
    else if (const nMetaTag* t = Child(tag, "APolygon"))
        r.ReadPolygons(*t, true);
    if (const nMetaTag* t = Child(tag, "PNormal"))
        r.ReadPolygonNormals(*t);
    if (const nMetaTag* t = Child(tag, "VNormal"))
        r.ReadVertexNormals(*t);
    if (const nMetaTag* t = Child(tag, "VTangent"))
        r.ReadVertexTangents(*t);
    if (const nMetaTag* t = Child(tag, "Skin"))
        r.ReadSkin(*t);
    if (const nMetaTag* t = Child(tag, "RGB"))
        r.ReadBinaryColors(*t);
    else if (const nMetaTag* t = Child(tag, "ARGB"))
        r.ReadTagColors(*t);
    if (const nMetaTag* t = Child(tag, "UV"))
        r.ReadUVs(*t, false);
    else if (const nMetaTag* t = Child(tag, "AUV"))
        r.ReadUVs(*t, true);
    if (const nMetaTag* t = Child(tag, "LodProxy"))
        lodProxy = t->GetValue().GetText();
    if (const nMetaTag* t = Child(tag, "ShadowProxy"))
        shadowProxy = t->GetValue().GetText();
    for (const nMetaTag* c : tag.GetChildren())
    {
        if (!c)
            continue;
        if (c->GetName() == "LodDistance")
            lodDistance = ReadFloat(c, lodDistance);
        else if (c->GetName() == "LodNull")
            flags = c->GetBool() ? flags | FlagLodNull : flags & ~uint32_t(FlagLodNull);
        else if (c->GetName() == "ShadowNull")
            flags = c->GetBool() ? flags | FlagShadowNull : flags & ~uint32_t(FlagShadowNull);
    }
    if (!vertices.GetCount())
    {
        Bv::Log::Out() << "[!] No vertice in geometry '" << name << "'.\n";
        return false;
    }
    if (!polygons.GetCount())
    {
        Bv::Log::Out() << "[!] No polygon in geometry '" << name << "'.\n";
        return false;
    }
    if (!Validate())
        return false;
    if (vertexTangentFrames.GetCount() == 0)
        ComputeVertexTangentFrame();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Bv::Log::Out() << "nGeometry::FromMetaTag(nMetaTag &tag) done in " << int(ms) << "ms. " << vertices.GetCount()
                   << " vertice, " << polygons.GetCount() << " polygon(s), " << materialSlots.GetCount()
                   << " material(s).\n";
    return true;
}

bool nGeometry::Validate()
{
    const uint32_t vertexCount = vertices.GetCount();
    for (uint32_t b = 0; b < bindings.GetCount(); ++b)
    {
        if (bindings[b] >= vertexCount)
        {
            Bv::Log::Out() << "[!] Binding " << b << " of geometry '" << name << "' names vertex "
                           << uint64_t(bindings[b]) << " of " << vertexCount << " vertice.\n";
            return false;
        }
    }
    uint32_t remapped = 0;
    for (nPolygon& p : polygons)
    {
        if (p.material >= materialSlots.GetCount() && p.material != 0)
        {
            p.material = 0;
            ++remapped;
        }
    }
    if (remapped)
        Bv::Log::Out() << "[*] " << remapped << " polygon(s) of geometry '" << name
                       << "' reference a material outside of the material table, using material 0.\n";
    return true;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// A temporary block for one binary chunk; null (with its line) when it
// cannot be had or would not fit a tag's 32-bit signed length.
std::unique_ptr<uint8_t[]> NewBuffer(uint64_t size, const char* failure)
{
    uint8_t* p = size <= 0x7FFFFFFF ? new (std::nothrow) uint8_t[size ? size : 1] : nullptr;
    if (!p)
        Bv::Log::Out() << "[!] " << failure;
    return std::unique_ptr<uint8_t[]>(p);
}

void Attach(nMetaTag* parent, nMetaTag* child)
{
    if (child && !parent->AddChild(child))
        delete child;
}

} // namespace

nMetaTag* nGeometry::ToMetaTag() const
{
    if (!vertices.GetCount() || !polygons.GetCount() || !materialSlots.GetCount())
    {
        Bv::Log::Out() << "[!] Cannot serialize '" << name << "', geometry is empty.\n";
        return nullptr;
    }
    nMetaTag* root = new (std::nothrow) nMetaTag("Geometry");
    if (!root)
    {
        Bv::Log::Out() << "[!] Could not create root tag to serialize geometry '" << name << "'.\n";
        return nullptr;
    }
    const uint32_t vertexCount = vertices.GetCount();
    const uint32_t polygonCount = polygons.GetCount();
    const uint32_t bindingCount = GetTotalBindingCount();

    if (nMetaTag* chunk = root->AddChild("Vertex"))
    {
        chunk->AddChild("Count", int(vertexCount));
        if (auto buffer = NewBuffer(uint64_t(vertexCount) * 12, "Failed to allocate raw vertice buffer.\n"))
        {
            uint8_t* p = buffer.get();
            for (const nVector& v : vertices)
            {
                PutF32(p, v.x);
                PutF32(p, v.y);
                PutF32(p, v.z);
            }
            chunk->AddDataChild(buffer.get(), int(vertexCount * 12));
        }
    }
    if (nMetaTag* chunk = root->AddChild("Polygon"))
    {
        chunk->AddChild("Count", int(polygonCount));
        chunk->AddChild("BindingCount", int(bindingCount));
        const uint64_t size = uint64_t(polygonCount) * 8 + uint64_t(bindingCount) * 4;
        if (auto buffer = NewBuffer(size, "Failed to allocate raw polygon buffer.\n"))
        {
            uint8_t* p = buffer.get();
            uint32_t offset = 0;
            for (const nPolygon& poly : polygons)
            {
                PutU32(p, poly.count);
                for (uint32_t j = 0; j < poly.count; ++j, ++offset)
                    PutU32(p, offset < bindings.GetCount() ? bindings[offset] : 0);
                PutU32(p, poly.material);
            }
            chunk->AddDataChild(buffer.get(), int(size));
        }
    }
    if (polygonNormals.GetCount() == polygonCount)
    {
        if (nMetaTag* chunk = root->AddChild("PNormal"))
        {
            chunk->AddChild("Count", int(polygonCount));
            if (auto buffer = NewBuffer(uint64_t(polygonCount) * 3, "Failed to allocate raw normal buffer.\n"))
            {
                uint8_t* p = buffer.get();
                for (const nVector& n : polygonNormals)
                    EncodeNormal(p, n);
                chunk->AddDataChild(buffer.get(), int(polygonCount * 3));
            }
        }
    }
    if (bindingCount && vertexNormals.GetCount() == bindingCount)
    {
        if (nMetaTag* chunk = root->AddChild("VNormal"))
        {
            chunk->AddChild("Count", int(bindingCount));
            if (auto buffer = NewBuffer(uint64_t(bindingCount) * 3, "Failed to allocate raw normal buffer.\n"))
            {
                uint8_t* p = buffer.get();
                for (const nVector& n : vertexNormals)
                    EncodeNormal(p, n);
                chunk->AddDataChild(buffer.get(), int(bindingCount * 3));
            }
        }
    }
    if (bindingCount && vertexTangentFrames.GetCount() == bindingCount)
    {
        if (nMetaTag* chunk = root->AddChild("VTangent"))
        {
            chunk->AddChild("Count", int(bindingCount));
            if (auto buffer = NewBuffer(uint64_t(bindingCount) * 6, "Failed to allocate raw tangent frame buffer.\n"))
            {
                uint8_t* p = buffer.get();
                for (const nTangentFrame& f : vertexTangentFrames)
                {
                    EncodeNormal(p, f.tangent);
                    EncodeNormal(p, f.bitangent);
                }
                chunk->AddDataChild(buffer.get(), int(bindingCount * 6));
            }
        }
    }
    if (bindingCount && colors.GetCount() == bindingCount)
    {
        bool alpha = false;
        for (const nColor& c : colors)
            alpha = alpha || c.a < 1.0f;
        const uint32_t stride = alpha ? 16 : 12;
        if (nMetaTag* chunk = root->AddChild("RGB"))
        {
            if (auto buffer = NewBuffer(uint64_t(bindingCount) * stride, "Failed to allocate raw vertice buffer.\n"))
            {
                uint8_t* p = buffer.get();
                for (const nColor& c : colors)
                {
                    PutF32(p, c.r);
                    PutF32(p, c.g);
                    PutF32(p, c.b);
                    if (alpha)
                        PutF32(p, c.a);
                }
                chunk->AddDataChild(buffer.get(), int(bindingCount * stride));
            }
        }
    }
    uint32_t uvChannels = 0;
    for (const auto& uv : uvs)
        if (bindingCount && uv.GetCount() == bindingCount)
            ++uvChannels;
    if (uvChannels)
    {
        if (nMetaTag* chunk = root->AddChild("UV"))
        {
            chunk->AddChild("Count", int(uvChannels));
            for (const auto& uv : uvs)
            {
                if (uv.GetCount() != bindingCount)
                    continue;
                auto buffer = NewBuffer(uint64_t(bindingCount) * 8, "Failed to allocate raw UVs buffer.\n");
                if (!buffer)
                    break;
                uint8_t* p = buffer.get();
                for (const auto& e : uv)
                {
                    PutF32(p, e.u);
                    PutF32(p, e.v);
                }
                chunk->AddDataChild(buffer.get(), int(bindingCount * 8));
            }
        }
    }
    if (const uint32_t boneCount = boneIds.GetCount())
    {
        if (nMetaTag* chunk = root->AddChild("Skin"))
        {
            nMetaTag* bones = chunk->AddChild("Bones");
            if (!bones)
                Bv::Log::Out() << "[!] Failed to allocate bone id tag.\n";
            else
                for (const nString& id : boneIds)
                    bones->AddChild("Id", id.GetText() ? id.GetText() : "");
            nMetaTag* binds = chunk->AddChild("Binds");
            if (!binds)
                Bv::Log::Out() << "[!] Failed to allocate bone binding tag.\n";
            else
                for (uint32_t i = 0; i < boneCount; ++i)
                    Attach(binds, nMatrix4::ToMetaTag("Matrix", i < boneBinds.GetCount() ? boneBinds[i] : nMatrix4()));
            if (nMetaTag* weights = chunk->AddChild("Weights"))
            {
                for (uint32_t i = 0; i < vertexCount; ++i)
                {
                    const nSkinWeight w = i < skinWeights.GetCount() ? skinWeights[i] : nSkinWeight();
                    int scaled[4];
                    for (int k = 0; k < 4; ++k)
                    {
                        float f = w.weights[k];
                        f = f >= 0.0f ? (f <= 1.0f ? f : 1.0f) : 0.0f;
                        scaled[k] = int(f * 255.0f);
                    }
                    const nString text = nString::Format("%d,%d,%d,%d:%d,%d,%d,%d", w.bones[0], w.bones[1], w.bones[2],
                                                         w.bones[3], scaled[0], scaled[1], scaled[2], scaled[3]);
                    weights->AddChild("W", text.GetText());
                }
            }
        }
    }
    if (!lodProxy.IsEmpty())
        root->AddChild("LodProxy", lodProxy.GetText());
    if (lodDistance != kDefaultLodDistance)
        root->AddChild("LodDistance", lodDistance);
    if (flags & FlagLodNull)
        root->AddChild("LodNull", true);
    if (!shadowProxy.IsEmpty())
        root->AddChild("ShadowProxy", shadowProxy.GetText());
    if (flags & FlagShadowNull)
        root->AddChild("ShadowNull", true);
    if (nMetaTag* materials = root->AddChild("Materials"))
    {
        for (const nMaterialSlot& slot : materialSlots)
        {
            nMetaTag* ref = materials->AddChild("MaterialRefEx");
            if (!ref)
                continue;
            ref->AddChild("Name", slot.path.GetText() ? slot.path.GetText() : "");
            if (!slot.useCache)
                ref->AddChild("UseCache", false);
        }
    }
    return root;
}

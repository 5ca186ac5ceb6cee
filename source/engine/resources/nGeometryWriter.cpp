// The geometry's NML form as written: the arrays as little-endian binary
// chunks, then the level-of-detail values and the material references.
#include "resources/nGeometry.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/Log.h"
#include "core/nMetaTag.h"

namespace {

// A temporary block for one binary chunk; null (with its line) when it
// cannot be had or would not fit a tag's 32-bit signed length.
std::unique_ptr<uint8_t[]> NewBuffer(uint64_t size, const char* failure)
{
    uint8_t* p = size <= 0x7FFFFFFF ? new (std::nothrow) uint8_t[size ? size : 1] : nullptr;
    if (!p)
        Bv::Log::Error() << failure;
    return std::unique_ptr<uint8_t[]>(p);
}

// Appends a binary "Data" child of size bytes, written by fill from the
// block's first byte; nothing but the failure line when no block can be had.
template <class Fill>
bool AddBlock(nMetaTag& chunk, uint64_t size, const char* failure, Fill fill)
{
    auto buffer = NewBuffer(size, failure);
    if (!buffer)
        return false;
    uint8_t* p = buffer.get();
    fill(p);
    chunk.AddDataChild(buffer.get(), int(size));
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

void Attach(nMetaTag* parent, nMetaTag* child)
{
    if (child && !parent->AddChild(child))
        delete child;
}

// One geometry's chunks under its root, one step per chunk in the written
// order. A chunk whose array does not match its count is left out.
struct Writer
{
    const nGeometry& g;
    nMetaTag& root;
    const uint32_t bindingCount = g.GetTotalBindingCount();

    void Vertices()
    {
        nMetaTag* chunk = root.AddChild("Vertex");
        if (!chunk)
            return;
        const uint32_t count = g.vertices.GetCount();
        chunk->AddChild("Count", int(count));
        AddBlock(*chunk, uint64_t(count) * 12, "Failed to allocate raw vertice buffer.\n", [&](uint8_t* p) {
            for (const nVector& v : g.vertices)
            {
                PutF32(p, v.x);
                PutF32(p, v.y);
                PutF32(p, v.z);
            }
        });
    }

    // Per polygon its corner count, its bindings and its material.
    void Polygons()
    {
        nMetaTag* chunk = root.AddChild("Polygon");
        if (!chunk)
            return;
        const uint32_t count = g.polygons.GetCount();
        chunk->AddChild("Count", int(count));
        chunk->AddChild("BindingCount", int(bindingCount));
        const uint64_t size = uint64_t(count) * 8 + uint64_t(bindingCount) * 4;
        AddBlock(*chunk, size, "Failed to allocate raw polygon buffer.\n", [&](uint8_t* p) {
            uint32_t offset = 0;
            for (const nPolygon& poly : g.polygons)
            {
                PutU32(p, poly.count);
                for (uint32_t j = 0; j < poly.count; ++j, ++offset)
                    PutU32(p, offset < g.bindings.GetCount() ? g.bindings[offset] : 0);
                PutU32(p, poly.material);
            }
        });
    }

    // Polygon or vertex normals, three signed bytes each.
    void Normals(const char* name, const nArray<nVector>& normals)
    {
        const uint32_t count = normals.GetCount();
        nMetaTag* chunk = root.AddChild(name);
        if (!chunk)
            return;
        chunk->AddChild("Count", int(count));
        AddBlock(*chunk, uint64_t(count) * 3, "Failed to allocate raw normal buffer.\n", [&](uint8_t* p) {
            for (const nVector& n : normals)
                EncodeNormal(p, n);
        });
    }

    void TangentFrames()
    {
        nMetaTag* chunk = root.AddChild("VTangent");
        if (!chunk)
            return;
        chunk->AddChild("Count", int(bindingCount));
        AddBlock(*chunk, uint64_t(bindingCount) * 6, "Failed to allocate raw tangent frame buffer.\n", [&](uint8_t* p) {
            for (const nTangentFrame& f : g.vertexTangentFrames)
            {
                EncodeNormal(p, f.tangent);
                EncodeNormal(p, f.bitangent);
            }
        });
    }

    // RGB floats, or RGBA when any colour is translucent; no count tag.
    void Colors()
    {
        bool alpha = false;
        for (const nColor& c : g.colors)
            alpha = alpha || c.a < 1.0f;
        const uint32_t stride = alpha ? 16 : 12;
        nMetaTag* chunk = root.AddChild("RGB");
        if (!chunk)
            return;
        AddBlock(*chunk, uint64_t(bindingCount) * stride, "Failed to allocate raw vertice buffer.\n", [&](uint8_t* p) {
            for (const nColor& c : g.colors)
            {
                PutF32(p, c.r);
                PutF32(p, c.g);
                PutF32(p, c.b);
                if (alpha)
                    PutF32(p, c.a);
            }
        });
    }

    // One data block per channel with a value per binding.
    void UVs()
    {
        uint32_t channels = 0;
        for (const auto& uv : g.uvs)
            if (uv.GetCount() == bindingCount)
                ++channels;
        if (!channels)
            return;
        nMetaTag* chunk = root.AddChild("UV");
        if (!chunk)
            return;
        chunk->AddChild("Count", int(channels));
        for (const auto& uv : g.uvs)
        {
            if (uv.GetCount() != bindingCount)
                continue;
            const bool added =
                AddBlock(*chunk, uint64_t(bindingCount) * 8, "Failed to allocate raw UVs buffer.\n", [&](uint8_t* p) {
                    for (const auto& e : uv)
                    {
                        PutF32(p, e.u);
                        PutF32(p, e.v);
                    }
                });
            if (!added)
                break;
        }
    }

    void Skin()
    {
        nMetaTag* chunk = root.AddChild("Skin");
        if (!chunk)
            return;
        SkinBones(*chunk);
        SkinBinds(*chunk);
        SkinWeights(*chunk);
    }

    void SkinBones(nMetaTag& chunk)
    {
        nMetaTag* bones = chunk.AddChild("Bones");
        if (!bones)
        {
            Bv::Log::Error() << "Failed to allocate bone id tag.\n";
            return;
        }
        for (const nString& id : g.boneIds)
            bones->AddChild("Id", id.GetText() ? id.GetText() : "");
    }

    // A bind per bone; one the geometry lacks is the identity.
    void SkinBinds(nMetaTag& chunk)
    {
        nMetaTag* binds = chunk.AddChild("Binds");
        if (!binds)
        {
            Bv::Log::Error() << "Failed to allocate bone binding tag.\n";
            return;
        }
        for (uint32_t i = 0; i < g.boneIds.GetCount(); ++i)
            Attach(binds, nMatrix4::ToMetaTag("Matrix", i < g.boneBinds.GetCount() ? g.boneBinds[i] : nMatrix4()));
    }

    // "b0,b1,b2,b3:w0,w1,w2,w3" per vertex, weights scaled to 0..255; a
    // vertex without a weight is written unskinned.
    void SkinWeights(nMetaTag& chunk)
    {
        nMetaTag* weights = chunk.AddChild("Weights");
        if (!weights)
            return;
        for (uint32_t i = 0; i < g.vertices.GetCount(); ++i)
        {
            const nSkinWeight w = i < g.skinWeights.GetCount() ? g.skinWeights[i] : nSkinWeight();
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

    // Only the values that differ from a fresh geometry's.
    void LevelsOfDetail()
    {
        if (!g.lodProxy.IsEmpty())
            root.AddChild("LodProxy", g.lodProxy.GetText());
        if (g.lodDistance != nGeometry::kDefaultLodDistance)
            root.AddChild("LodDistance", g.lodDistance);
        if (g.flags & nGeometry::FlagLodNull)
            root.AddChild("LodNull", true);
        if (!g.shadowProxy.IsEmpty())
            root.AddChild("ShadowProxy", g.shadowProxy.GetText());
        if (g.flags & nGeometry::FlagShadowNull)
            root.AddChild("ShadowNull", true);
    }

    // Every slot as a reference; the cache flag only when it is off.
    void Materials()
    {
        nMetaTag* materials = root.AddChild("Materials");
        if (!materials)
            return;
        for (const nMaterialSlot& slot : g.materialSlots)
        {
            nMetaTag* ref = materials->AddChild("MaterialRefEx");
            if (!ref)
                continue;
            ref->AddChild("Name", slot.path.GetText() ? slot.path.GetText() : "");
            if (!slot.useCache)
                ref->AddChild("UseCache", false);
        }
    }
};

} // namespace

nMetaTag* nGeometry::ToMetaTag() const
{
    if (!vertices.GetCount() || !polygons.GetCount() || !materialSlots.GetCount())
    {
        Bv::Log::Error() << "Cannot serialize '" << name << "', geometry is empty.\n";
        return nullptr;
    }
    nMetaTag* root = new (std::nothrow) nMetaTag("Geometry");
    if (!root)
    {
        Bv::Log::Error() << "Could not create root tag to serialize geometry '" << name << "'.\n";
        return nullptr;
    }
    Writer w{*this, *root};
    w.Vertices();
    w.Polygons();
    if (polygonNormals.GetCount() == polygons.GetCount())
        w.Normals("PNormal", polygonNormals);
    const uint32_t bindingCount = w.bindingCount;
    if (bindingCount && vertexNormals.GetCount() == bindingCount)
        w.Normals("VNormal", vertexNormals);
    if (bindingCount && vertexTangentFrames.GetCount() == bindingCount)
        w.TangentFrames();
    if (bindingCount && colors.GetCount() == bindingCount)
        w.Colors();
    if (bindingCount)
        w.UVs();
    if (boneIds.GetCount())
        w.Skin();
    w.LevelsOfDetail();
    w.Materials();
    return root;
}

/*
 * Shared code of the renderer-side resources: name comparison, copying a CPU geometry into an
 * nRenderGeometry with its bounds, bones, materials and proxies, and uploading a picture as a
 * texture. CopyFromGeometry keeps a per-thread chain of the geometries whose proxies are loading,
 * so a proxy that leads back to one of them is refused.
 */
#include "video/nRenderData.h"

#include <cstring>

#include "core/Log.h"
#include "resources/nGeometry.h"
#include "resources/nPicture.h"
#include "video/nRenderResourceFactory.h"

bool nRenderData::LoadFromFile(const char* path)
{
    (void)path;
    // There is no native format at this level, so every load takes the generic path unless a
    // renderer overrides this.
    return false;
}

bool nRenderData::NameEquals(const char* text) const
{
    const char* own = name.GetText();
    // A null own name and an empty one both match null text; against real text, a null own name
    // compares as empty.
    if (!text)
        return !own || !*own;
    return std::strcmp(own ? own : "", text) == 0;
}

nRenderGeometry::nRenderGeometry(const char* name) : nRenderData(name) {}

nRenderGeometry::~nRenderGeometry()
{
    ReleaseCopiedData();
}

void nRenderGeometry::ReleaseCopiedData()
{
    // First to last, before the array frees its slots.
    for (nSharedPtr<nRenderMaterial>& material : materials)
        material = nullptr;
    materials.Resize(0);
    lodProxy = nullptr;
    shadowProxy = nullptr;
    boneMatrices.Resize(0);
    boneBounds.Resize(0);
}

namespace {

// The geometries whose proxies this thread is loading, outermost first. A
// proxy chain that leads back to one of them would load for ever: the cache
// only learns a geometry once it is complete.
constexpr int kMaxProxyDepth = 32;
thread_local nString t_proxyChain[kMaxProxyDepth];
thread_local int t_proxyDepth = 0;

nString NormalProxyPath(const char* path)
{
    nString key = path;
    key.NormalizePath();
    return key;
}

nRenderGeometry* LoadProxy(nRenderResourceFactory* factory, const char* path, const nString& owner)
{
    const nString key = NormalProxyPath(path);
    // A full chain counts as a loop: no deeper proxy loads, which also caps the recursion at
    // kMaxProxyDepth.
    bool looping = t_proxyDepth >= kMaxProxyDepth;
    for (int i = 0; i < t_proxyDepth && !looping; ++i)
        looping = t_proxyChain[i] == key;
    if (looping)
    {
        Bv::Log::Error() << "Geometry proxy '" << path << "' of '" << owner
                         << "' leads back to a geometry being loaded, ignored.\n";
        return nullptr;
    }
    return factory->LoadGeometry(path, false, nullptr);
}

// Holds a geometry's name on the chain while its proxies load.
class ProxyChainEntry
{
public:
    // When the chain is full, nothing is pushed, and m_pushed keeps the destructor from popping,
    // so the depth stays balanced.
    explicit ProxyChainEntry(const nString& name) : m_pushed(t_proxyDepth < kMaxProxyDepth)
    {
        if (m_pushed)
            t_proxyChain[t_proxyDepth++] = NormalProxyPath(name.GetText());
    }
    ~ProxyChainEntry()
    {
        if (m_pushed)
            t_proxyChain[--t_proxyDepth] = "";
    }
    ProxyChainEntry(const ProxyChainEntry&) = delete;
    ProxyChainEntry& operator=(const ProxyChainEntry&) = delete;

private:
    bool m_pushed;
};

} // namespace

bool nRenderGeometry::CopyFromGeometry(nRenderResourceFactory* factory, const nGeometry& geometry)
{
    ReleaseCopiedData();
    name = geometry.name;
    flags = geometry.flags;
    lodDistance = geometry.lodDistance;

    nMinMax box = geometry.ComputeMinMax(nullptr);
    boundsMin = nVector(box.min.x, box.min.y, box.min.z, 1.0f);
    boundsMax = nVector(box.max.x, box.max.y, box.max.z, 1.0f);
    // The center is the midpoint of the box: min (0, 0, 0) and max (2, 4, 6) give a center of (1,
    // 2, 3).
    center = nVector((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f, 1.0f);

    const uint32_t bones = geometry.boneBinds.GetCount();
    if (bones && !boneMatrices.Resize(bones))
        return false;
    for (uint32_t i = 0; i < bones; ++i)
        boneMatrices[i] = geometry.boneBinds[i];
    // Bone bounds are optional: when they cannot be computed, the array is emptied and the copy
    // still succeeds.
    if (bones && !geometry.ComputeBoneMinMax(boneBounds))
        boneBounds.Resize(0);

    // Without a factory, only the factory-free data is copied; the materials and proxies stay
    // empty.
    if (!factory)
        return true;
    const uint32_t slots = geometry.materialSlots.GetCount();
    if (slots && !materials.Resize(slots))
        return false;
    for (uint32_t i = 0; i < slots; ++i)
    {
        const nMaterialSlot& slot = geometry.materialSlots[i];
        // A slot that does not use the cache asks for a bypassing load; a failed load leaves that
        // slot null.
        materials[i] = factory->LoadMaterial(slot.path.GetText(), !slot.useCache, nullptr);
    }
    // The entry is pushed after the materials and before the proxies. While geometry A loads proxy
    // B, the chain holds A; if B's Setup goes through CopyFromGeometry and names A as its proxy,
    // LoadProxy finds A and returns null.
    const ProxyChainEntry entry(name);
    if (!geometry.lodProxy.IsTextEmpty())
        lodProxy = LoadProxy(factory, geometry.lodProxy.GetText(), name);
    if (!geometry.shadowProxy.IsTextEmpty())
        shadowProxy = LoadProxy(factory, geometry.shadowProxy.GetText(), name);
    return true;
}

void nRenderMaterial::SetTexture(uint32_t stage, nRenderTexture* texture)
{
    if (stage < kStageCount)
        textures[stage] = texture;
}

bool nRenderTexture::CreateFromPicture(nRenderTexture& texture, nPicture& picture)
{
    Bv::Log::Headline() << "Create render texture '" << picture.GetName() << "'."
                        << "\n";
    texture.name = picture.GetName();
    return texture.Upload(picture.GetBuffer(), picture.GetWidth(), picture.GetHeight(), 0, 0, 2);
}

#include "video/nRenderData.h"

#include <cstring>

#include "core/Log.h"
#include "resources/nGeometry.h"
#include "resources/nPicture.h"
#include "video/nRenderResourceFactory.h"

bool nRenderData::LoadFromFile(const char* path)
{
    (void)path;
    return false;
}

bool nRenderData::NameEquals(const char* text) const
{
    const char* own = name.GetText();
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
    for (uint32_t i = 0; i < materials.GetCount(); ++i)
    {
        nSharedObject::Release(materials[i]);
        materials[i] = nullptr;
    }
    materials.Resize(0);
    nSharedObject::Release(lodProxy);
    lodProxy = nullptr;
    nSharedObject::Release(shadowProxy);
    shadowProxy = nullptr;
    boneMatrices.Resize(0);
    boneBounds.Resize(0);
}

namespace {

template <class T>
T* Retained(T* object)
{
    if (object)
        object->AddRef();
    return object;
}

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
    center = nVector((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f, 1.0f);

    const uint32_t bones = geometry.boneBinds.GetCount();
    if (bones && !boneMatrices.Resize(bones))
        return false;
    for (uint32_t i = 0; i < bones; ++i)
        boneMatrices[i] = geometry.boneBinds[i];
    if (bones && !geometry.ComputeBoneMinMax(boneBounds))
        boneBounds.Resize(0);

    if (!factory)
        return true;
    const uint32_t slots = geometry.materialSlots.GetCount();
    if (slots && !materials.Resize(slots))
        return false;
    for (uint32_t i = 0; i < slots; ++i)
    {
        const nMaterialSlot& slot = geometry.materialSlots[i];
        materials[i] = Retained(factory->LoadMaterial(slot.path.GetText(), !slot.useCache, nullptr));
    }
    if (!geometry.lodProxy.IsTextEmpty())
        lodProxy = Retained(factory->LoadGeometry(geometry.lodProxy.GetText(), false, nullptr));
    if (!geometry.shadowProxy.IsTextEmpty())
        shadowProxy = Retained(factory->LoadGeometry(geometry.shadowProxy.GetText(), false, nullptr));
    return true;
}

nRenderMaterial::~nRenderMaterial()
{
    for (uint32_t i = kStageCount; i-- > 0;)
    {
        nSharedObject::Release(textures[i]);
        textures[i] = nullptr;
    }
}

void nRenderMaterial::SetTexture(uint32_t stage, nRenderTexture* texture)
{
    if (stage >= kStageCount || textures[stage] == texture)
        return;
    if (texture)
        texture->AddRef();
    nSharedObject::Release(textures[stage]);
    textures[stage] = texture;
}

bool nRenderTexture::CreateFromPicture(nRenderTexture& texture, nPicture& picture)
{
    Bv::Log::Out() << "[H] " << "Create render texture '" << picture.GetName() << "'." << "\n";
    texture.name = picture.GetName();
    return texture.Upload(picture.GetBuffer(), picture.GetWidth(), picture.GetHeight(), 0, 0, 2);
}

// The "Terrain" form of terrains: size, material, texture layers, blend map
// and the heightmap's grid and raw height file.

#include <new>
#include <string_view>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "platform/io/nIEmbeddedResourceHandler.h"
#include "scene/nItemForm.h"
#include "scene/nTerrain.h"

namespace {

const char* const kAxisNames[] = {"XZ", "XY", "ZY"};

void ReadString(const nMetaTag& child, nString& field)
{
    if (const char* text = nItemForm::ReadText(child))
        field = nString(text);
}

// One "Layer": its fields in file order, then placed by its "Index" (absent
// or out of range: layer 0).
void ReadLayer(const nMetaTag& tag, nTerrain::Layer (&layers)[4])
{
    nTerrain::Layer layer;
    int index = 0;
    for (const nMetaTag* child : tag.GetChildren())
    {
        if (!child)
            continue;
        const nString& name = child->GetName();
        if (name == "Index")
            nItemForm::ReadInt(*child, index);
        else if (name == "Diffuse")
            ReadString(*child, layer.diffuse);
        else if (name == "Normal")
            ReadString(*child, layer.normal);
        else if (name == "Specular")
            ReadString(*child, layer.specular);
        else if (name == "Self")
            ReadString(*child, layer.self);
        else if (name == "UVAngle")
            nItemForm::ReadFloat(*child, layer.uvAngle);
        else if (name == "UVTiling")
            nItemForm::ReadFloat(*child, layer.uvTiling);
        else if (name == "UVAxis")
        {
            const char* text = nItemForm::ReadText(*child);
            for (int axis = 0; text && axis < 3; ++axis)
                if (std::string_view(text) == kAxisNames[axis])
                    layer.uvAxis = nTerrain::UVAxis(axis);
        }
        else
            nItemForm::ReportUnknown(*child, "Layer");
    }
    layers[index >= 0 && index < 4 ? index : 0] = layer;
}

nMetaTag* WriteLayer(const nTerrain::Layer& layer, int index)
{
    nMetaTag* tag = new (std::nothrow) nMetaTag("Layer");
    bool ok = tag && tag->AddChild("Index", index);
    const struct
    {
        const char* name;
        const nString& path;
    } paths[] = {{"Diffuse", layer.diffuse}, {"Normal", layer.normal}, {"Specular", layer.specular},
                 {"Self", layer.self}};
    for (const auto& entry : paths)
        if (ok && !entry.path.IsEmpty())
            ok = tag->AddChild(entry.name, entry.path.GetText()) != nullptr;
    const int axis = int(layer.uvAxis);
    ok = ok && tag->AddChild("UVAngle", layer.uvAngle) && tag->AddChild("UVTiling", layer.uvTiling) &&
         tag->AddChild("UVAxis", kAxisNames[axis >= 0 && axis < 3 ? axis : 0]);
    if (!ok)
    {
        delete tag;
        Bv::Log::Out() << "[!] Failed to serialize terrain layer " << index << ".\n";
        return nullptr;
    }
    return tag;
}

} // namespace

bool nTerrain::ReadHeightmapTag(const nMetaTag& tag)
{
    int cellsX = 0;
    int cellsZ = 0;
    float resolution = 0.0f;
    const char* data = nullptr;
    int present = 0;
    for (const nMetaTag* child : tag.GetChildren())
    {
        if (!child)
            continue;
        const nString& name = child->GetName();
        if (name == "Width" && child->GetType() == nVariant::TypeInt)
            present |= child->GetValue().GetInt(cellsX) ? 1 : 0;
        else if (name == "Height" && child->GetType() == nVariant::TypeInt)
            present |= child->GetValue().GetInt(cellsZ) ? 2 : 0;
        // A resolution that is not finite would reach every page matrix.
        else if (name == "Resolution" && child->GetType() == nVariant::TypeFloat)
            present |= nItemForm::ReadFloat(*child, resolution) ? 4 : 0;
        else if (name == "Data" && (data = nItemForm::ReadText(*child)) != nullptr)
            present |= 8;
    }
    // All four, or no heightmap; the allocation logs its own refusal.
    if (present != 15 || !AllocateHeightmap(cellsX, cellsZ, resolution))
        return false;
    heightmapPath = nString(data);
    return true;
}

bool nTerrain::FromMetaTag(const nMetaTag* tag)
{
    if (!nItemForm::CheckRoot(tag, "Terrain", "[!] Could not parse terrain, incorrect root tag"))
        return false;
    bool ok = true;
    for (const nMetaTag* child : tag->GetChildren())
    {
        if (!child)
            continue;
        const nString& name = child->GetName();
        if (name == "Item")
            ok = nItemForm::Read(*this, child) && ok;
        else if (name == "Width")
            nItemForm::ReadFloat(*child, width);
        else if (name == "Height")
            nItemForm::ReadFloat(*child, height);
        else if (name == "Material")
        {
            nString path;
            // The handler reads the embedded tag; it takes it unqualified.
            if (nIEmbeddedResourceHandler::GetInstance()->ExtractMaterial(path, const_cast<nMetaTag*>(child),
                                                                           "terrain", 0))
                materialName = path;
        }
        else if (name == "MaterialName")
            ReadString(*child, materialName);
        else if (name == "Layers")
        {
            for (const nMetaTag* layer : child->GetChildren())
                if (layer && layer->GetName() == "Layer")
                    ReadLayer(*layer, layers);
        }
        else if (name == "Blendmap")
            ReadString(*child, blendMap);
        else if (name == "Heightmap")
            ReadHeightmapTag(*child);
        else
            nItemForm::ReportUnknown(*child, "Terrain");
    }
    return ok;
}

nMetaTag* nTerrain::ToMetaTag()
{
    nMetaTag* tag =
        nItemForm::WriteKindRoot("Terrain", *this, "[!] Could not serialize terrain. Failed to create root tag.\n");
    if (!tag)
        return nullptr;
    tag->AddChild("Width", width);
    tag->AddChild("Height", height);
    if (!materialName.IsEmpty())
        tag->AddChild("MaterialName", materialName.GetText());
    if (nMetaTag* list = tag->AddChild("Layers"))
        for (int i = 0; i < 4; ++i)
            nItemForm::Attach(list, WriteLayer(layers[i], i));
    tag->AddChild("Blendmap", blendMap.IsEmpty() ? "" : blendMap.GetText());
    // A terrain without a grid has no heightmap a reader could allocate.
    if (m_cellsX > 0 && m_cellsZ > 0)
    {
        if (nMetaTag* heightmap = tag->AddChild("Heightmap"))
        {
            heightmap->AddChild("Width", int(m_cellsX));
            heightmap->AddChild("Height", int(m_cellsZ));
            heightmap->AddChild("Resolution", m_cellSize);
            heightmap->AddChild("Data", heightmapPath.IsEmpty() ? "" : heightmapPath.GetText());
        }
    }
    return tag;
}

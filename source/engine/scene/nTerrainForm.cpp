// The "Terrain" form of terrains: size, material, texture layers, blend map
// and the heightmap's grid and raw height file.

#include <cstddef>
#include <new>
#include <string_view>

#include "core/Log.h"
#include "core/nMetaFieldDesc.h"
#include "core/nMetaTag.h"
#include "platform/io/nIEmbeddedResourceHandler.h"
#include "scene/nItemForm.h"
#include "scene/nTerrain.h"

namespace {

// The UVAxis value indexes this table, for reading names and for writing them.
const char* const kAxisNames[] = {"XZ", "XY", "ZY"};

// The item forms' reads as table rows: a refused value keeps the field.
void FloatField(const nMetaTag& child, void* field)
{
    nItemForm::ReadFloat(child, *static_cast<float*>(field));
}

void IntField(const nMetaTag& child, void* field)
{
    nItemForm::ReadInt(child, *static_cast<int*>(field));
}

// A string tag's text; any other kind keeps the field.
void TextField(const nMetaTag& child, void* field)
{
    if (const char* text = nItemForm::ReadText(child))
        *static_cast<nString*>(field) = nString(text);
}

// An axis by name; an unknown name keeps the field.
void AxisField(const nMetaTag& child, void* field)
{
    const char* text = nItemForm::ReadText(child);
    // The loop does not run for a non-text tag; e.g. "XY" sets UVAxis 1.
    for (int axis = 0; text && axis < 3; ++axis)
        if (std::string_view(text) == kAxisNames[axis])
            *static_cast<nTerrain::UVAxis*>(field) = nTerrain::UVAxis(axis);
}

// One "Layer" and the slot it names.
struct LayerValues
{
    nTerrain::Layer layer;
    int index = 0;
};

// Each row holds the offset of the LayerValues member that its reader casts and fills.
#define LAYER_FIELD(name, field, reader) \
    {nMetaFieldDesc::KindCustom, name, uint32_t(offsetof(LayerValues, field)), nullptr, reader}

// The row of zeros marks the end of the table.
const nMetaFieldDesc kLayerFields[] = {
    LAYER_FIELD("Index", index, IntField),
    LAYER_FIELD("Diffuse", layer.diffuse, TextField),
    LAYER_FIELD("Normal", layer.normal, TextField),
    LAYER_FIELD("Specular", layer.specular, TextField),
    LAYER_FIELD("Self", layer.self, TextField),
    LAYER_FIELD("UVAngle", layer.uvAngle, FloatField),
    LAYER_FIELD("UVTiling", layer.uvTiling, FloatField),
    LAYER_FIELD("UVAxis", layer.uvAxis, AxisField),
    {0, nullptr, 0, nullptr},
};

#undef LAYER_FIELD

// One "Layer": its fields in file order, then placed by its "Index" (absent
// or out of range: layer 0).
void ReadLayer(const nMetaTag& tag, nTerrain::Layer (&layers)[4])
{
    // A fresh record per tag: fields the tag omits take Layer's defaults, and the whole slot is
    // replaced with them.
    LayerValues values;
    for (const nMetaTag* child : tag.GetChildren())
        if (child && !FieldFromMetaTag(*child, &values, kLayerFields, {}))
            nItemForm::ReportUnknown(*child, "Layer");
    // E.g. Index 5 or −1 lands in slot 0 and overwrites it.
    layers[values.index >= 0 && values.index < 4 ? values.index : 0] = values.layer;
}

// A heightmap's four values and which of them were given: all four, or the
// terrain keeps no heightmap. Other tags are passed over silently.
struct HeightmapValues
{
    // The bits of present: Width 1, Height 2, Resolution 4, Data 8; 15 means all four were given.
    int cellsX = 0;
    int cellsZ = 0;
    float resolution = 0.0f;
    const char* data = nullptr;
    int present = 0;
};

HeightmapValues& HeightmapOf(void* record)
{
    return *static_cast<HeightmapValues*>(record);
}

const nMetaFieldDesc kHeightmapFields[] = {
    {nMetaFieldDesc::KindCustom, "Width", 0, nullptr,
     [](const nMetaTag& c, void* r) {
         // A Width of any kind other than int is passed over; the bit is set only when GetInt
         // succeeds.
         if (c.GetType() == nVariant::TypeInt)
             HeightmapOf(r).present |= c.GetValue().GetInt(HeightmapOf(r).cellsX) ? 1 : 0;
     }},
    {nMetaFieldDesc::KindCustom, "Height", 0, nullptr,
     [](const nMetaTag& c, void* r) {
         if (c.GetType() == nVariant::TypeInt)
             HeightmapOf(r).present |= c.GetValue().GetInt(HeightmapOf(r).cellsZ) ? 2 : 0;
     }},
    // A resolution that is not finite would reach every page matrix.
    {nMetaFieldDesc::KindCustom, "Resolution", 0, nullptr,
     [](const nMetaTag& c, void* r) {
         if (c.GetType() == nVariant::TypeFloat)
             HeightmapOf(r).present |= nItemForm::ReadFloat(c, HeightmapOf(r).resolution) ? 4 : 0;
     }},
    {nMetaFieldDesc::KindCustom, "Data", 0, nullptr,
     [](const nMetaTag& c, void* r) {
         // A later Data tag replaces the pointer.
         if ((HeightmapOf(r).data = nItemForm::ReadText(c)) != nullptr)
             HeightmapOf(r).present |= 8;
     }},
    {0, nullptr, 0, nullptr},
};

nMetaTag* WriteLayer(const nTerrain::Layer& layer, int index)
{
    // Once any AddChild fails, the following adds are skipped and the partly built tag is deleted.
    nMetaTag* tag = new (std::nothrow) nMetaTag("Layer");
    bool ok = tag && tag->AddChild("Index", index);
    const struct
    {
        const char* name;
        const nString& path;
    } paths[] = {{"Diffuse", layer.diffuse}, {"Normal", layer.normal}, {"Specular", layer.specular},
                 {"Self", layer.self}};
    // Empty paths are left out, and a reader then keeps them empty.
    for (const auto& entry : paths)
        if (ok && !entry.path.IsEmpty())
            ok = tag->AddChild(entry.name, entry.path.GetText()) != nullptr;
    const int axis = int(layer.uvAxis);
    ok = ok && tag->AddChild("UVAngle", layer.uvAngle) && tag->AddChild("UVTiling", layer.uvTiling) &&
         tag->AddChild("UVAxis", kAxisNames[axis >= 0 && axis < 3 ? axis : 0]);
    if (!ok)
    {
        delete tag;
        Bv::Log::Error() << "Failed to serialize terrain layer " << index << ".\n";
        return nullptr;
    }
    return tag;
}

} // namespace

// Only the grid is allocated here, with every height at 0; the file at heightmapPath is read later
// by RenderSetup. If any of the four values is missing, neither the grid nor the path changes.
bool nTerrain::ReadHeightmapTag(const nMetaTag& tag)
{
    HeightmapValues values;
    for (const nMetaTag* child : tag.GetChildren())
        if (child)
            FieldFromMetaTag(*child, &values, kHeightmapFields, {});
    // All four, or no heightmap; the allocation logs its own refusal.
    if (values.present != 15 || !AllocateHeightmap(values.cellsX, values.cellsZ, values.resolution))
        return false;
    heightmapPath = nString(values.data);
    return true;
}

bool nTerrain::FromMetaTag(const nMetaTag* tag)
{
    // A missing tag or a wrong root name logs the message and stops before any field is read.
    if (!nItemForm::CheckRoot(tag, "Terrain", "Could not parse terrain, incorrect root tag"))
        return false;
    // The terrain's own tags, read into the terrain itself.
    static const nMetaFieldDesc kTerrainFields[] = {
        {nMetaFieldDesc::KindCustom, "Width", 0, nullptr,
         [](const nMetaTag& c, void* t) {
             nItemForm::ReadFloat(c, static_cast<nTerrain*>(t)->width);
         }},
        {nMetaFieldDesc::KindCustom, "Height", 0, nullptr,
         [](const nMetaTag& c, void* t) {
             nItemForm::ReadFloat(c, static_cast<nTerrain*>(t)->height);
         }},
        {nMetaFieldDesc::KindCustom, "Material", 0, nullptr,
         [](const nMetaTag& c, void* t) {
             nString path;
             // The handler reads the embedded tag; it takes it unqualified.
             if (nIEmbeddedResourceHandler::GetInstance()->ExtractMaterial(path, const_cast<nMetaTag*>(&c), "terrain",
                                                                           0))
                 static_cast<nTerrain*>(t)->materialName = path;
         }},
        {nMetaFieldDesc::KindCustom, "MaterialName", 0, nullptr,
         [](const nMetaTag& c, void* t) {
             TextField(c, &static_cast<nTerrain*>(t)->materialName);
         }},
        {nMetaFieldDesc::KindCustom, "Layers", 0, nullptr,
         [](const nMetaTag& c, void* t) {
             for (const nMetaTag* layer : c.GetChildren())
                 if (layer && layer->GetName() == "Layer")
                     ReadLayer(*layer, static_cast<nTerrain*>(t)->layers);
         }},
        {nMetaFieldDesc::KindCustom, "Blendmap", 0, nullptr,
         [](const nMetaTag& c, void* t) {
             TextField(c, &static_cast<nTerrain*>(t)->blendMap);
         }},
        {nMetaFieldDesc::KindCustom, "Heightmap", 0, nullptr,
         [](const nMetaTag& c, void* t) {
             // A refused heightmap is not a failure of the form: the return value is dropped and
             // reading goes on.
             static_cast<nTerrain*>(t)->ReadHeightmapTag(c);
         }},
        {0, nullptr, 0, nullptr},
    };
    bool ok = true;
    for (const nMetaTag* child : tag->GetChildren())
    {
        if (!child)
            continue;
        // Read runs before the && so every Item child is read even after an earlier one has
        // failed; ok stays false once any has failed.
        if (child->GetName() == "Item")
            ok = nItemForm::Read(*this, child) && ok;
        else if (!FieldFromMetaTag(*child, this, kTerrainFields, {}))
            nItemForm::ReportUnknown(*child, "Terrain");
    }
    return ok;
}

nMetaTag* nTerrain::ToMetaTag()
{
    nMetaTag* tag =
        nItemForm::WriteKindRoot("Terrain", *this, "Could not serialize terrain. Failed to create root tag.\n");
    if (!tag)
        return nullptr;
    // These additions are not checked: a failed child is simply absent from the written tag.
    tag->AddChild("Width", width);
    tag->AddChild("Height", height);
    if (!materialName.IsEmpty())
        tag->AddChild("MaterialName", materialName.GetText());
    if (nMetaTag* list = tag->AddChild("Layers"))
        for (int i = 0; i < 4; ++i)
            nItemForm::Attach(list, WriteLayer(layers[i], i));
    // The blend map is written even when empty, as "".
    tag->AddChild("Blendmap", blendMap.IsEmpty() ? "" : blendMap.GetText());
    // A terrain without a grid has no heightmap a reader could allocate.
    if (m_cellsX > 0 && m_cellsZ > 0)
    {
        if (nMetaTag* heightmap = tag->AddChild("Heightmap"))
        {
            heightmap->AddChild("Width", int(m_cellsX));
            heightmap->AddChild("Height", int(m_cellsZ));
            heightmap->AddChild("Resolution", m_cellSize);
            // An empty path is written as "", which a reader counts as present; RenderSetup then
            // passes null to LoadHeightmap, so the heights stay at 0.
            heightmap->AddChild("Data", heightmapPath.IsEmpty() ? "" : heightmapPath.GetText());
        }
    }
    return tag;
}

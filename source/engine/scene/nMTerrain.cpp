/*
 * Wraps the terrain as a scene member. Before the shared set-up it hands the terrain's height
 * samples to every heightmap shape in the body's description, and its form is an "MTerrain" tag
 * with a "Terrain" child.
 */
#include "scene/nMTerrain.h"

#include "physics/nPhysicShape.h"
#include "scene/nItemForm.h"

namespace {

const char* const kMTerrainRoots[] = {"MTerrain", nullptr};

} // namespace

nMTerrain::nMTerrain()
{
    SetItemType(ItemTypeTerrain);
    nTerrain::SetOwner(this);
}

void nMTerrain::Setup(nPhysicWorld* world)
{
    // This is skipped without a physics world or an existing body. Sample counts are the cell
    // counts plus one on each axis: 64 by 32 cells give 65 by 33 heights.
    if (world && GetPhysicItem())
    {
        for (nPhysicShape* shape : GetPhysicDesc().shapes)
            if (shape && shape->type == nPhysicShapeType::Heightmap)
                shape->SetHeightfield(GetHeights(), GetCellsX() + 1, GetCellsZ() + 1, 1.0f);
    }
    nMItem::Setup(world);
}

bool nMTerrain::FromMetaTag(const nMetaTag* tag)
{
    return m_form.ReadKind(*this, tag, kMTerrainRoots, "could not parse managed terrain, incorrect root tag", "MTerrain",
                           [this](const nMetaTag& child) {
                               if (!(child.GetName() == "Terrain"))
                                   return nManagedForm::ChildUnknown;
                               return nTerrain::FromMetaTag(&child) ? nManagedForm::ChildRead
                                                                    : nManagedForm::ChildFailed;
                           });
}

nMetaTag* nMTerrain::ToMetaTag()
{
    nMetaTag* tag = m_form.WriteKind(*this, "MTerrain", "Could not create root tag to serialize.\n");
    nItemForm::Attach(tag, nTerrain::ToMetaTag());
    return tag;
}

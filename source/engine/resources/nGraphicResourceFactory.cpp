/*
 * Loads a geometry or a material by path. A null path fails. A geometry path that
 * IsGeneratedGeometryPath accepts is generated instead of read. Any other path is loaded as an NML
 * file, and its first root tag goes to the resource's FromMetaTag.
 */
#include "resources/nGraphicResourceFactory.h"

#include "core/nMetaFile.h"
#include "resources/ProceduralGeometry.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"

namespace {

const nMetaTag* FirstRoot(const nMetaFile& file)
{
    // A file with no roots gives null, so both loaders return false instead of reading.
    const nList<nMetaTag*>::Node* head = file.GetRoots().GetHead();
    return head ? head->value : nullptr;
}

} // namespace

bool LoadGeometryFromFile(const char* path, nGeometry& geometry)
{
    if (!path)
        return false;
    if (IsGeneratedGeometryPath(path))
        return GenerateSystemGeometry(geometry, path);
    nMetaFile file;
    if (!nMetaFile::Load(path, file, true))
        return false;
    const nMetaTag* root = FirstRoot(file);
    return root && geometry.FromMetaTag(*root);
}

bool LoadMaterialFromFile(const char* path, nMaterial& material)
{
    if (!path)
        return false;
    nMetaFile file;
    if (!nMetaFile::Load(path, file, true))
        return false;
    const nMetaTag* root = FirstRoot(file);
    return root && material.FromMetaTag(*root);
}

/*
 * Resets and sizes the mesh arrays and checks indices after reading. Clear empties every array and
 * proxy name and restores lodDistance. It keeps name and any flag bits other than FlagLodNull and
 * FlagShadowNull. Validate rejects a binding outside the vertex array but repairs out-of-range
 * materials.
 */
#include "resources/nGeometry.h"

#include "core/Log.h"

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

// Bindings are freed along with the old polygon counts. SetupPolygonBindings must run afterwards,
// as Prepare does, before any binding is written.
bool nGeometry::SetPolygonCount(uint32_t count)
{
    bindings.Free();
    return polygons.Resize(count);
}

// boneIds and boneBinds share one count. If boneBinds fails to resize, false is returned with
// boneIds already resized.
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

// Counts every channel that has data, not a leading run. Channels 1 and 2 without channel 0 count
// as 2.
uint32_t nGeometry::GetUVChannelCount() const
{
    uint32_t n = 0;
    for (const auto& uv : uvs)
        if (uv.GetData())
            ++n;
    return n;
}

bool nGeometry::Validate()
{
    const uint32_t vertexCount = vertices.GetCount();
    // The first bad binding stops the check before any material is remapped.
    for (uint32_t b = 0; b < bindings.GetCount(); ++b)
    {
        if (bindings[b] >= vertexCount)
        {
            Bv::Log::Error() << "Binding " << b << " of geometry '" << name << "' names vertex "
                             << uint64_t(bindings[b]) << " of " << vertexCount << " vertice.\n";
            return false;
        }
    }
    uint32_t remapped = 0;
    for (nPolygon& p : polygons)
    {
        // Material 0 is accepted even with no slots. With 2 slots, material 5 becomes 0 and is
        // counted.
        if (p.material >= materialSlots.GetCount() && p.material != 0)
        {
            p.material = 0;
            ++remapped;
        }
    }
    if (remapped)
        Bv::Log::Warning() << remapped << " polygon(s) of geometry '" << name
                           << "' reference a material outside of the material table, using material 0.\n";
    return true;
}

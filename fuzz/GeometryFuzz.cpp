// Feeds arbitrary NML text to the geometry and material readers, then
// through everything that trusts a geometry once read: the triangle lists,
// the derived tables and the writers.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "resources/nTrilist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    Bv::Log::SetCurrent(&log);
    Fuzz::ForEachRoot(data, size, [](const nMetaTag& root) {
        std::unique_ptr<nMaterial> material(new nMaterial());
        if (material->FromMetaTag(root))
            std::unique_ptr<nMetaTag> materialTag(material->ToMetaTag());
        nGeometry geometry;
        geometry.name = "fuzz";
        if (!geometry.FromMetaTag(root))
            return;
        nAutoList<nTrilist*> lists;
        BuildTrilists(geometry, lists);
        nArray<nArray<nVertexPair>> pairs;
        geometry.ComputeVertexToVertexTable(pairs, nullptr);
        nArray<nMinMax> bones;
        geometry.ComputeBoneMinMax(bones);
        std::unique_ptr<nMetaTag> written(geometry.ToMetaTag());
    });
    return 0;
}

// Feeds arbitrary NML text to the geometry and material readers, then
// through everything that trusts a geometry once read: the triangle lists,
// the derived tables and the writers.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "resources/nTrilist.h"

namespace {

class SilentLog : public Bv::Log
{
public:
	void Output(const char*, int8_t) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static SilentLog log;
	Bv::Log::SetCurrent(&log);
	if (size > (1u << 20))
		return 0;
	nMetaFile file;
	if (!nMetaFile::Parse(reinterpret_cast<const char*>(data), int(size), file))
		return 0;
	for (const nMetaTag* root : file.GetRoots())
	{
		if (!root)
			continue;
		std::unique_ptr<nMaterial> material(new nMaterial());
		if (material->FromMetaTag(*root))
			std::unique_ptr<nMetaTag> materialTag(material->ToMetaTag());
		nGeometry geometry;
		geometry.name = "fuzz";
		if (!geometry.FromMetaTag(*root))
			continue;
		nAutoList<nTrilist*> lists;
		BuildTrilists(geometry, lists);
		nArray<nArray<nVertexPair>> pairs;
		geometry.ComputeVertexToVertexTable(pairs, nullptr);
		nArray<nMinMax> bones;
		geometry.ComputeBoneMinMax(bones);
		std::unique_ptr<nMetaTag> written(geometry.ToMetaTag());
	}
	return 0;
}

// Feeds arbitrary NML text to the geometry reader, builds the raytracer's
// polygon tree over whatever it read and traces a fixed fan of rays through
// it: degenerate, non-finite and out-of-range polygons must stay out.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "raytracer/nGeometryBIH.h"
#include "raytracer/nRayHit.h"
#include "resources/nGeometry.h"
#include "resources/nGraphicResourceFactory.h"
#include "resources/nMaterial.h"

namespace {

// Every material path gives the same double-sided material.
class OneMaterialFactory : public nGraphicResourceFactory
{
public:
    OneMaterialFactory() { m_material->renderFlags = nRenderFlagDoubleSided; }
    nPicture* LoadPicture(const char*) override { return nullptr; }
    nGeometry* LoadGeometry(const char*) override { return nullptr; }
    nMaterial* LoadMaterial(const char*) override { return m_material.Get(); }
    nShader* LoadShader(const char*) override { return nullptr; }
    nParticleModel* LoadParticleModel(const char*) override { return nullptr; }

private:
    nSharedPtr<nMaterial> m_material{new nMaterial()};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    static OneMaterialFactory factory;
    Bv::Log::SetCurrent(&log);
    Fuzz::ForEachRoot(data, size, [](const nMetaTag& root) {
        nSharedPtr<nGeometry> geometry(new nGeometry());
        if (!geometry->FromMetaTag(root))
            return;
        nGeometryBIH tree;
        if (!tree.Build(&factory, geometry.Get()))
            return;
        const nMinMax& box = tree.GetBounds();
        const nVector centre = box.GetCenter();
        for (int i = 0; i < 64; ++i)
        {
            const float a = float(i) * 0.3927f, b = float(i % 7) * 0.45f - 1.3f;
            const nVector d(std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b));
            nRayHit hit;
            tree.Intersect(hit, centre - d * 1000.0f, d, 0.0f);
            if (hit.found && !(std::isfinite(hit.t) && hit.polygon >= 0 &&
                               uint32_t(hit.polygon) < geometry->polygons.GetCount()))
                __builtin_trap();
        }
    });
    return 0;
}

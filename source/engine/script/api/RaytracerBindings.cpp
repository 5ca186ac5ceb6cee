/*
 * Binds a software raytracer to scripts. A script creates and owns one, adjusts antialiasing,
 * global illumination and interlacing, attaches a scene, then traces a frame into a TGA file. Each
 * setter copies the current settings, changes only its own fields and writes the whole record
 * back, so fields it does not name are kept. Trace checks the requested size before rendering and
 * reports every failure as false.
 */
#include "script/api/RaytracerBindings.h"

#include <cstdint>
#include <limits>
#include <new>

#include "core/Log.h"
#include "raytracer/nSoftRaytracer.h"
#include "resources/PictureTGA.h"
#include "resources/nPicture.h"
#include "scene/nScene.h"
#include "script/EngineKinds.h"
#include "script/api/ApiKinds.h"
#include "script/NativeFunction.h"
#include "script/base/ObjectType.h"
#include "video/nResourceFactories.h"

namespace {

// Passed as the upper bound to ClampCount, so no cap below the 32-bit range is added here; the
// setter's own bounds apply afterwards.
constexpr uint32_t kAnyCount = std::numeric_limits<uint32_t>::max();

// The script owns the raytracer it makes: its managed reference deletes it.
NativeRef<objectTypeRaytracer> NewRaytracer(nResourceFactories& factories)
{
    NativeRef<objectTypeRaytracer> ref;
    ref.object = new (std::nothrow) nSoftRaytracer(factories.GetGraphicFactory());
    // A failed nothrow allocation gives an unmanaged null reference rather than a script error.
    ref.managed = ref.object != nullptr;
    return ref;
}

// Counts arrive as 64-bit script integers: they saturate into the record,
// whose setter then keeps them in its bounds.
void RaytracerSetAntialias(nRaytracer& rt, bool enable, int64_t grid, float threshold, bool jitter)
{
    // Read-modify-write: interlace and GI settings set earlier survive this call.
    nRaytracerSettings s = rt.GetSettings();
    s.Antialias = enable ? 1 : 0;
    s.AntialiasGrid = nRaytracerSettings::ClampCount(grid, kAnyCount);
    s.AntialiasThreshold = threshold;
    s.AntialiasJitter = jitter ? 1 : 0;
    rt.SetSettings(s);
}

void RaytracerSetGlobalIllum(nRaytracer& rt, bool enable, int64_t samplesPerAxis, int64_t bounces)
{
    nRaytracerSettings s = rt.GetSettings();
    // Bools become the record's 1/0 flags, as in the other setters.
    s.GlobalIllumination = enable ? 1 : 0;
    s.GISamplesPerAxis = nRaytracerSettings::ClampCount(samplesPerAxis, kAnyCount);
    s.GIBounces = nRaytracerSettings::ClampCount(bounces, kAnyCount);
    rt.SetSettings(s);
}

void RaytracerSetInterlace(nRaytracer& rt, bool enable, bool firstField)
{
    nRaytracerSettings s = rt.GetSettings();
    // FirstField is stored whether or not interlacing is enabled.
    s.Interlace = enable ? 1 : 0;
    s.FirstField = firstField ? 1 : 0;
    rt.SetSettings(s);
}

void RaytracerStartInterlacedSequence(nRaytracer& rt)
{
    rt.StartInterlacedSequence();
}

bool RaytracerSetScene(nRaytracer& rt, nScene& scene)
{
    return rt.SetScene(&scene);
}

// The size is checked in 64 bits before anything is allocated; the first
// field of an interlaced pair writes nothing and answers false.
bool RaytracerTrace(nRaytracer& rt, const char* path, int64_t width, int64_t height)
{
    // Zero or negative sides are refused before any cast to int32_t.
    if (width <= 0 || height <= 0)
        return false;
    // The product is taken in unsigned 64 bits after the per-side checks. Exceeding either the
    // side or the pixel limit logs the allocation error and returns false without rendering.
    if (width > int64_t(nSoftRaytracer::kMaxSide) || height > int64_t(nSoftRaytracer::kMaxSide) ||
        uint64_t(width) * uint64_t(height) > nSoftRaytracer::kMaxPixels)
    {
        Bv::Log::Error() << "Failed to allocate floating point frame buffer.\n";
        return false;
    }
    nPicture picture;
    if (!rt.Render(picture, int32_t(width), int32_t(height)))
        return false;
    // A render that succeeds but leaves no pixels or a zero side, as with the first interlaced
    // field, is not saved.
    if (!picture.HasPixels() || picture.GetWidth() == 0 || picture.GetHeight() == 0)
        return false;
    // The answer is whether the TGA file was written.
    return SavePictureTGA(picture, path);
}

const NativeFunctionRow kRaytracer[] = {
    Native<NewRaytracer>("NewRaytracer", ".x"),
    Native<RaytracerSetAntialias>("RaytracerSetAntialias", ".xbinb"),
    Native<RaytracerSetGlobalIllum>("RaytracerSetGlobalIllum", ".xbii"),
    Native<RaytracerSetInterlace>("RaytracerSetInterlace", ".xbb"),
    Native<RaytracerStartInterlacedSequence>("RaytracerStartInterlacedSequence", ".x"),
    Native<RaytracerSetScene>("RaytracerSetScene", ".xx"),
    Native<RaytracerTrace>("RaytracerTrace", ".xsii"),
};

} // namespace

void RegisterRaytracerBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kRaytracer);
}

/*
 * Holds the out-of-line hooks for the sound and raytracer kinds: debugger text built from a
 * sound's path or a raytracer's settings, and deletion of a managed raytracer. Each describer
 * first checks that the stand really is such an object and writes "..." when it is not.
 */
#include "script/api/ApiKinds.h"

#include "audio/nSound.h"
#include "raytracer/nSoftRaytracer.h"

namespace {

const char* SettingWord(uint8_t flag)
{
    // Renders a settings flag for the description; any nonzero value reads True.
    return flag ? "True" : "False";
}

} // namespace

void NativeKind<objectTypeSound>::Describe(const void* stand, nString& out)
{
    const nSound* sound = dynamic_cast<const nSound*>(static_cast<const nSharedObject*>(stand));
    if (!sound)
    {
        out = "...";
        return;
    }
    out = "(id='";
    out += sound->GetPath().GetText() ? sound->GetPath().GetText() : "";
    out += "')";
}

void NativeKind<objectTypeRaytracer>::Delete(void* stand)
{
    delete NativeObjectOf<objectTypeRaytracer>(stand);
}

void NativeKind<objectTypeRaytracer>::Describe(const void* stand, nString& out)
{
    // Only an address the raytracer library knows is read.
    const nSoftRaytracer* rt = nSoftRaytracer::FindLive(stand);
    if (!rt)
    {
        out = "...";
        return;
    }
    const nRaytracerSettings& s = rt->GetSettings();
    out = nString::Format("(aa=%s, gi=%s, interlaced=%s, ...)", SettingWord(s.Antialias),
                          SettingWord(s.GlobalIllumination), SettingWord(s.Interlace));
}

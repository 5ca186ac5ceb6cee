/*
 * Writes the viewer's startup report to the log: a version line, then the sizes of the basic and
 * container types, then those of the maths, scene and resource types, and the texture-stage and
 * UV-set counts this build was compiled with. Fixed types go straight through SizeLine. Types
 * whose header may be absent are only forward declared and go through LayoutLine, which tests at
 * compile time whether their definition is visible and prints "n/a" when it is not. PrintBanner
 * runs the two reports after the version line.
 */
#include "viewer/Banner.h"

#include <cstdint>

#include "core/Log.h"
#include "core/nArray.h"
#include "core/nArrayList.h"
#include "core/nAutoPtr.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "core/nMetaTag.h"
#include "core/nMinMax.h"
#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "core/nVector.h"
#include "core/nWeakPtr.h"
#include "audio/nSound.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"

// The scene types come with the scene library; until this build has it their
// report lines read "n/a" (a size of 0 would be a wrong answer).
#if __has_include("scene/nItem.h")
#include "scene/nItem.h"
#endif
#include "scene/ace/nACEUnit.h"
#if __has_include("scene/nObject.h")
#include "scene/nObject.h"
#endif
#if __has_include("scene/nHierarchy.h")
#include "scene/nHierarchy.h"
#endif
#if __has_include("scene/nLight.h")
#include "scene/nLight.h"
#endif
#if __has_include("scene/nEmitter.h")
#include "scene/nEmitter.h"
#endif
#if __has_include("scene/nCamera.h")
#include "scene/nCamera.h"
#endif
#if __has_include("scene/nPolygon.h")
#include "scene/nPolygon.h"
#endif
#if __has_include("scene/nCurve.h")
#include "scene/nCurve.h"
#endif

// Declaring each name keeps the LayoutLine calls compiling when a header above was left out; such
// a type stays incomplete and reports n/a.
class nItem;
class nACEUnit;
class nObject;
class nHierarchy;
class nLight;
class nEmitter;
class nCamera;
struct nPolygon;
class nCurve;

namespace {

void SizeLine(const char* name, unsigned int size)
{
    // The size arrives as unsigned int, narrowed from size_t by the callers.
    Bv::Log::Out() << "    sizeof(" << name << ") = " << size << "\n";
}

// Whether this translation unit sees the type's definition.
template <typename T, typename = void>
constexpr bool kIsDefined = false;
// Chosen only when sizeof(T) is well formed, that is when T is complete here; for a type that is
// only declared, substitution fails and the false primary applies.
template <typename T>
constexpr bool kIsDefined<T, decltype(void(sizeof(T)))> = true;

template <typename T>
void LayoutLine(const char* name)
{
    // The discarded branch is never instantiated, so sizeof is never applied to an incomplete
    // type.
    if constexpr (kIsDefined<T>)
        SizeLine(name, sizeof(T));
    else
        Bv::Log::Out() << "    sizeof(" << name << ") = n/a\n";
}

} // namespace

const char* GetVersionString()
{
    return "1.4.7";
}

void PrintBanner()
{
    Bv::Log::Out() << "Zedeziv viewer " << GetVersionString() << " (Linux, SDL2 and OpenGL)\n\n";
    LogPlatformMemoryLayout();
    DumpCoreMemoryLayout();
}

void LogPlatformMemoryLayout()
{
    Bv::Log::Out() << "Platform memory layout:\n\n";
    SizeLine("bool", sizeof(bool));
    SizeLine("char", sizeof(char));
    SizeLine("short", sizeof(short));
    SizeLine("int", sizeof(int));
    SizeLine("float", sizeof(float));
    SizeLine("void *", sizeof(void*));
    Bv::Log::Out() << "\n";
    SizeLine("nSharedObject", sizeof(nSharedObject));
    SizeLine("nAutoPtr<int>", sizeof(nAutoPtr<int>));
    SizeLine("nSharedPtr<int>", sizeof(nSharedPtr<int>));
    SizeLine("nWeakPtr<int>", sizeof(nWeakPtr<int>));
    SizeLine("nArrayList<int>", sizeof(nArrayList<int>));
    SizeLine("nArray<int>", sizeof(nArray<int>));
    Bv::Log::Out() << "\n";
}

void DumpCoreMemoryLayout()
{
    Bv::Log::Out() << "Core memory layout:\n\n";
    SizeLine("nVector", sizeof(nVector));
    SizeLine("nMatrix3", sizeof(nMatrix3));
    SizeLine("nMatrix4", sizeof(nMatrix4));
    SizeLine("nMinMax", sizeof(nMinMax));
    Bv::Log::Out() << "\n";
    LayoutLine<nItem>("nItem");
    LayoutLine<nACEUnit>("nACEUnit");
    LayoutLine<nObject>("nObject");
    LayoutLine<nHierarchy>("nHierarchy");
    LayoutLine<nSound>("nSound");
    LayoutLine<nGeometry>("nGeometry");
    LayoutLine<nLight>("nLight");
    LayoutLine<nEmitter>("nEmitter");
    LayoutLine<nMaterial>("nMaterial");
    LayoutLine<nCamera>("nCamera");
    LayoutLine<nPolygon>("nPolygon");
    LayoutLine<nCurve>("nCurve");
    Bv::Log::Out() << "\n";
    SizeLine("nMetaTag", sizeof(nMetaTag));
    Bv::Log::Out() << "\n";
    // The int casts make the counts print as numbers whatever integer type they have.
    Bv::Log::Out() << "Compiled with " << int(nTextureStageCount) << " logical texture stage(s), " << int(nUVMapCount)
          << " UV set(s).\n\n";
}

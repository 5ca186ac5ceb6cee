#pragma once
// A scene for the raytracer suites: a camera at the origin looking along +Z,
// objects built from in-memory meshes, point lights.

#include <memory>
#include <string>

#include "RaytracerFixtures.h"
#include "core/nSharedPtr.h"
#include "raytracer/nSoftRaytracer.h"
#include "scene/nMCamera.h"
#include "scene/nMLight.h"
#include "scene/nMObject.h"
#include "scene/nScene.h"

namespace raytests {

struct Stage
{
    MemoryFactory factory;
    nSharedPtr<nScene> scene{new nScene(nullptr)};
    nMCamera* camera = nullptr;

    Stage()
    {
        camera = new nMCamera();
        scene->AddItem(camera, false);
        scene->SetCurrentCamera(camera->GetItem());
        scene->backgroundColor = nColor(0.0f, 0.0f, 1.0f, 1.0f);
    }

    // A material of its own per path; returns it for tuning.
    nMaterial* Material(const char* path, const nColor& diffuse)
    {
        nMaterial* m = factory.AddMaterial(path);
        m->diffuse = diffuse;
        m->specular = nColor(0.0f, 0.0f, 0.0f, 1.0f);
        return m;
    }

    nMObject* Object(const char* path, nGeometry* geometry, const nVector& position = nVector(0, 0, 0))
    {
        factory.AddGeometry(path, geometry);
        nMObject* object = new nMObject();
        object->SetGeometryPath(path);
        object->GetItem()->SetPosition(position);
        scene->AddItem(object, false);
        return object;
    }

    nMLight* Light(const nVector& position, bool shadows, float intensity = 1.0f)
    {
        nMLight* light = new nMLight();
        light->GetItem()->SetPosition(position);
        light->GetParameters().type = nLightType::Point;
        light->GetParameters().diffuseIntensity = intensity;
        light->GetParameters().specularIntensity = 0.0f;
        light->GetParameters().shadow = shadows ? 1 : 0;
        scene->AddItem(light, false);
        return light;
    }
};

// Settings without the re-sampling pass: pictures of the first pass alone.
inline nRaytracerSettings NoAntialias()
{
    nRaytracerSettings s;
    s.Antialias = 0;
    return s;
}

// The stage's scene set and one first-pass frame traced.
inline bool TraceFirstPass(nSoftRaytracer& tracer, Stage& stage, nPicture& frame, int32_t width, int32_t height)
{
    tracer.SetSettings(NoAntialias());
    return tracer.SetScene(stage.scene.Get()) && tracer.Render(frame, width, height);
}

// A square wall of side 2 × half at depth z, facing the camera (-Z).
inline nGeometry* Wall(float half, float z, const char* material)
{
    return MakeMesh({{-half, -half, z}, {-half, half, z}, {half, half, z}, {half, -half, z}}, {{0, 1, 2, 3}},
                    material);
}

inline uint32_t PixelAt(const nPicture& picture, uint32_t x, uint32_t y)
{
    return reinterpret_cast<const uint32_t*>(picture.GetBuffer())[size_t(y) * picture.GetWidth() + x];
}

inline int Red(uint32_t p) { return int((p >> 16) & 0xFF); }
inline int Green(uint32_t p) { return int((p >> 8) & 0xFF); }
inline int Blue(uint32_t p) { return int(p & 0xFF); }

} // namespace raytests

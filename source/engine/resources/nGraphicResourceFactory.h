#pragma once
// The factory of CPU-side resources: pictures, geometry, materials, shader
// programs and particle models, loaded by path. Shader programs and particle
// models belong to higher libraries, so this interface only names them; the
// cached implementation lives where shader programs are visible (video/).

#include <cstdint>

#include "core/nSharedPtr.h"
#include "resources/nIResourceFactoryEvent.h"

class nPicture;
class nGeometry;
class nMaterial;
class nShader;
class nParticleModel;

class nGraphicResourceFactory
{
public:
    nGraphicResourceFactory() : m_event(new nIResourceFactoryEvent()) {}
    virtual ~nGraphicResourceFactory() = default;
    nGraphicResourceFactory(const nGraphicResourceFactory&) = delete;
    nGraphicResourceFactory& operator=(const nGraphicResourceFactory&) = delete;

    virtual nPicture* LoadPicture(const char* path) = 0;
    virtual nGeometry* LoadGeometry(const char* path) = 0;
    virtual nMaterial* LoadMaterial(const char* path) = 0;
    virtual nShader* LoadShader(const char* path) = 0;
    virtual nParticleModel* LoadParticleModel(const char* path) = 0;
    virtual int32_t GetCount() { return 0; }
    virtual int32_t Purge() { return 0; }

    nIResourceFactoryEvent* GetEvent() const { return m_event.Get(); }

protected:
    nSharedPtr<nIResourceFactoryEvent> m_event;
};

// Reads a geometry the way every factory does: "@sys/gen/" paths are
// generated, any other path is an NML file whose first root tag is read.
bool LoadGeometryFromFile(const char* path, nGeometry& geometry);
// The first root tag of the NML file at path, read as a material.
bool LoadMaterialFromFile(const char* path, nMaterial& material);

#pragma once
// The factories of renderer-side resources: each load reads the CPU form of
// a file and hands it to a new (or the caller's) renderer-side object.
// Missing materials, shaders and textures fall back to built-in files.

#include <cstdint>

#include "core/nSharedPtr.h"
#include "resources/nIResourceFactoryEvent.h"

class nRenderer;
class nRenderGeometry;
class nRenderMaterial;
class nRenderTexture;
class nRenderShader;

// The built-in resources a failed load falls back to.
extern const char* const kMissingMaterialPath;
extern const char* const kMissingShaderPath;
extern const char* const kMissingTexturePath;

class nRenderResourceFactory
{
public:
    nRenderResourceFactory() : m_event(new nIResourceFactoryEvent()) {}
    virtual ~nRenderResourceFactory() = default;
    nRenderResourceFactory(const nRenderResourceFactory&) = delete;
    nRenderResourceFactory& operator=(const nRenderResourceFactory&) = delete;

    // Empty renderer-side objects, fresh (reference count 0): whoever keeps
    // one takes a reference, whoever drops a fresh one deletes it.
    virtual nRenderGeometry* NewGeometry() = 0;
    virtual nRenderMaterial* NewMaterial() = 0;
    virtual nRenderTexture* NewTexture() = 0;
    virtual nRenderShader* NewShader() = 0;
    // The loaded object or null. Results of a cached factory are borrowed;
    // with bypassCache, or loaded into target, the object is the caller's.
    virtual nRenderGeometry* LoadGeometry(const char* path, bool bypassCache, nRenderGeometry* target) = 0;
    virtual nRenderMaterial* LoadMaterial(const char* path, bool bypassCache, nRenderMaterial* target) = 0;
    virtual nRenderTexture* LoadTexture(const char* path, bool bypassCache, nRenderTexture* target) = 0;
    virtual nRenderShader* LoadShader(const char* path, bool bypassCache, nRenderShader* target) = 0;
    virtual void Dump() {}
    virtual int32_t GetCount() { return 0; }
    virtual int32_t Purge() { return 0; }

    nIResourceFactoryEvent* GetEvent() const { return m_event.Get(); }
    void SetEvent(nIResourceFactoryEvent* event) { m_event = event; }

protected:
    // The loaders every renderer factory shares: normalise the key, tell the
    // event sink, fill target or a new object, delete a new object whose
    // filling failed.
    nRenderGeometry* RunGeometryLoader(const char* path, nRenderGeometry* target);
    nRenderMaterial* RunMaterialLoader(const char* path, nRenderMaterial* target);
    nRenderTexture* RunTextureLoader(const char* path, nRenderTexture* target);
    nRenderShader* RunShaderLoader(const char* path, nRenderShader* target);

    nSharedPtr<nIResourceFactoryEvent> m_event;
};

// The plain renderer factory: no cache, bypassCache is ignored.
class nRendererResourceFactory : public nRenderResourceFactory
{
public:
    explicit nRendererResourceFactory(nRenderer* renderer) : m_renderer(renderer) {}

    nRenderGeometry* NewGeometry() override;
    nRenderMaterial* NewMaterial() override;
    nRenderTexture* NewTexture() override;
    nRenderShader* NewShader() override;
    nRenderGeometry* LoadGeometry(const char* path, bool bypassCache, nRenderGeometry* target) override;
    nRenderMaterial* LoadMaterial(const char* path, bool bypassCache, nRenderMaterial* target) override;
    nRenderTexture* LoadTexture(const char* path, bool bypassCache, nRenderTexture* target) override;
    nRenderShader* LoadShader(const char* path, bool bypassCache, nRenderShader* target) override;

    nRenderer* GetRenderer() const { return m_renderer; }

protected:
    nRenderer* m_renderer; // borrowed: the renderer the resources are made on, which outlives this
};

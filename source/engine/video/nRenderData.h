#pragma once
// Renderer-side counterparts of loaded resources: created empty and named by
// the renderer, filled from the CPU resource, shared by reference between the
// renderer resource cache and every user.

#include <cstdint>

#include "core/nArray.h"
#include "core/nMatrix4.h"
#include "core/nMinMax.h"
#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "core/nVector.h"
#include "resources/nBasicMaterial.h"
#include "resources/nTextureParm.h"

class nRenderResourceFactory;
class nGeometry;
class nMaterial;
class nShader;
class nPicture;

class nRenderData : public nSharedObject
{
public:
    explicit nRenderData(const char* name = nullptr) : name(name) {}
    ~nRenderData() override = default;

    // Reads a file in a format the renderer handles natively (compressed
    // texture containers); false sends the caller to the generic path.
    // (Also known as LoadNativeFile for textures; this is the one entry.)
    virtual bool LoadFromFile(const char* path);
    // Byte comparison with the name; null text equals an empty name.
    virtual bool NameEquals(const char* text) const;

    const nString& GetName() const { return name; }
    void SetName(const char* text) { name = text; }

    nString name;
};

class nRenderMaterial;

class nRenderGeometry : public nRenderData
{
public:
    explicit nRenderGeometry(const char* name = nullptr);
    ~nRenderGeometry() override;

    // Builds the renderer-side geometry from geometry and takes its name.
    virtual bool Setup(nRenderResourceFactory* factory, const nGeometry& geometry) = 0;

    // The renderer-independent part of Setup: name, flags, bounds, level of
    // detail and shadow proxies, bone data and one render material per
    // material slot, asked of factory. False when memory runs out.
    bool CopyFromGeometry(nRenderResourceFactory* factory, const nGeometry& geometry);
    // Releases what CopyFromGeometry took.
    void ReleaseCopiedData();

    nArray<nSharedPtr<nRenderMaterial>> materials; // null where a load failed
    uint32_t flags = 0;
    nVector center{0.0f, 0.0f, 0.0f, 1.0f};
    nVector boundsMin{0.0f, 0.0f, 0.0f, 1.0f};
    nVector boundsMax{0.0f, 0.0f, 0.0f, 1.0f};
    nSharedPtr<nRenderGeometry> lodProxy;
    float lodDistance = 0.0f;
    nSharedPtr<nRenderGeometry> shadowProxy;
    nArray<nMatrix4> boneMatrices;
    nArray<nMinMax> boneBounds;
};

class nRenderTexture;

class nRenderMaterial : public nRenderData, public nBasicMaterial
{
public:
    static constexpr uint32_t kStageCount = 6;

    explicit nRenderMaterial(const char* name = nullptr) : nRenderData(name) {}
    // The textures go from the last stage to the first (an array's
    // elements are destroyed in reverse).
    ~nRenderMaterial() override = default;

    virtual bool Load(nRenderResourceFactory* factory, const nMaterial& material) = 0;

    // Holds texture (one more reference) in stage; the previous one is released.
    void SetTexture(uint32_t stage, nRenderTexture* texture);
    nRenderTexture* GetTexture(uint32_t stage) const { return stage < kStageCount ? textures[stage].Get() : nullptr; }

    nSharedPtr<nRenderTexture> textures[kStageCount];
};

class nRenderTexture : public nRenderData
{
public:
    enum : int32_t
    {
        FormatNone = 6,
    };
    enum : uint32_t
    {
        UploadRenderTarget = 1,
    };

    explicit nRenderTexture(const char* name = nullptr) : nRenderData(name) {}
    ~nRenderTexture() override = default;

    virtual void SetShadowCompare() = 0;
    virtual bool Upload(const void* pixels, uint32_t width, uint32_t height, int32_t format, int32_t multisample, uint32_t flags) = 0;
    virtual void Free() = 0;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual void UpdateRect(const void* pixels, uint32_t width, uint32_t height, uint32_t x, uint32_t y, int32_t format) = 0;
    virtual void Resize(uint32_t width, uint32_t height) = 0;
    virtual void SetAnisotropy(uint32_t anisotropy) = 0;
    virtual void SetFiltering(uint32_t filtering) = 0;
    virtual void SetWrapping(uint32_t wrapU, uint32_t wrapV) = 0;

    // Names texture after picture and uploads its pixels (format 0, flags 2).
    static bool CreateFromPicture(nRenderTexture& texture, nPicture& picture);

    nTextureParm parameters;
    int32_t format = FormatNone;
    int32_t multisample = 0;
    bool renderTarget = false;
};

class nRenderShader : public nRenderData
{
public:
    explicit nRenderShader(const char* name = nullptr) : nRenderData(name) {}
    ~nRenderShader() override = default;

    virtual bool Setup(nRenderResourceFactory* factory, const nShader& program) = 0;
};

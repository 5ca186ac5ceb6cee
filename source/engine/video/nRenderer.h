#pragma once
// The drawing interface every client uses: settings registry, render queue,
// statistics, output size, view item, output texture, output windows and the
// scene's renderer environment. Everything that touches a device is virtual.

#include <cstdint>

#include "core/Time.h"
#include "core/nColor.h"
#include "core/nFrustum.h"
#include "core/nList.h"
#include "core/nMatrix4.h"
#include "core/nRegistry.h"
#include "core/nSharedPtr.h"
#include "core/nStack.h"
#include "core/nString.h"
#include "core/nVector.h"
#include "core/tVector2.h"
#include "resources/nRect.h"
#include "video/nRenderable.h"

class nRenderGeometry;
class nRenderMaterial;
class nRenderTexture;
class nRenderShader;
class nRenderResourceFactory;
class nRenderWindow;
class nIRendererEnvironment;
class nRasterFont;
class nPicture;

// The per-frame statistics record.
struct nRendererStatistics
{
    nString adapter;
    nString vendor;
    uint32_t queuePasses = 0;
    uint32_t lightsProcessed = 0;
    uint32_t renderablesProcessed = 0;
    uint32_t renderablesDrawn = 0;
    uint32_t listsDrawn = 0;
    uint32_t trianglesDrawn = 0;
    Bv::Time lightSliceTime;
    Bv::Time lightTasksTime;
    Bv::Time postProcessMark;
    Bv::Time postProcessTime;
    Bv::Time renderQueueMark;
    Bv::Time renderQueueTime;
};

// How Write places text: the aspect flag scales horizontal sizes by the
// viewport's height / width; normalised positions are fractions of it.
struct nTextPlacement
{
    uint8_t aspect = 1;
    uint8_t normalized = 0;
};

// "%d" below 1000, then "%.01fK" and "%.01fM".
nString FormatStatisticCount(uint32_t value);
nString FormatStatisticValue(float value);

class nRenderer : public nRegistryListener
{
public:
    nRenderer();
    ~nRenderer() override;
    nRenderer(const nRenderer&) = delete;
    nRenderer& operator=(const nRenderer&) = delete;

    int OnRegistryMessage(nRegistryMessage message, nRegistry* sender, void* data) override;

    virtual nRenderGeometry* NewGeometry(const char* name) = 0;
    virtual nRenderMaterial* NewMaterial(const char* name) = 0;
    virtual nRenderTexture* NewTexture(const char* name) = 0;
    virtual nRenderShader* NewShader(const char* name) = 0;
    // Called after the graphics context was recreated.
    virtual void ReloadResources(nRenderResourceFactory* factory);
    virtual uint32_t GetLimit();
    virtual void GetOutputSize(uint32_t& width, uint32_t& height);
    virtual void SetOutputTexture(nRenderTexture* texture);
    virtual void ResetStatistics();
    virtual void DrawStatistics(nRasterFont* const fonts[2], float* x, float* y);
    virtual void ApplyView();
    virtual bool BeginDrawList() = 0;
    virtual void EndDrawList() = 0;
    virtual const char* GetName() = 0;
    virtual const char* GetDescription() = 0;
    virtual const char* GetVersion() = 0;
    // The error text, or null while it is empty.
    virtual const char* GetStringMember();
    virtual bool Open(uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool fullscreen, void* nativeWindow) = 0;
    virtual void Free();
    virtual void Close();
    virtual bool Setup(bool full);
    virtual bool Resize(uint32_t width, uint32_t height) = 0;
    virtual void Reserved24(void* argument) = 0;
    virtual void Reserved25() = 0;
    virtual uintptr_t GetOutputWindowHandle() = 0;
    virtual nRenderWindow* NewOutputWindow(void* nativeWindow) = 0;
    virtual void SetOutputWindow(nRenderWindow* window) = 0;
    virtual void DeleteOutputWindow(nRenderWindow* window) = 0;
    virtual void RenderList() = 0;
    virtual void ShowFrame() = 0;
    // Bits of ClearFrame's flags.
    static constexpr uint32_t ClearColor = 1u << 0;
    static constexpr uint32_t ClearDepth = 1u << 1;
    // flags: ClearColor, ClearDepth or both.
    virtual void ClearFrame(float red, float green, float blue, float alpha, float depth, uint32_t flags) = 0;
    virtual void GrabDisplayToPicture(nPicture& picture) = 0;
    virtual void GrabDisplayToTexture(nRenderTexture* texture) = 0;
    virtual void Reserved35(void* argument) = 0;
    virtual void DrawLines(uint32_t lineCount, const nVector* positions, const nColor* colors, int32_t blendMode,
                           uint32_t flags, nRenderShader* program) = 0;
    virtual void DrawTriangles(uint32_t triangleCount, const nVector* positions, const uint16_t* indices,
                               const nColor* colors, const tVector2<float>* uvs, nRenderTexture* texture,
                               int32_t blendMode, uint32_t flags, nRenderShader* program) = 0;
    virtual void DrawSprites(uint32_t pointCount, const nVector* points, const nColor* colors, const float* sizes,
                             nRenderTexture* texture, float scale, int32_t blendMode, uint32_t flags,
                             nRenderShader* program) = 0;
    // x and y are read and left at the pen position after the text.
    virtual void Write(nRasterFont* font, const char* text, float* x, float* y, const nTextPlacement* placement,
                       float scale, const nColor* color, int32_t alignment) = 0;
    virtual void SetViewMatrix(const nMatrix4& camera, const nMatrix4* inverse) = 0;
    virtual void SetProjectionMatrix(const nMatrix4& projection) = 0;
    virtual void SetWorldMatrix(const nMatrix4& world, const nMatrix4* inverse) = 0;
    virtual void ClearClippingPlane() = 0;
    virtual void SetClippingPlane(const nVector& point, const nVector& normal) = 0;
    // Null, or a start x of -1, switches clipping off.
    virtual void SetClipping(const nRectF* rectangle) = 0;
    virtual void GetClipping(nRectF& out) = 0;
    virtual void SetViewport(const nRectF& rectangle) = 0;
    virtual nRectF* GetViewport(nRectF* out) = 0;

    // The render queue holds plain pointers: the renderer never deletes them.
    void AddToQueue(nRenderable* renderable);
    void ResetQueue();
    // Empties stack, then lets every queued renderable submit into it, in
    // queue order; returns the sum of what they return.
    int CollectQueue(nPrimitiveStack& stack, nIViewItem* camera, nIViewItem* viewItem, bool shadowPass);

    nIViewItem* GetViewItem() const { return viewItem; }
    void SetViewItem(nIViewItem* item);
    // Called by a dying view item: the renderer drops it and its registry.
    void ForgetViewItem(nIViewItem* item);
    void SetViewRegistry(nRegistry* registry) { viewRegistry = registry; }
    nRegistry* GetViewRegistry() const { return viewRegistry; }
    void SetEnvironment(nIRendererEnvironment* value);
    // Called by a dying environment: the renderer drops it.
    void ForgetEnvironment(nIRendererEnvironment* value);
    nIRendererEnvironment* GetEnvironment() const { return environment; }

    nRegistry& GetRegistry() { return registry; }
    nRendererStatistics& GetStatistics() { return statistics; }
    const nStack<nRenderable*>& GetQueue() const { return queue; }
    nRenderTexture* GetOutputTexture() const { return outputTexture; }
    const nFrustum& GetViewFrustum() const { return viewFrustum; }
    float GetAspectRatio() const { return aspectRatio; }
    void SetAspectRatio(float value) { aspectRatio = value; }
    // True while RenderList walks the queue: the callbacks it runs (the
    // scene's user drawing) must not render or empty the queue under it.
    bool IsDrawingList() const { return drawingList; }

protected:
    void Watch(nIViewItem* item);
    void Unwatch(nIViewItem* item);

    nRegistry registry;
    // Filled and emptied every frame: the storage stays between frames.
    nStack<nRenderable*> queue; // borrowed for the frame
    nString errorText;
    nRendererStatistics statistics;
    uint32_t outputWidth = 1;
    uint32_t outputHeight = 1;
    float aspectRatio = 1.0f;
    nIViewItem* viewItem = nullptr;     // weak: watched, the item drops itself when it dies
    nRegistry* viewRegistry = nullptr;  // borrowed: the view item's registry, cleared with it
    nFrustum viewFrustum;
    nSharedPtr<nRenderTexture> outputTexture;
    // The device's windows, deleted through DeleteOutputWindow.
    nList<nRenderWindow*> windows;
    nRenderWindow* currentWindow = nullptr; // borrowed: one of windows
    nRenderWindow* defaultWindow = nullptr; // borrowed: one of windows
    nIRendererEnvironment* environment = nullptr; // weak: held through its holder slots, dropped when it dies
    // Set by RenderList for its own duration.
    bool drawingList = false;
};

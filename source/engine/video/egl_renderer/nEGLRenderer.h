#pragma once
// The OpenGL back end of the GPU renderer, and the renderer the viewer makes
// for "egl": every operation that touches OpenGL, the output windows with
// their contexts, and the run-time entry points. Drawing algorithms live in
// nGPURenderer.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

#include "core/nWeakPtr.h"
#include "video/gpu_base/nGPURenderer.h"

class nEGLFBO;
class nEGLRenderWindow;
struct SDL_Window;

class nEGLRenderer : public nGPURenderer
{
public:
    // Levels of non-power-of-two texture support.
    enum : uint32_t
    {
        NPOTNone = 0,
        NPOTLimited = 1,
        NPOTFull = 2,
    };
    // Colour attachments one binding issues.
    static constexpr uint32_t kMaxBoundColorAttachments = 4;

    nEGLRenderer();
    ~nEGLRenderer() override;

    // nRenderer
    int OnRegistryMessage(nRegistryMessage message, nRegistry* sender, void* data) override;
    nRenderGeometry* NewGeometry(const char* name) override;
    nRenderTexture* NewTexture(const char* name) override;
    nRenderShader* NewShader(const char* name) override;
    void ReloadResources(nRenderResourceFactory* factory) override;
    const char* GetName() override { return "EGL"; }
    const char* GetDescription() override { return "OpenGL 3.0/ES renderer"; }
    const char* GetVersion() override { return "1.0"; }
    // The output takes the drawable's size, which fullscreen and
    // high-density displays choose.
    bool Open(uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool fullscreen, void* nativeWindow) override;
    uintptr_t GetOutputWindowHandle() override;
    nRenderWindow* NewOutputWindow(void* nativeWindow) override;
    void SetOutputWindow(nRenderWindow* window) override;
    void DeleteOutputWindow(nRenderWindow* window) override;
    void ShowFrame() override;
    void ClearFrame(float red, float green, float blue, float alpha, float depth, uint32_t flags) override;
    // RGBA bytes of the window's back buffer, top row first; call it before
    // ShowFrame, which leaves the back buffer undefined.
    void GrabDisplayToPicture(nPicture& picture) override;
    void GrabDisplayToTexture(nRenderTexture* texture) override;
    void SetClipping(const nRectF* rectangle) override;
    void GetClipping(nRectF& out) override { out = clipping; }
    void SetViewport(const nRectF& rectangle) override;
    nRectF* GetViewport(nRectF* out) override;

    // nGPURenderer
    nGPUFBO* NewFBO() override;
    nGPUVBO* NewVBO() override;
    nGPUDisplayList* NewDisplayList() override;
    nGPUShaderObject* NewShaderObject() override;
    bool GetCapability(nGPUCapability query, nVariant& out) override;
    void SetPolygonMode(nGPUPolygonMode mode) override;
    void SetCullFace(nGPUCullFace face) override;
    void EnableCulling(bool enable) override;
    void SetDepthFunc(nGPUDepthFunc function) override;
    void EnableDepthTest(bool enable) override;
    void SetDepthMask(bool enable) override;
    void SetBlendFunc(nGPUBlendFactor source, nGPUBlendFactor destination) override;
    void EnableBlend(bool enable) override;
    void EnableAlphaToCoverage(bool enable) override;
    void SetAlphaTest(bool enable, float threshold) override;
    void BindVertexBuffer(nGPUVBO* buffer, uint32_t stride) override;
    void BindIndexBuffer(nGPUVBO* buffer) override;
    // Enables and disables only the attribute arrays that differ between
    // the two programs, over every attribute the device has. False for a
    // program that has no linked program.
    bool BindShader(nGPUShader* program, nGPUShader* previous) override;
    bool GenerateShaderSource(const nShader& program, nString& vertexText, nString& fragmentText) override;
    void BindRenderTarget(nGPUFBO* target) override;
    // A frame-buffer blit, when the device has one and the attachment is a
    // texture: the blit obeys the scissor as the rectangle would.
    bool CopyTargetToWindow(nGPUFBO* source) override;
    bool CheckRenderTargetStatus() override;
    void DrawPrimitives(nGPUPrimitiveKind kind, uint32_t count, nGPUComponentType indexType,
                        const void* indices) override;
    // True when every required entry point resolved; the error text lists
    // the missing ones otherwise.
    bool LoadExtensions() override;
    // False when no window with a current context could be made.
    bool CreateDisplay(uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool fullscreen,
                       void* nativeWindow) override;
    void CloseOutputWindows() override;

    const nList<nRenderWindow*>& GetWindows() const { return windows; }
    uint32_t GetNPOTSupport() const { return npotSupport; }
    // For devices, and tests, that limit non-power-of-two textures.
    void SetNPOTSupport(uint32_t level) { npotSupport = level; }
    GLuint GetRenderTargetCache() const { return renderTargetCache; }
    void SetRenderTargetCache(GLuint name) { renderTargetCache = name; }
    // The linked program BindShader bound last, 0 for none: nothing is
    // drawn without one.
    GLhandleARB GetBoundProgram() const { return boundProgram; }
    // Texture units a program may sample, all stages together.
    int32_t GetTextureUnitCount() const { return textureUnits; }
    uint32_t GetVertexAttributeCount() const { return uint32_t(attributeMarks.size()); }
    // The largest multisample level (1 two samples .. 4 sixteen) the device
    // stores; 0 without multisampled render buffers.
    int32_t GetMaxMultisampleLevel() const { return maxSampleLevel; }
    // Logs, once per renderer, that frame-buffer copies are unavailable.
    void ReportMissingBlit();
    // Counts device textures and render buffers deleted: their names may
    // come back for new ones that no frame buffer has attached.
    void CountTextureDeletion() { ++textureDeletions; }

    // Hidden output windows for tests and tools; windowed otherwise.
    void SetHiddenOutput(bool hidden) { hiddenOutput = hidden; }

private:
    nEGLRenderWindow* AsWindow(nRenderWindow* window) const;
    // Gives native a context and lists it; null (a caller's window left
    // alone, one made here destroyed) when no context can be made.
    nRenderWindow* AdoptOutputWindow(SDL_Window* native, bool madeHere);
    void ReadDeviceLimits();
    int32_t ReadMaxSampleLevel() const;
    void AttachTexture(GLenum attachment, nRenderTexture* texture);
    // After a context change every device name the renderer holds belongs
    // to the dead context: forget them so nothing deletes a live object of
    // the new one that happens to share a name.
    void ForgetDeviceNames();

    GLuint renderTargetCache = 0;
    // What BindIndexBuffer bound last, 0 for none.
    GLuint boundIndexBuffer = 0;
    GLhandleARB boundProgram = 0;
    nRectF clipping{-1.0f, -1.0f, -1.0f, -1.0f};
    // The copy target of GrabDisplayToTexture.
    nAutoPtr<nEGLFBO> grabTarget;
    int32_t textureUnits = 0;
    int32_t maxSampleLevel = 0;
    // Per attribute location, for BindShader's bookkeeping.
    std::vector<uint8_t> attributeMarks;
    uint64_t textureDeletions = 0;
    bool blitReported = false;
    bool hiddenOutput = false;
    // Live geometries, reloaded from their names after a context change.
    std::vector<nWeakPtr<nRenderGeometry>> geometries;
};

#pragma once
// A frame-buffer object: up to eight colour attachments and one depth
// attachment, recorded here and issued by the back end when the object is
// bound as render target.

#include <cstdint>

class nGPURenderer;
class nRenderTexture;

struct nGPURect
{
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

class nGPUFBO
{
public:
    static constexpr uint32_t kMaxColorAttachments = 8;

    // renderer: the one that created the object (not owned).
    explicit nGPUFBO(nGPURenderer* renderer) : renderer(renderer) {}
    virtual ~nGPUFBO() = default;
    nGPUFBO(const nGPUFBO&) = delete;
    nGPUFBO& operator=(const nGPUFBO&) = delete;

    // Replaces every colour attachment; count 0 leaves none. Textures are
    // borrowed: their owner keeps them alive while they are attached.
    virtual void SetColorAttachments(nRenderTexture* const* textures, uint32_t count);
    virtual void SetColorAttachment(nRenderTexture* texture);
    virtual void SetDepthAttachment(nRenderTexture* texture);
    virtual void Blit(nGPUFBO* target, const nGPURect& source, const nGPURect& destination, bool color, bool depth) = 0;
    // RGBA bytes, four per pixel, rows bottom up.
    virtual void ReadPixels(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual bool Create() = 0;
    virtual void Free() = 0;

    nGPURenderer* GetRenderer() const { return renderer; }
    uint32_t GetColorCount() const { return colorCount; }
    nRenderTexture* GetColorAttachment(uint32_t index) const
    {
        return index < kMaxColorAttachments ? colorAttachments[index] : nullptr;
    }
    nRenderTexture* GetDepthAttachment() const { return depthAttachment; }

protected:
    // Borrowed: the renderer that made the target outlives it.
    nGPURenderer* renderer;
    uint32_t colorCount = 0;
    // Borrowed, no reference: the renderer holds its targets' textures.
    nRenderTexture* colorAttachments[kMaxColorAttachments] = {};
    nRenderTexture* depthAttachment = nullptr;
};

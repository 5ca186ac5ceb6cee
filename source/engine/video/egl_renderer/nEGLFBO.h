#pragma once
// A frame-buffer object of the OpenGL back end. Attachments are issued when
// the renderer binds it (nEGLRenderer::BindRenderTarget).

#include <GL/gl.h>

#include "video/gpu_base/nGPUFBO.h"

class nEGLRenderer;

class nEGLFBO : public nGPUFBO
{
public:
    explicit nEGLFBO(nEGLRenderer* renderer);
    ~nEGLFBO() override;

    // Without glBlitFramebufferEXT nothing is copied; that is said once.
    void Blit(nGPUFBO* target, const nGPURect& source, const nGPURect& destination, bool color, bool depth) override;
    void ReadPixels(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool Create() override;
    void Free() override;

    GLuint GetGLName() const { return glName; }
    // After a context change: the name belonged to the dead context.
    void ForgetGLName()
    {
        glName = 0;
        issued.valid = false;
    }

    // What the renderer last attached on the device: colour names (0 for
    // an empty point left alone), the depth name, render buffers flagged,
    // and the renderer's texture deletion count then, since a deleted
    // texture's name can come back for another one.
    struct Attachments
    {
        static constexpr uint32_t kPoints = 5;
        GLuint names[kPoints] = {};
        bool renderBuffers[kPoints] = {};
        uint32_t colorCount = 0;
        uint64_t deletions = 0;
        bool valid = false;

        bool operator==(const Attachments& other) const;
    };
    Attachments issued;

private:
    nEGLRenderer* GetEGLRenderer() const;

    GLuint glName = 0;
};

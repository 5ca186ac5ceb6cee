#pragma once
// What the GPU renderer's passes draw a frame with: the matrices the binders
// read, the viewport, the render targets with their textures and the fixed
// buffers the screen passes draw through, the frame arena and the
// statistics. The renderer owns it and keeps it filled; a pass holds it with
// the device (nGPUDevice), never the renderer.

#include <cstdint>

#include "core/Time.h"
#include "core/nAutoPtr.h"
#include "core/nFrameArena.h"
#include "core/nMatrix4.h"
#include "core/nSharedPtr.h"
#include "resources/nRect.h"
#include "video/gpu_base/nGPUShaderLibrary.h"
#include "video/nRenderer.h"

class nGPUFBO;
class nGPUShader;
class nGPUVBO;
class nRegistry;
class nRenderTexture;

// Batching counters of the statistics overlay.
struct nGPUBatchStatistics
{
    uint32_t terrainPageRequests = 0;
    uint32_t terrainPageUploads = 0;
    uint32_t programChanges = 0;
    uint32_t displayListChanges = 0;
    uint32_t materialChanges = 0;
    uint32_t itemChanges = 0;
};

struct nGPUFrame
{
    nGPUFrame();
    ~nGPUFrame();
    nGPUFrame(const nGPUFrame&) = delete;
    nGPUFrame& operator=(const nGPUFrame&) = delete;

    // The platform's clock, which times the steps.
    static Bv::Time Now();
    // A core program of the library, or null when it failed to load.
    nGPUShader* GetCoreShader(uint32_t slot) const;
    nRenderTexture* GetComposeTexture(uint32_t index) const
    {
        return index < 2 ? composeTextures[index].Get() : nullptr;
    }
    nRenderTexture* GetGBufferTexture(uint32_t index) const
    {
        return index < 4 ? gbufferTextures[index].Get() : nullptr;
    }
    nRenderTexture* GetPostProcessTexture(uint32_t index) const
    {
        return index < 3 ? fxTextures[index].Get() : nullptr;
    }

    // The matrices the binders read.
    nMatrix4 projectionMatrix;
    nMatrix4 cameraMatrix;
    nMatrix4 inverseCameraMatrix;
    nMatrix4 worldMatrix;
    nMatrix4 inverseWorldMatrix;
    nMatrix4 previousInverseCameraMatrix;
    nMatrix4 previousWorldMatrix;
    nRectF viewport{0.0f, 0.0f, 1.0f, 1.0f};

    // How the frame is composed, from the renderer's settings.
    uint32_t technique = TechniqueNone;
    bool offscreenComposition = true;
    bool bottomUpTextures = true;
    bool shadowMapping = true;
    uint32_t shadowMapSize = 1024;

    // Render targets.
    nAutoPtr<nGPUFBO> composeTarget;
    nAutoPtr<nGPUFBO> antialiasTarget;
    nAutoPtr<nGPUFBO> postProcessTarget;
    nAutoPtr<nGPUFBO> shadowTarget;
    // Their textures.
    nSharedPtr<nRenderTexture> composeTextures[2];
    nSharedPtr<nRenderTexture> depthTexture;
    nSharedPtr<nRenderTexture> antialiasColor;
    nSharedPtr<nRenderTexture> antialiasDepth;
    nSharedPtr<nRenderTexture> fxTextures[3];
    nSharedPtr<nRenderTexture> fxDepth;
    nSharedPtr<nRenderTexture> noiseTexture;
    nSharedPtr<nRenderTexture> gbufferTextures[4];
    // "shadow_map".
    nSharedPtr<nRenderTexture> shadowTexture;
    uint32_t postProcessScale = 0;
    // Borrowed: one of the targets above, or null.
    nGPUFBO* currentTarget = nullptr;
    // Borrowed: one of the composition textures.
    nRenderTexture* finalImage = nullptr;

    // Fixed buffers.
    nAutoPtr<nGPUVBO> quadIndices;
    nAutoPtr<nGPUVBO> quadVertices;
    nAutoPtr<nGPUVBO> quadIndices2;
    nAutoPtr<nGPUVBO> dynamicVertices;
    nAutoPtr<nGPUVBO> cubeIndices;
    nAutoPtr<nGPUVBO> dynamicBuffer0;
    nAutoPtr<nGPUVBO> dynamicBuffer1;

    // Per-frame scratch (light preparations, job lists, draw records), reset
    // when a draw list begins.
    nFrameArena frameArena;
    nGPUBatchStatistics batchStatistics;

    // Borrowed from the renderer that owns the frame: its statistics, its
    // settings registry, its core programs and the scene entries (view item,
    // its registry, environment, view frustum) it is drawn for.
    nRendererStatistics* drawStatistics = nullptr;
    nRegistry* settings = nullptr;
    const nGPUShaderLibrary* programs = nullptr;
    const nRenderer* scene = nullptr;
};

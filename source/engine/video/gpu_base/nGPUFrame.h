#pragma once
// What the GPU renderer's passes draw a frame with: the matrices the binders
// read, the viewport, the render targets with their textures and the fixed
// buffers the screen passes draw through, the frame arena and the
// statistics. The renderer owns it and keeps it filled; a pass holds it with
// the device (nGPUDevice), never the renderer.

#include <cstdint>

#include "core/Time.h"
#include "core/nFrameArena.h"
#include "core/nMatrix4.h"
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
    nGPUFrame() = default;
    nGPUFrame(const nGPUFrame&) = delete;
    nGPUFrame& operator=(const nGPUFrame&) = delete;

    // The platform's clock, which times the steps.
    static Bv::Time Now();
    // A core program of the library, or null when it failed to load.
    nGPUShader* GetCoreShader(uint32_t slot) const;
    nRenderTexture* GetComposeTexture(uint32_t index) const { return index < 2 ? composeTextures[index] : nullptr; }
    nRenderTexture* GetGBufferTexture(uint32_t index) const { return index < 4 ? gbufferTextures[index] : nullptr; }
    nRenderTexture* GetPostProcessTexture(uint32_t index) const { return index < 3 ? fxTextures[index] : nullptr; }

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

    // Render targets, owned.
    nGPUFBO* composeTarget = nullptr;
    nGPUFBO* antialiasTarget = nullptr;
    nGPUFBO* postProcessTarget = nullptr;
    nGPUFBO* shadowTarget = nullptr;
    // Textures, one reference each.
    nRenderTexture* composeTextures[2] = {};
    nRenderTexture* depthTexture = nullptr;
    nRenderTexture* antialiasColor = nullptr;
    nRenderTexture* antialiasDepth = nullptr;
    nRenderTexture* fxTextures[3] = {};
    nRenderTexture* fxDepth = nullptr;
    nRenderTexture* noiseTexture = nullptr;
    nRenderTexture* gbufferTextures[4] = {};
    // "shadow_map", one reference.
    nRenderTexture* shadowTexture = nullptr;
    uint32_t postProcessScale = 0;
    // Borrowed: one of the targets above, or null.
    nGPUFBO* currentTarget = nullptr;
    // Borrowed: one of the composition textures.
    nRenderTexture* finalImage = nullptr;

    // Fixed buffers, owned.
    nGPUVBO* quadIndices = nullptr;
    nGPUVBO* quadVertices = nullptr;
    nGPUVBO* quadIndices2 = nullptr;
    nGPUVBO* dynamicVertices = nullptr;
    nGPUVBO* cubeIndices = nullptr;
    nGPUVBO* dynamicBuffer0 = nullptr;
    nGPUVBO* dynamicBuffer1 = nullptr;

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

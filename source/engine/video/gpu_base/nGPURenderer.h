#pragma once
// The generic GPU renderer: draw lists, bucketing and sorting, the binding
// cache, set-up and settings, materials and screen passes, written against
// a small set of device operations (buffers, frame buffers, programs, fixed
// state) that a back end supplies.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/nAutoPtr.h"
#include "core/nAutoStack.h"
#include "core/nFrameArena.h"
#include "core/nList.h"
#include "core/nStack.h"
#include "core/nMatrix4.h"
#include "resources/nRect.h"
#include "video/gpu_base/nDeferredLighting.h"
#include "video/gpu_base/nDrawFrameList.h"
#include "video/gpu_base/nDrawRecord.h"
#include "video/gpu_base/nFogPass.h"
#include "video/gpu_base/nGPUDevice.h"
#include "video/gpu_base/nGPUFrame.h"
#include "video/gpu_base/nGPUPrimitiveSet.h"
#include "video/gpu_base/nForwardLighting.h"
#include "video/gpu_base/nParticlePass.h"
#include "video/gpu_base/nPostProcessChain.h"
#include "video/gpu_base/nScreenPasses.h"
#include "video/gpu_base/nShadowPass.h"
#include "video/gpu_base/nTerrainCache.h"
#include "video/gpu_base/nTextOutput.h"
#include "video/gpu_base/nGPURenderPass.h"
#include "video/gpu_base/nGPUShaderLibrary.h"
#include "video/gpu_base/nGPUState.h"
#include "video/nIParticleSource.h"
#include "video/nRenderer.h"

namespace Bv {
namespace Threading {
class JobSystem;
}
} // namespace Bv

class GPUPrepareLightJob;
class nGPUDisplayList;
class nGPUFBO;
class nGPUGeometry;
class nGPUMaterial;
class nGPUMaterialShader;
class nGPUShader;
class nGPUShaderObject;
class nGPUVBO;
class nIGPUShaderCompiler;
class nIParticleSource;
class nIRenderItem;
class nIRenderLight;
class nLightJobView;
class nRendererResourceFactory;
class nViewCamera;
struct nGPULightPreparation;
class nShader;
class nVariant;

// What ApplyPrimitiveState last bound (borrowed, compared by address only);
// cleared around every list.
struct nGPUBindingCache
{
    nGPULightPass lightPass = LightPassBase;
    nGPUPassMode passMode = PassModeCaller;
    int32_t variant = 0;
    nGPUDisplayList* displayList = nullptr;
    nGPUMaterial* material = nullptr;
    nGPUShader* program = nullptr;
    nIRenderItem* item = nullptr;
    float opacity = -1.0f;

    // The pass words kept, without the light.
    nGPURenderPass GetPass() const
    {
        nGPURenderPass pass;
        pass.lightPass = lightPass;
        pass.passMode = passMode;
        pass.variant = variant;
        return pass;
    }
};

// The renderer is the device its passes draw through and holds the frame
// they draw with; the passes see those two, not the renderer.
class nGPURenderer : public nRenderer, public nGPUDevice, protected nGPUFrame
{
public:
    nGPURenderer();
    ~nGPURenderer() override;

    // nRenderer
    int OnRegistryMessage(nRegistryMessage message, nRegistry* sender, void* data) override;
    nRenderGeometry* NewGeometry(const char* name) override;
    nRenderMaterial* NewMaterial(const char* name) override;
    void ResetStatistics() override;
    // The base overlay between the device lines and the batching, terrain
    // and technique lines.
    void DrawStatistics(nRasterFont* const fonts[2], float* x, float* y) override;
    bool BeginDrawList() override;
    void EndDrawList() override;
    bool Open(uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool fullscreen, void* nativeWindow) override;
    void Free() override;
    void Close() override;
    bool Setup(bool full) override;
    bool Resize(uint32_t width, uint32_t height) override;
    void Reserved24(void*) override {}
    void Reserved25() override {}
    void Reserved35(void*) override {}
    void RenderList() override;
    void DrawLines(uint32_t lineCount, const nVector* positions, const nColor* colors, int32_t blendMode,
                   uint32_t flags, nRenderShader* program) override;
    void DrawTriangles(uint32_t triangleCount, const nVector* positions, const uint16_t* indices,
                       const nColor* colors, const tVector2<float>* uvs, nRenderTexture* texture, int32_t blendMode,
                       uint32_t flags, nRenderShader* program) override;
    void DrawSprites(uint32_t pointCount, const nVector* points, const nColor* colors, const float* sizes,
                     nRenderTexture* texture, float scale, int32_t blendMode, uint32_t flags,
                     nRenderShader* program) override;
    // Glyph quads in device coordinates through an nQuadBatch; x and y are
    // left at the pen after the text (unchanged when nothing can be drawn).
    void Write(nRasterFont* font, const char* text, float* x, float* y, const nTextPlacement* placement,
               float scale, const nColor* color, int32_t alignment) override;
    void SetViewMatrix(const nMatrix4& camera, const nMatrix4* inverse) override;
    void SetProjectionMatrix(const nMatrix4& projection) override;
    void SetWorldMatrix(const nMatrix4& world, const nMatrix4* inverse) override;
    // Back ends that override these call them too: the viewport is read by
    // the binders and the screen passes.
    void SetViewport(const nRectF& rectangle) override;
    nRectF* GetViewport(nRectF* out) override;
    void ClearFrame(float red, float green, float blue, float alpha, float depth, uint32_t flags) override = 0;
    void SetClipping(const nRectF* rectangle) override = 0;
    void GetClipping(nRectF& out) override = 0;
    void GetOutputSize(uint32_t& width, uint32_t& height) override { nRenderer::GetOutputSize(width, height); }
    void ClearClippingPlane() override {}
    void SetClippingPlane(const nVector&, const nVector&) override {}

    // Device slots the back end supplies.
    virtual nGPUFBO* NewFBO() = 0;
    nGPUVBO* NewVBO() override = 0;
    nGPUDisplayList* NewDisplayList() override = 0;
    virtual nGPUShaderObject* NewShaderObject() = 0;
    // False (out untouched) for a query the device does not answer.
    virtual bool GetCapability(nGPUCapability query, nVariant& out);
    virtual void DetectCapabilities();
    virtual void SetPolygonMode(nGPUPolygonMode mode) = 0;
    virtual void SetCullFace(nGPUCullFace face) = 0;
    virtual void EnableCulling(bool enable) = 0;
    virtual void SetDepthFunc(nGPUDepthFunc function) = 0;
    virtual void EnableDepthTest(bool enable) = 0;
    virtual void SetDepthMask(bool enable) = 0;
    virtual void SetBlendFunc(nGPUBlendFactor source, nGPUBlendFactor destination) = 0;
    virtual void EnableBlend(bool enable) = 0;
    virtual void EnableAlphaToCoverage(bool enable) = 0;
    virtual void SetAlphaTest(bool enable, float threshold) = 0;
    virtual void BindVertexBuffer(nGPUVBO* buffer, uint32_t stride) = 0;
    virtual void BindIndexBuffer(nGPUVBO* buffer) = 0;
    virtual bool BindShader(nGPUShader* program, nGPUShader* previous) = 0;
    // Its index buffer, then its vertex buffer with its stride; null unbinds both.
    virtual void BindDisplayList(nGPUDisplayList* list);
    virtual bool GenerateShaderSource(const nShader& program, nString& vertexText, nString& fragmentText) = 0;
    // Null binds the window.
    virtual void BindRenderTarget(nGPUFBO* target) = 0;
    // Copies the first colour attachment of source, of the output's size,
    // to the same pixels of the window and leaves the window bound, when
    // the device can copy without drawing; false (nothing done) leaves the
    // copy to a screen rectangle.
    bool CopyTargetToWindow(nGPUFBO* source) override
    {
        (void)source;
        return false;
    }
    virtual bool CheckRenderTargetStatus() = 0;
    virtual void Marker(const char* label, const nColor& color)
    {
        (void)label;
        (void)color;
    }
    virtual void BeginMarker(const char* label, const nColor& color)
    {
        (void)label;
        (void)color;
    }
    virtual void EndMarker() {}
    // indexType None draws count vertices without indices; indices is a
    // pointer, or an offset into the bound index buffer.
    virtual void DrawPrimitives(nGPUPrimitiveKind kind, uint32_t count, nGPUComponentType indexType,
                                const void* indices) = 0;
    virtual bool LoadExtensions() = 0;
    virtual bool CreateDisplay(uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool fullscreen,
                               void* nativeWindow) = 0;
    virtual void CloseOutputWindows() = 0;

    // Draw lists.
    void ClassifyPrimitives(nGPUPrimitiveSet& set);
    static void SortPrimitives(nGPUPrimitiveBucket& bucket, nGPUSortScratch& scratch);
    // The bucket a display list's material and its item's opacity choose.
    static nGPUBucket ChooseBucket(const nRenderMaterial* material, float opacity);
    // Records the primitives for the pass in the frame arena and submits
    // them as one pass. The passes do the same through the device; tests
    // draw a bucket alone through these.
    void DrawPrimitiveList(nGPUPrimitiveBucket& bucket, const nGPURenderPass& pass);
    void DrawPrimitiveList(nGPURenderPrimitive* const* primitives, uint32_t count, const nGPURenderPass& pass);

    // Draw records. One record per primitive with an item, appended while
    // the list has room; each call is one primitive list, which ages the
    // terrain pages and counts a queue pass, whatever it holds.
    void AppendPrimitiveRecords(nDrawRecordList& records, nGPURenderPrimitive* const* primitives, uint32_t count,
                                const nGPURenderPass& pass) override;
    // A geometry record of list for item in pass; false when the material
    // has no program for the pass (the record then draws nothing).
    // record has an item payload; the item's matrices are not copied.
    bool FillGeometryRecord(nDrawRecord& record, nGPUDisplayList* list, nIRenderItem* item,
                            const nGPURenderPass& pass) const;
    // The item's world, inverse and previous world matrices, into payload.
    void CopyItemMatrices(nDrawItemPayload& payload, const nIRenderItem& item) const;
    // The fixed state the forward passes draw a material under; other
    // passes declare none.
    nGPURenderState GetRecordState(const nGPURenderPass& pass, const nGPUMaterial* material, float opacity) const;
    // The device side. Into the frame's list while it is open, else
    // replayed at once.
    void SubmitRecords(const nDrawRecordList& records) override;
    // Replays the records as one pass, at once, whatever the frame's list.
    void ReplayRecords(const nDrawRecordList& records);
    // One pass's records in order, those of items through the binding
    // cache, which is cleared before and after them; the fixed state the
    // pass set goes back to rest at its end.
    virtual void ReplayPass(const nDrawRecord* records, uint32_t count);
    // Binds a pass's target and sets its viewport and clear.
    void BeginRecordPass(const nDrawPassBegin& begin);
    // Submits a list of one pass-begin record.
    void BeginPass(const nDrawPassBegin& begin) override;
    const nDrawLight* CaptureLight(const nIRenderLight& light) override;
    void BeginStepMarker(const char* label, const nColor& color) override;
    void EndStepMarker() override;
    void GetPassClipping(nRectF& out) override;
    nIViewItem* GetDrawingView() const override { return GetViewItem(); }
    void UseView(nIViewItem* view) override;

    // The frame's list (nDrawFrameList). RenderList opens it: the passes'
    // records wait in it, and the frame arena keeps them, until the list is
    // executed at the frame's sync points and its end.
    void OpenFrameList();
    // Executes what waits and closes the list: submissions replay at once.
    void CloseFrameList();
    // Replays what waits pass by pass, in the order submitted, then forgets it.
    void ExecuteFrameList();
    // Records submitted and not yet replayed: a device call made now would
    // come before them. The recording back end checks that none does.
    bool HasWaitingRecords() const { return frameListOpen && !frameList.IsEmpty() && !executingFrameList; }
    bool ApplyRecordState(const nDrawRecord& record);
    // Sets the fixed state a record declares where it differs from what
    // this replay knows it set.
    void ApplyDeclaredState(const nGPURenderState& state);
    // Returns what the replay set to the rest state (nGPURenderState's
    // defaults, as ApplyDefaultState leaves the device).
    void RestoreRestState();
    // Sets the parts of state that differ from what is known to be set.
    void SetStateParts(const nGPURenderState& state, uint8_t parts);
    void SetTrackedBlendFunc(nGPUBlendFactor source, nGPUBlendFactor destination);
    void DrawRecord(const nDrawRecord& record);
    void DrawScreenRecord(const nDrawRecord& record);
    void DrawVolumeRecord(const nDrawRecord& record);
    // The record being replayed, or null (borrowed). Only the recording
    // back end reads it, to check each draw against the state its record
    // declares.
    const nDrawRecord* GetDrawingRecord() const { return drawingRecord; }
    void ResetPrimitiveState();
    void SetImmediateState(int32_t blendMode, uint32_t flags);
    void RestoreImmediateState(int32_t blendMode);

    // Techniques.
    void RenderListForward(nGPUPrimitiveBucket& bucket, nGPUPassMode passMode);

    // The named inputs screen-space lighting rebuilds view positions with:
    // "u_iproj2d" (view xy per unit depth from the fragment's window
    // position: scale in xy, offset in zw) and "u_screen" (one over the
    // output's width and height).
    void SetScreenRebuildInputs(nGPUShader& shader);

    // Forward lights (nForwardLighting): one light's preparation.
    void PrepareLight(nGPULightPreparation& preparation, const nGPUPrimitiveBucket& bucket, nGPUPassMode passMode,
                      const nLightJobView& view);
    // The job system light jobs go to; the platform's while none is set.
    void SetJobSystem(Bv::Threading::JobSystem* jobs) { jobSystem = jobs; }
    Bv::Threading::JobSystem* GetJobSystem() const override { return jobSystem; }
    // A new light job, or null when memory runs out.
    GPUPrepareLightJob* NewLightJob(nGPULightPreparation* preparation, nGPUPrimitiveBucket* bucket,
                                    nGPUPassMode passMode, nLightJobView* view) override;

    // Shadow maps. The preparations fill the light's records from the view
    // copy and return false (records untouched or missing) when the light
    // has no render data, no valid range, or memory runs out.
    bool PreparePointLightShadow(nIRenderLight& light, bool collectCasters, const nLightJobView& view);
    bool PrepareParallelLightShadow(nIRenderLight& light, bool collectCasters, const nLightJobView& view);
    bool PrepareSpotLightShadow(nIRenderLight& light, bool collectCasters, const nLightJobView& view);
    bool PrepareLightShadow(nIRenderLight& light, bool collectCasters, const nLightJobView& view) override;
    // The parallel lights' split atlas holds 2 x 2 cells.
    static constexpr uint32_t kMaxShadowSplits = 4;
    static nMatrix4 ComputeSpotLightProjection(const nIRenderLight& light);
    // Split k of count between near and far (lambda clamped to 0..1).
    static float ComputePSSMSplit(int32_t k, int32_t count, float nearDistance, float farDistance, float lambda);
    static void FitShadowCameraToPoints(const nVector points[8], float pullBack, nViewCamera& camera);
    // "ShadowMapping:Size" clamped to 16..the device's largest texture.
    uint32_t ReadShadowMapSize();
    nRenderTexture* GetShadowMapTexture() const { return shadowTexture; }
    nGPUFBO* GetShadowTarget() const { return shadowTarget; }

    // Post-processing, configured per camera under "PostProcess" in the view
    // item's registry; RenderList runs it before the copy to the window.
    nPostProcessChain& GetPostProcessChain() { return postProcessChain; }
    // Records the node's page for item in pass and draws the record through
    // the binding cache as it stands (no aging). The passes draw pages
    // through their lists; tests draw one alone through this.
    void DrawTerrainPage(const nGPURenderPass& pass, nRenderTerrainData* terrain, nIRenderItem* item);
    void AgeTerrainPages();
    void CreateShadowMaps();
    void FreeShadowMaps();
    // The terrain cache (nTerrainCache): 32 pages of 65 x 65 vertices.
    static constexpr uint32_t kTerrainPageCount = nTerrainCache::kPageCount;
    static constexpr uint32_t kTerrainPageSide = nTerrainCache::kPageSide;
    static constexpr uint32_t kTerrainVertexSize = nTerrainCache::kVertexSize;
    static constexpr uint32_t kTerrainPageBytes = nTerrainCache::kPageBytes;
    using TerrainPage = nTerrainPage;
    bool SetupTerrainCache();
    void FreeTerrainCache();
    // Refills page from the node's grid (sampling clamped to the grid).
    void FillTerrainPage(TerrainPage& page, const nTerrainPageKey& key, const nIRenderTerrainGrid& grid);
    const std::vector<TerrainPage>& GetTerrainPages() const { return terrainCache.GetPages(); }

    // Particles (nParticlePass): camera-facing quads, farthest first, in
    // world space, with the source's material; drawn in batches through one
    // stream list made on first use.
    static constexpr uint32_t kParticleBatch = nParticlePass::kBatch;
    static constexpr uint32_t kParticleVertexSize = nParticlePass::kVertexSize;
    nGPUDisplayList* GetParticleList() const { return particlePass.GetList(); }

    // A terrain (the node's page) or particles (the emitter's quads) record
    // of item for pass, its stream from the terrain cache or the particle
    // pass (scratch in arena); without a page or quads it draws nothing.
    void FillStreamRecord(nDrawRecord& record, nRenderTerrainData* terrain, nIParticleSource* particles,
                          nIRenderItem& item, const nGPURenderPass& pass, nFrameArena* arena);
    // Writes a stream record's vertices into its list's buffer and draws
    // it, batch by batch, with the record's own matrices.
    void DrawStreamRecord(const nDrawRecord& record);
    // What the passes draw this frame with.
    nGPUFrame& GetFrame() { return *this; }
    const nGPUFrame& GetFrame() const { return *this; }

    // Materials.
    // A new material shader in this renderer's list; null when memory runs out.
    virtual nGPUMaterialShader* NewMaterialShader();
    void ApplyMaterialState(nGPUMaterial* material, const nGPURenderPass& pass, bool translucent);
    void RestoreMaterialState(nGPUMaterial* material, const nGPURenderPass& pass);

    // Set-up and settings.
    // technique: 0 reads "Technique".
    void SetRenderTechnique(uint32_t technique, bool force);
    void CreatePostProcessTargets();
    void FreeTechniqueTargets();
    uint32_t GetAnisotropyLevel(uint32_t quality);
    void ApplyDefaultState();
    bool LoadCoreShaders(bool full) { return shaderLibrary.LoadCoreShaders(full); }
    void FreeCoreShaders() { shaderLibrary.FreeCoreShaders(); }
    using nGPUFrame::GetCoreShader;

    // The compiler programs are built with (taken over; replaces and deletes
    // the previous one).
    void SetShaderCompiler(nIGPUShaderCompiler* compiler);
    nIGPUShaderCompiler* GetShaderCompiler() const { return shaderCompiler.Get(); }
    nGPUShaderLibrary& GetShaderLibrary() { return shaderLibrary; }
    const nGPUShaderLibrary& GetShaderLibrary() const { return shaderLibrary; }
    nRendererResourceFactory* GetResourceFactory() const { return resourceFactory.Get(); }

    // Lists every texture and shader of this renderer joins while alive.
    nList<nRenderTexture*>& GetTextures() { return textures; }
    nList<nRenderShader*>& GetShaders() { return shaders; }

    // Per-frame state the binders read.
    const nMatrix4& GetProjectionMatrix() const { return projectionMatrix; }
    const nMatrix4& GetCameraMatrix() const { return cameraMatrix; }
    const nMatrix4& GetInverseCameraMatrix() const { return inverseCameraMatrix; }
    const nMatrix4& GetWorldMatrix() const { return worldMatrix; }
    const nMatrix4& GetPreviousInverseCameraMatrix() const { return previousInverseCameraMatrix; }
    const nMatrix4& GetPreviousWorldMatrix() const { return previousWorldMatrix; }
    const nRectF& GetCurrentViewport() const { return viewport; }
    float GetFrameTime() const { return frameTime; }
    float GetPCFRadius() const { return pcfRadius; }
    nGPUPrimitiveSet& GetFrameSet() { return frameSet; }
    const nGPUBindingCache& GetBindingCache() const { return bindingCache; }
    const nGPUBatchStatistics& GetBatchStatistics() const { return batchStatistics; }
    uint32_t GetTechnique() const { return technique; }
    bool IsAntialiasingActive() const { return antialiasing; }
    uint32_t GetAntialiasingLevel() const { return antialiasingLevel; }
    bool HasBottomUpTextures() const { return bottomUpTextures; }
    bool IsShadowMappingEnabled() const { return shadowMapping; }
    uint32_t GetMaxAnisotropy() const { return maxAnisotropy; }
    uint32_t GetShadowMapSize() const { return shadowMapSize; }
    uint32_t GetPostProcessScale() const { return postProcessScale; }
    nRenderTexture* GetNoiseTexture() const { return noiseTexture; }
    nRenderTexture* GetDepthTexture() const { return depthTexture; }
    using nGPUFrame::GetComposeTexture;
    using nGPUFrame::GetGBufferTexture;
    using nGPUFrame::GetPostProcessTexture;
    nRenderTexture* GetFinalImage() const { return finalImage; }
    nGPUFBO* GetComposeTarget() const { return composeTarget; }
    nGPUFBO* GetAntialiasingTarget() const { return antialiasTarget; }
    nGPUFBO* GetCurrentRenderTarget() const { return currentTarget; }
    // The 1024-byte buffer the screen passes write their quad into.
    nGPUVBO* GetScreenVertexBuffer() const { return dynamicVertices; }
    // The index buffers of a screen quad (6 indices) and of a box (36).
    nGPUVBO* GetQuadIndexBuffer() const { return quadIndices2; }
    nGPUVBO* GetCubeIndexBuffer() const { return cubeIndices; }

protected:
    // Deletes and releases every device object the renderer holds (buffers,
    // targets, textures, core programs, the compiler). The destructor runs
    // it; a back end runs it first in its own destructor, while its device
    // and its own overrides still exist. Safe to run twice.
    void ReleaseDeviceObjects();
    uint32_t ReadTechniqueSetting();
    // 0 (none) to 4, from the settings, the device's support and maximum.
    uint32_t ReadAntialiasingLevel();
    // A fresh texture of this renderer named name, uploaded empty, or null.
    nSharedPtr<nRenderTexture> CreateTargetTexture(const char* name, uint32_t width, uint32_t height, int32_t format,
                                        int32_t multisample, uint32_t flags);
    void ReleaseTexture(nRenderTexture*& texture);
    // A created frame buffer, or null.
    nAutoPtr<nGPUFBO> NewTarget();
    void CreateFixedBuffers();
    void FreeFixedBuffers();
    // The program immediate drawing uses: the caller's, or the core one.
    // Unbinds the buffers, sets the state, the texture and the common and
    // matrix inputs of an immediate draw.
    void BeginImmediate(nGPUShader& program, int32_t blendMode, uint32_t flags, nRenderTexture* texture);
    // Points the program's input of that semantic at client memory.
    void BindImmediateStream(nGPUShader& program, int32_t semantic, uint32_t components, nGPUComponentType type,
                             bool normalized, uint32_t stride, const void* data);
    void UnbindImmediateStreams(nGPUShader& program);
    void BindFirstTexture(nGPUShader& program, nRenderTexture* texture);
    // vertices: four of x, y, z, u, v; a light's shadow-map samplers take
    // shadowMap (borrowed, may be null).
    void DrawScreenQuad(const float vertices[20], const nDrawLight* light, nGPUShader& shader, nRenderTexture* texture,
                        nRenderTexture* shadowMap);
    // The records drawn outside the binding cache, by kind.
    void DrawUncachedRecord(const nDrawRecord& record);
    // A view record's view and matrices made current.
    void ApplyViewRecord(const nDrawViewPayload& view);
    // The records of the frame's list, replayed pass by pass.
    virtual void ReplayFrameList(const nDrawFrameList& list);
    void DrawQuadRecord(const nDrawRecord& record);
    void DrawSkyRecord(const nDrawRecord& record);

    // Uncached, bound to this renderer (noise texture, core programs).
    nAutoPtr<nRendererResourceFactory> resourceFactory;
    // The back end installs its own.
    nAutoPtr<nIGPUShaderCompiler> shaderCompiler;
    nGPUShaderLibrary shaderLibrary;

    // Change flags, set by message 2 and applied on message 3.
    bool pendingShadowMaps = false;
    bool pendingCoreShaders = false;
    bool pendingTechnique = false;
    bool pendingPostProcess = false;
    // A batch that ended while a list was drawn: applied by EndDrawList.
    bool pendingBatch = false;

    // Settings and capabilities.
    uint32_t npotSupport = 2;
    uint32_t maxAnisotropy = 1;
    uint32_t maxMultisampleLevel = 4;
    bool multisampleTargets = true;
    bool antialiasing = false;
    uint32_t antialiasingLevel = 0;

    nList<nRenderTexture*> textures;
    nList<nRenderShader*> shaders;


    // The camera's share of the normal-view matrix for the list being drawn.
    nMatrix3 cameraNormalRotation;
    nGPUBindingCache bindingCache;
    float frameTime = 0.0f;
    float pcfRadius = 1.75f;
    nGPUPrimitiveSet frameSet;
    // The terrain pages, the particles' stream list and text output, each
    // drawing through this renderer.
    nTerrainCache terrainCache{*this, *this};
    nParticlePass particlePass{*this, *this};
    nTextOutput textOutput{*this, *this};
    // Borrowed; the platform's outlives every renderer.
    Bv::Threading::JobSystem* jobSystem = nullptr;
    // Borrowed: the record ReplayPass is replaying, null outside it.
    const nDrawRecord* drawingRecord = nullptr;
    // The fixed state the replay under way set: its declared bits say which
    // parts are known. Known only across geometry records, whose draws set
    // no fixed state but through the tracked calls; any other kind may set
    // state of its own, so the knowledge goes after it.
    nGPURenderState appliedState;
    // The parts the replay set at all, returned to rest when it ends.
    uint8_t touchedState = 0;
    // The frame's list and whether submissions wait in it.
    nDrawFrameList frameList;
    bool frameListOpen = false;
    bool executingFrameList = false;
    // The clipping the waiting pass-begin records leave, when one sets it.
    bool passClippingWaits = false;
    nRectF passClipping{-1.0f, -1.0f, -1.0f, -1.0f};
    // The algorithms, each drawing through this renderer and its arena.
    nShadowPass shadowPass{*this, *this};
    nForwardLighting forwardLighting{*this, *this, shadowPass};
    nFogPass fogPass{*this, *this};
    nDeferredLighting deferredLighting{*this, *this, shadowPass};
    nScreenPasses screenPasses{*this, *this};
    nPostProcessChain postProcessChain{*this, *this, screenPasses};
};

#pragma once
// A GPU back end for tests: no device, one trace line per state switch,
// binding, uniform, upload and draw, so the generic renderer's frame
// protocol can be checked as exact call sequences. Textures keep their
// sizes, buffers their bytes; programs resolve every input unless told to
// drop some; compiles, links and capability queries fail on demand.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPUFBO.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUShaderObject.h"
#include "video/gpu_base/nGPUTexture.h"
#include "video/gpu_base/nGPUVBO.h"
#include "video/gpu_base/nIGPUShaderCompiler.h"

class nRecordingGPURenderer;

class nRecordingGPUVBO : public nGPUVBO
{
public:
    nRecordingGPUVBO(nRecordingGPURenderer* renderer, uint32_t id);
    uint32_t GetSize() const override { return uint32_t(bytes.size()); }
    void* Map() override;
    void Unmap() override;
    bool Update(const void* data, uint32_t offset, uint32_t size) override;
    bool Create(uint32_t size, nGPUBufferKind kind, nGPUBufferUsage usage) override;
    void Free() override;

    std::string label;
    std::vector<uint8_t> bytes;
    nGPUBufferKind kind = nGPUBufferKind::Keep;

private:
    // Borrowed: the recorder that made the object outlives it.
    nRecordingGPURenderer* m_recorder;
};

class nRecordingGPUFBO : public nGPUFBO
{
public:
    nRecordingGPUFBO(nRecordingGPURenderer* renderer, uint32_t id);
    void Blit(nGPUFBO* target, const nGPURect& source, const nGPURect& destination, bool color, bool depth) override;
    void ReadPixels(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool Create() override;
    void Free() override;

    std::string label;

private:
    // Borrowed: the recorder that made the object outlives it.
    nRecordingGPURenderer* m_recorder;
};

class nRecordingGPUDisplayList : public nGPUDisplayList
{
public:
    nRecordingGPUDisplayList(nRecordingGPURenderer* renderer, uint32_t id);
    // "Draw <label> <count>" of the indices the list holds of the range,
    // with " from <first>" when the range does not start at the first.
    void Draw(uint32_t firstIndex, uint32_t count) override;

    std::string label;

private:
    // Borrowed: the recorder that made the object outlives it.
    nRecordingGPURenderer* m_recorder;
};

class nRecordingGPUTexture : public nGPUTexture
{
public:
    nRecordingGPUTexture(nRecordingGPURenderer* renderer, const char* name);
    // Files ending with the renderer's native extension load without a
    // picture, 1 x 1.
    bool LoadFromFile(const char* path) override;
    void SetShadowCompare() override;
    bool Upload(const void* pixels, uint32_t width, uint32_t height, int32_t format, int32_t multisample,
                uint32_t flags) override;
    void Free() override;
    uint32_t GetWidth() const override { return m_width; }
    uint32_t GetHeight() const override { return m_height; }
    void UpdateRect(const void*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) override {}
    void Resize(uint32_t width, uint32_t height) override;
    void SetAnisotropy(uint32_t value) override;
    void SetFiltering(uint32_t value) override;
    void SetWrapping(uint32_t u, uint32_t v) override;

    uint32_t filtering = 0;
    uint32_t wrapU = 0;
    uint32_t wrapV = 0;

private:
    // Borrowed: the recorder that made the object outlives it.
    nRecordingGPURenderer* m_recorder;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

class nRecordingGPUShaderObject : public nGPUShaderObject
{
public:
    void Free() override { compiled = false; }
    bool compiled = false;
    std::string text;
};

class nRecordingGPUShader : public nGPUShader
{
public:
    nRecordingGPUShader(nRecordingGPURenderer* renderer, const char* name);
    ~nRecordingGPUShader() override;
    void Commit() override;
    bool ResolveInputLocation(const char* name, nGPUShaderInputLocation& location, int32_t kind) override;
    void SetAttributePointer(const nGPUShaderInputLocation& location, uint32_t components, nGPUComponentType type,
                             bool normalized, uint32_t stride, const void* data) override;
    void SetUniformInt(const nGPUShaderInputLocation& location, const int32_t* values, uint32_t count) override;
    void SetUniformFloat(const nGPUShaderInputLocation& location, const float* values, uint32_t components) override;
    void SetUniformMatrix4(const nGPUShaderInputLocation& location, const float* values, uint32_t count) override;
    void SetUniformMatrix3(const nGPUShaderInputLocation& location, const float* values, uint32_t count) override;
    void BindTexture(const nGPUShaderInputLocation& location, nRenderTexture* texture, int32_t unit) override;
    void Free() override;

    bool linked = false;
    // The last values each input received, by input name.
    std::map<std::string, std::vector<float>> values;
    // Where each attribute points now: float streams from client memory.
    struct Stream
    {
        uint32_t components = 0;
        nGPUComponentType type = nGPUComponentType::Float;
        uint32_t stride = 0;
        const void* data = nullptr;
    };
    std::map<std::string, Stream> streams;
    // The texture each sampler was bound to last, by input name (borrowed,
    // for comparing only).
    std::map<std::string, const nRenderTexture*> textures;
    // Whether every shadow-map sampler of the program holds map (a sampler
    // never bound holds null).
    bool SamplesShadowMap(const nRenderTexture* map) const;

private:
    const std::string& InputName(const nGPUShaderInputLocation& location) const;

    nRecordingGPURenderer* m_recorder;
    // Resolved input names, indexed by location value.
    std::vector<std::string> m_locations;
};

class nRecordingGPUShaderCompiler : public nIGPUShaderCompiler
{
public:
    explicit nRecordingGPUShaderCompiler(nRecordingGPURenderer* renderer);
    bool Link(const nShader& source, nGPUShader& program) override;
    bool Compile(const char* text, nGPUShaderObject& object, nGPUShaderStage stage, const char* shaderName,
                 nString* errors) override;

private:
    // Borrowed: the recorder that made the object outlives it.
    nRecordingGPURenderer* m_recorder;
};

class nRecordingGPURenderer : public nGPURenderer
{
public:
    // installCompiler: false leaves the renderer without a shader compiler.
    explicit nRecordingGPURenderer(bool installCompiler = true);
    ~nRecordingGPURenderer() override;

    nRenderTexture* NewTexture(const char* name) override;
    nRenderShader* NewShader(const char* name) override;
    const char* GetName() override { return "Recording GPU Renderer."; }
    const char* GetDescription() override { return "A GPU renderer that records every device call."; }
    const char* GetVersion() override { return "1.0"; }
    uintptr_t GetOutputWindowHandle() override { return 0; }
    nRenderWindow* NewOutputWindow(void*) override { return nullptr; }
    void SetOutputWindow(nRenderWindow*) override {}
    void DeleteOutputWindow(nRenderWindow*) override {}
    void ShowFrame() override;
    void ClearFrame(float red, float green, float blue, float alpha, float depth, uint32_t flags) override;
    void GrabDisplayToPicture(nPicture&) override {}
    void GrabDisplayToTexture(nRenderTexture* texture) override;
    void SetClipping(const nRectF* rectangle) override;
    void GetClipping(nRectF& out) override { out = m_clipping; }

    nGPUMaterialShader* NewMaterialShader() override;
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
    bool BindShader(nGPUShader* program, nGPUShader* previous) override;
    bool GenerateShaderSource(const nShader& program, nString& vertexText, nString& fragmentText) override;
    void BindRenderTarget(nGPUFBO* target) override;
    bool CheckRenderTargetStatus() override { return true; }
    void Marker(const char* label, const nColor& color) override;
    void BeginMarker(const char* label, const nColor& color) override;
    void EndMarker() override;
    void DrawPrimitives(nGPUPrimitiveKind kind, uint32_t count, nGPUComponentType indexType,
                        const void* indices) override;
    bool LoadExtensions() override;
    bool CreateDisplay(uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool fullscreen,
                       void* nativeWindow) override;
    void CloseOutputWindows() override;

    const std::vector<std::string>& GetCalls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    void Record(const std::string& line)
    {
        // A call made while records wait in the frame's list would reach a
        // device before them.
        if (HasWaitingRecords())
            callsBeforeWaitingRecords.push_back(line);
        if (recording)
            m_calls.push_back(line);
    }
    // The calls whose line starts with one of the prefixes, in order.
    std::vector<std::string> Filter(const std::vector<std::string>& prefixes) const;

    static std::string Label(const nGPUVBO* buffer);
    static std::string Label(const nGPUFBO* target);
    static std::string Label(const nRenderData* data);

    // Off: nothing is written down (set-up noise a test does not look at).
    bool recording = true;
    // Inputs of these names do not resolve, as if the linker dropped them.
    std::set<std::string> droppedInputs;
    // Programs whose name contains this text fail to compile (empty: none).
    std::string failCompile;
    std::string failLink;
    bool failDisplay = false;
    bool failExtensions = false;
    bool failTextures = false;
    // New material shaders cannot be allocated.
    bool failMaterialShaders = false;
    // Texture files ending with this are read "natively" (empty: none).
    std::string nativeExtension;
    // Capability answers; unset queries are not answered.
    std::optional<bool> multisampleAnswer = true;
    std::optional<bool> bottomUpAnswer;
    std::optional<int> anisotropyAnswer = 16;
    std::optional<int> multisampleLevelAnswer;
    std::optional<int> maxTextureSizeAnswer;
    // Light jobs of these places in the renderer's count of jobs asked for
    // (from 0) cannot be allocated.
    std::set<uint32_t> failLightJobs;
    // Counters of objects alive, to tell that everything made is freed.
    int liveObjects = 0;
    // The client-memory float streams of the last draw, by input name: the
    // vertices its indices (or its count) reach, each of its components.
    std::map<std::string, std::vector<float>> lastDrawn;

    // Keeps a copy of every pass replayed while recording, then replays it.
    void ReplayPass(const nDrawRecord* records, uint32_t count) override;
    // Notes where each execution of the frame's list starts, then executes it.
    void ReplayFrameList(const nDrawFrameList& list) override;
    // Every record replayed since the last ClearRecords, in order, where
    // each pass starts among them, and where each execution of the frame's
    // list starts; their payloads are copies this renderer keeps until
    // then. Their pointers are only for comparing.
    std::vector<nDrawRecord> replayedRecords;
    std::vector<uint32_t> replayedLists;
    // Each execution's first record and the one past its last.
    std::vector<std::pair<uint32_t, uint32_t>> frameListRuns;
    // Device calls traced while submitted records waited unreplayed (none
    // is expected: a pass calling the device around its records).
    std::vector<std::string> callsBeforeWaitingRecords;
    // For each draw made under fixed state other than its record declares:
    // the number of calls traced before it.
    std::vector<size_t> stateMismatches;
    // The fixed state the device is in now, every part declared.
    nGPURenderState GetFixedState() const
    {
        nGPURenderState state = m_state;
        state.declared = nGPURenderState::DeclaresAll;
        return state;
    }
    // Likewise for each lit draw whose program samples another shadow map
    // than its record carries.
    std::vector<size_t> shadowMapMismatches;
    // When set, the records replayed carry this map in place of any shadow
    // map they hold (replayedRecords keeps them as made), so a draw that
    // samples a map other than its record's shows (borrowed from the test).
    nRenderTexture* shadowMapStandIn = nullptr;
    void ClearRecords()
    {
        replayedRecords.clear();
        replayedLists.clear();
        frameListRuns.clear();
        callsBeforeWaitingRecords.clear();
        m_keptPayloads.Reset();
        stateMismatches.clear();
        shadowMapMismatches.clear();
    }
    // Compares the fixed state the device calls set and the shadow map the
    // bound program samples with the drawing record's.
    void CheckDrawState();

protected:
    GPUPrepareLightJob* NewLightJob(nGPULightPreparation* preparation, nGPUPrimitiveBucket* bucket, nGPUPassMode passMode,
                                    nLightJobView* view) override;

private:
    uint32_t m_lightJobsMade = 0;
    void CaptureStreams(uint32_t count, nGPUComponentType indexType, const void* indices);

    std::vector<std::string> m_calls;
    // Holds the stand-in copies of a list while it is replayed.
    nFrameArena m_standInArena;
    // The copies of the payloads of replayedRecords.
    nFrameArena m_keptPayloads;
    // The fixed state the device calls have set, from the device's defaults.
    nGPURenderState m_state;
    // Borrowed: the program bound last, or null.
    nRecordingGPUShader* m_boundProgram = nullptr;
    bool m_vertexBufferBound = false;
    nRectF m_clipping{-1.0f, -1.0f, -1.0f, -1.0f};
    uint32_t m_nextId = 1;
};

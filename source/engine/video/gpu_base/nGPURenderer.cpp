/*
 * Builds and tears down the generic GPU renderer's device-side resources, and turns setting
 * changes into rebuilt targets and programs. Open creates the display, loads extensions and probes
 * capabilities. Setup then loads the core programs, the frame buffers, the technique textures, the
 * terrain cache and the fixed quad and box buffers. SetRenderTechnique creates the size-dependent
 * textures and attaches them to the compose, antialiasing and post-process frame buffers; Resize
 * and registry messages call it again. Key-set messages only raise pending flags, and a
 * batch-complete message applies them together unless a draw list is being drawn.
 */
#include "video/gpu_base/nGPURenderer.h"

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "core/nVariant.h"
#include "video/gpu_base/GPUPrepareLightJob.h"
#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPUFBO.h"
#include "video/gpu_base/nGPUGeometry.h"
#include "video/gpu_base/nGPUMaterial.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUTexture.h"
#include "video/gpu_base/nGPUVBO.h"
#include "video/gpu_base/nIGPUShaderCompiler.h"
#include "video/nRenderResourceFactory.h"

// Set-up, capabilities, render targets and settings. Draw lists, binders and
// screen passes live in their own files.

namespace {

// Wrap value 2 of the texture parameters.
constexpr uint32_t kWrapClamp = 2;
// Filter values for SetFiltering: nearest for textures read one pixel per fragment (compose,
// G-buffer, effect depth), bilinear for the scaled-down effect textures.
constexpr uint32_t kFilterNearest = 1;
constexpr uint32_t kFilterBilinear = 2;
// Upload flags: bit 0 render target (bit 1 is passed through as the
// original renderer did).
constexpr uint32_t kTargetFlags = 3;

// The quad's six indices, clockwise on screen, and its four corners.
const uint16_t kQuadIndices[6] = {2, 1, 0, 3, 2, 0};
// Twelve floats, four corners of three components each, which kQuadIndices joins into two
// triangles.
const float kQuadVertices[12] = {-1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
// Thirty-six indices, twelve triangles over corners 0 to 7, two per face of a box.
const uint16_t kCubeIndices[36] = {0, 1, 2, 0, 2, 3, 1, 5, 6, 1, 6, 2, 5, 4, 7, 5, 7, 6,
                                   4, 0, 3, 4, 3, 7, 4, 5, 1, 4, 1, 0, 3, 2, 6, 3, 6, 7};
// Bytes of the dynamicVertices stream buffer, the one GetScreenVertexBuffer returns.
constexpr uint32_t kDynamicBufferSize = 1024;

} // namespace

// resourceFactory is declared before shaderLibrary, so it is built first and the library receives
// it; allocated with nothrow, it may be null, which Setup checks before loading the noise texture.
// The base-class pointers are then aimed at this object's own members.
nGPURenderer::nGPURenderer()
    : resourceFactory(new (std::nothrow) nRendererResourceFactory(this)), shaderLibrary(this, resourceFactory)
{
    drawStatistics = &statistics;
    settings = &registry;
    programs = &shaderLibrary;
    scene = this;
}

nGPURenderer::~nGPURenderer()
{
    // Device objects are released first. The resource factory, which shaderLibrary was given, is
    // reset last.
    ReleaseDeviceObjects();
    // Textures and shaders still held elsewhere outlive us: they must not
    // reach back into a renderer that is gone.
    for (nRenderTexture* texture : textures)
        if (auto* gpu = dynamic_cast<nGPUTexture*>(texture))
            gpu->DetachRenderer();
    // Shaders are detached by clearing their renderer pointer directly.
    for (nRenderShader* shader : shaders)
        if (auto* gpu = dynamic_cast<nGPUShader*>(shader))
            gpu->renderer = nullptr;
    textures.Clear();
    shaders.Clear();
    resourceFactory.Reset();
}

// Frees the terrain and particle streams, the fixed buffers, every target texture and frame
// buffer, the shadow maps, the noise texture, the core programs and the compiler, and empties
// frameSet. Unlike Free it drops the compiler. Each member is left null or empty.
void nGPURenderer::ReleaseDeviceObjects()
{
    FreeTerrainCache();
    particlePass.Free();
    FreeFixedBuffers();
    for (nSharedPtr<nRenderTexture>& texture : gbufferTextures)
        texture = nullptr;
    composeTarget.Reset();
    antialiasTarget.Reset();
    postProcessTarget.Reset();
    FreeShadowMaps();
    shadowTarget.Reset();
    for (nSharedPtr<nRenderTexture>& texture : composeTextures)
        texture = nullptr;
    depthTexture = nullptr;
    antialiasColor = nullptr;
    antialiasDepth = nullptr;
    for (nSharedPtr<nRenderTexture>& texture : fxTextures)
        texture = nullptr;
    fxDepth = nullptr;
    noiseTexture = nullptr;
    shaderLibrary.FreeCoreShaders();
    shaderCompiler.Reset();
    frameSet.Clear();
}

nRenderGeometry* nGPURenderer::NewGeometry(const char* name)
{
    return new (std::nothrow) nGPUGeometry(this, name);
}

nRenderMaterial* nGPURenderer::NewMaterial(const char* name)
{
    return new (std::nothrow) nGPUMaterial(this, name);
}

nGPUMaterialShader* nGPURenderer::NewMaterialShader()
{
    return new (std::nothrow) nGPUMaterialShader(&shaderLibrary);
}

// Returning early on the same pointer keeps the assignment, which deletes the previous compiler,
// from deleting the one being passed in.
void nGPURenderer::SetShaderCompiler(nIGPUShaderCompiler* compiler)
{
    if (compiler == shaderCompiler)
        return;
    shaderCompiler = compiler;
}

void nGPURenderer::SetViewport(const nRectF& rectangle)
{
    viewport = rectangle;
}

// A null out is allowed: nothing is written and null is returned.
nRectF* nGPURenderer::GetViewport(nRectF* out)
{
    if (out)
        *out = viewport;
    return out;
}

void nGPURenderer::ResetStatistics()
{
    nRenderer::ResetStatistics();
    batchStatistics = nGPUBatchStatistics();
}

// The base answers no query, so DetectCapabilities keeps the member defaults unless a back end
// overrides this.
bool nGPURenderer::GetCapability(nGPUCapability query, nVariant& out)
{
    (void)query;
    (void)out;
    return false;
}

void nGPURenderer::DetectCapabilities()
{
    nVariant value;
    bool flag = false;
    int number = 0;
    // Each value applies only when the device answers and the variant holds the expected type. A
    // MaxAnisotropy below 1 becomes 1, and the multisample level is clamped to 0..4, so a reported
    // 8 becomes 4.
    if (GetCapability(nGPUCapability::MultisampleTargets, value) && value.GetBool(flag))
        multisampleTargets = flag;
    if (GetCapability(nGPUCapability::MaxAnisotropy, value) && value.GetInt(number))
        maxAnisotropy = uint32_t(std::max(number, 1));
    if (GetCapability(nGPUCapability::BottomUpTextures, value) && value.GetBool(flag))
        bottomUpTextures = flag;
    if (GetCapability(nGPUCapability::MaxMultisampleLevel, value) && value.GetInt(number))
        maxMultisampleLevel = uint32_t(std::clamp(number, 0, 4));
    // The warnings read the resulting members, so they also fire for defaults the device never
    // reported.
    if (!multisampleTargets)
        Bv::Log::Warning() << "Insufficient RBO support, falling back to RTT: No hardware MSAA.\n";
    if (!shadowMapping)
        Bv::Log::Warning() << "Shadow-mapping support disabled.\n";
    if (npotSupport == 1)
        Bv::Log::Out() << "NPOT limited support.\n";
    else if (npotSupport == 2)
        Bv::Log::Out() << "NPOT full support.\n";
}

// Extensions need a display, and capabilities are probed on the loaded device. The output size and
// the full-size viewport are stored only after every step succeeds, so a failure leaves them
// unchanged.
bool nGPURenderer::Open(uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool fullscreen, void* nativeWindow)
{
    if (!CreateDisplay(width, height, bitsPerPixel, fullscreen, nativeWindow))
        return false;
    if (!LoadExtensions())
        return false;
    Bv::Log::Out() << "\n";
    Bv::Log::Headline() << "GPU-based (" << GetName() << ") on adapter " << statistics.adapter
                        << " (vendor: " << statistics.vendor << ").\n";
    Bv::Log::Out() << "\n";
    DetectCapabilities();
    outputWidth = width;
    outputHeight = height;
    SetViewport(nRectF(0.0f, 0.0f, float(width), float(height)));
    return true;
}

nAutoPtr<nGPUFBO> nGPURenderer::NewTarget()
{
    nAutoPtr<nGPUFBO> target(NewFBO());
    if (target && !target->Create())
        target.Reset();
    return target;
}

// Drops the caller's reference and nulls its pointer, so the same reference cannot be released
// twice.
void nGPURenderer::ReleaseTexture(nRenderTexture*& texture)
{
    nSharedObject::Release(texture);
    texture = nullptr;
}

nSharedPtr<nRenderTexture> nGPURenderer::CreateTargetTexture(const char* name, uint32_t width, uint32_t height,
                                                             int32_t format, int32_t multisample, uint32_t flags)
{
    // Null data makes Upload allocate storage without pixels. A texture that cannot be made or
    // uploaded becomes null, which is why every caller checks before setting filtering or
    // attaching it.
    nSharedPtr<nRenderTexture> texture(NewTexture(name));
    // A target of no pixels cannot be bound: every side is at least 1.
    if (texture && !texture->Upload(nullptr, std::max(width, 1u), std::max(height, 1u), format, multisample, flags))
        texture = nullptr;
    return texture;
}

void nGPURenderer::CreateFixedBuffers()
{
    // Freeing first lets Setup run again without leaking the earlier buffers.
    FreeFixedBuffers();
    auto make = [this](nAutoPtr<nGPUVBO>& buffer, const void* data, uint32_t size, nGPUBufferKind kind,
                       nGPUBufferUsage usage) {
        buffer = NewVBO();
        if (!buffer)
            return;
        // With data the buffer is uploaded. Without data, size 0 keeps the buffer object with no
        // storage created here, and a non-zero size allocates empty storage. A buffer that fails
        // is reset to null, so each fixed buffer is either usable or null.
        const bool ok = data ? buffer->Upload(data, size, kind, usage) : (size == 0 || buffer->Create(size, kind, usage));
        if (!ok)
            buffer.Reset();
    };
    make(quadIndices, kQuadIndices, sizeof(kQuadIndices), nGPUBufferKind::Index, nGPUBufferUsage::Static);
    make(quadVertices, kQuadVertices, sizeof(kQuadVertices), nGPUBufferKind::Vertex, nGPUBufferUsage::Static);
    // A second buffer holding the same six indices; GetQuadIndexBuffer hands out this one.
    make(quadIndices2, kQuadIndices, sizeof(kQuadIndices), nGPUBufferKind::Index, nGPUBufferUsage::Static);
    make(dynamicVertices, nullptr, kDynamicBufferSize, nGPUBufferKind::Vertex, nGPUBufferUsage::Stream);
    make(cubeIndices, kCubeIndices, sizeof(kCubeIndices), nGPUBufferKind::Index, nGPUBufferUsage::Static);
    make(dynamicBuffer0, nullptr, 0, nGPUBufferKind::Vertex, nGPUBufferUsage::Stream);
    make(dynamicBuffer1, nullptr, 0, nGPUBufferKind::Vertex, nGPUBufferUsage::Stream);
}

// Released in the reverse of creation order.
void nGPURenderer::FreeFixedBuffers()
{
    dynamicBuffer1.Reset();
    dynamicBuffer0.Reset();
    cubeIndices.Reset();
    dynamicVertices.Reset();
    quadIndices2.Reset();
    quadVertices.Reset();
    quadIndices.Reset();
}

// The core programs come first: if they fail, false is returned before any target exists. A
// non-full set-up makes only the compose target and the fixed buffers. In a full one, a
// terrain-cache failure returns false after the targets and shadow maps already exist, and the
// fixed buffers are then not created.
bool nGPURenderer::Setup(bool full)
{
    if (!LoadCoreShaders(full))
        return false;
    composeTarget.Reset();
    composeTarget = NewTarget();
    if (full)
    {
        antialiasTarget.Reset();
        antialiasTarget = NewTarget();
        postProcessTarget.Reset();
        postProcessTarget = NewTarget();
        if (shadowMapping)
        {
            shadowTarget.Reset();
            shadowTarget = NewTarget();
            CreateShadowMaps();
        }
        // TechniqueNone makes SetRenderTechnique read the "Technique" setting; without force it
        // builds nothing when that technique is already current.
        SetRenderTechnique(TechniqueNone, false);
        if (!SetupTerrainCache())
            return false;
        noiseTexture = nullptr;
        if (resourceFactory)
        {
            // Loaded only when the factory exists; otherwise the noise texture stays null.
            noiseTexture = resourceFactory->LoadTexture("@core/noise.tga", false, nullptr);
        }
    }
    CreateFixedBuffers();
    return true;
}

// Drops every size-dependent texture and detaches the attachments of the three frame buffers, so
// none points at a released texture. The frame buffers themselves remain for the next
// SetRenderTechnique.
void nGPURenderer::FreeTechniqueTargets()
{
    for (nSharedPtr<nRenderTexture>& texture : composeTextures)
        texture = nullptr;
    depthTexture = nullptr;
    antialiasColor = nullptr;
    antialiasDepth = nullptr;
    for (nSharedPtr<nRenderTexture>& texture : gbufferTextures)
        texture = nullptr;
    for (nSharedPtr<nRenderTexture>& texture : fxTextures)
        texture = nullptr;
    fxDepth = nullptr;
    for (nGPUFBO* target : {composeTarget.Get(), antialiasTarget.Get(), postProcessTarget.Get()})
        if (target)
        {
            target->SetColorAttachments(nullptr, 0);
            target->SetDepthAttachment(nullptr);
        }
    finalImage = nullptr;
}

// Any value other than the exact string "Deferred" gives Forward, including a missing tag or a
// non-string one.
uint32_t nGPURenderer::ReadTechniqueSetting()
{
    const nMetaTag* tag = registry.GetTag("Technique");
    const char* name = "Forward";
    if (tag && tag->GetValue().GetType() == nVariant::TypeString && tag->GetValue().GetText())
        name = tag->GetValue().GetText();
    Bv::Log::Out() << "Switching to technique: " << name << ".\n";
    return std::strcmp(name, "Deferred") == 0 ? TechniqueDeferred : TechniqueForward;
}

// Returns 0 when antialiasing is disabled or multisample targets are missing. Otherwise
// "Antialiasing:Sample" 4 passes the 2 test and gives level 2; 6 gives 3; 16 gives 4; 1 or less
// gives 0 even when enabled.
uint32_t nGPURenderer::ReadAntialiasingLevel()
{
    if (!multisampleTargets || !registry.GetBool("Antialiasing:Enable", false))
        return 0;
    const float samples = registry.GetFloat("Antialiasing:Sample", 4.0f);
    uint32_t level = 0;
    if (samples > 8.0f)
        level = 4;
    else if (samples > 4.0f)
        level = 3;
    else if (samples > 2.0f)
        level = 2;
    else if (samples > 1.0f)
        level = 1;
    // A level the device cannot allocate leaves the target incomplete and
    // the frame black.
    return std::min(level, maxMultisampleLevel);
}

void nGPURenderer::SetRenderTechnique(uint32_t requested, bool force)
{
    if (requested == TechniqueNone)
        requested = ReadTechniqueSetting();
    // Deferred needs off-screen composition, so without it the request becomes Forward.
    if (!offscreenComposition && requested == TechniqueDeferred)
        requested = TechniqueForward;
    // Without force, an unchanged technique keeps its textures. Resize passes force so that the
    // same technique rebuilds at the new size.
    if (requested == technique && !force)
        return;
    FreeTechniqueTargets();
    technique = requested;

    // Only forward rendering multisamples; deferred always gets level 0.
    antialiasingLevel = technique == TechniqueForward ? ReadAntialiasingLevel() : 0;
    antialiasing = antialiasingLevel > 0;
    Bv::Log::Out() << "SetRenderTechnique(): " << outputWidth << "x" << outputHeight << "\n";
    const int32_t colorFormat =
        registry.GetBool("Texture:Float:Enable", false) ? TextureFormatRGBAFloat : TextureFormatRGBA8;

    // Both compose textures are made in every technique, but only the first is attached here.
    for (uint32_t i = 0; i < 2; ++i)
    {
        composeTextures[i] = CreateTargetTexture(nString::Format("t_compose%u", i).GetText(), outputWidth,
                                                 outputHeight, colorFormat, 0, kTargetFlags);
        if (composeTextures[i])
        {
            composeTextures[i]->SetFiltering(kFilterNearest);
            composeTextures[i]->SetWrapping(kWrapClamp, kWrapClamp);
        }
    }
    if (technique == TechniqueForward)
    {
        // Colour and depth at antialiasingLevel; when the level is 0 they are still made and
        // attached.
        if (multisampleTargets)
        {
            antialiasColor = CreateTargetTexture("t_color_aa", outputWidth, outputHeight, colorFormat,
                                                 int32_t(antialiasingLevel), kTargetFlags);
            antialiasDepth = CreateTargetTexture("t_depth_aa", outputWidth, outputHeight, TextureFormatDepth24,
                                                 int32_t(antialiasingLevel), kTargetFlags);
            if (antialiasTarget)
            {
                antialiasTarget->SetColorAttachment(antialiasColor);
                antialiasTarget->SetDepthAttachment(antialiasDepth);
            }
        }
        if (offscreenComposition)
        {
            depthTexture =
                CreateTargetTexture("t_depth", outputWidth, outputHeight, TextureFormatDepth24, 0, kTargetFlags);
            if (composeTarget)
            {
                composeTarget->SetColorAttachment(composeTextures[0]);
                composeTarget->SetDepthAttachment(depthTexture);
            }
        }
    }
    else
    {
        // Four float G-buffer textures become antialiasTarget's colour attachments. That target
        // shares depthTexture with composeTarget.
        for (uint32_t i = 0; i < 4; ++i)
        {
            gbufferTextures[i] = CreateTargetTexture(nString::Format("t_gbuffer%u", i).GetText(), outputWidth,
                                                     outputHeight, TextureFormatRGBAFloat, 0, kTargetFlags);
            if (gbufferTextures[i])
                gbufferTextures[i]->SetFiltering(kFilterNearest);
        }
        depthTexture = CreateTargetTexture("t_depth", outputWidth, outputHeight, TextureFormatDepth24, 0, kTargetFlags);
        if (antialiasTarget)
        {
            // Copied into an array of plain pointers, the form SetColorAttachments takes.
            nRenderTexture* const gbuffer[4] = {gbufferTextures[0], gbufferTextures[1], gbufferTextures[2],
                                                gbufferTextures[3]};
            antialiasTarget->SetColorAttachments(gbuffer, 4);
            antialiasTarget->SetDepthAttachment(depthTexture);
        }
        if (composeTarget)
        {
            composeTarget->SetColorAttachment(composeTextures[0]);
            composeTarget->SetDepthAttachment(depthTexture);
        }
    }
    // The effect textures are remade after every technique change, at the current output size.
    CreatePostProcessTargets();
}

void nGPURenderer::CreatePostProcessTargets()
{
    if (!offscreenComposition)
        return;
    for (nSharedPtr<nRenderTexture>& texture : fxTextures)
        texture = nullptr;
    fxDepth = nullptr;
    // The default is 4 unless "PostProcess:FX:Scale" holds an integer. For example, 1920 x 1080 at
    // scale 4 gives 480 x 270 targets, and a 2 x 2 output at scale 4 still gets 1 x 1.
    int scale = 4;
    const nMetaTag* tag = registry.GetTag("PostProcess:FX:Scale");
    if (tag && tag->GetValue().GetType() == nVariant::TypeInt)
        tag->GetValue().GetInt(scale);
    // A scale of 0 or less would divide by zero.
    postProcessScale = uint32_t(std::max(scale, 1));
    const uint32_t width = std::max(outputWidth / postProcessScale, 1u);
    const uint32_t height = std::max(outputHeight / postProcessScale, 1u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        fxTextures[i] = CreateTargetTexture(nString::Format("t_fx%u", i).GetText(), width, height,
                                            TextureFormatRGBAFloat, 0, kTargetFlags);
        if (fxTextures[i])
        {
            fxTextures[i]->SetFiltering(kFilterBilinear);
            fxTextures[i]->SetWrapping(kWrapClamp, kWrapClamp);
        }
    }
    fxDepth = CreateTargetTexture("t_fx_depth", width, height, TextureFormatDepth24, 0, kTargetFlags);
    if (fxDepth)
    {
        fxDepth->SetFiltering(kFilterNearest);
        fxDepth->SetWrapping(kWrapClamp, kWrapClamp);
    }
}

// Always returns true. The forced SetRenderTechnique rebuilds the technique and effect textures
// for the new size while keeping the current technique.
bool nGPURenderer::Resize(uint32_t width, uint32_t height)
{
    Bv::Log::Out() << "[V] GPU Resize video to " << width << "x" << height << ".\n";
    // A minimised window reports 0 x 0: keep the targets of the last size.
    if (width == 0 || height == 0)
        return true;
    outputWidth = width;
    outputHeight = height;
    SetRenderTechnique(technique, true);
    return true;
}

// Undoes Setup but keeps the compiler, the resource factory and the texture and shader lists.
// postProcessScale stays 0 until CreatePostProcessTargets runs again.
void nGPURenderer::Free()
{
    Bv::Log::Out() << "[V] nGPURenderer::Free\n";
    FreeTerrainCache();
    particlePass.Free();
    FreeTechniqueTargets();
    FreeFixedBuffers();
    antialiasTarget.Reset();
    composeTarget.Reset();
    postProcessTarget.Reset();
    postProcessScale = 0;
    noiseTexture = nullptr;
    FreeShadowMaps();
    shadowTarget.Reset();
    FreeCoreShaders();
    currentTarget = nullptr;
}

void nGPURenderer::Close()
{
    Free();
    CloseOutputWindows();
}

// Qualities 1 to 5 pick 1, 2, 4, 8 or 16. Any other quality, 0 included, reads
// "Texture:Filtering:Sample" (default 4, a negative value gives 0). The result is capped at
// maxAnisotropy, so quality 5 on a device with a maximum of 8 gives 8.
uint32_t nGPURenderer::GetAnisotropyLevel(uint32_t quality)
{
    static const uint32_t kLevels[6] = {0, 1, 2, 4, 8, 16};
    uint32_t level = 0;
    if (quality >= 1 && quality <= 5)
        level = kLevels[quality];
    else
    {
        int sample = 4;
        const nMetaTag* tag = registry.GetTag("Texture:Filtering:Sample");
        if (tag && tag->GetValue().GetType() == nVariant::TypeInt)
            tag->GetValue().GetInt(sample);
        level = uint32_t(std::max(sample, 0));
    }
    return std::min(level, maxAnisotropy);
}

// The rest state that replays return to: depth test with Less, front faces culled, blending off
// with source-alpha blending preset.
void nGPURenderer::ApplyDefaultState()
{
    EnableDepthTest(true);
    SetDepthFunc(nGPUDepthFunc::Less);
    EnableCulling(true);
    SetCullFace(nGPUCullFace::Front);
    EnableBlend(false);
    SetBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
}

int nGPURenderer::OnRegistryMessage(nRegistryMessage message, nRegistry* sender, void* data)
{
    (void)sender;
    if (message == nRegistryMessageKeySet && data)
    {
        // The message data is the key's nString. A null text is compared as empty, so the strncmp
        // prefix test matches any key starting with "Antialiasing", such as "Antialiasing:Sample".
        const nString& key = *static_cast<const nString*>(data);
        const char* text = key.GetText() ? key.GetText() : "";
        if (key == "ShadowMapping:Enable" || key == "ShadowMapping:Size")
        {
            // Shadow mapping stays enabled unless the key says otherwise; a size change only marks
            // the maps for rebuilding.
            shadowMapping = registry.GetBool("ShadowMapping:Enable", true);
            pendingShadowMaps = true;
        }
        else if (key == "ShadowMapping:PSSM:Split")
        {
            pendingShadowMaps = true;
            pendingCoreShaders = true;
        }
        else if (key == "ShadowMapping:PCF:Quality")
            pendingCoreShaders = true;
        else if (key == "Texture:Float:Enable" || key == "Technique" || std::strncmp(text, "Antialiasing", 12) == 0)
            pendingTechnique = true;
        else if (key == "PostProcess:FX:Scale")
            pendingPostProcess = true;
    }
    else if (message == nRegistryMessageBatchComplete)
    {
        // Targets and programs are not rebuilt under a list being drawn (a
        // script's user drawing can set keys): EndDrawList applies them.
        if (drawingList)
        {
            // The batch is remembered, and the flags stay set for EndDrawList to apply.
            pendingBatch = true;
            return 0;
        }
        // Applied in dependency order: shadow maps, then the technique (which also remakes the
        // effect textures), then effect textures alone only when the technique was not re-applied.
        pendingBatch = false;
        if (pendingShadowMaps)
            CreateShadowMaps();
        if (pendingTechnique)
            SetRenderTechnique(TechniqueNone, true);
        // A re-applied technique has just made them anew.
        if (pendingPostProcess && !pendingTechnique)
            CreatePostProcessTargets();
        // The library reloads the core programs and rebuilds every variant
        // once, whichever of technique, shadows, filtering or splits changed.
        shaderLibrary.SetPostProcessingEnabled(offscreenComposition);
        shaderLibrary.ApplySettings();
        pendingShadowMaps = false;
        pendingCoreShaders = false;
        pendingTechnique = false;
        pendingPostProcess = false;
    }
    return 0;
}

// The post-processing chain: effects asked for by the camera's own registry,
// drawn as screen passes that alternate between the two composition
// textures, or blend into the current one.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/nMetaTag.h"
#include "core/nRandom.h"
#include "core/nVariant.h"
#include "video/gpu_base/nGPUFBO.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShader.h"

namespace {

const nColor kMarkerColor(1.0f, 1.0f, 1.0f, 1.0f);

// Closes the marker it opened on every way out of an effect.
class ScopedMarker
{
public:
    ScopedMarker(nGPURenderer& renderer, const char* label) : m_renderer(renderer)
    {
        renderer.BeginMarker(label, kMarkerColor);
    }
    ~ScopedMarker() { m_renderer.EndMarker(); }
    ScopedMarker(const ScopedMarker&) = delete;
    ScopedMarker& operator=(const ScopedMarker&) = delete;

private:
    nGPURenderer& m_renderer;
};

// The program when it exists with every one of these inputs, else null.
nGPUShader* Ready(nGPUShader* program, std::initializer_list<const char*> inputs)
{
    if (!program)
        return nullptr;
    for (const char* name : inputs)
        if (!program->FindInput(name))
            return nullptr;
    return program;
}

// Named inputs of a bound program; a missing one is left alone.
void SetInput(nGPUShader& program, const char* name, float x)
{
    if (nGPUShaderInput* input = program.FindInput(name))
        program.SetUniformFloat(*input->location, &x, 1);
}

void SetInput(nGPUShader& program, const char* name, float x, float y)
{
    const float values[2] = {x, y};
    if (nGPUShaderInput* input = program.FindInput(name))
        program.SetUniformFloat(*input->location, values, 2);
}

void SetTextureInput(nGPUShader& program, const char* name, nRenderTexture* texture)
{
    nGPUShaderInput* input = program.FindInput(name);
    if (input && texture)
        program.BindTexture(*input->location, texture, std::max(input->unit, 0));
}

float Share(float part, uint32_t whole)
{
    return whole ? part / float(whole) : 1.0f;
}

const float kWholeScreen[4] = {0.0f, 0.0f, 1.0f, 1.0f};

} // namespace

void nGPURenderer::WritePostProcessInto(nRenderTexture* texture)
{
    if (!postProcessTarget)
        return;
    postProcessTarget->SetColorAttachment(texture);
    BindRenderTarget(postProcessTarget);
}

void nGPURenderer::DrawEffectPass(nGPUShader& program, nRenderTexture* source, nRenderTexture* destination,
                                  std::initializer_list<PassInput> inputs)
{
    uint32_t width = 1;
    uint32_t height = 1;
    GetOutputSize(width, height);
    WritePostProcessInto(destination);
    BindShader(&program, nullptr);
    for (const PassInput& input : inputs)
    {
        if (input.components == 2)
            SetInput(program, input.name, input.x, input.y);
        else
            SetInput(program, input.name, input.x);
    }
    DrawFullScreenPass(nullptr, &program, Share(viewport.GetWidth(), width), Share(viewport.GetHeight(), height),
                       source);
}

bool nGPURenderer::IsPostProcessExcluded(const char* effect) const
{
    const nMetaTag* exclusion = registry.GetTag("PostProcess:Exclusion");
    return exclusion && effect && exclusion->GetChildBool(effect, nTagReport::Quiet, false);
}

nRenderTexture* nGPURenderer::ApplyPostProcessChain(nGPUPrimitiveBucket* buckets)
{
    statistics.postProcessMark = Now();
    BeginMarker("Apply Post-Processing Chain", kMarkerColor);
    uint32_t c = 0;
    nRegistry* camera = viewItem ? viewRegistry : nullptr;
    if (offscreenComposition && buckets && camera && camera->GetTag("PostProcess"))
    {
        normalDepthReady = false;
        nRectF clipping;
        GetClipping(clipping);
        SetClipping(nullptr);
        uint32_t width = 1;
        uint32_t height = 1;
        GetOutputSize(width, height);
        auto wanted = [&](const char* effect) {
            const nString path = nString::Format("PostProcess:%s", effect);
            return camera->GetTag(path.GetText()) != nullptr && !IsPostProcessExcluded(effect);
        };
        auto key = [&](const char* name, float fallback) { return camera->GetFloat(name, fallback); };
        auto toggleWhen = [&](bool written) {
            if (written)
                c = 1 - c;
        };

        if (wanted("SSAO"))
        {
            const float strength = key("PostProcess:SSAO:Strength", 1.0f);
            if (strength != 0.0f)
                ApplySSAOFilter(composeTextures[c], buckets, strength, key("PostProcess:SSAO:Radius", 2.0f),
                                key("PostProcess:SSAO:DistanceScale", 0.5f), key("PostProcess:SSAO:BlurRadius", 8.0f));
        }
        if (wanted("Sharpen"))
            toggleWhen(ApplySharpenFilter(composeTextures[c], composeTextures[1 - c],
                                          key("PostProcess:Sharpen:Strength", 0.5f)));
        if (technique == TechniqueDeferred && registry.GetBool("Antialiasing:Enable", false))
            toggleWhen(ApplySSAAFilter(composeTextures[c], composeTextures[1 - c]));
        if (wanted("MotionBlur"))
            toggleWhen(ApplyMotionBlur(composeTextures[c], composeTextures[1 - c], buckets,
                                       key("PostProcess:MotionBlur:Strength", 0.5f),
                                       shaderLibrary.ReadInt("PostProcess:MotionBlur:Quality", 2)));
        if (wanted("RadialBlur"))
        {
            const float centerY = key("PostProcess:RadialBlur:CenterY", 0.5f);
            const float centerX = key("PostProcess:RadialBlur:CenterX", 0.5f);
            toggleWhen(ApplyRadialBlur(composeTextures[c], composeTextures[1 - c],
                                       key("PostProcess:RadialBlur:Strength", 0.5f), centerX, centerY));
        }
        if (wanted("Bloom"))
        {
            const float strength = key("PostProcess:Bloom:Strength", 1.0f);
            if (strength != 0.0f)
                ApplyBloomFilter(composeTextures[c], strength, key("PostProcess:Bloom:Threshold", 0.95f),
                                 key("PostProcess:Bloom:Radius", 12.0f));
        }
        if (wanted("Noise"))
        {
            const float bias = key("PostProcess:Noise:LumaBias", 0.5f);
            const float mono = key("PostProcess:Noise:Monochromatic", 0.0f);
            toggleWhen(ApplyNoiseFilter(composeTextures[c], composeTextures[1 - c],
                                        key("PostProcess:Noise:Strength", 0.25f), mono, bias));
        }
        if (wanted("HueSaturation"))
        {
            const float lightness = key("PostProcess:HueSaturation:L", 1.0f);
            const float saturation = key("PostProcess:HueSaturation:S", 1.0f);
            const float hue = key("PostProcess:HueSaturation:H", 1.0f);
            toggleWhen(ApplyHSL(composeTextures[c], composeTextures[1 - c], hue, saturation, lightness));
        }
        if (wanted("ChromDisp"))
            toggleWhen(ApplyChromaticDispersion(composeTextures[c], composeTextures[1 - c],
                                                key("PostProcess:ChromDisp:Width", 1.0f)));

        SetBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
        SetClipping(&clipping);
        BindIndexBuffer(nullptr);
        BindVertexBuffer(nullptr, 0);
    }
    EndMarker();
    statistics.postProcessTime += Now() - statistics.postProcessMark;
    return composeTextures[c];
}

void nGPURenderer::GetPostProcessNormalDepth(nGPUPrimitiveBucket& opaque)
{
    nRenderTexture* normalDepth = fxTextures[2];
    if (normalDepthReady || !normalDepth)
        return;
    ScopedMarker marker(*this, "nGPURenderer::GetPostProcessNormalDepth");
    const nRectF saved = viewport;
    SetViewport(nRectF(0.0f, 0.0f, float(normalDepth->GetWidth()), float(normalDepth->GetHeight())));
    WritePostProcessInto(normalDepth);
    if (technique == TechniqueDeferred)
    {
        uint32_t width = 1;
        uint32_t height = 1;
        GetOutputSize(width, height);
        DrawFullScreenPass(nullptr, GetCoreShader(CoreSingleTexture), Share(saved.GetWidth(), width),
                           Share(saved.GetHeight(), height), gbufferTextures[0]);
    }
    else
    {
        if (postProcessTarget)
        {
            postProcessTarget->SetDepthAttachment(fxDepth);
            BindRenderTarget(postProcessTarget);
        }
        ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, ClearColor | ClearDepth);
        nGPURenderPass pass;
        pass.variant = PassNormalDepth;
        DrawPrimitiveList(opaque, pass);
        if (postProcessTarget)
            postProcessTarget->SetDepthAttachment(nullptr);
    }
    SetViewport(saved);
    normalDepthReady = true;
}

bool nGPURenderer::ApplySSAOFilter(nRenderTexture* target, nGPUPrimitiveBucket* buckets, float strength,
                                   float radius, float distanceScale, float blurRadius)
{
    nGPUShader* ssao = Ready(GetCoreShader(CoreSsao), {"u_strength", "u_radius", "u_distance_scale"});
    nGPUShader* copy = GetCoreShader(CoreSingleTexture);
    if (!ssao || !copy || !buckets)
        return false;
    ScopedMarker marker(*this, "nGPURenderer::ApplySSAOFilter");
    GetPostProcessNormalDepth(buckets[BucketOpaque]);
    nRenderTexture* normalDepth = fxTextures[2];
    const nRectF saved = viewport;
    if (normalDepth)
        SetViewport(nRectF(0.0f, 0.0f, float(normalDepth->GetWidth()), float(normalDepth->GetHeight())));
    // Never below 1: a smaller scale was refused when the targets were made.
    const uint32_t scale = std::max(postProcessScale, 1u);
    BindShader(ssao, nullptr);
    SetInput(*ssao, "u_strength", strength);
    SetInput(*ssao, "u_radius", float(4u / scale) * radius);
    SetInput(*ssao, "u_distance_scale", distanceScale);
    const float px = projectionMatrix(0, 0);
    const float py = projectionMatrix(1, 1);
    SetInput(*ssao, "u_iproj2d", px != 0.0f ? 1.0f / px : 0.0f,
             py != 0.0f ? (bottomUpTextures ? 1.0f : -1.0f) / py : 0.0f);
    SetAlphaTest(false, 0.0f);
    EnableBlend(false);
    WritePostProcessInto(fxTextures[0]);
    DrawFullScreenPass(nullptr, ssao, 1.0f, 1.0f, normalDepth);

    bool blurred = false;
    nGPUShader* blur = Ready(GetCoreShader(CoreSsaoBlur), {"u_blur_radius"});
    if (blur && blurRadius > 0.0f)
    {
        WritePostProcessInto(fxTextures[1]);
        BindShader(blur, nullptr);
        SetInput(*blur, "u_blur_radius", blurRadius);
        SetTextureInput(*blur, "u_normal_depth", normalDepth);
        DrawFullScreenPass(nullptr, blur, 1.0f, 1.0f, fxTextures[0]);
        blurred = true;
    }
    SetViewport(saved);
    WritePostProcessInto(target);
    EnableBlend(true);
    SetBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
    DrawFullScreenPass(nullptr, copy, 1.0f, 1.0f, blurred ? fxTextures[1] : fxTextures[0]);
    EnableBlend(false);
    // Blended into its target: the current texture stays current.
    return false;
}

bool nGPURenderer::ApplySharpenFilter(nRenderTexture* source, nRenderTexture* destination, float strength)
{
    nGPUShader* sharpen = Ready(GetCoreShader(CoreSharpen), {"u_strength"});
    if (!sharpen || strength == 0.0f)
        return false;
    ScopedMarker marker(*this, "nGPURenderer::ApplySharpenFilter");
    DrawEffectPass(*sharpen, source, destination, {{"u_strength", strength}});
    return true;
}

bool nGPURenderer::ApplySSAAFilter(nRenderTexture* source, nRenderTexture* destination)
{
    nGPUShader* ssaa = GetCoreShader(CoreSsaa);
    if (!ssaa)
        return false;
    ScopedMarker marker(*this, "nGPURenderer::ApplySSAAFilter");
    DrawEffectPass(*ssaa, source, destination, {});
    return true;
}

bool nGPURenderer::ApplyMotionBlur(nRenderTexture* source, nRenderTexture* destination, nGPUPrimitiveBucket* buckets,
                                   float strength, int32_t quality)
{
    nGPUShader* blur =
        Ready(GetCoreShader(CoreMotionBlur), {"u_strength", "u_pow", "u_max", "u_velocity", "u_source"});
    nGPUShader* copy = GetCoreShader(CoreSingleTexture);
    if (!blur || !copy || !buckets || strength == 0.0f || quality == 0 || !fxTextures[0])
        return false;
    ScopedMarker marker(*this, "nGPURenderer::ApplyMotionBlur");
    uint32_t width = 1;
    uint32_t height = 1;
    GetOutputSize(width, height);
    const nRectF saved = viewport;
    const float u = Share(saved.GetWidth(), width);
    const float v = Share(saved.GetHeight(), height);

    BeginMarker("Render Velocity Buffer", kMarkerColor);
    SetViewport(nRectF(0.0f, 0.0f, float(fxTextures[0]->GetWidth()), float(fxTextures[0]->GetHeight())));
    if (postProcessTarget)
        postProcessTarget->SetDepthAttachment(fxDepth);
    WritePostProcessInto(fxTextures[0]);
    ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, ClearColor | ClearDepth);
    nGPURenderPass pass;
    pass.variant = PassVelocity;
    DrawPrimitiveList(buckets[BucketOpaque], pass);
    EndMarker();
    if (postProcessTarget)
        postProcessTarget->SetDepthAttachment(nullptr);

    const bool reduced = quality == 1;
    if (reduced)
    {
        WritePostProcessInto(fxTextures[1]);
        DrawFullScreenPass(nullptr, copy, 1.0f, 1.0f, source);
    }
    else
    {
        SetViewport(saved);
        WritePostProcessInto(destination);
    }
    BindShader(blur, nullptr);
    SetInput(*blur, "u_strength", strength * 32.0f);
    SetInput(*blur, "u_pow", 2.0f);
    SetInput(*blur, "u_max", 0.0078125f);
    SetTextureInput(*blur, "u_velocity", fxTextures[0]);
    // "u_source" is the program's first texture input: the pass binds it.
    if (!reduced)
    {
        DrawFullScreenPass(nullptr, blur, u, v, source);
        return true;
    }
    WritePostProcessInto(fxTextures[2]);
    DrawFullScreenPass(nullptr, blur, 1.0f, 1.0f, fxTextures[1]);
    SetViewport(saved);
    WritePostProcessInto(source);
    EnableBlend(true);
    SetBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
    DrawFullScreenPass(nullptr, copy, u, v, fxTextures[2]);
    EnableBlend(false);
    return false;
}

bool nGPURenderer::ApplyRadialBlur(nRenderTexture* source, nRenderTexture* destination, float strength,
                                   float centerX, float centerY)
{
    nGPUShader* radial = Ready(GetCoreShader(CoreRadialBlur), {"u_strength", "u_center"});
    if (!radial || strength == 0.0f)
        return false;
    ScopedMarker marker(*this, "nGPURenderer::ApplyRadialBlur");
    uint32_t width = 1;
    uint32_t height = 1;
    GetOutputSize(width, height);
    const float u = Share(viewport.GetWidth(), width);
    const float v = Share(viewport.GetHeight(), height);
    DrawEffectPass(*radial, source, destination, {{"u_strength", strength}, {"u_center", u * centerX, v * centerY, 2}});
    return true;
}

void nGPURenderer::ApplyBloomFilter(nRenderTexture* image, float strength, float threshold, float radius)
{
    nGPUShader* cutoff = Ready(GetCoreShader(CoreSingleTextureCutoff), {"u_cutoff"});
    nGPUShader* composite = Ready(GetCoreShader(CoreToneMapping), {"u_strength"});
    nGPUShader* blur = Ready(GetCoreShader(CoreFxBlur), {"u_blur_d", "u_attenuation", "u_pass"});
    if (!cutoff || !composite || !blur || !viewRegistry)
        return;
    ScopedMarker marker(*this, "nGPURenderer::ApplyBloomFilter");
    uint32_t width = 1;
    uint32_t height = 1;
    GetOutputSize(width, height);
    const nRectF saved = viewport;
    const float scale = float(std::max(postProcessScale, 1u));
    const float coordinates[4] = {Share(saved.sx, width), Share(saved.sy, height), Share(saved.ex, width),
                                  Share(saved.ey, height)};
    const nRectF reduced(saved.sx / scale, saved.sy / scale, saved.ex / scale, saved.ey / scale);

    // The bright parts of the image, at the reduced viewport in FX texture 0.
    auto cut = [&] {
        SetViewport(reduced);
        WritePostProcessInto(fxTextures[0]);
        BindShader(cutoff, nullptr);
        SetInput(*cutoff, "u_cutoff", threshold);
        DrawScreenRect(kWholeScreen, image, cutoff, coordinates);
    };
    // Adds the blurred bright parts back into the image.
    auto compose = [&] {
        SetViewport(saved);
        EnableBlend(true);
        SetBlendFunc(nGPUBlendFactor::One, nGPUBlendFactor::One);
        WritePostProcessInto(image);
        BindShader(composite, nullptr);
        SetInput(*composite, "u_strength", strength * 1.25f);
        DrawScreenRect(kWholeScreen, fxTextures[0], composite, coordinates);
        EnableBlend(false);
    };

    const float step = radius / 12.0f;
    nRenderTexture* pair[2] = {fxTextures[0], fxTextures[1]};
    if (!viewRegistry->GetBool("PostProcess:Bloom:Streak:Enabled", false))
    {
        cut();
        Blur(step, 0.0f, 0.975f, pair);
        Blur(0.0f, step, 0.975f, pair);
        compose();
    }
    else
    {
        const float angle = viewRegistry->GetFloat("PostProcess:Bloom:Streak:Angle", 0.0f);
        const float attenuation = viewRegistry->GetFloat("PostProcess:Bloom:Streak:Attenuation", 0.975f);
        cut();
        Blur(std::cos(angle) * step, std::sin(angle) * step, attenuation, pair);
        compose();
        if (viewRegistry->GetBool("PostProcess:Bloom:Streak:CrossShaped", false))
        {
            const float across = angle + 1.5707963f;
            cut();
            Blur(std::cos(across) * step, std::sin(across) * step, attenuation, pair);
            compose();
        }
    }
    SetViewport(saved);
    SetClipping(&saved);
}

void nGPURenderer::Blur(float directionX, float directionY, float attenuation, nRenderTexture* pair[2])
{
    nGPUShader* blur = GetCoreShader(CoreFxBlur);
    if (!blur || !pair || !pair[0] || !pair[1])
        return;
    // The FX textures hold the reduced viewport at the same share of their
    // size as the viewport is of the output.
    uint32_t width = 1;
    uint32_t height = 1;
    GetOutputSize(width, height);
    const float scale = float(std::max(postProcessScale, 1u));
    const float coordinates[4] = {Share(viewport.sx * scale, width), Share(viewport.sy * scale, height),
                                  Share(viewport.ex * scale, width), Share(viewport.ey * scale, height)};
    BindShader(blur, nullptr);
    SetInput(*blur, "u_blur_d", directionX, directionY);
    SetInput(*blur, "u_attenuation", attenuation);
    for (int32_t i = 0; i < 4; ++i)
    {
        WritePostProcessInto(pair[1]);
        BindShader(blur, nullptr);
        SetInput(*blur, "u_pass", float(i));
        DrawScreenRect(kWholeScreen, pair[0], blur, coordinates);
        std::swap(pair[0], pair[1]);
    }
}

bool nGPURenderer::ApplyNoiseFilter(nRenderTexture* source, nRenderTexture* destination, float strength,
                                    float monochromatic, float lumaBias)
{
    nGPUShader* noise = Ready(GetCoreShader(CoreNoise), {"u_strength", "u_mono", "u_bias", "u_random"});
    if (!noise || strength == 0.0f)
        return false;
    ScopedMarker marker(*this, "nGPURenderer::ApplyNoiseFilter");
    const float first = RandomFloat(1.0f);
    const float second = RandomFloat(1.0f);
    DrawEffectPass(*noise, source, destination,
                   {{"u_strength", strength}, {"u_mono", monochromatic}, {"u_bias", lumaBias},
                    {"u_random", first, second, 2}});
    return true;
}

bool nGPURenderer::ApplyHSL(nRenderTexture* source, nRenderTexture* destination, float hue, float saturation,
                            float lightness)
{
    nGPUShader* hsl = Ready(GetCoreShader(CoreHsl), {"u_H", "u_S", "u_L"});
    if (!hsl || (hue == 1.0f && saturation == 1.0f && lightness == 1.0f))
        return false;
    ScopedMarker marker(*this, "nGPURenderer::ApplyHSL");
    DrawEffectPass(*hsl, source, destination, {{"u_H", hue}, {"u_S", saturation}, {"u_L", lightness}});
    return true;
}

bool nGPURenderer::ApplyChromaticDispersion(nRenderTexture* source, nRenderTexture* destination, float width)
{
    nGPUShader* dispersion = Ready(GetCoreShader(CoreChromaticDispersion), {"u_width"});
    if (!dispersion || width == 0.0f)
        return false;
    ScopedMarker marker(*this, "nGPURenderer::ApplyChromaticDispersion");
    DrawEffectPass(*dispersion, source, destination, {{"u_width", width}});
    return true;
}

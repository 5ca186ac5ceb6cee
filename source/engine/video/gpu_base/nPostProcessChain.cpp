#include "video/gpu_base/nPostProcessChain.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/nMetaTag.h"
#include "core/nRandom.h"
#include "core/nVariant.h"
#include "video/gpu_base/nGPUFBO.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPUDevice.h"
#include "video/gpu_base/nGPUFrame.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUShaderLibrary.h"
#include "video/gpu_base/nScreenPasses.h"

namespace {

const nColor kMarkerColor(1.0f, 1.0f, 1.0f, 1.0f);

// Closes the marker it opened on every way out of an effect.
class ScopedMarker
{
public:
    ScopedMarker(nGPUDevice& device, const char* label) : m_device(device)
    {
        device.BeginMarker(label, kMarkerColor);
    }
    ~ScopedMarker() { m_device.EndMarker(); }
    ScopedMarker(const ScopedMarker&) = delete;
    ScopedMarker& operator=(const ScopedMarker&) = delete;

private:
    nGPUDevice& m_device;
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

// The state a pass draws under where the effect set it: blending off, or
// blending with these factors.
nGPURenderState Opaque()
{
    nGPURenderState state;
    state.declared = nGPURenderState::DeclaresBlend;
    state.blend = false;
    return state;
}

nGPURenderState Blended(nGPUBlendFactor source, nGPUBlendFactor destination)
{
    nGPURenderState state;
    state.declared = nGPURenderState::DeclaresBlend | nGPURenderState::DeclaresBlendFunc;
    state.blend = true;
    state.source = source;
    state.destination = destination;
    return state;
}

} // namespace

void nPostProcessChain::WriteInto(nRenderTexture* texture)
{
    nGPUFBO* target = m_frame.postProcessTarget;
    if (!target)
        return;
    target->SetColorAttachment(texture);
    m_device.BindRenderTarget(target);
}

void nPostProcessChain::DrawEffectPass(nGPUShader& program, nRenderTexture* source, nRenderTexture* destination,
                                       std::initializer_list<PassInput> inputs)
{
    uint32_t width = 1;
    uint32_t height = 1;
    m_device.GetOutputSize(width, height);
    WriteInto(destination);
    m_device.BindShader(&program, nullptr);
    for (const PassInput& input : inputs)
    {
        if (input.components == 2)
            SetInput(program, input.name, input.x, input.y);
        else
            SetInput(program, input.name, input.x);
    }
    const nRectF& viewport = m_frame.viewport;
    m_screen.DrawFullScreen(nullptr, &program, Share(viewport.GetWidth(), width), Share(viewport.GetHeight(), height),
                            source);
}

bool nPostProcessChain::IsExcluded(const char* effect) const
{
    const nMetaTag* exclusion = m_frame.settings->GetTag("PostProcess:Exclusion");
    return exclusion && effect && exclusion->GetChildBool(effect, nTagReport::Quiet, false);
}

nRenderTexture* nPostProcessChain::Apply(nGPUPrimitiveBucket* buckets)
{
    nRendererStatistics& statistics = *m_frame.drawStatistics;
    statistics.postProcessMark = nGPUFrame::Now();
    m_device.BeginMarker("Apply Post-Processing Chain", kMarkerColor);
    uint32_t c = 0;
    nRegistry* camera = m_frame.scene->GetViewItem() ? m_frame.scene->GetViewRegistry() : nullptr;
    nRenderTexture* const compose[2] = {m_frame.GetComposeTexture(0), m_frame.GetComposeTexture(1)};
    if (m_frame.offscreenComposition && buckets && camera && camera->GetTag("PostProcess"))
    {
        m_normalDepthReady = false;
        nRectF clipping;
        m_device.GetClipping(clipping);
        m_device.SetClipping(nullptr);
        auto wanted = [&](const char* effect) {
            const nString path = nString::Format("PostProcess:%s", effect);
            return camera->GetTag(path.GetText()) != nullptr && !IsExcluded(effect);
        };
        auto key = [&](const char* name, float fallback) {
            return camera->GetFloat(name, fallback);
        };
        auto toggleWhen = [&](bool written) {
            if (written)
                c = 1 - c;
        };

        if (wanted("SSAO"))
        {
            const float strength = key("PostProcess:SSAO:Strength", 1.0f);
            if (strength != 0.0f)
                ApplySSAOFilter(compose[c], buckets, strength, key("PostProcess:SSAO:Radius", 2.0f),
                                key("PostProcess:SSAO:DistanceScale", 0.5f), key("PostProcess:SSAO:BlurRadius", 8.0f));
        }
        if (wanted("Sharpen"))
            toggleWhen(ApplySharpenFilter(compose[c], compose[1 - c], key("PostProcess:Sharpen:Strength", 0.5f)));
        if (m_frame.technique == TechniqueDeferred && m_frame.settings->GetBool("Antialiasing:Enable", false))
            toggleWhen(ApplySSAAFilter(compose[c], compose[1 - c]));
        if (wanted("MotionBlur"))
            toggleWhen(ApplyMotionBlur(compose[c], compose[1 - c], buckets,
                                       key("PostProcess:MotionBlur:Strength", 0.5f),
                                       m_frame.programs->ReadInt("PostProcess:MotionBlur:Quality", 2)));
        if (wanted("RadialBlur"))
        {
            const float centerY = key("PostProcess:RadialBlur:CenterY", 0.5f);
            const float centerX = key("PostProcess:RadialBlur:CenterX", 0.5f);
            toggleWhen(ApplyRadialBlur(compose[c], compose[1 - c], key("PostProcess:RadialBlur:Strength", 0.5f),
                                       centerX, centerY));
        }
        if (wanted("Bloom"))
        {
            const float strength = key("PostProcess:Bloom:Strength", 1.0f);
            if (strength != 0.0f)
                ApplyBloomFilter(compose[c], strength, key("PostProcess:Bloom:Threshold", 0.95f),
                                 key("PostProcess:Bloom:Radius", 12.0f));
        }
        if (wanted("Noise"))
        {
            const float bias = key("PostProcess:Noise:LumaBias", 0.5f);
            const float mono = key("PostProcess:Noise:Monochromatic", 0.0f);
            toggleWhen(
                ApplyNoiseFilter(compose[c], compose[1 - c], key("PostProcess:Noise:Strength", 0.25f), mono, bias));
        }
        if (wanted("HueSaturation"))
        {
            const float lightness = key("PostProcess:HueSaturation:L", 1.0f);
            const float saturation = key("PostProcess:HueSaturation:S", 1.0f);
            const float hue = key("PostProcess:HueSaturation:H", 1.0f);
            toggleWhen(ApplyHSL(compose[c], compose[1 - c], hue, saturation, lightness));
        }
        if (wanted("ChromDisp"))
            toggleWhen(ApplyChromaticDispersion(compose[c], compose[1 - c], key("PostProcess:ChromDisp:Width", 1.0f)));

        m_device.SetBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
        m_device.SetClipping(&clipping);
        m_device.BindIndexBuffer(nullptr);
        m_device.BindVertexBuffer(nullptr, 0);
    }
    m_device.EndMarker();
    statistics.postProcessTime += nGPUFrame::Now() - statistics.postProcessMark;
    return compose[c];
}

void nPostProcessChain::GetNormalDepth(nGPUPrimitiveBucket& opaque)
{
    nRenderTexture* normalDepth = m_frame.GetPostProcessTexture(2);
    if (m_normalDepthReady || !normalDepth)
        return;
    ScopedMarker marker(m_device, "nGPURenderer::GetPostProcessNormalDepth");
    const nRectF saved = m_frame.viewport;
    m_device.SetViewport(nRectF(0.0f, 0.0f, float(normalDepth->GetWidth()), float(normalDepth->GetHeight())));
    WriteInto(normalDepth);
    nGPUFBO* target = m_frame.postProcessTarget;
    if (m_frame.technique == TechniqueDeferred)
    {
        uint32_t width = 1;
        uint32_t height = 1;
        m_device.GetOutputSize(width, height);
        m_screen.DrawFullScreen(nullptr, m_frame.GetCoreShader(CoreSingleTexture), Share(saved.GetWidth(), width),
                                Share(saved.GetHeight(), height), m_frame.GetGBufferTexture(0));
    }
    else
    {
        if (target)
        {
            target->SetDepthAttachment(m_frame.fxDepth);
            m_device.BindRenderTarget(target);
        }
        m_device.ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, nRenderer::ClearColor | nRenderer::ClearDepth);
        nGPURenderPass pass;
        pass.variant = PassNormalDepth;
        m_device.DrawPrimitiveList(opaque, pass);
        if (target)
            target->SetDepthAttachment(nullptr);
    }
    m_device.SetViewport(saved);
    m_normalDepthReady = true;
}

bool nPostProcessChain::ApplySSAOFilter(nRenderTexture* target, nGPUPrimitiveBucket* buckets, float strength,
                                        float radius, float distanceScale, float blurRadius)
{
    nGPUShader* ssao = Ready(m_frame.GetCoreShader(CoreSsao), {"u_strength", "u_radius", "u_distance_scale"});
    nGPUShader* copy = m_frame.GetCoreShader(CoreSingleTexture);
    if (!ssao || !copy || !buckets)
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplySSAOFilter");
    GetNormalDepth(buckets[BucketOpaque]);
    nRenderTexture* normalDepth = m_frame.GetPostProcessTexture(2);
    nRenderTexture* fx0 = m_frame.GetPostProcessTexture(0);
    nRenderTexture* fx1 = m_frame.GetPostProcessTexture(1);
    const nRectF saved = m_frame.viewport;
    if (normalDepth)
        m_device.SetViewport(nRectF(0.0f, 0.0f, float(normalDepth->GetWidth()), float(normalDepth->GetHeight())));
    // Never below 1: a smaller scale was refused when the targets were made.
    const uint32_t scale = std::max(m_frame.postProcessScale, 1u);
    m_device.BindShader(ssao, nullptr);
    SetInput(*ssao, "u_strength", strength);
    SetInput(*ssao, "u_radius", float(4u / scale) * radius);
    SetInput(*ssao, "u_distance_scale", distanceScale);
    const nMatrix4& projection = m_frame.projectionMatrix;
    const float px = projection(0, 0);
    const float py = projection(1, 1);
    SetInput(*ssao, "u_iproj2d", px != 0.0f ? 1.0f / px : 0.0f,
             py != 0.0f ? (m_frame.bottomUpTextures ? 1.0f : -1.0f) / py : 0.0f);
    m_device.SetAlphaTest(false, 0.0f);
    m_device.EnableBlend(false);
    WriteInto(fx0);
    m_screen.DrawFullScreen(nullptr, ssao, 1.0f, 1.0f, normalDepth, Opaque());

    bool blurred = false;
    nGPUShader* blur = Ready(m_frame.GetCoreShader(CoreSsaoBlur), {"u_blur_radius"});
    if (blur && blurRadius > 0.0f)
    {
        WriteInto(fx1);
        m_device.BindShader(blur, nullptr);
        SetInput(*blur, "u_blur_radius", blurRadius);
        SetTextureInput(*blur, "u_normal_depth", normalDepth);
        m_screen.DrawFullScreen(nullptr, blur, 1.0f, 1.0f, fx0, Opaque());
        blurred = true;
    }
    m_device.SetViewport(saved);
    WriteInto(target);
    m_device.EnableBlend(true);
    m_device.SetBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
    m_screen.DrawFullScreen(nullptr, copy, 1.0f, 1.0f, blurred ? fx1 : fx0,
                            Blended(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha));
    m_device.EnableBlend(false);
    // Blended into its target: the current texture stays current.
    return false;
}

bool nPostProcessChain::ApplySharpenFilter(nRenderTexture* source, nRenderTexture* destination, float strength)
{
    nGPUShader* sharpen = Ready(m_frame.GetCoreShader(CoreSharpen), {"u_strength"});
    if (!sharpen || strength == 0.0f)
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplySharpenFilter");
    DrawEffectPass(*sharpen, source, destination, {{"u_strength", strength}});
    return true;
}

bool nPostProcessChain::ApplySSAAFilter(nRenderTexture* source, nRenderTexture* destination)
{
    nGPUShader* ssaa = m_frame.GetCoreShader(CoreSsaa);
    if (!ssaa)
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplySSAAFilter");
    DrawEffectPass(*ssaa, source, destination, {});
    return true;
}

bool nPostProcessChain::ApplyMotionBlur(nRenderTexture* source, nRenderTexture* destination,
                                        nGPUPrimitiveBucket* buckets, float strength, int32_t quality)
{
    nGPUShader* blur =
        Ready(m_frame.GetCoreShader(CoreMotionBlur), {"u_strength", "u_pow", "u_max", "u_velocity", "u_source"});
    nGPUShader* copy = m_frame.GetCoreShader(CoreSingleTexture);
    nRenderTexture* fx[3] = {m_frame.GetPostProcessTexture(0), m_frame.GetPostProcessTexture(1),
                             m_frame.GetPostProcessTexture(2)};
    if (!blur || !copy || !buckets || strength == 0.0f || quality == 0 || !fx[0])
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplyMotionBlur");
    uint32_t width = 1;
    uint32_t height = 1;
    m_device.GetOutputSize(width, height);
    const nRectF saved = m_frame.viewport;
    const float u = Share(saved.GetWidth(), width);
    const float v = Share(saved.GetHeight(), height);
    nGPUFBO* target = m_frame.postProcessTarget;

    m_device.BeginMarker("Render Velocity Buffer", kMarkerColor);
    m_device.SetViewport(nRectF(0.0f, 0.0f, float(fx[0]->GetWidth()), float(fx[0]->GetHeight())));
    if (target)
        target->SetDepthAttachment(m_frame.fxDepth);
    WriteInto(fx[0]);
    m_device.ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, nRenderer::ClearColor | nRenderer::ClearDepth);
    nGPURenderPass pass;
    pass.variant = PassVelocity;
    m_device.DrawPrimitiveList(buckets[BucketOpaque], pass);
    m_device.EndMarker();
    if (target)
        target->SetDepthAttachment(nullptr);

    const bool reduced = quality == 1;
    if (reduced)
    {
        WriteInto(fx[1]);
        m_screen.DrawFullScreen(nullptr, copy, 1.0f, 1.0f, source);
    }
    else
    {
        m_device.SetViewport(saved);
        WriteInto(destination);
    }
    m_device.BindShader(blur, nullptr);
    SetInput(*blur, "u_strength", strength * 32.0f);
    SetInput(*blur, "u_pow", 2.0f);
    SetInput(*blur, "u_max", 0.0078125f);
    SetTextureInput(*blur, "u_velocity", fx[0]);
    // "u_source" is the program's first texture input: the pass binds it.
    if (!reduced)
    {
        m_screen.DrawFullScreen(nullptr, blur, u, v, source);
        return true;
    }
    WriteInto(fx[2]);
    m_screen.DrawFullScreen(nullptr, blur, 1.0f, 1.0f, fx[1]);
    m_device.SetViewport(saved);
    WriteInto(source);
    m_device.EnableBlend(true);
    m_device.SetBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
    m_screen.DrawFullScreen(nullptr, copy, u, v, fx[2],
                            Blended(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha));
    m_device.EnableBlend(false);
    return false;
}

bool nPostProcessChain::ApplyRadialBlur(nRenderTexture* source, nRenderTexture* destination, float strength,
                                        float centerX, float centerY)
{
    nGPUShader* radial = Ready(m_frame.GetCoreShader(CoreRadialBlur), {"u_strength", "u_center"});
    if (!radial || strength == 0.0f)
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplyRadialBlur");
    uint32_t width = 1;
    uint32_t height = 1;
    m_device.GetOutputSize(width, height);
    const nRectF& viewport = m_frame.viewport;
    const float u = Share(viewport.GetWidth(), width);
    const float v = Share(viewport.GetHeight(), height);
    DrawEffectPass(*radial, source, destination, {{"u_strength", strength}, {"u_center", u * centerX, v * centerY, 2}});
    return true;
}

void nPostProcessChain::ApplyBloomFilter(nRenderTexture* image, float strength, float threshold, float radius)
{
    nGPUShader* cutoff = Ready(m_frame.GetCoreShader(CoreSingleTextureCutoff), {"u_cutoff"});
    nGPUShader* composite = Ready(m_frame.GetCoreShader(CoreToneMapping), {"u_strength"});
    nGPUShader* blur = Ready(m_frame.GetCoreShader(CoreFxBlur), {"u_blur_d", "u_attenuation", "u_pass"});
    nRegistry* camera = m_frame.scene->GetViewRegistry();
    if (!cutoff || !composite || !blur || !camera)
        return;
    ScopedMarker marker(m_device, "nGPURenderer::ApplyBloomFilter");
    uint32_t width = 1;
    uint32_t height = 1;
    m_device.GetOutputSize(width, height);
    const nRectF saved = m_frame.viewport;
    const float scale = float(std::max(m_frame.postProcessScale, 1u));
    const float coordinates[4] = {Share(saved.sx, width), Share(saved.sy, height), Share(saved.ex, width),
                                  Share(saved.ey, height)};
    const nRectF reduced(saved.sx / scale, saved.sy / scale, saved.ex / scale, saved.ey / scale);
    nRenderTexture* fx0 = m_frame.GetPostProcessTexture(0);

    // The bright parts of the image, at the reduced viewport in FX texture 0.
    auto cut = [&] {
        m_device.SetViewport(reduced);
        WriteInto(fx0);
        m_device.BindShader(cutoff, nullptr);
        SetInput(*cutoff, "u_cutoff", threshold);
        m_screen.DrawRectangle(kWholeScreen, image, cutoff, coordinates);
    };
    // Adds the blurred bright parts back into the image.
    auto compose = [&] {
        m_device.SetViewport(saved);
        m_device.EnableBlend(true);
        m_device.SetBlendFunc(nGPUBlendFactor::One, nGPUBlendFactor::One);
        WriteInto(image);
        m_device.BindShader(composite, nullptr);
        SetInput(*composite, "u_strength", strength * 1.25f);
        m_screen.DrawRectangle(kWholeScreen, fx0, composite, coordinates,
                               Blended(nGPUBlendFactor::One, nGPUBlendFactor::One));
        m_device.EnableBlend(false);
    };

    const float step = radius / 12.0f;
    nRenderTexture* pair[2] = {fx0, m_frame.GetPostProcessTexture(1)};
    if (!camera->GetBool("PostProcess:Bloom:Streak:Enabled", false))
    {
        cut();
        Blur(step, 0.0f, 0.975f, pair);
        Blur(0.0f, step, 0.975f, pair);
        compose();
    }
    else
    {
        const float angle = camera->GetFloat("PostProcess:Bloom:Streak:Angle", 0.0f);
        const float attenuation = camera->GetFloat("PostProcess:Bloom:Streak:Attenuation", 0.975f);
        cut();
        Blur(std::cos(angle) * step, std::sin(angle) * step, attenuation, pair);
        compose();
        if (camera->GetBool("PostProcess:Bloom:Streak:CrossShaped", false))
        {
            const float across = angle + 1.5707963f;
            cut();
            Blur(std::cos(across) * step, std::sin(across) * step, attenuation, pair);
            compose();
        }
    }
    m_device.SetViewport(saved);
    m_device.SetClipping(&saved);
}

void nPostProcessChain::Blur(float directionX, float directionY, float attenuation, nRenderTexture* pair[2])
{
    nGPUShader* blur = m_frame.GetCoreShader(CoreFxBlur);
    if (!blur || !pair || !pair[0] || !pair[1])
        return;
    // The FX textures hold the reduced viewport at the same share of their
    // size as the viewport is of the output.
    uint32_t width = 1;
    uint32_t height = 1;
    m_device.GetOutputSize(width, height);
    const float scale = float(std::max(m_frame.postProcessScale, 1u));
    const nRectF& viewport = m_frame.viewport;
    const float coordinates[4] = {Share(viewport.sx * scale, width), Share(viewport.sy * scale, height),
                                  Share(viewport.ex * scale, width), Share(viewport.ey * scale, height)};
    m_device.BindShader(blur, nullptr);
    SetInput(*blur, "u_blur_d", directionX, directionY);
    SetInput(*blur, "u_attenuation", attenuation);
    for (int32_t i = 0; i < 4; ++i)
    {
        WriteInto(pair[1]);
        m_device.BindShader(blur, nullptr);
        SetInput(*blur, "u_pass", float(i));
        m_screen.DrawRectangle(kWholeScreen, pair[0], blur, coordinates);
        std::swap(pair[0], pair[1]);
    }
}

bool nPostProcessChain::ApplyNoiseFilter(nRenderTexture* source, nRenderTexture* destination, float strength,
                                         float monochromatic, float lumaBias)
{
    nGPUShader* noise = Ready(m_frame.GetCoreShader(CoreNoise), {"u_strength", "u_mono", "u_bias", "u_random"});
    if (!noise || strength == 0.0f)
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplyNoiseFilter");
    const float first = RandomFloat(1.0f);
    const float second = RandomFloat(1.0f);
    DrawEffectPass(
        *noise, source, destination,
        {{"u_strength", strength}, {"u_mono", monochromatic}, {"u_bias", lumaBias}, {"u_random", first, second, 2}});
    return true;
}

bool nPostProcessChain::ApplyHSL(nRenderTexture* source, nRenderTexture* destination, float hue, float saturation,
                                 float lightness)
{
    nGPUShader* hsl = Ready(m_frame.GetCoreShader(CoreHsl), {"u_H", "u_S", "u_L"});
    if (!hsl || (hue == 1.0f && saturation == 1.0f && lightness == 1.0f))
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplyHSL");
    DrawEffectPass(*hsl, source, destination, {{"u_H", hue}, {"u_S", saturation}, {"u_L", lightness}});
    return true;
}

bool nPostProcessChain::ApplyChromaticDispersion(nRenderTexture* source, nRenderTexture* destination, float width)
{
    nGPUShader* dispersion = Ready(m_frame.GetCoreShader(CoreChromaticDispersion), {"u_width"});
    if (!dispersion || width == 0.0f)
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplyChromaticDispersion");
    DrawEffectPass(*dispersion, source, destination, {{"u_width", width}});
    return true;
}

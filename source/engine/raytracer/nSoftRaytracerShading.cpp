/*
 * Shades the point where a ray first meets the scene and follows the light on from there. TraceRay
 * finds the hit in the camera tree and sets its point and normal. Shade then works out the
 * surface's opacity, its lit colour and fog, and adds the transmitted and reflected rays, each
 * traced again through TraceRay. Material values come from a hit's shader tree when it has one,
 * else from the material and its texture stages. A Budget bounds the recursion, and the RayContext
 * carries the random draws and the counters down every ray.
 */
#include <cmath>

#include "core/nMatrix3.h"
#include "raytracer/HitBindings.h"
#include "raytracer/nSoftRaytracer.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "resources/nPicture.h"

namespace {

// Rays leaving a surface start this far along the normal or along their own direction, so they do
// not meet the surface they leave at a distance of about 0.
constexpr float kOffset = 0.001f;
// Glossiness to specular exponent, as the engine's lights use it.
constexpr float kShininessScale = 96.0f;

nColor Mul(const nColor& a, const nColor& b)
{
    return nColor(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

nVector Unit(const nVector& v)
{
    const float length = v.Length();
    return length > 0.0f && std::isfinite(length) ? v * (1.0f / length) : nVector(0, 0, 0);
}

float Clamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// An index of refraction that can be divided by.
float SoundIOR(float ior)
{
    return std::isfinite(ior) && ior > 0.0f ? ior : 1.0f;
}

} // namespace

// The material's normal (shader tree output or interpolated binding normal) is turned by the
// volume's normal matrix, made unit length and flipped for a back face.
nVector nSoftRaytracer::HitNormal(const nRayHit& hit) const
{
    nVector n;
    GetMaterialValue(n, hit, ChannelNormal);
    const nSceneBIH::Volume& volume = m_cameraTree.GetVolumes()[size_t(hit.volume)];
    n = Unit(nMatrix4::TransformDirection(volume.normalMatrix, n));
    return hit.backFace ? -n : n;
}

void nSoftRaytracer::GetMaterialValue(nVector& out, const nRayHit& hit, uint32_t kind) const
{
    // The tree is used only when it has this output and evaluates to a vector; a failed or scalar
    // output falls back to the material below.
    if (hit.shaderTree && hit.shaderTree->HasOutput(kind))
    {
        nShaderTreeValue value;
        if (EvaluateShaderTree(hit, *hit.shaderTree, kind, value) && value.IsVector())
        {
            out = value.GetVector();
            return;
        }
    }
    const nMaterial& m = *hit.material;
    switch (kind)
    {
    case ChannelNormal:
        out = InterpolateHitNormal(hit);
        return;
    case ChannelDiffuse:
        out = nVector(m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a);
        return;
    case ChannelSpecular:
        out = nVector(m.specular.r, m.specular.g, m.specular.b, m.specular.a);
        return;
    case ChannelGlossiness:
        out = nVector(m.glossiness, 0.0f, 0.0f, 1.0f);
        return;
    // The constant term, which SurfaceFactors reads as Ke, is black without a tree value.
    case ChannelConstant:
        out = nVector(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    case ChannelReflection:
        out = nVector(m.reflection, 0.0f, 0.0f, 1.0f);
        return;
    case ChannelModulate:
        out = nVector(1.0f, 1.0f, 1.0f, 1.0f);
        return;
    // Kinds not listed, the opacity among them, fall back to (1, 0, 0, 1), so their x is 1: a tree
    // material without a usable opacity output is opaque.
    default:
        out = nVector(1.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
}

nColor nSoftRaytracer::GetVertexColor(const nRayHit& hit) const
{
    const nGeometry& g = *hit.geometry;
    // A triangle of a fan uses the fan's first binding and two consecutive ones after it: first
    // binding 10 and fan triangle 2 give 10, 13 and 14.
    const uint32_t b0 = hit.firstBinding, b1 = b0 + uint32_t(hit.fanTriangle) + 1, b2 = b1 + 1;
    // Colours that do not match the bindings one to one, or stop short of this triangle, give a
    // dark red.
    if (g.colors.GetCount() != g.bindings.GetCount() || b2 >= g.colors.GetCount())
        return nColor(0.25f, 0.0f, 0.0f, 1.0f);
    return g.colors[b0] * hit.w + g.colors[b1] * hit.v + g.colors[b2] * hit.u;
}

void nSoftRaytracer::GetStageUV(const nRayHit& hit, const nTextureStage& stage, float& u, float& v) const
{
    u = 0.0f;
    v = 0.0f;
    switch (stage.uvSource)
    {
    case nUVSourceUVMap:
        InterpolateHitUV(hit, stage.uvChannel, u, v);
        return;
    case nUVSourceLSNormal:
    {
        const nVector n = Unit(nMatrix4::TransformDirection(m_view.inverse, hit.normal));
        // The camera-space normal's x and y are mapped from -1..1 to 0..1: x = -1 gives u = 0, and
        // x = 0 gives 0.5.
        u = (n.x + 1.0f) * 0.5f;
        v = (n.y + 1.0f) * 0.5f;
        return;
    }
    case nUVSourceFrontMap:
    {
        // The camera's screen position, without aspect correction: u is
        // scaled about the centre by the frame's height over its width
        // instead. A point behind the camera has none.
        const nVector q = nMatrix4::TransformPoint(m_view.inverse, hit.point);
        if (!(q.z > 0.0f))
            return;
        // Worked: q = (1, 0, 2) with zoom 2 gives sx = 1 and x = 1; with a height over width of
        // 0.75, u = 0.5 + 0.5 * 0.75 = 0.875, and sy = 0 gives v = 0.5.
        const float sx = q.x * m_view.zoom / q.z, sy = q.y * m_view.zoom / q.z;
        const float x = (sx + 1.0f) * 0.5f;
        u = 0.5f + (x - 0.5f) * m_view.heightOverWidth;
        v = (1.0f - sy) * 0.5f;
        return;
    }
    case nUVSourceSphericalEnvironment:
    {
        // The view reflected about the normal in camera space (looking along
        // +Z), on a sphere map whose centre is a reflection straight back
        // at the camera; up in the camera is up in the picture, as on the
        // screen.
        const nVector n = Unit(nMatrix4::TransformDirection(m_view.inverse, hit.normal));
        const nVector d = Unit(nMatrix4::TransformDirection(m_view.inverse, hit.direction));
        const nVector r = Unit(d - n * (2.0f * nVector::Dot(d, n)));
        // m is twice the distance from r to (0, 0, 1): r = (0, 0, -1), straight back, gives m = 4
        // and the centre (0.5, 0.5); r = (1, 0, 0) gives m of about 2.83 and u of about 0.85; r =
        // (0, 0, 1) gives m = 0 and leaves (0, 0).
        const float m = 2.0f * std::sqrt(r.x * r.x + r.y * r.y + (1.0f - r.z) * (1.0f - r.z));
        if (!(m > 0.0f))
            return;
        u = 0.5f + r.x / m;
        v = 0.5f - r.y / m;
        return;
    }
    default:
        return;
    }
}

nColor nSoftRaytracer::GetStageColor(const nRayHit& hit, uint32_t channel, bool* found, uint32_t* op) const
{
    return StageColor(hit, *m_cameraTree.GetVolumes()[size_t(hit.volume)].tree, channel, found, op);
}

nColor nSoftRaytracer::StageColor(const nRayHit& hit, const nGeometryBIH& tree, uint32_t channel, bool* found,
                                  uint32_t* op) const
{
    const nMaterial& m = *hit.material;
    if (found)
        *found = false;
    const nTextureStage* stage = nullptr;
    uint32_t index = 0;
    for (uint32_t s = 0; s < m.textureStageCount && s < nTextureStageCount; ++s)
        if (m.stages[s].channel == channel)
        {
            stage = &m.stages[s];
            index = s;
            break;
        }
    if (!stage)
    {
        // Without a stage the channel's material colour stands, and channels with no material
        // colour give white, which leaves a product unchanged.
        switch (channel)
        {
        case nTextureChannelDiffuse:
            return m.diffuse;
        case nTextureChannelSpecular:
            return m.specular;
        case nTextureChannelSelfIllum:
            return m.self;
        default:
            return nColor(1.0f, 1.0f, 1.0f, 1.0f);
        }
    }
    if (found)
        *found = true;
    if (op)
        *op = stage->op;
    float u = 0.0f, v = 0.0f;
    GetStageUV(hit, *stage, u, v);
    const nMatrix4& t = stage->matrix;
    // Only the 2D part of the stage matrix applies, rows 0 and 1 with their translation in column
    // 3: a scale of 2 and a shift of 0.5 take u = 0.3 to 1.1 before it is wrapped.
    const float su = t(0, 0) * u + t(0, 1) * v + t(0, 3);
    const float sv = t(1, 0) * u + t(1, 1) * v + t(1, 3);
    const nPicture* picture = tree.GetStagePicture(hit.material, index);
    if (!picture || !picture->HasPixels())
        return nColor(1.0f, 1.0f, 1.0f, 1.0f);
    float rgba[4];
    picture->GetPixelRGBA(WrapTextureCoordinate(su), WrapTextureCoordinate(sv), rgba);
    return nColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

float nSoftRaytracer::GetOpacity(const nRayHit& hit) const
{
    const nMaterial& m = *hit.material;
    bool found = false;
    const nColor stage = GetStageColor(hit, nTextureChannelOpacity, &found);
    // The opacity stage's alpha scales the material's opacity: 0.5 with a stage alpha of 0.5 gives
    // 0.25.
    return m.opacity * (found ? stage.a : 1.0f);
}

// The light's own factors (nLight::ComputeLighting's rule) without its
// intensities, which the shading applies.
bool nSoftRaytracer::Lighting(const LightRecord& light, const nVector& point, const nVector& normal,
                              const nVector& view, float glossiness, float& diffuse, float& specular) const
{
    // a is the attenuation, which stays 1 unless the range or the spot cone lowers it; a parallel
    // light has neither and uses only its axis.
    float a = 1.0f;
    nVector toLight;
    const nLightParameters& p = light.parameters;
    if (light.type == nLightType::Parallel)
        toLight = -light.axis;
    else
    {
        toLight = light.position - point;
        const float distance = toLight.Length();
        toLight = Unit(toLight);
        if (p.range > 0.0f)
        {
            // Linear fall-off over the range: range 10 at distance 4 gives 0.6, and a point at or
            // past the range gets nothing from this light.
            a = 1.0f - distance / p.range;
            if (!(a > 0.0f))
                return false;
        }
        if (light.type == nLightType::Spot)
        {
            // The cosine is clamped before acos so that rounding cannot give NaN; theta is the
            // angle between the light's axis and the way from the light to the point.
            const float c = std::fmax(-1.0f, std::fmin(1.0f, -nVector::Dot(toLight, light.axis)));
            const float theta = std::acos(c);
            if (!(theta <= p.coneAngle + p.edgeAngle))
                return false;
            // Inside the edge band the light fades linearly: cone 0.3, edge 0.2 and theta 0.4
            // halve a; with an edge of 0 this line is never reached, since any theta past the cone
            // has already returned.
            if (theta > p.coneAngle)
                a *= 1.0f - (theta - p.coneAngle) / p.edgeAngle;
        }
    }
    const float k = nVector::Dot(normal, toLight);
    // A point lit from behind its normal, or a NaN factor, returns false and gets nothing from
    // this light.
    if (!(k >= 0.0f))
        return false;
    diffuse = k * a;
    // view runs from the eye to the surface, and r is view mirrored about the normal; the exponent
    // is glossiness times 96, so a glossiness of 0.5 gives 48.
    const nVector r = normal * (2.0f * nVector::Dot(normal, -view)) + view;
    const float s = nVector::Dot(r, toLight);
    specular = s > 0.0f ? std::pow(s, glossiness * kShininessScale) * a : 0.0f;
    return true;
}

void nSoftRaytracer::TraceRay(const nVector& origin, const nVector& direction, nColor& out, Budget& budget,
                              const nRayHit* parent, RayContext& context) const
{
    nRayHit hit;
    // A secondary ray inherits the medium and the distance already travelled, which refraction and
    // fog read.
    hit.mediumIndex = parent ? parent->mediumIndex : 1.0f;
    hit.travelled = parent ? parent->travelled : 0.0f;
    ++context.rays;
    ++context.cameraRays;
    if (!m_cameraTree.TraceRay(hit, origin, direction, 0.0f) || !std::isfinite(hit.t))
    {
        out = m_background;
        return;
    }
    context.nodes += hit.visited;
    hit.point = origin + direction * hit.t;
    hit.normal = HitNormal(hit);
    // travelled adds up over the whole path of rays, so fog grows with every bounce.
    hit.travelled += hit.t;
    Shade(hit, out, budget, context);
}

float nSoftRaytracer::TraceShadow(const nVector& origin, const nVector& direction, float distance, uint32_t layers,
                                  RayContext& context) const
{
    // Opaque shadows: a single ray, and any hit in front of the light blocks it all.
    if (!m_settings.TransparentShadows)
    {
        ++context.rays;
        nRayHit hit;
        return m_shadowTree.TraceRay(hit, origin, direction, distance, false) && hit.t > 0.0f ? 0.0f : 1.0f;
    }
    // Each pane is passed from just beyond its hit point, so it is never met
    // twice.
    float transmission = 1.0f;
    nVector from = origin;
    // Each pane found multiplies the light passing by one minus its opacity, so two panes of
    // opacity 0.5 pass 0.25; once the layers run out, the light counted so far is returned as it
    // is.
    for (; layers > 0 && distance > 0.0f; --layers)
    {
        nRayHit hit;
        ++context.rays;
        if (!m_shadowTree.TraceRay(hit, from, direction, distance) || !(hit.t > 0.0f))
            return transmission;
        // The shadow tree's volumes are not the camera tree's: opacity comes
        // from the material and its opacity stage alone (an item's own
        // opacity fades what the camera sees, not its shadow), the normal
        // from the bindings.
        const nSceneBIH::Volume& volume = m_shadowTree.GetVolumes()[size_t(hit.volume)];
        hit.point = from + direction * hit.t;
        const nVector n = Unit(nMatrix4::TransformDirection(volume.normalMatrix, InterpolateHitNormal(hit)));
        hit.normal = hit.backFace ? -n : n;
        bool staged = false;
        const nColor stage = StageColor(hit, *volume.tree, nTextureChannelOpacity, &staged, nullptr);
        const float opacity = hit.material->opacity * (staged ? stage.a : 1.0f);
        if (opacity >= 1.0f)
            return 0.0f;
        transmission *= 1.0f - Clamp01(opacity);
        // The distance left shrinks by the same step, so panes beyond the light are not counted.
        const float step = hit.t + kOffset;
        from = from + direction * step;
        distance -= step;
    }
    return transmission;
}

nVector nSoftRaytracer::MaterialValue(const nRayHit& hit, uint32_t kind) const
{
    nVector v;
    GetMaterialValue(v, hit, kind);
    return v;
}

// Tree materials take their values from the tree's outputs, plain ones from
// their texture stages.
float nSoftRaytracer::SurfaceOpacity(const nRayHit& hit) const
{
    const nSceneBIH::Volume& volume = m_cameraTree.GetVolumes()[size_t(hit.volume)];
    return volume.opacity * (hit.shaderTree ? MaterialValue(hit, ChannelOpacity).x : GetOpacity(hit));
}

void nSoftRaytracer::DirectLight(const nRayHit& hit, float glossiness, nColor& diffuseSum, nColor& specularSum,
                                 RayContext& context) const
{
    const nVector n = hit.normal;
    const nVector S = hit.point + n * kOffset;
    for (const LightRecord& light : m_lights)
    {
        if (!light.active)
            continue;
        float T = 1.0f;
        if (m_settings.Shadows && light.castsShadows)
        {
            // A parallel light is tested over a fixed 300 units against its direction, any other
            // light over the distance to its position.
            const nVector L = light.type == nLightType::Parallel ? -light.axis * 300.0f : light.position - S;
            // Only a light on the normal's side traces a shadow ray; for a light behind the
            // surface T stays 1.
            if (nVector::Dot(n, L) > 0.0f)
            {
                const float length = L.Length();
                T = TraceShadow(S, L * (1.0f / length), length, m_settings.MaxShadowLayers, context);
                if (T == 0.0f)
                    continue;
            }
        }
        float fd = 0.0f, fs = 0.0f;
        if (Lighting(light, hit.point, n, hit.direction, glossiness, fd, fs))
        {
            // The intensities are applied here and only here: the factors
            // leave them out, so a still is lit as brightly as the renderer's
            // frame, which scales each colour once. Applying them in both
            // places squared every intensity.
            const nLightParameters& p = light.parameters;
            diffuseSum = diffuseSum + p.diffuse * (p.diffuseIntensity * fd * T);
            specularSum = specularSum + p.specular * (p.specularIntensity * fs * T);
        }
    }
}

nColor nSoftRaytracer::GatheredLight(nRayHit& hit, Budget& budget, RayContext& context) const
{
    // The decrement is not undone, so the reflected and transmitted rays traced later from this
    // hit see the lower count; c is the depth left for the gathered rays.
    const uint32_t c = --budget.gi;
    // The five low bits of a 16-bit draw choose one of the 32 direction tables.
    const std::vector<nVector>& table = m_directions[context.Draw16() & 31];
    if (table.empty())
        return nColor(0.0f, 0.0f, 0.0f, 0.0f);
    const nVector S = hit.point + hit.normal * kOffset;
    const nMatrix3 basis = nMatrix3::FromDirection(hit.normal);
    // Deeper gathers take fewer directions: with 64 directions and GIBounces 2, c = 1 traces 32
    // and c = 0 traces 21.
    uint32_t k = uint32_t(table.size()) / (m_settings.GIBounces - c + 1);
    k = k < 1 ? 1 : k;
    nColor sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < k; ++i)
    {
        nColor sample;
        Budget inner{c, 0, 0};
        TraceRay(S, basis * table[i], sample, inner, &hit, context);
        sum = sum + sample;
    }
    return sum * (1.0f / float(k));
}

float nSoftRaytracer::AmbientOcclusion(const nRayHit& hit, RayContext& context) const
{
    const std::vector<nVector>& table = m_directions[context.Draw16() & 31];
    if (table.empty())
        return 1.0f;
    const nMatrix3 basis = nMatrix3::FromDirection(hit.normal);
    const float D = m_settings.AmbientOcclusionDistance;
    float sum = 0.0f;
    for (const nVector& direction : table)
    {
        const nVector dir = basis * direction;
        nRayHit probe;
        ++context.rays;
        ++context.cameraRays;
        if (m_cameraTree.TraceRay(probe, hit.point + dir * kOffset, dir, D) && probe.t > 0.0f)
            sum += 1.0f - Clamp01(probe.t / D);
    }
    return sum > 0.0f ? Clamp01(1.0f - sum / float(table.size())) : 1.0f;
}

void nSoftRaytracer::SurfaceFactors(const nRayHit& hit, nColor& Kd, nColor& Ks, nColor& Ke) const
{
    // Tree materials take diffuse, specular and the constant term from the tree, and skip light
    // maps, vertex colours and the reflection stage.
    if (hit.shaderTree)
    {
        const nVector kd = MaterialValue(hit, ChannelDiffuse), ks = MaterialValue(hit, ChannelSpecular),
                      ke = MaterialValue(hit, ChannelConstant);
        Kd = nColor(kd.x, kd.y, kd.z, kd.w);
        Ks = nColor(ks.x, ks.y, ks.z, ks.w);
        Ke = nColor(ke.x, ke.y, ke.z, ke.w);
        return;
    }
    Kd = GetStageColor(hit, nTextureChannelDiffuse);
    Ks = GetStageColor(hit, nTextureChannelSpecular);
    Ke = GetStageColor(hit, nTextureChannelSelfIllum);
    bool hasLight = false;
    nColor M = GetStageColor(hit, nTextureChannelLight, &hasLight);
    // A light stage, or else vertex colours when the material asks for them, modulates diffuse and
    // specular alike.
    if (hasLight || (hit.material->renderFlags & nRenderFlagVertexColor))
    {
        if (!hasLight)
            M = GetVertexColor(hit);
        Kd = Mul(Kd, M);
        Ks = Mul(Ks, M);
    }
    bool hasReflection = false;
    uint32_t op = 0;
    const nColor reflectionStage = GetStageColor(hit, nTextureChannelReflection, &hasReflection, &op);
    if (hasReflection)
        Kd = op == 1 ? Mul(Kd, reflectionStage) : Kd + reflectionStage;
}

nColor nSoftRaytracer::LitSurfaceColor(nRayHit& hit, float opacity, Budget& budget, RayContext& context) const
{
    const float glossiness = hit.shaderTree ? MaterialValue(hit, ChannelGlossiness).x : hit.material->glossiness;
    nColor diffuseSum(0.0f, 0.0f, 0.0f, 0.0f), specularSum(0.0f, 0.0f, 0.0f, 0.0f);
    DirectLight(hit, glossiness, diffuseSum, specularSum, context);

    nColor A(0.0f, 0.0f, 0.0f, 0.0f), ambient(0.0f, 0.0f, 0.0f, 0.0f);
    // With gathering on but its budget spent, and AmbientWithGI off, the surface gets neither
    // gathered nor ambient light.
    if (m_settings.GlobalIllumination && budget.gi != 0)
        A = GatheredLight(hit, budget, context);
    else if (m_settings.AmbientWithGI || !m_settings.GlobalIllumination)
        ambient = m_ambient;
    // Drawn after the gathering's direction table, as the sequence expects.
    const float occlusion = opacity >= 1.0f && m_settings.AmbientOcclusion ? AmbientOcclusion(hit, context) : 1.0f;

    nColor Kd, Ks, Ke;
    SurfaceFactors(hit, Kd, Ks, Ke);
    // Occlusion darkens only the ambient term; gathered and direct light are multiplied by Kd as
    // they are, specular light by Ks, and Ke is added unlit.
    return Mul(A + ambient * occlusion + diffuseSum, Kd) + Mul(Ks, specularSum) + Ke;
}

void nSoftRaytracer::ApplyFog(float travelled, nColor& color) const
{
    if (!(m_fogEnd > 0.0f))
        return;
    const float range = m_fogEnd - m_fogStart;
    // Equal limits are a step at the end distance.
    const float F = range > 0.0f ? Clamp01((travelled - m_fogStart) / range) : (travelled >= m_fogEnd ? 1.0f : 0.0f);
    // Worked: start 10, end 20 and 15 travelled give F = 0.5, half surface colour and half fog
    // colour.
    color = color * (1.0f - F) + m_fogColor * F;
}

void nSoftRaytracer::AddTransmission(nRayHit& hit, const nVector& facing, nColor& color, float& opacity,
                                     Budget& budget, RayContext& context) const
{
    const nMaterial& m = *hit.material;
    // Light passes through a surface that is not fully opaque or that blends additively, as long
    // as transmission depth remains.
    if (!((opacity < 1.0f || m.blendOp == nBlendOpAdd) && budget.transmission > 0))
        return;
    const nVector d = hit.direction;
    const float ior = SoundIOR(m.ior);
    // A surface whose index equals the current medium's is taken as the exit into index 1: air 1
    // into glass 1.5 gives r = 0.667, and glass 1.5 out through glass 1.5 gives r = 1.5.
    const float eta2 = ior == hit.mediumIndex ? 1.0f : ior;
    const float r = hit.mediumIndex / eta2;
    if (m_settings.Fresnel)
    {
        const float r0 = ((1.0f - r) / (1.0f + r)) * ((1.0f - r) / (1.0f + r));
        // With Fresnel on, opacity is replaced by Schlick's reflectance: for r = 0.667, r0 is
        // 0.04, and grazing rays push it towards 1.
        opacity = Clamp01(r0 + (1.0f - r0) * std::pow(1.0f - std::fabs(nVector::Dot(d, facing)), 5.0f));
    }
    const float cosI = std::fabs(nVector::Dot(d, facing));
    const float k = 1.0f - r * r * (1.0f - cosI * cosI);
    // Total internal reflection: r = 1.5 with cosI = 0.5 gives k = 1 - 2.25 * 0.75 < 0, so the
    // surface becomes opaque and no ray passes.
    if (k < 0.0f)
    {
        opacity = 1.0f;
        return;
    }
    if (!(1.0f - opacity > 0.0f))
        return;
    const nVector t = Unit(d * r + facing * (r * cosI - std::sqrt(k)));
    --budget.transmission;
    const float medium = hit.mediumIndex;
    // The hit's medium is switched for the transmitted ray only and then restored, since
    // AddReflection reads the same hit; the budget is given back for the same reason.
    hit.mediumIndex = eta2;
    nColor transmitted;
    TraceRay(hit.point + t * kOffset, t, transmitted, budget, &hit, context);
    hit.mediumIndex = medium;
    ++budget.transmission;
    color = m.blendOp == nBlendOpAdd ? color + transmitted : color * opacity + transmitted * (1.0f - opacity);
}

void nSoftRaytracer::AddReflection(nRayHit& hit, const nVector& facing, nColor& color, float opacity,
                                   Budget& budget, RayContext& context) const
{
    const float rho = MaterialValue(hit, ChannelReflection).x;
    if (!(m_settings.Reflections && rho != 0.0f && budget.reflection > 0 && opacity > 0.0f))
        return;
    --budget.reflection;
    const nVector d = hit.direction;
    const nVector R = d + facing * (2.0f * std::fabs(nVector::Dot(d, facing)));
    nColor reflected;
    // Reflections stay in the medium the ray travels in.
    TraceRay(hit.point + R * kOffset, R, reflected, budget, &hit, context);
    // This is scaled by the opacity as transmission left it, so a Fresnel-raised or totally
    // reflected opacity also strengthens the reflection.
    color = color + reflected * (rho * opacity);
    ++budget.reflection;
}

void nSoftRaytracer::Shade(nRayHit& hit, nColor& out, Budget& budget, RayContext& context) const
{
    const nMaterial& m = *hit.material;
    float o = SurfaceOpacity(hit);
    nColor C(0.0f, 0.0f, 0.0f, 1.0f);
    // An alpha-tested surface at or below its threshold is skipped: its own colour is black and
    // its opacity 0 before transmission weighs it.
    const bool invisible = (m.renderFlags & nRenderFlagAlphaTest) && !(o > m.alphaThreshold);
    if (invisible)
        o = 0.0f;
    else
        C = LitSurfaceColor(hit, o, budget, context);
    // Fog is applied before the secondary colours are added; those rays have already been fogged
    // by their own travelled distance.
    ApplyFog(hit.travelled, C);

    const nVector n = hit.normal;
    const nVector facing = nVector::Dot(n, hit.direction) >= 0.0f ? -n : n;
    AddTransmission(hit, facing, C, o, budget, context);
    AddReflection(hit, facing, C, o, budget, context);
    out = nColor(Clamp01(C.r), Clamp01(C.g), Clamp01(C.b), 1.0f);
    // Clamp01 lets NaN through and turns +infinity into 1; these checks make every non-finite
    // channel 0.
    if (!std::isfinite(C.r))
        out.r = 0.0f;
    if (!std::isfinite(C.g))
        out.g = 0.0f;
    if (!std::isfinite(C.b))
        out.b = 0.0f;
}

/*
 * Keeps a light's world axes at unit length and its spot frustum current in Update, and keeps the
 * projected texture in the render data. It also works out per-point lighting factors for the
 * raytracer. ComputeLighting runs Update itself, so it always uses the current world matrix, and
 * ComputeLightColors turns its factors into colours. Activity and priority come from the owning
 * managed item when there is one.
 */
#include "scene/nLight.h"

#include <cmath>
#include <new>

#include "scene/nCamera.h"
#include "scene/nMItem.h"
#include "video/nRenderResourceFactory.h"
#include "video/nResourceFactories.h"

namespace {

// The shininess scale of the specular power.
constexpr float kShininessScale = 96.0f;

// Works on a copy, so the caller's vector is left as it was.
nVector Normalized(const nVector& v)
{
    nVector n = v;
    n.NormalizeInPlace();
    return n;
}

} // namespace

void nLight::ResetLightFields()
{
    m_parameters = nLightParameters();
    m_projectionMap = "";
}

float nLight::ClampedSpotAngle(float angle)
{
    // The shadow cameras clamp with the same rule, so cone and map agree.
    return nViewCamera::ClampSpotAngle(angle);
}

void nLight::Update()
{
    // The flag is read before the base update, so the axes are normalised only on updates that
    // began with a dirty world matrix.
    const bool worldDirty = HasFlag(FlagWorldDirty);
    nItem::Update();
    if (worldDirty)
        NormalizeAxisColumns(WorldMatrixForUpdate());
    if (m_parameters.type == nLightType::Spot)
    {
        float farDistance = m_parameters.volumeRange;
        // A far distance not beyond near, or NaN, becomes near plus 0.001, so the perspective
        // always has some depth: near 0.1 with volumeRange 0 gives far 0.101.
        if (!(farDistance > m_parameters.nearDistance))
            farDistance = m_parameters.nearDistance + 1e-3f;
        // The field of view is the full cone: twice the clamped half-angle of cone plus edge.
        m_frustum.SetPerspective(&PeekMatrix(), 2.0f * ClampedSpotAngle(m_parameters.coneAngle + m_parameters.edgeAngle),
                                 m_parameters.nearDistance, farDistance, 1.0f, 1.0f);
    }
}

void nLight::RenderSetup(nResourceFactories* factories)
{
    m_renderData = new nLightRenderData();
    if (!factories || m_projectionMap.IsTextEmpty())
        return;
    nRenderResourceFactory* renderer = factories->GetRendererFactory();
    if (!renderer)
        return;
    m_renderData->SetProjectionMap(renderer->LoadTexture(m_projectionMap.GetText(), false, nullptr));
}

void nLight::SetProjectionTexture(nRenderTexture* texture)
{
    // With nothrow, a failed allocation stores nothing and GetProjectionTexture keeps returning
    // null.
    if (!m_renderData)
        m_renderData = new (std::nothrow) nLightRenderData();
    if (m_renderData)
        m_renderData->SetProjectionMap(texture);
}

nRenderTexture* nLight::GetProjectionTexture() const
{
    return m_renderData ? m_renderData->GetProjectionMap() : nullptr;
}

bool nLight::IsLightActive() const
{
    nMItem* owner = GetOwner();
    // A light with no owner counts as active.
    return !owner || owner->IsActive();
}

float nLight::GetPriority() const
{
    nMItem* owner = GetOwner();
    return owner ? owner->GetPriority() : 1.0f;
}

bool nLight::ComputeLighting(const nVector& point, const nVector& normal, float* diffuse, float* specular,
                             const nVector* view, float shininess, bool halfVector)
{
    if (!diffuse && !specular)
        return false;
    // a is the attenuation; it stays 1 for parallel lights.
    float a = 1.0f;
    nVector toLight;
    Update();
    const nMatrix4& world = PeekMatrix();
    // A type outside the four lights as none does.
    const nLightType type = KnownLightType(m_parameters.type);
    if (type == nLightType::Parallel)
    {
        // A parallel light shines along its +Z axis, so the direction toward it is -Z.
        toLight = Normalized(-world.GetColumn(2));
    }
    else
    {
        toLight = world.GetPosition() - point;
        const float d = toLight.Length();
        toLight.NormalizeInPlace();
        // A range at or below zero is no range: a negative one would make
        // the light grow brighter with distance.
        if (m_parameters.range > 0.0f)
        {
            // Linear falloff: with range 10, a point 4 away gets a = 0.6, and any point 10 or more
            // away is unlit.
            a = 1.0f - d / m_parameters.range;
            if (!(a > 0.0f))
                return false;
        }
        if (type == nLightType::Spot)
        {
            const nVector axis = Normalized(world.GetColumn(2));
            float c = -nVector::Dot(toLight, axis);
            // Rounding can push the dot product just outside [-1, 1], and acos would then return
            // NaN.
            c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
            const float theta = std::acos(c);
            const float cone = m_parameters.coneAngle;
            const float edge = m_parameters.edgeAngle;
            // Beyond cone plus edge the point is unlit. With an edge of 0 only theta at or below
            // cone passes, so the division below never sees a zero edge.
            if (!(theta <= cone + edge))
                return false;
            if (theta > cone)
                a *= 1.0f - (theta - cone) / edge;
        }
    }
    const nVector n = Normalized(normal);
    const float k = nVector::Dot(n, toLight);
    // Surfaces facing away from the light, and NaN, are unlit.
    if (!(k >= 0.0f))
        return false;
    if (diffuse)
        *diffuse = k * a * m_parameters.diffuseIntensity;
    if (specular)
    {
        float s = 0.0f;
        if (view)
        {
            const nVector v = Normalized(*view);
            if (halfVector)
            {
                // view points from the viewer, so -v is the direction to the viewer and toLight -
                // v is the unnormalised half vector.
                s = nVector::Dot(n, Normalized(toLight - v));
            }
            else
            {
                // Reflects the view direction about the normal: v - 2(n·v)n, written with -v.
                const nVector r = n * (2.0f * nVector::Dot(n, -v)) + v;
                s = nVector::Dot(r, toLight);
            }
            // Shininess is scaled before use as the power: shininess 0.5 gives an exponent of 48.
            s = s > 0.0f ? std::pow(s, shininess * kShininessScale) : 0.0f;
        }
        *specular = s * a * m_parameters.specularIntensity;
    }
    return true;
}

void nLight::ComputeLightColors(const nVector& point, const nVector& normal, const nVector* view, float shininess,
                                bool halfVector, nColor& diffuse, nColor& specular)
{
    float fd = 0.0f, fs = 0.0f;
    if (!ComputeLighting(point, normal, &fd, &fs, view, shininess, halfVector))
    {
        diffuse = nColor(0.0f, 0.0f, 0.0f, 1.0f);
        specular = nColor(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    diffuse = m_parameters.diffuse * (m_parameters.diffuseIntensity * fd);
    specular = m_parameters.specular * (m_parameters.specularIntensity * fs);
}

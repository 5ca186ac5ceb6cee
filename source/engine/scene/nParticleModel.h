#pragma once
// The shared look of an emitter's particles: lifetime, damping, gravity,
// the size, angle, colour and opacity curves over a particle's age, and the
// material they are drawn with.

#include "core/nColor.h"
#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "core/nVector.h"
#include "scene/nCurve.h"

class nMetaTag;
class nRenderMaterial;
class nResourceFactories;

class nParticleModel : public nSharedObject
{
public:
    enum CurveSlot : int
    {
        AngleCurve,
        SizeCurve,
        RedCurve,
        GreenCurve,
        BlueCurve,
        OpacityCurve,
        CurveCount,
    };

    nParticleModel();
    ~nParticleModel() override;

    // Loads the material through the renderer factory; without factories
    // the model is left without one.
    void RenderSetup(nResourceFactories* factories);
    // Default values of the colour and opacity curves.
    void SetColor(const nColor& color);
    // A linear point at time in each colour and opacity curve.
    void AddColorKey(float time, const nColor& color);

    nCurve& GetCurve(CurveSlot slot) { return m_curves[slot]; }
    const nCurve& GetCurve(CurveSlot slot) const { return m_curves[slot]; }

    const nString& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = nString(name ? name : ""); }
    const nString& GetMaterialPath() const { return m_materialPath; }
    void SetMaterialPath(const char* path) { m_materialPath = nString(path ? path : ""); }
    nRenderMaterial* GetMaterial() const { return m_material.Get(); }

    float timeToLive = 4.0f;
    float damping = 1.0f;
    nVector gravity{0.0f, 0.0f, 0.0f, 1.0f};

    bool FromMetaTag(const nMetaTag& tag);
    nMetaTag* ToMetaTag() const;

private:
    nString m_name;
    nString m_materialPath;
    nCurve m_curves[CurveCount];
    nSharedPtr<nRenderMaterial> m_material;
};

#pragma once
// Builds a geometry polygon by polygon from loose attributes, welding
// vertices whose positions lie within a threshold of each other.

#include <cstdint>

#include "core/nAutoList.h"
#include "core/nAutoPtr.h"
#include "core/nColor.h"
#include "core/nList.h"
#include "core/nString.h"
#include "core/nVector.h"
#include "core/nWatchedObject.h"
#include "core/tVector2.h"
#include "resources/nGeometry.h"

class nGeometryTemplate : public nWatchedObject
{
public:
    struct Polygon
    {
        nList<nVector> vertices;
        nList<nVector> normals;
        nList<nColor> colors;
        nList<tVector2<float>> uvs[nUVMapCount];
        int32_t material = 0;
    };

    static constexpr float kDefaultMergeThreshold = 0.0001f;

    nGeometryTemplate() = default;
    ~nGeometryTemplate();
    nGeometryTemplate(const nGeometryTemplate&) = delete;
    nGeometryTemplate& operator=(const nGeometryTemplate&) = delete;

    // Compared with squared distances.
    void SetVertexMergeThreshold(float value) { m_threshold = value; }
    float GetVertexMergeThreshold() const { return m_threshold; }

    void BeginPolygon();
    void PushVertex(const nVector& position);
    void PushNormal(const nVector& normal);
    void PushColor(const nColor& color);
    void PushUV(uint32_t channel, const tVector2<float>& uv);
    void EndPolygon(int32_t material);
    void Clear();
    void ClearMaterials() { m_materials.Clear(); }
    void PushMaterial(const char* path) { m_materials.InsertAfter(nString(path ? path : ""), nullptr); }

    // A new geometry owned by the caller, or null.
    nGeometry* Instantiate(const char* name) const;

    uint32_t GetPolygonCount() const { return m_polygons.GetCount(); }
    uint32_t GetMaterialCount() const { return m_materials.GetCount(); }

private:
    Polygon* Open(const char* what);

    float m_threshold = kDefaultMergeThreshold;
    nAutoPtr<Polygon> m_open; // the polygon being pushed, until EndPolygon lists it
    nAutoList<Polygon*> m_polygons;
    nList<nString> m_materials;
};

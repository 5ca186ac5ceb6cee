/*
 * Copies everything a light's programs read, from the light and its render data, into a plain
 * struct, then builds shadow lookup matrices from those copies alone. Capture must run first.
 * ShadowMatrix reads neither the light nor the view, so it can run at replay.
 */
#include "video/gpu_base/nDrawLight.h"

#include <algorithm>
#include <cmath>

#include "video/nLightRenderData.h"

void nDrawLight::Capture(const nIRenderLight& light, const nMatrix4& viewCamera, const nMatrix4& viewInverse)
{
    parameters = light.GetLightParameters();
    world = light.GetWorldMatrix();
    inverseWorld = light.GetInverseWorldMatrix();
    camera = viewCamera;
    inverseCamera = viewInverse;
    const nLightRenderData* data = light.GetRenderData();
    hasRenderData = data != nullptr;
    projectionMap = data ? data->GetProjectionMap() : nullptr;
    // Clamped, so a light with more records than the array holds fills only the first kMaxShadows
    // slots.
    shadowCount = data ? std::min(data->GetShadowRecordCount(), kMaxShadows) : 0;
    const nLightRenderData::ShadowRecord* records = data ? data->GetShadowRecords() : nullptr;
    for (uint32_t i = 0; i < shadowCount; ++i)
    {
        shadows[i].viewMatrix = records[i].viewMatrix;
        shadows[i].shadowMatrix = records[i].shadowMatrix;
        shadows[i].splitFar = records[i].splitFar;
    }
}

nMatrix4 nDrawLight::ShadowMatrix(uint32_t slot) const
{
    nMatrix4 out;
    if (!hasRenderData)
        return out;
    if (parameters.type == nLightType::Point)
    {
        for (uint32_t i = 0; i < shadowCount; ++i)
        {
            // The face looks along its camera's +z: the record's inverse view.
            nMatrix4 faceInLight;
            nMatrix4::Multiply(faceInLight, inverseWorld, nMatrix4::InverseTransform(shadows[i].viewMatrix));
            const float axis[3] = {faceInLight(0, 2), faceInLight(1, 2), faceInLight(2, 2)};
            int dominant = 0;
            for (int a = 1; a < 3; ++a)
                if (std::fabs(axis[a]) > std::fabs(axis[dominant]))
                    dominant = a;
            // The slot is twice the dominant axis plus one when that axis points negative: (0.1,
            // -0.9, 0.2) gives 1*2+1 = 3, the -y face.
            if (uint32_t(dominant * 2 + (axis[dominant] < 0.0f ? 1 : 0)) != slot)
                continue;
            nMatrix4 lightToFace;
            nMatrix4::Multiply(lightToFace, shadows[i].viewMatrix, world);
            nMatrix4::Multiply(out, shadows[i].shadowMatrix, lightToFace);
            return out;
        }
        return out;
    }
    if (slot >= shadowCount)
        return out;
    nMatrix4 viewToRecord;
    // View space goes to world through camera, then into the record camera and on to texture
    // coordinates.
    nMatrix4::Multiply(viewToRecord, shadows[slot].viewMatrix, camera);
    nMatrix4::Multiply(out, shadows[slot].shadowMatrix, viewToRecord);
    return out;
}

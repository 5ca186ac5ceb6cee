#pragma once
// The binders that feed each input group of a GPU program from the renderer,
// the view, the material, the item and the light, called when that source
// changes (the binding cache of the draw lists decides when).

#include "core/nMatrix3.h"
#include "core/nMatrix4.h"

struct nDrawLight;
class nFrameArena;
class nGPUDisplayList;
class nGPUMaterial;
class nGPURenderer;
class nGPUShader;
class nIRenderItem;
class nIRenderLight;
class nIViewItem;
class nRenderTexture;

void BindVertexAttributes(nGPUShader& program, const nGPUDisplayList& list);
// The palettes of the program's bone inputs, one after another in the
// inputs' order, made in arena from the item's skin as it is now: each the
// skin's matrices gathered through the list's bone array (entries that index
// past the skin take the identity), as many as the list has bones up to the
// input's array size. Null when the program reads no bones, the item has no
// skin or memory runs out.
const nMatrix4* CopyBonePalettes(nFrameArena& arena, const nGPUShader& program, const nIRenderItem& item,
                                 const nGPUDisplayList& list);
// Uploads palettes CopyBonePalettes made for this program and list.
void BindBoneMatrices(nGPUShader& program, const nMatrix4* palettes, const nGPUDisplayList& list);
void ApplyConstantInputs(nGPUShader& program);
void BindInputTextures(nGPUShader& program);
void SetCommonParameters(nGPUShader& program, nGPURenderer& renderer, const nGPUMaterial* material);
void SetMatrixParameters(nGPUShader& program, const nMatrix4& projection, const nMatrix4& camera,
                         const nMatrix4& inverseCamera, const nMatrix4& world);
// The camera's share of the normal-view matrix: its rotation with unit axes,
// transposed. A list draws every item under one camera, so it is made once.
nMatrix3 CameraNormalRotation(const nMatrix4& camera);
// As above, with the camera's share made beforehand.
void SetMatrixParameters(nGPUShader& program, const nMatrix4& projection, const nMatrix3& cameraNormalRotation,
                         const nMatrix4& inverseCamera, const nMatrix4& world);
void SetVelocityParameters(nGPUShader& program, const nMatrix4& projection, const nMatrix4& previousInverseCamera,
                           const nMatrix4& previousWorld);
void SetOpacityParameter(nGPUShader& program, const nGPUMaterial* material, float itemOpacity);
void SetMaterialParameters(nGPUShader& program, const nGPUMaterial& material);
// The light as it is now, lit for view (the renderer's camera when null);
// the shadow-map samplers take the renderer's shadow map.
void SetLightParameters(nIViewItem* view, nGPUShader& program, nGPURenderer& renderer, nIRenderLight& light);
// A light captured when its pass was made; the shadow-map samplers take
// shadowMap (borrowed, may be null).
void SetLightParameters(nGPUShader& program, nGPURenderer& renderer, const nDrawLight& light,
                        nRenderTexture* shadowMap);

// The light's fade at the camera: 1 without a range, else falling from 1 to
// 0 over the last tenth of range + clip distance (1 when that sum is not
// positive).
float ComputeLightFade(float range, float clipDistance, float distance);
// 1 / (far - near) while fog is on, else -1.
float ComputeFogInverseRange(bool fogOn, float nearDistance, float farDistance);

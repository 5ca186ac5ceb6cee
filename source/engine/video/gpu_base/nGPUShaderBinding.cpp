/*
 * Pushes draw state into a built nGPUShader. Each Set or Bind function walks one input group's
 * table and calls the back end's setters according to each input's semantic; semantics a function
 * does not handle get no value. Vertex attributes become offsets into the display list's
 * interleaved vertex with a format per element. Bone matrices take two steps: CopyBonePalettes
 * gathers them into a frame arena, and BindBoneMatrices must then be called with the same program
 * and list, because both walk the bone table with the same per-input counts. The free helpers
 * compute the light fade and fog range values the light and common functions send.
 */
#include "video/gpu_base/nGPUShaderBinding.h"

#include <algorithm>
#include <cmath>

#include "core/nFrameArena.h"
#include "core/nMatrix3.h"
#include "video/gpu_base/nDrawLight.h"
#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPUMaterial.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/nIRenderItem.h"
#include "video/nIRenderLight.h"
#include "video/nIRendererEnvironment.h"
#include "video/nIViewItem.h"
#include "video/nShader.h"

namespace {

// Components the program declared for an input, or fallback for types that
// are not float vectors.
uint32_t DeclaredComponents(const nGPUShaderInput& input, uint32_t fallback)
{
    // The float-vector width the program declared, so a value is never sent wider than its
    // uniform.
    switch (input.type)
    {
    case ShaderTypeFloat: return 1;
    case ShaderTypeVec2: return 2;
    case ShaderTypeVec3: return 3;
    case ShaderTypeVec4: return 4;
    default: return fallback;
    }
}

// natural is the component count used when the declared type is not a float vector. Scalars
// default to 1, and the unused components default to 0, 0, 1.
void SetFloats(nGPUShader& program, const nGPUShaderInput& input, float x, float y = 0.0f, float z = 0.0f,
               float w = 1.0f, uint32_t natural = 1)
{
    const float values[4] = {x, y, z, w};
    // For example, SetFloats(p, in, 0.5f, 2.0f) on a vec4 uniform sends 0.5, 2, 0, 1 as four
    // components, and on a float uniform it sends only 0.5.
    program.SetUniformFloat(*input.location, values, DeclaredComponents(input, natural));
}

void SetColor(nGPUShader& program, const nGPUShaderInput& input, const nColor& c)
{
    SetFloats(program, input, c.r, c.g, c.b, c.a, 4);
}

void SetMatrix4(nGPUShader& program, const nGPUShaderInput& input, const nMatrix4& m)
{
    program.SetUniformMatrix4(*input.location, m.m, 1);
}

void SetMatrix3(nGPUShader& program, const nGPUShaderInput& input, const nMatrix3& m)
{
    program.SetUniformMatrix3(*input.location, m.m, 1);
}

void BindSampler(nGPUShader& program, const nGPUShaderInput& input, nRenderTexture* texture)
{
    // A unit below zero means Setup did not take this input for a sampler. A null texture leaves
    // whatever was bound before.
    if (texture && input.unit >= 0)
        program.BindTexture(*input.location, texture, input.unit);
}

float Inverse(float value)
{
    // Zero maps to 0 instead of infinity, so an empty viewport or buffer sends 0.
    return value != 0.0f ? 1.0f / value : 0.0f;
}

nMatrix3 NormalizedRotation(const nMatrix4& m)
{
    // Takes the 3x3 part of the 4x4 and normalizes its axes, the form used for normal matrices
    // below.
    nMatrix3 r = nMatrix3::FromMatrix4(m);
    r.NormalizeAxes();
    return r;
}

} // namespace

// Full strength up to 90% of range plus clip distance, then falls linearly to zero at that reach.
// With range 100 and clip 0, a distance of 90 gives 1, 95 gives (95-90)/10 = 0.5 so 0.5, and 100
// or more gives 0. A non-positive or NaN range or reach means no fade.
float ComputeLightFade(float range, float clipDistance, float distance)
{
    if (!(range > 0.0f))
        return 1.0f;
    const float reach = range + clipDistance;
    if (!(reach > 0.0f))
        return 1.0f;
    return 1.0f - std::clamp((distance - 0.9f * reach) / (0.1f * reach), 0.0f, 1.0f);
}

// -1 marks fog as off. With near 10 and far 50 the result is 1/40 = 0.025; a far distance at or
// below near, or not positive, also gives -1.
float ComputeFogInverseRange(bool fogOn, float nearDistance, float farDistance)
{
    if (!fogOn || !(farDistance > 0.0f) || !(farDistance > nearDistance))
        return -1.0f;
    return 1.0f / (farDistance - nearDistance);
}

// Each vertex-group input gets its element's byte offset, component count and format; the offset
// is passed where a pointer goes, relative to the bound vertex buffer.
void BindVertexAttributes(nGPUShader& program, const nGPUDisplayList& list)
{
    const uint32_t stride = list.GetStride();
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupVertex))
    {
        int32_t offset = -1;
        uint32_t components = 0;
        nGPUComponentType type = nGPUComponentType::Float;
        bool normalized = false;
        switch (input.semantic)
        {
        case SemPosition: offset = list.GetOffset(VertexPosition), components = 3; break;
        case SemNormal:
            // Normals are three signed bytes, normalized to -1 to 1.
            offset = list.GetOffset(VertexNormal), components = 3, type = nGPUComponentType::Byte, normalized = true;
            break;
        case SemUV0: offset = list.GetOffset(VertexUV0), components = 2; break;
        case SemUV1: offset = list.GetOffset(VertexUV1), components = 2; break;
        case SemUV2: offset = list.GetOffset(VertexUV2), components = 2; break;
        case SemVertexColor:
            offset = list.GetOffset(VertexColor), components = 4, type = nGPUComponentType::UnsignedByte;
            normalized = true;
            break;
        case SemTangent:
        case SemBitangent:
            offset = list.GetOffset(VertexTangentFrame);
            // The tangent frame stores the tangent then the bitangent 4 bytes later. The shift
            // only applies when the element exists, so a missing element stays negative.
            if (offset >= 0 && input.semantic == SemBitangent)
                offset += 4;
            components = 3, type = nGPUComponentType::Byte, normalized = true;
            break;
        // Bone indices are raw unsigned bytes; the weights, 4 bytes later in the same element, are
        // normalized to 0 to 1.
        case SemBoneIndex: offset = list.GetOffset(VertexSkin), components = 4, type = nGPUComponentType::UnsignedByte; break;
        case SemBoneWeight:
            offset = list.GetOffset(VertexSkin);
            if (offset >= 0)
                offset += 4;
            components = 4, type = nGPUComponentType::UnsignedByte, normalized = true;
            break;
        // An unhandled semantic keeps offset -1 and is disabled below.
        default: break;
        }
        // A vertex without the element gets components 0, which disables the attribute.
        if (offset < 0)
            components = 0;
        // Three packed bytes read as four when the fourth is still the
        // vertex's (the shader's vec3 drops it): a software vertex fetch has
        // a fast path for 32-bit elements, and the 24-bit one cost ours some
        // 10% of a frame of lit cubes.
        else if (components == 3 && type == nGPUComponentType::Byte && uint32_t(offset) + 4 <= stride)
            components = 4;
        // A disabled attribute is given offset 0. For the widening above, a normal at offset 12 in
        // a 32-byte vertex reads 4 bytes since 16 fits, but one at offset 28 in a 31-byte vertex
        // stays at 3.
        program.SetAttributePointer(*input.location, components, type, normalized, stride,
                                    reinterpret_cast<const void*>(uintptr_t(offset < 0 ? 0 : offset)));
    }
}

namespace {

// The matrices a bone input takes from a list: its bones, up to the input's
// array size.
uint32_t PaletteCount(const nGPUShaderInput& input, const nGPUDisplayList& list)
{
    // An input's palette size: the list's bone count, capped by the input's array size taken as at
    // least 1. For example, 40 list bones into a 32-entry array gives 32, and a list with no bones
    // gives 0.
    return std::min(list.GetBones().GetCount(), uint32_t(std::max(input.count, 1)));
}

} // namespace

// Returns null when the program has no bone inputs, the item has no skin, no input takes any
// matrix, or the arena cannot supply the array.
const nMatrix4* CopyBonePalettes(nFrameArena& arena, const nGPUShader& program, const nIRenderItem& item,
                                 const nGPUDisplayList& list)
{
    const nArray<nGPUShaderInput>& inputs = program.GetInputs(InputGroupBones);
    if (inputs.GetCount() == 0 || !item.HasSkin())
        return nullptr;
    size_t total = 0;
    for (const nGPUShaderInput& input : inputs)
        total += PaletteCount(input, list);
    // The array comes from the frame arena; no free is needed, but it is only good while that
    // arena's contents are.
    nMatrix4* palettes = total ? arena.NewArray<nMatrix4>(total) : nullptr;
    if (!palettes)
        return nullptr;
    nMatrix4* palette = palettes;
    for (const nGPUShaderInput& input : inputs)
    {
        uint32_t skinCount = 0;
        // The previous-frame semantic reads the item's previous bone matrices, for velocity; every
        // other bone input reads the current ones.
        const nMatrix4* skin = input.semantic == SemPreviousBoneMatrix ? item.GetPreviousBoneMatrices(skinCount)
                                                                         : item.GetBoneMatrices(skinCount);
        // A null skin sets the count to 0, so no slot of this input is written.
        if (!skin)
            skinCount = 0;
        const uint32_t count = PaletteCount(input, list);
        for (uint32_t i = 0; i < count; ++i)
        {
            // The list's bone table maps each palette slot to a skin index; only indices inside
            // the skin are copied.
            const uint16_t bone = list.GetBones()[i];
            if (bone < skinCount)
                palette[i] = skin[bone];
        }
        // Each input's slice follows the previous one, in the same order BindBoneMatrices walks.
        palette += count;
    }
    return palettes;
}

// palettes must come from CopyBonePalettes for this program and list, because the same
// PaletteCount advances both walks in step.
void BindBoneMatrices(nGPUShader& program, const nMatrix4* palettes, const nGPUDisplayList& list)
{
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupBones))
    {
        const uint32_t count = PaletteCount(input, list);
        if (count)
            program.SetUniformMatrix4(*input.location, palettes->m, count);
        palettes += count;
    }
}

void ApplyConstantInputs(nGPUShader& program)
{
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupConstant))
    {
        // Fallback 0 skips constants that are not float vectors, such as matrices or ints.
        const uint32_t components = DeclaredComponents(input, 0);
        if (components)
            program.SetUniformFloat(*input.location, input.value, components);
    }
}

// Textures here were loaded from input paths during Setup; inputs without one bind nothing.
void BindInputTextures(nGPUShader& program)
{
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupTexture))
        BindSampler(program, input, input.texture);
}

void SetCommonParameters(nGPUShader& program, nGPURenderer& renderer, const nGPUMaterial* material)
{
    nIRendererEnvironment* environment = renderer.GetEnvironment();
    nIViewItem* view = renderer.GetViewItem();
    nColor fogColor(0.0f, 0.0f, 0.0f, 1.0f);
    float fogNear = 0.0f;
    float fogFar = 0.0f;
    // Additive-blend materials lose fog entirely. The material's no-fog flag only zeroes the
    // inverse range below, while the fog color, near and far are still sent.
    bool fogOn = environment && environment->GetFog(fogColor, fogNear, fogFar);
    if (material && material->blendOp == nBlendOpAdd)
        fogOn = false;
    const bool noFog = material && (material->renderFlags & nRenderFlagNoFog);
    uint32_t outputWidth = 1;
    uint32_t outputHeight = 1;
    renderer.GetOutputSize(outputWidth, outputHeight);
    const float width = float(outputWidth);
    const float height = float(outputHeight);
    const nRectF& viewport = renderer.GetCurrentViewport();
    // In deferred rendering, the first G-buffer texture stands in for the depth texture.
    const bool deferred = renderer.GetTechnique() == TechniqueDeferred;

    for (const nGPUShaderInput& input : program.GetInputs(InputGroupCommon))
    {
        switch (input.semantic)
        {
        case SemClock: SetFloats(program, input, renderer.GetFrameTime()); break;
        case SemTimeOfDay:
            if (environment)
                SetFloats(program, input, environment->GetTimeOfDay());
            break;
        case SemViewVector:
            if (view)
            {
                // The view's forward axis is the third column of its world matrix, sent with w 0
                // as a direction.
                const nVector axis = view->GetWorldMatrix().GetColumn(2);
                SetFloats(program, input, axis.x, axis.y, axis.z, 0.0f, 3);
            }
            break;
        case SemViewport:
            // Sends the viewport's origin followed by its width and height.
            SetFloats(program, input, viewport.sx, viewport.sy, viewport.GetWidth(), viewport.GetHeight(), 4);
            break;
        case SemZNear:
            if (view)
                SetFloats(program, input, view->GetNearDistance());
            break;
        case SemZFar:
            if (view)
                SetFloats(program, input, view->GetFarDistance());
            break;
        case SemZoomFactor:
            if (view)
                SetFloats(program, input, view->GetZoomFactor());
            break;
        case SemFxScale: SetFloats(program, input, float(renderer.GetPostProcessScale())); break;
        case SemInverseBufferSize: SetFloats(program, input, Inverse(width), Inverse(height), 0.0f, 1.0f, 2); break;
        case SemInverseViewportSize:
            SetFloats(program, input, Inverse(viewport.GetWidth()), Inverse(viewport.GetHeight()), 0.0f, 1.0f, 2);
            break;
        // Height over width, for example 1080/1920 = 0.5625, with 1 in the second component.
        case SemDisplayBufferRatio: SetFloats(program, input, height * Inverse(width), 1.0f, 0.0f, 1.0f, 2); break;
        case SemViewportRatio:
            SetFloats(program, input, viewport.GetHeight() * Inverse(viewport.GetWidth()), 1.0f, 0.0f, 1.0f, 2);
            break;
        // Always sent as zero.
        case SemViewDepthOffset: SetFloats(program, input, 0.0f); break;
        case SemAmbientColor:
            if (environment)
                SetColor(program, input, environment->GetAmbientColor());
            break;
        case SemFogColor: SetColor(program, input, fogColor); break;
        case SemFogNear: SetFloats(program, input, fogNear); break;
        case SemFogFar: SetFloats(program, input, fogFar); break;
        case SemFogInverseRange:
            // Sends -1 when fog is off, either from the environment or the blend mode, or when the
            // material's no-fog flag is set.
            SetFloats(program, input, ComputeFogInverseRange(fogOn && !noFog, fogNear, fogFar));
            break;
        case SemDepthBuffer:
            BindSampler(program, input, deferred ? renderer.GetGBufferTexture(0) : renderer.GetDepthTexture());
            break;
        case SemFrameBuffer: BindSampler(program, input, renderer.GetComposeTexture(1)); break;
        case SemGBuffer0:
        case SemGBuffer1:
        case SemGBuffer2:
        case SemGBuffer3:
            // The index is the semantic's distance from SemGBuffer0, so the four G-buffer
            // semantics must stay consecutive.
            BindSampler(program, input, renderer.GetGBufferTexture(uint32_t(input.semantic - SemGBuffer0)));
            break;
        case SemNoiseMap: BindSampler(program, input, renderer.GetNoiseTexture()); break;
        default: break;
        }
    }
}

nMatrix3 CameraNormalRotation(const nMatrix4& camera)
{
    // The transpose of a rotation with unit axes is its inverse, which turns world directions into
    // camera space.
    return nMatrix3::Transpose(NormalizedRotation(camera));
}

void SetMatrixParameters(nGPUShader& program, const nMatrix4& projection, const nMatrix4& camera,
                         const nMatrix4& inverseCamera, const nMatrix4& world)
{
    // This overload derives the camera normal rotation on every call; the other one lets a caller
    // compute it once for many items.
    SetMatrixParameters(program, projection, CameraNormalRotation(camera), inverseCamera, world);
}

void SetMatrixParameters(nGPUShader& program, const nMatrix4& projection, const nMatrix3& cameraNormalRotation,
                         const nMatrix4& inverseCamera, const nMatrix4& world)
{
    // A lit program reads the model-view matrix both alone and under the
    // projection: it is made once per call.
    nMatrix4 modelView;
    bool madeModelView = false;
    // Built only when a model-view input appears, and at most once per call.
    auto ModelView = [&]() -> const nMatrix4& {
        if (!madeModelView)
        {
            // World into view: the object's world matrix followed by the inverse camera.
            modelView = inverseCamera * world;
            madeModelView = true;
        }
        return modelView;
    };
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupMatrix))
    {
        switch (input.semantic)
        {
        case SemNormalMatrix: SetMatrix3(program, input, NormalizedRotation(world)); break;
        // Rotates normals from object space into view space.
        case SemNormalViewMatrix: SetMatrix3(program, input, cameraNormalRotation * NormalizedRotation(world)); break;
        case SemModelMatrix: SetMatrix4(program, input, world); break;
        case SemViewMatrix: SetMatrix4(program, input, inverseCamera); break;
        case SemProjectionMatrix: SetMatrix4(program, input, projection); break;
        case SemModelViewMatrix: SetMatrix4(program, input, ModelView()); break;
        case SemModelViewProjectionMatrix: SetMatrix4(program, input, projection * ModelView()); break;
        default: break;
        }
    }
}

void SetVelocityParameters(nGPUShader& program, const nMatrix4& projection, const nMatrix4& previousInverseCamera,
                           const nMatrix4& previousWorld)
{
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupVelocity))
    {
        // Previous-frame camera and world with the current projection, so motion between frames
        // can be measured.
        if (input.semantic == SemPreviousModelViewMatrix)
            SetMatrix4(program, input, previousInverseCamera * previousWorld);
        else if (input.semantic == SemPreviousModelViewProjectionMatrix)
            SetMatrix4(program, input, projection * (previousInverseCamera * previousWorld));
    }
}

void SetOpacityParameter(nGPUShader& program, const nGPUMaterial* material, float itemOpacity)
{
    // The material's opacity scales the item's; for example 0.5 and 0.8 give 0.4, and without a
    // material the item's opacity goes through unchanged.
    const float opacity = (material ? material->opacity : 1.0f) * itemOpacity;
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupOpacity))
        if (input.semantic == SemMaterialOpacity)
            SetFloats(program, input, opacity);
}

void SetMaterialParameters(nGPUShader& program, const nGPUMaterial& material)
{
    for (const nGPUShaderInput& input : program.GetInputs(InputGroupMaterial))
    {
        switch (input.semantic)
        {
        case SemMaterialDiffuse: SetColor(program, input, material.diffuse); break;
        case SemMaterialSpecular: SetColor(program, input, material.specular); break;
        case SemMaterialSelf: SetColor(program, input, material.self); break;
        case SemMaterialAmbient: SetColor(program, input, material.ambient); break;
        case SemMaterialGlossiness: SetFloats(program, input, material.glossiness); break;
        case SemMaterialReflection: SetFloats(program, input, material.reflection); break;
        case SemMaterialAlphaThreshold: SetFloats(program, input, material.alphaThreshold); break;
        case SemMaterialDepthBias: SetFloats(program, input, material.depthBias); break;
        default:
            // Material texture slots 0 to 5 map by their distance from SemMaterialTexture0.
            if (input.semantic >= SemMaterialTexture0 && input.semantic <= SemMaterialTexture5)
                BindSampler(program, input, material.GetTexture(uint32_t(input.semantic - SemMaterialTexture0)));
            break;
        }
    }
}

void SetLightParameters(nIViewItem* view, nGPUShader& program, nGPURenderer& renderer, nIRenderLight& light)
{
    nDrawLight drawn;
    // The view's matrices are used when a view exists, otherwise the renderer's camera. The shadow
    // map always comes from the renderer.
    drawn.Capture(light, view ? view->GetWorldMatrix() : renderer.GetCameraMatrix(),
                  view ? view->GetInverseWorldMatrix() : renderer.GetInverseCameraMatrix());
    SetLightParameters(program, renderer, drawn, renderer.GetShadowMapTexture());
}

void SetLightParameters(nGPUShader& program, nGPURenderer& renderer, const nDrawLight& light,
                        nRenderTexture* shadowMap)
{
    const nLightParameters& parameters = light.parameters;
    const nMatrix4& camera = light.camera;
    const nMatrix4& inverseCamera = light.inverseCamera;
    const nVector position = light.world.GetPosition();
    const nVector eye = camera.GetPosition();
    const nVector delta = position - eye;
    // The distance from the light to the camera drives the fade below.
    const float distance = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    const float fade = ComputeLightFade(parameters.range, parameters.clipDistance, distance);

    for (const nGPUShaderInput& input : program.GetInputs(InputGroupLight))
    {
        switch (input.semantic)
        {
        case SemLightRange: SetFloats(program, input, parameters.range); break;
        // Cosines let the shader compare against a dot product; the edge is the cosine of cone
        // plus edge, for example cos(0.5 + 0.1) for a 0.5 cone and 0.1 edge.
        case SemLightSpotEdge: SetFloats(program, input, std::cos(parameters.coneAngle + parameters.edgeAngle)); break;
        case SemLightSpotCone: SetFloats(program, input, std::cos(parameters.coneAngle)); break;
        case SemLightShadowBias: SetFloats(program, input, parameters.shadowBias); break;
        case SemLightDiffuseColor:
        {
            // Intensity and fade are folded into the RGB, which is sent as 3 components when the
            // type is not a float vector.
            const float k = parameters.diffuseIntensity * fade;
            SetFloats(program, input, parameters.diffuse.r * k, parameters.diffuse.g * k, parameters.diffuse.b * k,
                      1.0f, 3);
            break;
        }
        case SemLightSpecularColor:
        {
            const float k = parameters.specularIntensity * fade;
            SetFloats(program, input, parameters.specular.r * k, parameters.specular.g * k,
                      parameters.specular.b * k, 1.0f, 3);
            break;
        }
        case SemLightShadowColor: SetColor(program, input, parameters.shadowColor); break;
        case SemLightViewPosition:
        {
            // The light position moved into view space, sent as a point.
            const nVector p = nMatrix4::TransformPoint(inverseCamera, position);
            SetFloats(program, input, p.x, p.y, p.z, 1.0f, 3);
            break;
        }
        case SemLightViewDirection:
        {
            // The light's forward axis moved into view space as a direction, with w 0.
            const nVector d = nMatrix4::TransformDirection(inverseCamera, light.world.GetColumn(2));
            SetFloats(program, input, d.x, d.y, d.z, 0.0f, 3);
            break;
        }
        case SemInverseShadowMapSize:
            // PCF radius per texel; for example 1.5 over a 1024 map gives about 0.00146. The size
            // is raised to at least 1 so it is never divided by zero.
            SetFloats(program, input, renderer.GetPCFRadius() / float(std::max(renderer.GetShadowMapSize(), 1u)));
            break;
        // Takes view-space points into light space: out through the camera, then into the light's
        // inverse world.
        case SemViewToLightMatrix: SetMatrix4(program, input, light.inverseWorld * camera); break;
        case SemLightProjectionMap: BindSampler(program, input, light.projectionMap); break;
        default:
            if (input.semantic >= SemLightShadowMap0 && input.semantic <= SemLightShadowMap5)
                BindSampler(program, input, shadowMap);
            else if (input.semantic >= SemLightShadowMatrix0 && input.semantic <= SemLightShadowMatrix5)
                SetMatrix4(program, input, light.ShadowMatrix(uint32_t(input.semantic - SemLightShadowMatrix0)));
            else if (input.semantic >= SemLightPSSMSliceDistance0 && input.semantic <= SemLightPSSMSliceDistance3)
            {
                const uint32_t slice = uint32_t(input.semantic - SemLightPSSMSliceDistance0);
                // A slice counts only if the light has that shadow and the shader library uses
                // that many splits; otherwise 0 is sent.
                const bool held = slice < light.shadowCount &&
                                  slice < uint32_t(renderer.GetShaderLibrary().GetPSSMSplitCount());
                // A slice the light does not use never matches.
                SetFloats(program, input, held ? light.shadows[slice].splitFar : 0.0f);
            }
            break;
        }
    }
}

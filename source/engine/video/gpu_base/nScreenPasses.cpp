/*
 * Turns screen quads, the sky and the final copy into draw records taken from the frame arena, and
 * hands each list to the device to replay. FullScreenQuad and RectangleQuad only fill 20 corner
 * floats. DrawFullScreen, DrawRectangle and CopyToWindow pass those corners to DrawQuad, which
 * puts an optional pass-begin record ahead of the quad that AppendQuad makes, in one list of two.
 * Every quad is declared to pass the depth test always and leave depth unwritten, while DrawSky
 * tests depth for equality instead. The frame's bottomUpTextures flag decides which way texture
 * rows are read.
 */
#include "video/gpu_base/nScreenPasses.h"

#include <algorithm>

#include "core/nFrameArena.h"
#include "core/nSharedObject.h"
#include "video/gpu_base/nGPUDevice.h"
#include "video/gpu_base/nGPUFBO.h"
#include "video/gpu_base/nGPUFrame.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUShaderLibrary.h"
#include "video/nRenderData.h"
#include "video/nIRendererEnvironment.h"

namespace {

// Four corners of five floats each: clip-space x, y, z, then texture u, v.
constexpr uint32_t kQuadFloats = 20;

} // namespace

void nScreenPasses::FullScreenQuad(float corners[20], float u, float v, bool bottomUp)
{
    // When rows start at the bottom, the top edge reads v and the bottom edge reads 0. Otherwise
    // the rows are flipped: for v = 0.25 the top reads 0.75 and the bottom reads 1.
    const float top = bottomUp ? v : 1.0f - v;
    const float bottom = bottomUp ? 0.0f : 1.0f;
    // The corners run top-left, bottom-left, bottom-right, top-right over the clip-space square
    // -1..1, all at z = 1; u runs from 0 on the left to u on the right.
    const float quad[kQuadFloats] = {-1.0f, 1.0f,  1.0f, 0.0f, top,    -1.0f, -1.0f, 1.0f, 0.0f, bottom,
                                     1.0f,  -1.0f, 1.0f, u,    bottom, 1.0f,  1.0f,  1.0f, u,    top};
    std::copy(quad, quad + kQuadFloats, corners);
}

void nScreenPasses::RectangleQuad(float corners[20], const float rectangle[4], const float uv[4], bool bottomUp)
{
    // Maps 0..1 screen units to clip space: 0 becomes -1, 0.25 becomes -0.5 and 1 becomes 1.
    const float x0 = rectangle[0] * 2.0f - 1.0f;
    const float y0 = rectangle[1] * 2.0f - 1.0f;
    const float x1 = rectangle[2] * 2.0f - 1.0f;
    const float y1 = rectangle[3] * 2.0f - 1.0f;
    // Without bottomUp the texture rectangle is read flipped: the y0 edge takes uv[3] and the y1
    // edge takes uv[1].
    const float vAtY0 = bottomUp ? uv[1] : uv[3];
    const float vAtY1 = bottomUp ? uv[3] : uv[1];
    const float quad[kQuadFloats] = {x0, y0, 1.0f, uv[0], vAtY0, x1, y0, 1.0f, uv[2], vAtY0,
                                     x1, y1, 1.0f, uv[2], vAtY1, x0, y1, 1.0f, uv[0], vAtY1};
    std::copy(quad, quad + kQuadFloats, corners);
}

void nScreenPasses::DrawQuad(const float corners[20], nIRenderLight* light, nGPUShader* shader, nRenderTexture* texture,
                             const nGPURenderState& blend, const nDrawPassBegin* begin)
{
    // The pass-begin and the quad share one list of capacity two, so the device replays the begin
    // right before the quad.
    nFrameArena& arena = m_frame.frameArena;
    nFrameArena::Scope scratch(arena);
    nDrawRecordList records(arena, 2);
    if (begin)
    {
        if (nDrawRecord* record = records.Append(nDrawRecordKind::PassBegin))
            record->PassBegin() = *begin;
        else
            // Out of memory the pass still begins, unrecorded.
            m_device.BeginPass(*begin);
    }
    // Without a shader, only the pass-begin (if any) is submitted.
    if (shader)
        AppendQuad(records, corners, light, *shader, texture, blend);
    // Nothing is submitted when neither record could be made.
    if (!records.IsEmpty())
        m_device.SubmitRecords(records);
}

nDrawRecord* nScreenPasses::AppendQuad(nDrawRecordList& records, const float corners[20], nIRenderLight* light,
                                       nGPUShader& shader, nRenderTexture* texture, const nGPURenderState& blend)
{
    // The vertices are allocated before the record is appended, so a failed allocation appends
    // nothing to the list.
    float* vertices = m_frame.frameArena.NewArray<float>(kQuadFloats);
    nDrawRecord* record = vertices ? records.Append(nDrawRecordKind::ScreenQuad) : nullptr;
    if (!record)
        return nullptr;
    std::copy(corners, corners + kQuadFloats, vertices);
    record->program = &shader;
    // The device captures the light instead of the record keeping the pointer; without a light, no
    // shadow map is bound either.
    record->pass.light = light ? m_device.CaptureLight(*light) : nullptr;
    // A lit quad samples the renderer's shadow map, as the light's passes do.
    record->pass.shadowMap = light ? m_frame.shadowTexture : nullptr;
    record->Screen().textures[0] = texture;
    record->state = blend;
    // The quad is drawn whatever the depth, without writing it.
    record->state.declared |= nGPURenderState::DeclaresDepthMask | nGPURenderState::DeclaresDepthFunc;
    record->state.depthMask = false;
    record->state.depthFunc = nGPUDepthFunc::Always;
    record->Screen().vertices = vertices;
    record->Screen().vertexBytes = kQuadFloats * sizeof(float);
    // The stride is one corner's five floats (20 bytes); six indices make the quad's two
    // triangles.
    record->Screen().stride = 5 * sizeof(float);
    record->Screen().indexCount = 6;
    return record;
}

void nScreenPasses::DrawFullScreen(nIRenderLight* light, nGPUShader* shader, float u, float v, nRenderTexture* texture,
                                   const nGPURenderState& blend)
{
    if (!shader)
        return;
    float corners[kQuadFloats];
    // There is no pass-begin, so the quad goes to whatever target and viewport the device has
    // bound.
    FullScreenQuad(corners, u, v, m_frame.bottomUpTextures);
    DrawQuad(corners, light, shader, texture, blend, nullptr);
}

void nScreenPasses::DrawRectangle(const float rectangle[4], nRenderTexture* texture, nGPUShader* shader,
                                  const float uv[4], const nGPURenderState& blend)
{
    if (!shader || !rectangle || !uv)
        return;
    float corners[kQuadFloats];
    RectangleQuad(corners, rectangle, uv, m_frame.bottomUpTextures);
    DrawQuad(corners, nullptr, shader, texture, blend, nullptr);
}

void nScreenPasses::DrawSky(nGPUShader* shader, nRenderTexture* layer0, nRenderTexture* layer1)
{
    if (!shader)
        return;
    nFrameArena::Scope scratch(m_frame.frameArena);
    // A list of one: the sky record carries no vertices, only its program, two layers and six
    // indices.
    nDrawRecordList records(m_frame.frameArena, 1);
    nDrawRecord* record = records.Append(nDrawRecordKind::Sky);
    if (!record)
        return;
    record->program = shader;
    record->Screen().textures[0] = layer0;
    record->Screen().textures[1] = layer1;
    // Only where nothing was drawn: the depth buffer still holds the clear.
    record->state.declared = nGPURenderState::DeclaresDepthMask | nGPURenderState::DeclaresDepthFunc;
    record->state.depthMask = true;
    record->state.depthFunc = nGPUDepthFunc::Equal;
    record->Screen().indexCount = 6;
    m_device.SubmitRecords(records);
}

void nScreenPasses::DrawEnvironmentSky()
{
    nIRendererEnvironment* environment = m_frame.scene->GetEnvironment();
    if (!environment)
        return;
    nRenderTexture* layers[2] = {nullptr, nullptr};
    // GetSkyLayers may leave either slot null. The sky is drawn when it reports layers or the
    // environment has its own shader, with the core skybox program used when the shader is
    // missing. Both slots are released afterwards whether or not the sky was drawn.
    const bool sky = environment->GetSkyLayers(layers[0], layers[1]);
    nRenderShader* skyShader = environment->GetSkyShader();
    if (sky || skyShader)
        DrawSky(skyShader ? static_cast<nGPUShader*>(skyShader) : m_frame.GetCoreShader(CoreSkybox), layers[0],
                layers[1]);
    nSharedObject::Release(layers[0]);
    nSharedObject::Release(layers[1]);
}

void nScreenPasses::CopyToWindow()
{
    // Starting at 1 keeps the uv divisors nonzero if the device leaves the size unwritten.
    uint32_t width = 1;
    uint32_t height = 1;
    m_device.GetOutputSize(width, height);
    const nRectF& viewport = m_frame.viewport;
    nRenderTexture* image = m_frame.finalImage;
    nGPUFBO* compose = m_frame.composeTarget;
    // Over the whole output the screen rectangle maps texel to pixel one to
    // one, and a device copy gives the same pixels without a draw of every
    // pixel.
    const bool whole = viewport.sx == 0.0f && viewport.sy == 0.0f && viewport.ex == float(width) &&
                       viewport.ey == float(height) && m_frame.bottomUpTextures && image && compose &&
                       compose->GetColorAttachment(0) == image && image->GetWidth() == width &&
                       image->GetHeight() == height;
    // If the device copy fails, the rectangle draw below runs instead.
    if (whole && m_device.CopyTargetToWindow(compose))
        return;
    const float screen[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // uv is the viewport as a fraction of the output: a 640 x 360 viewport at the origin of a 1280
    // x 720 output reads 0..0.5 on both axes, stretched over the whole window.
    const float uv[4] = {viewport.sx / float(width), viewport.sy / float(height), viewport.ex / float(width),
                         viewport.ey / float(height)};
    // The image replaces what the window held: every pass before leaves
    // blending off.
    nGPURenderState opaque;
    opaque.declared = nGPURenderState::DeclaresBlend;
    opaque.blend = false;
    // The window is bound even without the program: what is drawn after
    // the list (the overlay) goes there.
    nDrawPassBegin window;
    window.sets = nDrawPassBegin::SetsTarget;
    // A null target is the window.
    window.target = nullptr;
    float corners[kQuadFloats];
    RectangleQuad(corners, screen, uv, m_frame.bottomUpTextures);
    DrawQuad(corners, nullptr, m_frame.GetCoreShader(CoreSingleTexture), image, opaque, &window);
}

/*
 * A test renderer that writes each device call down as a text line instead of driving a GPU. The
 * buffers, frame buffers, display lists, textures, shaders and compiler here keep the renderer and
 * append their lines through Record, and tests pick lines out with Filter. Public fail switches
 * and optional answers let a test force failures or capability results. Before recording a draw,
 * CheckDrawState compares the current state and bound shadow maps with the drawing record.
 * Client-memory float streams are copied into lastDrawn. Replayed passes are kept with copies of
 * their payloads.
 */
#include "video/testing/nRecordingGPURenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/nVariant.h"
#include "video/GLSLSource.h"
#include "video/nShader.h"

namespace {

std::string Number(float value)
{
    char buffer[32];
    // "%g" gives up to six significant digits, so 0.5 prints as "0.5" and 1e-7 as "1e-07"; 32
    // bytes hold any float written this way.
    std::snprintf(buffer, sizeof(buffer), "%g", double(value));
    return buffer;
}

std::string Numbers(const float* values, uint32_t count)
{
    std::string text;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (i)
            text += ' ';
        text += Number(values[i]);
    }
    return text;
}

std::string Flag(bool value)
{
    return value ? "1" : "0";
}

template <class E>
std::string Word(E value)
{
    // Enumerators are written as their decimal values, not their names.
    return std::to_string(uint32_t(value));
}

const char* KindName(nGPUBufferKind kind)
{
    switch (kind)
    {
    case nGPUBufferKind::Index: return "index";
    case nGPUBufferKind::Vertex: return "vertex";
    // Any kind other than Index and Vertex, Keep included, prints as "keep".
    default: return "keep";
    }
}

} // namespace

// Buffers ------------------------------------------------------------------

nRecordingGPUVBO::nRecordingGPUVBO(nRecordingGPURenderer* renderer, uint32_t id)
    : nGPUVBO(renderer), label("vbo" + std::to_string(id)), m_recorder(renderer)
{
}

void* nRecordingGPUVBO::Map()
{
    // A buffer that was never created, or was freed, maps to null; otherwise callers write
    // straight into the recorded bytes.
    return bytes.empty() ? nullptr : bytes.data();
}

void nRecordingGPUVBO::Unmap()
{
    // The upload is logged at Unmap, with the whole buffer's size rather than the range written.
    m_recorder->Record("Upload " + label + " " + KindName(kind) + " " + std::to_string(bytes.size()));
}

bool nRecordingGPUVBO::Update(const void* data, uint32_t offset, uint32_t size)
{
    // Size 0 or the full size means the whole buffer from offset 0, whatever offset was passed: a
    // 64-byte buffer updated with (16, 64) records "Update vboN 0 64".
    if (size == 0 || size == bytes.size())
    {
        offset = 0;
        size = uint32_t(bytes.size());
    }
    // The sum is widened so it cannot wrap; offset 48 with size 32 on 64 bytes is refused, and
    // nothing is recorded.
    if (uint64_t(offset) + size > bytes.size())
        return false;
    // Null data still records the update but leaves the bytes as they were.
    if (data && size)
        std::memcpy(bytes.data() + offset, data, size);
    m_recorder->Record("Update " + label + " " + std::to_string(offset) + " " + std::to_string(size));
    return true;
}

bool nRecordingGPUVBO::Create(uint32_t size, nGPUBufferKind newKind, nGPUBufferUsage)
{
    if (newKind != nGPUBufferKind::Keep)
        kind = newKind;
    // Each Create replaces the old contents with zeros; the usage argument is ignored.
    bytes.assign(size, 0);
    return true;
}

void nRecordingGPUVBO::Free()
{
    bytes.clear();
}

// Frame buffers ------------------------------------------------------------

nRecordingGPUFBO::nRecordingGPUFBO(nRecordingGPURenderer* renderer, uint32_t id)
    : nGPUFBO(renderer), label("fbo" + std::to_string(id)), m_recorder(renderer)
{
}

void nRecordingGPUFBO::Blit(nGPUFBO* target, const nGPURect& source, const nGPURect& destination, bool color,
                            bool depth)
{
    // A blit with no target is dropped unrecorded.
    if (!target)
        return;
    // Only the widths and heights of the rectangles are logged, not their positions.
    m_recorder->Record("Blit " + label + " " + nRecordingGPURenderer::Label(target) + " " +
                       std::to_string(source.x1 - source.x0) + "x" + std::to_string(source.y1 - source.y0) + " " +
                       std::to_string(destination.x1 - destination.x0) + "x" +
                       std::to_string(destination.y1 - destination.y0) + " color=" + Flag(color) +
                       " depth=" + Flag(depth));
}

void nRecordingGPUFBO::ReadPixels(void* buffer, int32_t, int32_t, int32_t width, int32_t height)
{
    // Reads back black: width * height * 4 bytes are zeroed, so the buffer must hold that many.
    if (buffer && width > 0 && height > 0)
        std::memset(buffer, 0, size_t(width) * size_t(height) * 4);
}

bool nRecordingGPUFBO::Create()
{
    return true;
}

void nRecordingGPUFBO::Free() {}

// Display lists ------------------------------------------------------------

nRecordingGPUDisplayList::nRecordingGPUDisplayList(nRecordingGPURenderer* renderer, uint32_t id)
    : nGPUDisplayList(renderer), label("list" + std::to_string(id)), m_recorder(renderer)
{
}

void nRecordingGPUDisplayList::Draw(uint32_t firstIndex, uint32_t count)
{
    m_recorder->CheckDrawState();
    // The count is whatever GetDrawableCount gives for the range, and "from" is added only for a
    // non-zero first index.
    std::string line = "Draw " + label + " " + std::to_string(GetDrawableCount(firstIndex, count));
    if (firstIndex != 0)
        line += " from " + std::to_string(firstIndex);
    m_recorder->Record(line);
}

// Textures -----------------------------------------------------------------

nRecordingGPUTexture::nRecordingGPUTexture(nRecordingGPURenderer* renderer, const char* name)
    : nGPUTexture(renderer, name), m_recorder(renderer)
{
}

bool nRecordingGPUTexture::LoadFromFile(const char* path)
{
    const std::string& extension = m_recorder->nativeExtension;
    // An empty nativeExtension refuses every file, and no line is recorded then.
    if (extension.empty() || !nString(path).EndsWith(extension.c_str()))
        return false;
    m_recorder->Record(std::string("TextureLoad ") + path);
    name = path;
    // No file is read; the texture takes the path as its name and a 1 x 1 size.
    m_width = m_height = 1;
    return true;
}

void nRecordingGPUTexture::SetShadowCompare()
{
    m_recorder->Record("SetShadowCompare " + nRecordingGPURenderer::Label(this));
}

bool nRecordingGPUTexture::Upload(const void*, uint32_t width, uint32_t height, int32_t textureFormat,
                                  int32_t level, uint32_t flags)
{
    // The line is written before failTextures is checked, so a failed upload is still logged and
    // leaves size and format unchanged.
    m_recorder->Record("TextureUpload " + nRecordingGPURenderer::Label(this) + " " + std::to_string(width) + "x" +
                       std::to_string(height) + " format=" + std::to_string(textureFormat) +
                       " samples=" + std::to_string(level) + " flags=" + std::to_string(flags));
    if (m_recorder->failTextures)
        return false;
    m_width = width;
    m_height = height;
    format = textureFormat;
    // The level argument is stored as the sample count and logged as "samples=".
    multisample = level;
    renderTarget = (flags & UploadRenderTarget) != 0;
    return true;
}

void nRecordingGPUTexture::Free()
{
    // Only the size is cleared; format, filtering and wrapping keep their values.
    m_width = m_height = 0;
}

void nRecordingGPUTexture::Resize(uint32_t width, uint32_t height)
{
    m_width = width;
    m_height = height;
}

void nRecordingGPUTexture::SetAnisotropy(uint32_t value)
{
    m_recorder->Record("SetAnisotropy " + nRecordingGPURenderer::Label(this) + " " + std::to_string(value));
}

void nRecordingGPUTexture::SetFiltering(uint32_t value)
{
    filtering = value;
    m_recorder->Record("SetFiltering " + nRecordingGPURenderer::Label(this) + " " + std::to_string(value));
}

void nRecordingGPUTexture::SetWrapping(uint32_t u, uint32_t v)
{
    wrapU = u;
    wrapV = v;
    m_recorder->Record("SetWrapping " + nRecordingGPURenderer::Label(this) + " " + std::to_string(u) + " " +
                       std::to_string(v));
}

// Programs -----------------------------------------------------------------

nRecordingGPUShader::nRecordingGPUShader(nRecordingGPURenderer* renderer, const char* name)
    : nGPUShader(renderer, name), m_recorder(renderer)
{
    // Raised here and lowered in the destructor, so liveObjects counts the shaders currently
    // alive.
    ++m_recorder->liveObjects;
}

nRecordingGPUShader::~nRecordingGPUShader()
{
    // Inside the destructor this call runs the Free defined here.
    Free();
    --m_recorder->liveObjects;
}

const std::string& nRecordingGPUShader::InputName(const nGPUShaderInputLocation& location) const
{
    static const std::string kUnknown = "?";
    // A location indexes m_locations; -1 from a refused resolve, or any out-of-range value, names
    // "?", so calls with it are still recorded.
    return location.value >= 0 && size_t(location.value) < m_locations.size() ? m_locations[size_t(location.value)]
                                                                                 : kUnknown;
}

void nRecordingGPUShader::Commit()
{
    m_recorder->Record("Commit " + nRecordingGPURenderer::Label(this));
}

bool nRecordingGPUShader::ResolveInputLocation(const char* inputName, nGPUShaderInputLocation& location, int32_t kind)
{
    // Set first so that a refused input leaves an invalid location behind.
    location.value = -1;
    const std::string text = inputName ? inputName : "";
    // Only kinds 1 and 2 resolve, and names listed in droppedInputs are refused as if the program
    // lacked them.
    if ((kind != 1 && kind != 2) || m_recorder->droppedInputs.count(text))
        return false;
    // Each resolve appends a new slot, even for a name already resolved, so one name can hold
    // several locations.
    location.value = int32_t(m_locations.size());
    m_locations.push_back(text);
    return true;
}

void nRecordingGPUShader::SetAttributePointer(const nGPUShaderInputLocation& location, uint32_t components,
                                              nGPUComponentType type, bool normalized, uint32_t stride,
                                              const void* data)
{
    // Streams are keyed by input name; the first call creates the entry, and later calls overwrite
    // it.
    Stream& stream = streams[InputName(location)];
    stream.components = components;
    stream.type = type;
    stream.stride = stride;
    stream.data = data;
    // Values below 4096 are buffer offsets and are written as they are; every client address
    // prints as 4096, so the line does not depend on where memory lies.
    m_recorder->Record("Attribute " + InputName(location) + " " + std::to_string(components) + " " + Word(type) +
                       " " + Flag(normalized) + " " + std::to_string(stride) + " " +
                       std::to_string(uintptr_t(data) < 4096 ? uintptr_t(data) : uintptr_t(4096)));
}

void nRecordingGPUShader::SetUniformInt(const nGPUShaderInputLocation& location, const int32_t* input, uint32_t count)
{
    // Integer uniforms are kept as floats, in the same map as the float ones.
    std::vector<float>& stored = values[InputName(location)];
    stored.assign(input, input + count);
    m_recorder->Record("UniformInt " + InputName(location) + " " + Numbers(stored.data(), count));
}

void nRecordingGPUShader::SetUniformFloat(const nGPUShaderInputLocation& location, const float* input,
                                          uint32_t components)
{
    values[InputName(location)].assign(input, input + components);
    m_recorder->Record("Uniform " + InputName(location) + " " + Numbers(input, components));
}

void nRecordingGPUShader::SetUniformMatrix4(const nGPUShaderInputLocation& location, const float* input,
                                            uint32_t count)
{
    // All 16 * count floats are kept, but the line holds only the count, e.g. "Matrix4 name x2".
    values[InputName(location)].assign(input, input + 16 * count);
    m_recorder->Record("Matrix4 " + InputName(location) + " x" + std::to_string(count));
}

void nRecordingGPUShader::SetUniformMatrix3(const nGPUShaderInputLocation& location, const float* input,
                                            uint32_t count)
{
    values[InputName(location)].assign(input, input + 9 * count);
    m_recorder->Record("Matrix3 " + InputName(location) + " x" + std::to_string(count));
}

void nRecordingGPUShader::BindTexture(const nGPUShaderInputLocation& location, nRenderTexture* texture, int32_t unit)
{
    // SamplesShadowMap later compares shadow maps against these per-name bindings.
    textures[InputName(location)] = texture;
    m_recorder->Record("Texture " + InputName(location) + " " + nRecordingGPURenderer::Label(texture) + " " +
                       std::to_string(unit));
}

void nRecordingGPUShader::Free()
{
    linked = false;
    m_locations.clear();
    // Values, streams and locations are cleared, so inputs must be resolved again before they are
    // named.
    values.clear();
    streams.clear();
    vertexObject.Reset();
    fragmentObject.Reset();
}

nRecordingGPUShaderCompiler::nRecordingGPUShaderCompiler(nRecordingGPURenderer* renderer)
    : nIGPUShaderCompiler(renderer), m_recorder(renderer)
{
}

bool nRecordingGPUShaderCompiler::Compile(const char* text, nGPUShaderObject& object, nGPUShaderStage stage,
                                          const char* shaderName, nString* errors)
{
    // The object must come from this renderer's NewShaderObject for this cast to hold.
    auto& recorded = static_cast<nRecordingGPUShaderObject&>(object);
    const std::string name = shaderName ? shaderName : "";
    // A failure is forced when failCompile is non-empty and occurs anywhere in the name: "shadow"
    // fails "shadow_vs". An empty failCompile forces none.
    const bool fail = !m_recorder->failCompile.empty() && name.find(m_recorder->failCompile) != std::string::npos;
    // Recorded before the outcome, so failed compiles appear in the log too.
    m_recorder->Record(std::string("Compile ") + (stage == nGPUShaderStage::Vertex ? "vertex " : "fragment ") + name);
    if (fail)
    {
        if (errors)
            *errors = "recorded failure";
        recorded.compiled = false;
        return false;
    }
    recorded.text = text ? text : "";
    recorded.compiled = true;
    return true;
}

bool nRecordingGPUShaderCompiler::Link(const nShader& source, nGPUShader& program)
{
    const std::string name = source.GetName().GetText() ? source.GetName().GetText() : "";
    m_recorder->Record("Link " + name);
    auto& recorded = static_cast<nRecordingGPUShader&>(program);
    // The same substring rule applies with failLink, and linked keeps the result.
    recorded.linked = m_recorder->failLink.empty() || name.find(m_recorder->failLink) == std::string::npos;
    return recorded.linked;
}

// Renderer -----------------------------------------------------------------

nRecordingGPURenderer::nRecordingGPURenderer(bool installCompiler)
{
    // Without installCompiler, the constructor sets no compiler.
    if (installCompiler)
        SetShaderCompiler(new nRecordingGPUShaderCompiler(this));
}

nRecordingGPURenderer::~nRecordingGPURenderer()
{
    // Our device objects report to us while they go: free them while we
    // still exist.
    recording = false;
    ReleaseDeviceObjects();
}

std::string nRecordingGPURenderer::Label(const nGPUVBO* buffer)
{
    // Null prints "null" here but "window" for a frame buffer; non-null buffers must be recording
    // buffers.
    return buffer ? static_cast<const nRecordingGPUVBO*>(buffer)->label : "null";
}

std::string nRecordingGPURenderer::Label(const nGPUFBO* target)
{
    return target ? static_cast<const nRecordingGPUFBO*>(target)->label : "window";
}

std::string nRecordingGPURenderer::Label(const nRenderData* data)
{
    if (!data)
        return "null";
    // A name with null text labels as an empty string.
    return data->name.GetText() ? data->name.GetText() : "";
}

std::vector<std::string> nRecordingGPURenderer::Filter(const std::vector<std::string>& prefixes) const
{
    std::vector<std::string> out;
    // Lines keep their order, and each is taken once even when several prefixes match: with
    // {"Draw", "Bind"}, both "DrawPrimitives ..." and "BindShader ..." are kept.
    for (const std::string& line : m_calls)
        for (const std::string& prefix : prefixes)
            if (line.compare(0, prefix.size(), prefix) == 0)
            {
                out.push_back(line);
                break;
            }
    return out;
}

nRenderTexture* nRecordingGPURenderer::NewTexture(const char* name)
{
    // With nothrow new, a failed allocation returns null instead of throwing.
    return new (std::nothrow) nRecordingGPUTexture(this, name);
}

nRenderShader* nRecordingGPURenderer::NewShader(const char* name)
{
    return new (std::nothrow) nRecordingGPUShader(this, name);
}

void nRecordingGPURenderer::ShowFrame()
{
    Record("ShowFrame");
}

void nRecordingGPURenderer::ClearFrame(float red, float green, float blue, float alpha, float depth, uint32_t flags)
{
    Record("ClearFrame " + Number(red) + " " + Number(green) + " " + Number(blue) + " " + Number(alpha) + " " +
           Number(depth) + " " + std::to_string(flags));
}

void nRecordingGPURenderer::GrabDisplayToTexture(nRenderTexture* texture)
{
    Record("GrabDisplayToTexture " + Label(texture));
}

void nRecordingGPURenderer::SetClipping(const nRectF* rectangle)
{
    // Null, or an sx of -1, turns clipping off and is stored as all -1; clipping is not recorded.
    if (!rectangle || rectangle->sx == -1.0f)
        m_clipping = nRectF(-1.0f, -1.0f, -1.0f, -1.0f);
    else
        m_clipping = *rectangle;
}

nGPUMaterialShader* nRecordingGPURenderer::NewMaterialShader()
{
    // failMaterialShaders makes every request return null.
    return failMaterialShaders ? nullptr : nGPURenderer::NewMaterialShader();
}

nGPUFBO* nRecordingGPURenderer::NewFBO()
{
    // Frame buffers, vertex buffers and display lists share one counter, so their labels number in
    // creation order, such as "fbo0", "vbo1", "list2".
    return new (std::nothrow) nRecordingGPUFBO(this, m_nextId++);
}

nGPUVBO* nRecordingGPURenderer::NewVBO()
{
    return new (std::nothrow) nRecordingGPUVBO(this, m_nextId++);
}

nGPUDisplayList* nRecordingGPURenderer::NewDisplayList()
{
    return new (std::nothrow) nRecordingGPUDisplayList(this, m_nextId++);
}

nGPUShaderObject* nRecordingGPURenderer::NewShaderObject()
{
    return new (std::nothrow) nRecordingGPUShaderObject();
}

bool nRecordingGPURenderer::GetCapability(nGPUCapability query, nVariant& out)
{
    // Every query is logged, answered or not.
    Record("GetCapability " + Word(query));
    switch (query)
    {
    case nGPUCapability::MultisampleTargets:
        // An unset answer returns false and leaves out untouched; maxTextureSizeAnswer set to 2048
        // would give true and 2048.
        if (multisampleAnswer)
            out.SetBool(*multisampleAnswer);
        return multisampleAnswer.has_value();
    case nGPUCapability::BottomUpTextures:
        if (bottomUpAnswer)
            out.SetBool(*bottomUpAnswer);
        return bottomUpAnswer.has_value();
    case nGPUCapability::MaxAnisotropy:
        if (anisotropyAnswer)
            out.SetInt(*anisotropyAnswer);
        return anisotropyAnswer.has_value();
    case nGPUCapability::MaxMultisampleLevel:
        if (multisampleLevelAnswer)
            out.SetInt(*multisampleLevelAnswer);
        return multisampleLevelAnswer.has_value();
    case nGPUCapability::MaxTextureSize:
        if (maxTextureSizeAnswer)
            out.SetInt(*maxTextureSizeAnswer);
        return maxTextureSizeAnswer.has_value();
    }
    // Reached for any query outside the cases above.
    return false;
}

void nRecordingGPURenderer::SetPolygonMode(nGPUPolygonMode mode)
{
    Record("SetPolygonMode " + Word(mode));
}

void nRecordingGPURenderer::SetCullFace(nGPUCullFace face)
{
    // Only cull face, the depth settings and the blend settings go into m_state, which is what
    // CheckDrawState tests against.
    m_state.cullFace = face;
    Record("SetCullFace " + Word(face));
}

void nRecordingGPURenderer::EnableCulling(bool enable)
{
    Record("EnableCulling " + Flag(enable));
}

void nRecordingGPURenderer::SetDepthFunc(nGPUDepthFunc function)
{
    m_state.depthFunc = function;
    Record("SetDepthFunc " + Word(function));
}

void nRecordingGPURenderer::EnableDepthTest(bool enable)
{
    m_state.depthTest = enable;
    Record("EnableDepthTest " + Flag(enable));
}

void nRecordingGPURenderer::SetDepthMask(bool enable)
{
    m_state.depthMask = enable;
    Record("SetDepthMask " + Flag(enable));
}

void nRecordingGPURenderer::SetBlendFunc(nGPUBlendFactor source, nGPUBlendFactor destination)
{
    m_state.source = source;
    m_state.destination = destination;
    Record("SetBlendFunc " + Word(source) + " " + Word(destination));
}

void nRecordingGPURenderer::EnableBlend(bool enable)
{
    m_state.blend = enable;
    Record("EnableBlend " + Flag(enable));
}

void nRecordingGPURenderer::EnableAlphaToCoverage(bool enable)
{
    Record("EnableAlphaToCoverage " + Flag(enable));
}

void nRecordingGPURenderer::SetAlphaTest(bool enable, float threshold)
{
    Record("SetAlphaTest " + Flag(enable) + " " + Number(threshold));
}

void nRecordingGPURenderer::BindVertexBuffer(nGPUVBO* buffer, uint32_t stride)
{
    // With a vertex buffer bound, attribute pointers are offsets into it, and CaptureStreams reads
    // nothing.
    m_vertexBufferBound = buffer != nullptr;
    Record("BindVertexBuffer " + Label(buffer) + " " + std::to_string(stride));
}

void nRecordingGPURenderer::BindIndexBuffer(nGPUVBO* buffer)
{
    Record("BindIndexBuffer " + Label(buffer));
}

bool nRecordingGPURenderer::BindShader(nGPUShader* program, nGPUShader* previous)
{
    // The cast assumes every program is a recording shader; null unbinds it and stops capture.
    m_boundProgram = static_cast<nRecordingGPUShader*>(program);
    Record("BindShader " + Label(program) + " " + Label(previous));
    return true;
}

bool nRecordingGPURenderer::GenerateShaderSource(const nShader& program, nString& vertexText, nString& fragmentText)
{
    return GenerateGLSLSource(program, vertexText, fragmentText);
}

void nRecordingGPURenderer::BindRenderTarget(nGPUFBO* target)
{
    Record("BindRenderTarget " + Label(target));
}

void nRecordingGPURenderer::Marker(const char* label, const nColor&)
{
    Record(std::string("Marker ") + (label ? label : ""));
}

void nRecordingGPURenderer::BeginMarker(const char* label, const nColor&)
{
    Record(std::string("BeginMarker ") + (label ? label : ""));
}

void nRecordingGPURenderer::EndMarker()
{
    Record("EndMarker");
}

void nRecordingGPURenderer::CaptureStreams(uint32_t count, nGPUComponentType indexType, const void* indices)
{
    // Cleared on each draw, so it stays empty when nothing is captured.
    lastDrawn.clear();
    if (!m_boundProgram || m_vertexBufferBound)
        return;
    uint32_t vertices = count;
    // With 16-bit client indices, the vertex count is the largest index plus one: {0, 2, 1} gives
    // 3. Otherwise count vertices are read.
    if (indexType == nGPUComponentType::UnsignedShort && indices)
    {
        vertices = 0;
        for (uint32_t i = 0; i < count; ++i)
            vertices = std::max(vertices, uint32_t(static_cast<const uint16_t*>(indices)[i]) + 1);
    }
    for (const auto& [name, stream] : m_boundProgram->streams)
    {
        // Offsets into buffers, empty streams and non-float streams are skipped.
        if (uintptr_t(stream.data) < 4096 || !stream.components || stream.type != nGPUComponentType::Float)
            continue;
        std::vector<float>& out = lastDrawn[name];
        for (uint32_t v = 0; v < vertices; ++v)
        {
            const auto* vertex = reinterpret_cast<const float*>(static_cast<const uint8_t*>(stream.data) +
                                                                size_t(v) * stream.stride);
            out.insert(out.end(), vertex, vertex + stream.components);
        }
    }
}

void nRecordingGPURenderer::DrawPrimitives(nGPUPrimitiveKind kind, uint32_t count, nGPUComponentType indexType,
                                           const void* indices)
{
    CheckDrawState();
    // Offsets into a bound index buffer are not client memory.
    if (uintptr_t(indices) >= 4096 || !indices)
        CaptureStreams(count, indexType, uintptr_t(indices) >= 4096 ? indices : nullptr);
    std::string line = std::string("DrawPrimitives ") + (kind == nGPUPrimitiveKind::Lines ? "lines " : "triangles ") +
                       std::to_string(count) + " " + Word(indexType);
    // Client-memory u16 indices are written out, so tests see what was drawn.
    if (indexType == nGPUComponentType::UnsignedShort && indices && uintptr_t(indices) >= 4096)
    {
        const auto* values = static_cast<const uint16_t*>(indices);
        line += " [";
        for (uint32_t i = 0; i < count && i < 12; ++i)
        {
            if (i)
                line += ' ';
            line += std::to_string(values[i]);
        }
        // At most 12 indices are shown, then the last: 20 indices print the first 12, " ... " and
        // index 19.
        line += count > 12 ? " ... " + std::to_string(values[count - 1]) + "]" : "]";
    }
    Record(line);
}

bool nRecordingGPURenderer::LoadExtensions()
{
    Record("LoadExtensions");
    // Logged even when failExtensions makes it fail.
    return !failExtensions;
}

bool nRecordingGPURenderer::CreateDisplay(uint32_t width, uint32_t height, uint32_t, bool, void*)
{
    Record("CreateDisplay " + std::to_string(width) + "x" + std::to_string(height));
    return !failDisplay;
}

void nRecordingGPURenderer::CloseOutputWindows()
{
    Record("CloseOutputWindows");
}

GPUPrepareLightJob* nRecordingGPURenderer::NewLightJob(nGPULightPreparation* preparation, nGPUPrimitiveBucket* bucket,
                                                       nGPUPassMode passMode, nLightJobView* view)
{
    // failLightJobs holds ordinals of calls to fail; the counter rises on every call, so {0} fails
    // only the first job made.
    if (failLightJobs.count(m_lightJobsMade++))
        return nullptr;
    return nGPURenderer::NewLightJob(preparation, bucket, passMode, view);
}

bool nRecordingGPUShader::SamplesShadowMap(const nRenderTexture* map) const
{
    // True only when each light input with a shadow-map semantic is bound to map. An unbound input
    // counts as null, and a program with no such inputs passes.
    for (const nGPUShaderInput& input : GetInputs(InputGroupLight))
    {
        if (input.semantic < SemLightShadowMap0 || input.semantic > SemLightShadowMap5)
            continue;
        const auto bound = textures.find(input.name.GetText());
        if ((bound == textures.end() ? nullptr : bound->second) != map)
            return false;
    }
    return true;
}

void nRecordingGPURenderer::ReplayPass(const nDrawRecord* records, uint32_t count)
{
    // Off, nothing is written down (benches replay far more than a test).
    if (recording)
        replayedLists.push_back(uint32_t(replayedRecords.size()));
    for (uint32_t i = 0; recording && i < count; ++i)
    {
        const nDrawRecord& record = records[i];
        nDrawRecord kept = record;
        const size_t bytes = nDrawRecord::GetPayloadSize(record.kind);
        // Payloads are copied into m_keptPayloads, sized by record kind, so kept records stay
        // readable after the caller's records are gone.
        kept.payload = m_keptPayloads.Allocate(bytes, alignof(std::max_align_t));
        if (kept.payload && record.payload)
            std::memcpy(kept.payload, record.payload, bytes);
        replayedRecords.push_back(kept);
    }
    if (!shadowMapStandIn)
    {
        nGPURenderer::ReplayPass(records, count);
        return;
    }
    nFrameArena::Scope scratch(m_standInArena);
    nDrawRecordList copies(m_standInArena, count);
    for (uint32_t i = 0; i < count; ++i)
        if (nDrawRecord* copy = copies.Append(records[i]))
        {
            if (copy->pass.shadowMap)
                copy->pass.shadowMap = shadowMapStandIn;
        }
    nGPURenderer::ReplayPass(copies.begin(), copies.GetCount());
}

void nRecordingGPURenderer::ReplayFrameList(const nDrawFrameList& list)
{
    // frameListRuns pairs the first and one-past-last indices of the records this list replayed.
    const uint32_t first = uint32_t(replayedRecords.size());
    nGPURenderer::ReplayFrameList(list);
    if (recording)
        frameListRuns.emplace_back(first, uint32_t(replayedRecords.size()));
}

void nRecordingGPURenderer::CheckDrawState()
{
    const nDrawRecord* record = GetDrawingRecord();
    // Positions are the number of lines recorded so far, before the draw's own line.
    if (record && !record->state.IsMetBy(m_state))
        stateMismatches.push_back(m_calls.size());
    // Checked only for records lit by a light while a program is bound.
    if (record && record->pass.light && m_boundProgram && !m_boundProgram->SamplesShadowMap(record->pass.shadowMap))
        shadowMapMismatches.push_back(m_calls.size());
}

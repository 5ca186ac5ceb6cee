/*
 * Builds the input tables of a GPU program. Setup frees the previous program, has the renderer's
 * shader compiler create the new one, and asks the back end for each declared input's location. It
 * drops inputs the linker removed and copies the rest into per-group tables, sizing each table
 * once. Sampler inputs get consecutive texture units and, when a path and factory are given, a
 * loaded texture. The constructor and destructor add the shader to and remove it from the
 * renderer's shader list, and the lookups search those tables by name or by semantic.
 */
#include "video/gpu_base/nGPUShader.h"

#include <cstring>

#include "core/Log.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShaderObject.h"
#include "video/gpu_base/nIGPUShaderCompiler.h"
#include "video/nRenderResourceFactory.h"
#include "video/nShader.h"

namespace {

// Every sampler type bit; a type field is a sampler when it shares any bit with this mask.
constexpr uint32_t kSamplerTypes =
    ShaderTypeSampler2D | ShaderTypeSampler3D | ShaderTypeSamplerCube | ShaderTypeSampler2DShadow;

// Picks the table an input with this semantic lives in, from the semantic table's category.
// Unknown semantics and categories outside 0 to InputGroupCount-1 fall into the user group, so the
// result always indexes inputs[] in range.
uint32_t GroupOf(int32_t semantic)
{
    const nShaderSemanticInfo* info = GetShaderSemanticInfo(semantic);
    if (!info || info->category < 0 || info->category >= int32_t(InputGroupCount))
        return InputGroupUser;
    return uint32_t(info->category);
}

bool IsSampler(const nShaderInput& input)
{
    // Attributes and other kinds never take a texture unit.
    if (input.kind != ShaderInputUniform)
        return false;
    const nShaderSemanticInfo* info = GetShaderSemanticInfo(input.semantic);
    const uint32_t type = info ? info->type : 0u;
    // The second test requires a sampler bit in the input's own declared type, so the semantic
    // table's type alone never makes an input a sampler.
    return ((type | input.type) & kSamplerTypes) != 0 && (input.type & kSamplerTypes) != 0;
}

} // namespace

void ReportAssertionFailure(const char* condition, const char* file, int line, const char* detail)
{
    // A null condition or file prints as an empty string rather than being passed to the
    // formatter.
    nString text = nString::Format("%s\n\nFile: %s\nLine %d\n", condition ? condition : "", file ? file : "", line);
    if (detail)
        text += nString::Format("\nDetail: %s", detail);
    Bv::Log::Error() << text << "\n";
}

// The location goes before the texture (reverse declaration order).
nGPUShaderInput::~nGPUShaderInput() = default;

nGPUShader::nGPUShader(nGPURenderer* owner, const char* name) : nRenderShader(name), renderer(owner)
{
    // A shader made without a renderer stays out of every list, and the destructor then skips
    // removal.
    if (renderer)
        renderer->GetShaders().InsertAfter(this, nullptr);
}

nGPUShader::~nGPUShader()
{
    if (renderer)
        renderer->GetShaders().Remove(this);
    // The tables are emptied before the stage objects are reset; emptying them deletes each
    // record's location and releases its texture.
    ClearInputs();
    fragmentObject.Reset();
    vertexObject.Reset();
}

nGPUShaderInputLocation* nGPUShader::NewInputLocation()
{
    return new (std::nothrow) nGPUShaderInputLocation();
}

void nGPUShader::ClearInputs()
{
    // Shrinking to zero destroys the records, whose auto pointers delete their locations.
    for (uint32_t group = InputGroupCount; group-- > 0;)
        inputs[group].Resize(0);
}

nGPUShaderInput* nGPUShader::FindInput(const char* inputName)
{
    if (!inputName)
        return nullptr;
    for (nArray<nGPUShaderInput>& table : inputs)
        for (nGPUShaderInput& input : table)
            if (std::strcmp(input.name.GetText() ? input.name.GetText() : "", inputName) == 0)
                return &input;
    return nullptr;
}

nGPUShaderInput* nGPUShader::FindInput(int32_t semantic)
{
    // Only the semantic's own group is searched, because Setup placed every input with the same
    // GroupOf mapping.
    nArray<nGPUShaderInput>& table = inputs[GroupOf(semantic)];
    for (nGPUShaderInput& input : table)
        if (input.semantic == semantic)
            return &input;
    return nullptr;
}

bool nGPUShader::Setup(nRenderResourceFactory* factory, const nShader& program)
{
    // Freeing and clearing first means a failure anywhere below leaves no stale program or inputs
    // behind.
    Free();
    ClearInputs();
    if (!renderer || !renderer->GetShaderCompiler())
    {
        const nString detail = nString::Format("No shader compiler available for this renderer ('%s').",
                                               renderer ? renderer->GetName() : "");
        ReportAssertionFailure("renderer.shader_compiler != NULL", "source/engine/video/gpu_base/nGPUShader.cpp",
                               __LINE__, detail.GetText());
        return false;
    }
    if (!renderer->GetShaderCompiler()->CreateShader(program, *this))
        return false;

    // Resolve first, so each table is sized once to what the program uses.
    struct Resolved
    {
        const nShaderInput* input;
        nGPUShaderInputLocation* location;
    };
    nArray<Resolved> resolved;
    // Sized to every declared input, which bounds how many can resolve.
    if (!resolved.Resize(program.GetInputs().GetCount()))
        return false;
    uint32_t resolvedCount = 0;
    uint32_t counts[InputGroupCount] = {};
    for (const nShaderInput* input : program.GetInputs())
    {
        nGPUShaderInputLocation* location = NewInputLocation();
        // A failed allocation skips that input as if the program did not use it.
        if (!location)
            continue;
        if (!ResolveInputLocation(input->name.GetText(), *location, input->kind))
        {
            // The linker dropped it: the program does not use it.
            delete location;
            continue;
        }
        resolved[resolvedCount++] = {input, location};
        // Per-group counts let each table be resized exactly once below.
        ++counts[GroupOf(input->semantic)];
    }

    bool ok = true;
    for (uint32_t group = 0; group < InputGroupCount; ++group)
        ok = inputs[group].Resize(counts[group]) && ok;
    uint32_t filled[InputGroupCount] = {};
    int32_t nextUnit = 0;
    for (uint32_t i = 0; i < resolvedCount; ++i)
    {
        const nShaderInput& source = *resolved[i].input;
        const uint32_t group = GroupOf(source.semantic);
        // Locations not moved into a record are deleted here. Either a resize failed, and
        // everything is discarded, or the group is already full.
        if (!ok || filled[group] >= inputs[group].GetCount())
        {
            delete resolved[i].location;
            continue;
        }
        // Records fill in program input order, so within a group the declaration order is kept.
        nGPUShaderInput& record = inputs[group][filled[group]++];
        record.name = source.name;
        record.kind = source.kind;
        record.semantic = source.semantic;
        record.type = source.type;
        record.count = source.count;
        std::memcpy(record.value, source.value, sizeof(record.value));
        record.location = resolved[i].location;
        if (IsSampler(source))
        {
            // Units follow program input order across all groups; for example, three samplers in
            // different groups get units 0, 1 and 2.
            record.unit = nextUnit++;
            if (factory && !source.texture.IsTextEmpty())
            {
                // Without a factory or a path, the texture stays null and the unit is still
                // reserved.
                record.texture = factory->LoadTexture(source.texture.GetText(), false, nullptr);
            }
        }
    }
    // Any failed resize discards all tables, so a false return never leaves partial inputs.
    if (!ok)
        ClearInputs();
    return ok;
}

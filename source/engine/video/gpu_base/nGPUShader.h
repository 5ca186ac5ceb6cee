#pragma once
// A GPU program: its two stage objects, compiled through the renderer's
// shader compiler, and its inputs grouped by what feeds them, so the draw
// code sets each group only when its source changes.

#include <cstdint>

#include "core/nArray.h"
#include "core/nAutoPtr.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "video/gpu_base/nGPUState.h"
#include "video/nRenderData.h"

class nGPURenderer;
class nGPUShaderObject;
class nRenderTexture;

// Where an input lives in a linked program; the back end derives its own.
class nGPUShaderInputLocation
{
public:
    nGPUShaderInputLocation() = default;
    virtual ~nGPUShaderInputLocation() = default;
    nGPUShaderInputLocation(const nGPUShaderInputLocation&) = delete;
    nGPUShaderInputLocation& operator=(const nGPUShaderInputLocation&) = delete;

    // -1 while unresolved.
    int32_t value = -1;
};

// Input groups, by the semantic table's category of the input.
enum nGPUShaderInputGroup : uint32_t
{
    InputGroupVertex = 0,
    InputGroupConstant = 1,
    InputGroupTexture = 2,
    InputGroupBones = 3,
    InputGroupCommon = 4,
    InputGroupOpacity = 5,
    InputGroupMaterial = 6,
    InputGroupMatrix = 7,
    InputGroupVelocity = 8,
    InputGroupLight = 9,
    InputGroupUser = 10,
    InputGroupCount = 11,
};

// One input the linked program really has.
struct nGPUShaderInput
{
    nGPUShaderInput() = default;
    ~nGPUShaderInput();
    nGPUShaderInput(const nGPUShaderInput&) = delete;
    nGPUShaderInput& operator=(const nGPUShaderInput&) = delete;

    nString name;
    int32_t kind = 0;
    int32_t semantic = 0;
    // The declared GLSL type and array size.
    uint32_t type = 0;
    int32_t count = 1;
    // Loaded from the input's texture path, or null.
    nSharedPtr<nRenderTexture> texture;
    float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int32_t unit = -1;
    nAutoPtr<nGPUShaderInputLocation> location;
};

class nGPUShader : public nRenderShader
{
public:
    // Joins the renderer's shader list.
    nGPUShader(nGPURenderer* renderer, const char* name);
    // Leaves the list; the back end's destructor frees the device program.
    ~nGPUShader() override;

    // The program load: builds the program through the renderer's compiler,
    // then resolves and groups the inputs the program uses.
    bool Setup(nRenderResourceFactory* factory, const nShader& program) override;

    // Makes the inputs set since binding take effect.
    virtual void Commit() = 0;
    virtual nGPUShaderInputLocation* NewInputLocation();
    // kind: 1 uniform, 2 attribute. False when the program does not use it.
    virtual bool ResolveInputLocation(const char* name, nGPUShaderInputLocation& location, int32_t kind) = 0;
    // components 0 disables the attribute; data is a pointer or an offset
    // into the bound vertex buffer.
    virtual void SetAttributePointer(const nGPUShaderInputLocation& location, uint32_t components,
                                     nGPUComponentType type, bool normalized, uint32_t stride, const void* data) = 0;
    virtual void SetUniformInt(const nGPUShaderInputLocation& location, const int32_t* values, uint32_t count) = 0;
    virtual void SetUniformFloat(const nGPUShaderInputLocation& location, const float* values, uint32_t components) = 0;
    // Row-major engine matrices.
    virtual void SetUniformMatrix4(const nGPUShaderInputLocation& location, const float* values, uint32_t count) = 0;
    virtual void SetUniformMatrix3(const nGPUShaderInputLocation& location, const float* values, uint32_t count) = 0;
    virtual void BindTexture(const nGPUShaderInputLocation& location, nRenderTexture* texture, int32_t unit) = 0;
    // Releases the device program and the two stage objects.
    virtual void Free() = 0;

    // The first input of that name in any group, or null.
    nGPUShaderInput* FindInput(const char* inputName);
    // The first input with that semantic, or null.
    nGPUShaderInput* FindInput(int32_t semantic);
    const nArray<nGPUShaderInput>& GetInputs(uint32_t group) const { return inputs[group < InputGroupCount ? group : 0]; }
    nArray<nGPUShaderInput>& GetInputs(uint32_t group) { return inputs[group < InputGroupCount ? group : 0]; }
    // Empties every table (locations deleted, textures released).
    void ClearInputs();

    nGPURenderer* GetRenderer() const { return renderer; }

    // Weak: cleared when the renderer goes before the program.
    nGPURenderer* renderer;
    // Null until built.
    nAutoPtr<nGPUShaderObject> vertexObject;
    nAutoPtr<nGPUShaderObject> fragmentObject;
    nArray<nGPUShaderInput> inputs[InputGroupCount];
};

// The one assertion of program loading, written to the log as an error line
// ("[!] " + condition, file, line and detail) instead of ending the process.
void ReportAssertionFailure(const char* condition, const char* file, int line, const char* detail);

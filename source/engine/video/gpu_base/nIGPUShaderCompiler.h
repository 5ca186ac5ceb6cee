#pragma once
// Turns a program's text into a linked device program. The back end supplies
// Compile and Link; CreateShader is the order every back end shares.

#include <cstdint>

#include "core/nString.h"

class nGPURenderer;
class nGPUShader;
class nGPUShaderObject;
class nShader;

enum class nGPUShaderStage : uint32_t
{
    Vertex = 0,
    Fragment = 1,
};

class nIGPUShaderCompiler
{
public:
    explicit nIGPUShaderCompiler(nGPURenderer* renderer) : renderer(renderer) {}
    virtual ~nIGPUShaderCompiler() = default;
    nIGPUShaderCompiler(const nIGPUShaderCompiler&) = delete;
    nIGPUShaderCompiler& operator=(const nIGPUShaderCompiler&) = delete;

    // Links the program's two compiled stage objects.
    virtual bool Link(const nShader& source, nGPUShader& program) = 0;
    // errors, when given, receives the compiler's log on failure.
    virtual bool Compile(const char* text, nGPUShaderObject& object, nGPUShaderStage stage, const char* shaderName,
                         nString* errors) = 0;
    // Generates both texts, makes the stage objects, compiles and links.
    virtual bool CreateShader(const nShader& source, nGPUShader& program);

    nGPURenderer* GetRenderer() const { return renderer; }

protected:
    // Borrowed: the renderer owns its compiler.
    nGPURenderer* renderer;
};

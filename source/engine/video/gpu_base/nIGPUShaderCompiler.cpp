/*
 * The program-creation sequence every back end shares: the renderer generates both stage texts
 * from the source, new stage objects are made, each stage is compiled, and the back end's Link
 * joins them. Failure at any step returns false.
 */
#include "video/gpu_base/nIGPUShaderCompiler.h"

#include "core/Log.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUShaderObject.h"
#include "video/nShader.h"

bool nIGPUShaderCompiler::CreateShader(const nShader& source, nGPUShader& program)
{
    Bv::Log& out = Bv::Log::Out();
    const char* name = source.GetName().GetText();
    // The program is named only when the source has a name, and this happens before the renderer
    // is checked.
    if (!source.GetName().IsTextEmpty())
    {
        Bv::Log::Headline(out) << "Creating shader '" << name << "'...\n";
        program.SetName(name);
    }
    if (!renderer)
        return false;
    nString vertexText;
    nString fragmentText;
    if (!renderer->GenerateShaderSource(source, vertexText, fragmentText))
        return false;
    // Each old object goes before its replacement is made.
    program.vertexObject.Reset();
    program.vertexObject = renderer->NewShaderObject();
    program.fragmentObject.Reset();
    program.fragmentObject = renderer->NewShaderObject();
    // On failure here or below, the old stage objects are already gone, and the program keeps the
    // new objects whether or not they compiled.
    if (!program.vertexObject || !program.fragmentObject)
        return false;
    // The fragment stage is compiled only after the vertex stage succeeds, and no error text is
    // collected.
    if (!Compile(vertexText.GetText(), *program.vertexObject, nGPUShaderStage::Vertex, name, nullptr) ||
        !Compile(fragmentText.GetText(), *program.fragmentObject, nGPUShaderStage::Fragment, name, nullptr))
    {
        Bv::Log::Error(out) << "Shader '" << (name ? name : "") << "' failed to compile.\n";
        return false;
    }
    return Link(source, program);
}

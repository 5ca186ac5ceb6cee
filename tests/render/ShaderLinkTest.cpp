// Every catalogue program compiled and linked by the real OpenGL driver
// (Mesa under SDL_VIDEODRIVER=offscreen, a compatibility context, since the
// engine's GLSL has no version line).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/GLContext.h"
#include "../video/ShaderTestSupport.h"
#include "../video/ShaderTreeCatalogue.h"
#include "../video/VariantTestSupport.h"
#include "core/nVariant.h"
#include "video/GLSLSource.h"
#include "video/nShaderTreeCompiler.h"

using namespace shadertest;

TEST_F(GLContext, ShaderCatalogueBuildsOnTheDriver)
{
    // The driver must be able to say no, or the loop below proves nothing.
    EXPECT_FALSE(GLProgram("void main() { gl_Position = vec4(0.0); }",
                           "attribute vec3 a;\nvoid main() { gl_FragColor = vec4(a, 1.0); }")
                     .failure.empty());
    // Each program goes through the real variant builder: every pass of
    // both techniques, with the engine's own dictionaries.
    varianttest::CoreContent content;
    varianttest::KeepingRenderer renderer;
    nRendererResourceFactory factory(&renderer);
    for (const char* technique : {"Forward", "Deferred"})
    {
        nVariant value(technique);
        renderer.GetRegistry().SetKey("Technique", &value);
        nGPUShaderLibrary library(&renderer, &factory);
        ASSERT_TRUE(library.LoadCoreShaders(false));
        for (const CatalogueTree& entry : BuildTreeCatalogue())
        {
            CapturedLog log;
            nShaderTree tree;
            entry.build(tree);
            nShader shader;
            ASSERT_TRUE(CompileShaderTree(tree, shader));
            nGPUMaterialShader variants(&library);
            ASSERT_TRUE(variants.CreateVariants(&factory, shader, nGPUMaterialShaderFlags()));
            for (uint32_t pass = 0; pass < PassCount; ++pass)
            {
                if (!variants.GetVariant(pass))
                    continue;
                const nShader& program = varianttest::Kept(variants.GetVariant(pass))->program;
                nString vertex, pixel;
                ASSERT_TRUE(GenerateGLSLSource(program, vertex, pixel));
                EXPECT_EQ(GLProgram(Text(vertex), Text(pixel)).failure, "")
                    << entry.name << " " << Text(program.GetName()) << "\n--- vertex\n" << Text(vertex)
                    << "\n--- pixel\n" << Text(pixel);
            }
        }
    }
}

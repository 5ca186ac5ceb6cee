/*
 * Feeds real generated GLSL through the external glslangValidator, so compile and link errors show
 * up, not only text differences. Each catalogue tree is compiled into an nShader, checked for its
 * expected placeholder assignments, given channel defaults, turned into GLSL by GenerateGLSLSource
 * and validated. A second test proves the validator does reject bad programs, so a passing run
 * means something. Both tests skip when the tool cannot be found.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "ShaderTestSupport.h"
#include "ShaderTreeCatalogue.h"
#include "video/GLSLSource.h"
#include "video/nShaderTreeCompiler.h"

using namespace shadertest;

namespace {

bool HaveValidator()
{
    // command -v exits with 0 only when the name resolves. The redirects keep the shell's output
    // out of the test log.
    return std::system("command -v glslangValidator >/dev/null 2>&1") == 0;
}

// Runs glslangValidator on both stages, linked, as desktop GLSL 1.10 (a
// text without a version line); returns its exit code and
// fills `report` with what it printed.
int Validate(const std::string& vertex, const std::string& pixel, std::string& report)
{
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array. Each call
    // gets a new directory, so runs cannot overwrite each other's files.
    char pattern[] = "/tmp/zz_glsl_XXXXXX";
    if (!mkdtemp(pattern))
        return -1;
    const std::string dir = pattern;
    const std::string vs = dir + "/p.vert", fs = dir + "/p.frag", out = dir + "/out.txt";
    std::ofstream(vs) << vertex;
    std::ofstream(fs) << pixel;
    // -l links the two stages into one program, and the .vert and .frag extensions tell the
    // validator which stage each file is. Both streams go to out, so the report holds errors as
    // well as normal output.
    const std::string command = "glslangValidator -d -l " + vs + " " + fs + " >" + out + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    report.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(vs.c_str());
    std::remove(fs.c_str());
    std::remove(out.c_str());
    rmdir(dir.c_str());
    // system returns a wait status. Only a normal exit yields the validator's own exit code; a
    // signal or a shell that could not run gives -1, which the caller treats as failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(GlslValidate, EveryCatalogueProgramCompilesAndLinks)
{
    if (!HaveValidator())
        GTEST_SKIP() << "glslangValidator is not installed (Debian package glslang-tools)";
    for (const CatalogueTree& entry : BuildTreeCatalogue())
    {
        CapturedLog log;
        nShaderTree tree;
        entry.build(tree);
        nShader shader;
        ASSERT_TRUE(CompileShaderTree(tree, shader));
        const std::string compiled = Text(shader.GetVertexSource()) + Text(shader.GetPixelSource());
        // Each placeholder the entry lists must appear followed by " = " in either stage.
        // Otherwise the compiler dropped that channel's assignment, and the message names the
        // entry and shows the log.
        for (const std::string& placeholder : entry.assigned)
            EXPECT_NE(compiled.find(placeholder + " = "), std::string::npos)
                << entry.name << " lost " << placeholder << "\n" << log.All();
        AddChannelDefaults(shader);
        nString vertex, pixel;
        ASSERT_TRUE(GenerateGLSLSource(shader, vertex, pixel));
        std::string report;
        EXPECT_EQ(Validate(Text(vertex), Text(pixel), report), 0)
            << entry.name << "\n" << report << "\n--- vertex\n" << Text(vertex) << "\n--- pixel\n" << Text(pixel);
    }
}

TEST(GlslValidate, ValidatorRejectsWhatTheOldRulesProduced)
{
    if (!HaveValidator())
        GTEST_SKIP() << "glslangValidator is not installed (Debian package glslang-tools)";
    // The check itself must be able to fail: an attribute in the pixel
    // stage and a cube lookup on a 2D sampler are refused.
    std::string report;
    // Both programs are invalid, so a validator that accepted them would make the first test
    // meaningless.
    EXPECT_NE(Validate("void main() { gl_Position = vec4(0.0); }",
                       "attribute vec3 a;\nvoid main() { gl_FragColor = vec4(a, 1.0); }", report),
              0);
    EXPECT_NE(Validate("void main() { gl_Position = vec4(0.0); }",
                       "uniform sampler2D t;\nvoid main() { gl_FragColor = textureCube(t, vec2(0.5)); }", report),
              0);
}

// Programs of the OpenGL back end: compile and link failures with the
// driver's whole log, input locations, uniforms and attribute pointers read
// back with glGet, the attribute bookkeeping of BindShader beyond eight
// locations, and texture binding with its level-of-detail bias.

#include "EGLTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/egl_renderer/nEGLShader.h"
#include "video/egl_renderer/nEGLShaderCompiler.h"
#include "video/egl_renderer/nEGLShaderObject.h"
#include "video/nShader.h"

using namespace egltest;

namespace {

// Fixture for the program tests. Its helpers build programs through the renderer's own compiler
// and give a program resolved vertex-input records.
class Program : public RendererTest
{
protected:
    // The cast lets Compile and Link take EGL shader objects; it holds only while this renderer
    // hands out an nEGLShaderCompiler.
    nEGLShaderCompiler& Compiler() { return static_cast<nEGLShaderCompiler&>(*renderer->GetShaderCompiler()); }

    // A program from two texts; its program handle is 0 when either stage
    // or the link failed.
    nSharedPtr<nEGLShader> Build(const std::string& vertex, const std::string& fragment)
    {
        // Both stage objects are made before anything is compiled, so a failed build still leaves
        // them on the shader and tests can read their handles.
        nSharedPtr<nEGLShader> shader(static_cast<nEGLShader*>(renderer->NewShader("program")));
        shader->vertexObject = renderer->NewShaderObject();
        shader->fragmentObject = renderer->NewShaderObject();
        // The && short-circuits: the fragment text compiles only if the vertex text did, and Link
        // runs only when both compiled. Any earlier failure therefore leaves the program handle at
        // 0.
        if (Compiler().Compile(vertex.c_str(), *shader->vertexObject, nGPUShaderStage::Vertex, "program", nullptr) &&
            Compiler().Compile(fragment.c_str(), *shader->fragmentObject, nGPUShaderStage::Fragment, "program",
                               nullptr))
            Compiler().Link(nShader(), *shader);
        return shader;
    }

    // Gives shader one vertex-input record per name, resolved.
    static void AddAttributes(nEGLShader& shader, const std::vector<std::string>& names)
    {
        // Kind 2 resolves vertex attributes, as InputsResolveByKind shows for "position". Each
        // record gets its own location object before it is resolved against the program.
        nArray<nGPUShaderInput>& inputs = shader.GetInputs(InputGroupVertex);
        inputs.Resize(uint32_t(names.size()));
        for (size_t i = 0; i < names.size(); ++i)
        {
            inputs[uint32_t(i)].name = names[i].c_str();
            inputs[uint32_t(i)].location = shader.NewInputLocation();
            shader.ResolveInputLocation(names[i].c_str(), *inputs[uint32_t(i)].location, 2);
        }
    }
};

const char* const kVertex = "attribute vec4 position;\nvoid main() { gl_Position = position; }\n";
const char* const kFragment = "uniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n";

// Gives the driver handle of a stage object; the tests expect 0 once a successful link has let the
// stage go.
GLuint HandleOf(nGPUShaderObject* object)
{
    return static_cast<nEGLShaderObject*>(object)->GetHandle();
}

TEST_F(Program, ACompileErrorReportsTheWholeLog)
{
    // Enough errors for a log far beyond 512 bytes.
    std::string fragment = "void main() {\n";
    // Sixty distinct undeclared names, numbered 0 to 59, each add an error. Finding number 59
    // shows the tail of the log was kept.
    for (int i = 0; i < 60; ++i)
        fragment += "  gl_FragColor = undeclared_value_number_" + std::to_string(i) + ";\n";
    fragment += "}\n";
    nSharedPtr<nEGLShader> shader(static_cast<nEGLShader*>(renderer->NewShader("broken")));
    nEGLShaderObject object;
    CapturedLog log;
    nString errors;
    // Here the out-parameter receives the driver log too, besides the captured log lines; Build
    // passes null instead.
    EXPECT_FALSE(Compiler().Compile(fragment.c_str(), object, nGPUShaderStage::Fragment, "broken", &errors));
    EXPECT_EQ(object.GetHandle(), 0u);
    // The first line names the stage. The second already carries the "[!] " prefix, unlike the
    // link log in the next test.
    ASSERT_GE(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "[!] Shader object compilation error (Fragment).\n");
    EXPECT_EQ(log.lines[1].rfind("[!] ", 0), 0u);
    EXPECT_GT(errors.GetLength(), 512u);
    EXPECT_NE(std::string(errors.GetText()).find("undeclared_value_number_59"), std::string::npos);
    EXPECT_NE(log.All().find("undeclared_value_number_59"), std::string::npos);

    CapturedLog vertexLog;
    // The same object is compiled again, this time as a vertex stage, to check that the header
    // line names the other stage.
    EXPECT_FALSE(Compiler().Compile("void main() { gl_Position = ; }", object, nGPUShaderStage::Vertex, "v", nullptr));
    EXPECT_EQ(vertexLog.lines[0], "[!] Shader object compilation error (Vertex).\n");
}

TEST_F(Program, LinkingReportsSuccessAndFailure)
{
    CapturedLog log;
    auto good = Build(kVertex, kFragment);
    ASSERT_NE(good->GetProgram(), 0u);
    // The success line carries the program handle in decimal, so it is built from GetProgram after
    // the link.
    EXPECT_TRUE(log.Has("[V] EGL shader linked successfully at id " + std::to_string(good->GetProgram()) + ".\n"));

    // The fragment stage reads a varying the vertex stage never writes.
    log.lines.clear();
    // Build reuses kVertex, so only the fragment side differs from the good program and the link
    // alone fails.
    auto bad = Build(kVertex, "varying vec4 missing;\nvoid main() { gl_FragColor = missing; }\n");
    EXPECT_EQ(bad->GetProgram(), 0u);
    ASSERT_GE(log.lines.size(), 2u) << log.All();
    EXPECT_EQ(log.lines[0], "[!] EGL shader link error.\n");
    // After a link error the driver's log follows on lines without the "[!] " prefix, and it is
    // not empty.
    EXPECT_NE(log.lines[1].rfind("[!] ", 0), 0u);
    EXPECT_NE(log.lines[1], "\n");
    // The stages stay compiled.
    EXPECT_NE(HandleOf(bad->vertexObject), 0u);
    EXPECT_NE(HandleOf(bad->fragmentObject), 0u);

    // A linked program lets its stages go: the driver's objects are deleted
    // and the program still finds its inputs.
    EXPECT_EQ(HandleOf(good->vertexObject), 0u);
    EXPECT_EQ(HandleOf(good->fragmentObject), 0u);
    // Starts at -1 so that a query writing nothing cannot pass as 0.
    GLint attached = -1;
    glGetProgramiv(good->GetProgram(), GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 0);
    nGPUShaderInputLocation tint;
    // Resolution still works because locations come from the linked program, not from the deleted
    // stage objects.
    EXPECT_TRUE(good->ResolveInputLocation("tint", tint, 1));

    // Free detaches and deletes everything.
    GLuint program = good->GetProgram();
    // Free clears the program handle and the stage pointers, and the driver no longer recognises
    // the old program name.
    good->Free();
    EXPECT_EQ(good->GetProgram(), 0u);
    EXPECT_EQ(good->vertexObject, nullptr);
    EXPECT_EQ(glIsProgram(program), GL_FALSE);
}

TEST_F(Program, InputsResolveByKind)
{
    auto shader = Build(kVertex, kFragment);
    ASSERT_NE(shader->GetProgram(), 0u);
    struct Case
    {
        const char* name;
        int32_t kind;
        bool found;
    };
    // Kind 1 finds only the uniform "tint" and kind 2 only the attribute "position". Kind 0 finds
    // neither, and "unused" is declared in no stage.
    const Case cases[] = {
        {"tint", 1, true}, {"position", 2, true}, {"tint", 2, false},
        {"position", 1, false}, {"tint", 0, false}, {"unused", 1, false},
    };
    for (const Case& c : cases)
    {
        nGPUShaderInputLocation location;
        // 77 is a sentinel: a hit must replace it with a location of 0 or more, and a miss must
        // leave it negative. A stale 77 fails both cases.
        location.value = 77;
        EXPECT_EQ(shader->ResolveInputLocation(c.name, location, c.kind), c.found) << c.name << " " << c.kind;
        EXPECT_EQ(location.value >= 0, c.found);
    }
}

TEST_F(Program, UniformsReachTheProgram)
{
    // The mat3 and ivec2 terms feed gl_Position, so the compiler cannot drop them as inactive
    // uniforms.
    auto shader = Build("uniform mat4 m4;\nuniform mat3 m3;\nuniform ivec2 i2;\nattribute vec4 position;\n"
                        "void main() { gl_Position = m4 * position + vec4(m3[0] + m3[2], float(i2.y)); }\n",
                        kFragment);
    ASSERT_NE(shader->GetProgram(), 0u);
    // The setters below run with this program current; glGetUniform reads the values back by
    // program name.
    GLEntryPoints.UseProgramObject(shader->GetProgram());
    GLuint program = shader->GetProgram();
    nGPUShaderInputLocation tint, m4, m3, i2;
    ASSERT_TRUE(shader->ResolveInputLocation("tint", tint, 1));
    ASSERT_TRUE(shader->ResolveInputLocation("m4", m4, 1));
    ASSERT_TRUE(shader->ResolveInputLocation("m3", m3, 1));
    ASSERT_TRUE(shader->ResolveInputLocation("i2", i2, 1));

    const float four[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    shader->SetUniformFloat(tint, four, 4);
    // Sixteen floats, so the same buffer can take back a whole mat4.
    float back[16] = {};
    glGetUniformfv(program, tint.value, back);
    EXPECT_EQ(std::vector<float>(back, back + 4), std::vector<float>(four, four + 4));

    // Row-major engine matrices arrive transposed into the device's columns.
    float rows[16];
    for (int i = 0; i < 16; ++i)
        rows[i] = float(i);
    shader->SetUniformMatrix4(m4, rows, 1);
    glGetUniformfv(program, m4.value, back);
    // Worked example: rows holds 0 to 15 row by row. Column-major slot 1 (column 0, row 1) is
    // rows[4] = 4, and slot 4 (column 1, row 0) is rows[1] = 1.
    EXPECT_EQ(back[1], 4.0f);
    EXPECT_EQ(back[4], 1.0f);
    // The 3x3 call reads the first nine values as rows. Slot 1 (row 1, column 0) is rows[3] = 3,
    // and slot 3 (row 0, column 1) is rows[1] = 1.
    shader->SetUniformMatrix3(m3, rows, 1);
    glGetUniformfv(program, m3.value, back);
    EXPECT_EQ(back[1], 3.0f);
    EXPECT_EQ(back[3], 1.0f);

    const int32_t ints[2] = {7, -9};
    shader->SetUniformInt(i2, ints, 2);
    GLint intBack[2] = {};
    glGetUniformiv(program, i2.value, intBack);
    EXPECT_EQ(intBack[1], -9);

    CapturedLog log;
    // Counts 3 and 5 are refused with one warning line each, in call order, and nothing else is
    // logged.
    shader->SetUniformInt(i2, ints, 3);
    shader->SetUniformFloat(tint, four, 5);
    EXPECT_EQ(log.All(), "[*] Unsupported element count '3'.\n[*] Unsupported element count '5'.\n");
}

TEST_F(Program, AttributePointersAndTheirSwitch)
{
    auto shader = Build(kVertex, kFragment);
    nGPUShaderInputLocation position;
    ASSERT_TRUE(shader->ResolveInputLocation("position", position, 2));
    // With a buffer bound to GL_ARRAY_BUFFER, the pointer 8 passed below is a byte offset into
    // that buffer, not a client address.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    glEnableVertexAttribArray(GLuint(position.value));
    // Three normalized shorts at stride 12, starting at byte 8; each property is read back from
    // the driver below.
    shader->SetAttributePointer(position, 3, nGPUComponentType::Short, true, 12, reinterpret_cast<void*>(8));
    GLint value = 0;
    glGetVertexAttribiv(GLuint(position.value), GL_VERTEX_ATTRIB_ARRAY_TYPE, &value);
    EXPECT_EQ(value, GL_SHORT);
    glGetVertexAttribiv(GLuint(position.value), GL_VERTEX_ATTRIB_ARRAY_SIZE, &value);
    EXPECT_EQ(value, 3);
    glGetVertexAttribiv(GLuint(position.value), GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &value);
    EXPECT_EQ(value, GL_TRUE);
    glGetVertexAttribiv(GLuint(position.value), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &value);
    EXPECT_EQ(value, 12);
    // A component count of 0 switches the array off instead of setting a pointer.
    shader->SetAttributePointer(position, 0, nGPUComponentType::Float, false, 0, nullptr);
    glGetVertexAttribiv(GLuint(position.value), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
    EXPECT_EQ(value, GL_FALSE);
    glDeleteBuffers(1, &buffer);
}

// Reads the enabled flag of arrays 0 to count-1 by index, so arrays left on by an earlier binding
// show up too.
std::vector<bool> EnabledArrays(int count)
{
    std::vector<bool> enabled;
    for (int i = 0; i < count; ++i)
    {
        GLint value = 0;
        glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        enabled.push_back(value != 0);
    }
    return enabled;
}

TEST_F(Program, BindShaderSwitchesEveryAttributeItUses)
{
    // Ten attributes, as a skinned tangent-space program has.
    std::string vertex;
    std::vector<std::string> names;
    // Summing every attribute into gl_Position keeps all ten active in the linked program.
    std::string sum = "vec4(0.0)";
    for (int i = 0; i < 10; ++i)
    {
        names.push_back("a" + std::to_string(i));
        vertex += "attribute vec4 a" + std::to_string(i) + ";\n";
        sum += " + a" + std::to_string(i);
    }
    vertex += "void main() { gl_Position = " + sum + "; }\n";
    auto wide = Build(vertex, kFragment);
    ASSERT_NE(wide->GetProgram(), 0u);
    // BindShader's bookkeeping walks these records, so both programs get inputs named after their
    // attributes.
    AddAttributes(*wide, names);
    auto narrow = Build("attribute vec4 a0;\nattribute vec4 a1;\nvoid main() { gl_Position = a0 + a1; }\n",
                        kFragment);
    AddAttributes(*narrow, {"a0", "a1"});
    // Below ten device slots, the ten locations checked next would not all exist.
    ASSERT_GE(renderer->GetVertexAttributeCount(), 10u);

    // The link assigns the locations, so they are collected here rather than assumed to be 0 to 9.
    std::vector<int> wideLocations;
    for (const nGPUShaderInput& input : wide->GetInputs(InputGroupVertex))
        wideLocations.push_back(input.location->value);
    const int count = int(renderer->GetVertexAttributeCount());

    // Binding with no previous program must enable each of the wide program's arrays.
    EXPECT_TRUE(renderer->BindShader(wide.Get(), nullptr));
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), GLint(wide->GetProgram()));
    std::vector<bool> enabled = EnabledArrays(count);
    for (int location : wideLocations)
        EXPECT_TRUE(enabled[size_t(location)]) << location;
    // Exactly ten are on, so no array outside the program's own inputs is enabled.
    EXPECT_EQ(std::count(enabled.begin(), enabled.end(), true), 10);

    // Back to two: everything the wide program enabled and the narrow one
    // does not use is switched off, locations 8 and 9 included.
    renderer->BindShader(narrow.Get(), wide.Get());
    enabled = EnabledArrays(count);
    EXPECT_EQ(std::count(enabled.begin(), enabled.end(), true), 2);
    for (const nGPUShaderInput& input : narrow->GetInputs(InputGroupVertex))
        EXPECT_TRUE(enabled[size_t(input.location->value)]);

    // Binding nothing clears the current program and switches off the narrow program's two arrays
    // as well.
    renderer->BindShader(nullptr, narrow.Get());
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
    enabled = EnabledArrays(count);
    EXPECT_EQ(std::count(enabled.begin(), enabled.end(), true), 0);
}

TEST_F(Program, AProgramThatFailedToBuildDrawsNothing)
{
    // The fragment text does not compile, so Build skips the link and the handle stays 0.
    auto broken = Build(kVertex, "void main() { gl_FragColor = ; }\n");
    ASSERT_EQ(broken->GetProgram(), 0u);
    // The frame is cleared to red, so any pixel the draw touched would no longer read red 255 and
    // green 0.
    renderer->ClearFrame(1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    EXPECT_FALSE(renderer->BindShader(broken.Get(), nullptr));
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
    // A full-screen triangle the fixed pipeline would paint white.
    const float corners[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    // The draw goes through client vertex arrays. The pixel at 10,10 still reading red shows
    // nothing was painted there.
    renderer->DrawPrimitives(nGPUPrimitiveKind::Triangles, 3, nGPUComponentType::None, nullptr);
    glDisableClientState(GL_VERTEX_ARRAY);
    EXPECT_EQ(ReadPixel(10, 10).g, 0);
    EXPECT_EQ(ReadPixel(10, 10).r, 255);

    auto good = Build(kVertex, kFragment);
    EXPECT_TRUE(renderer->BindShader(good.Get(), nullptr));
    // Unbinding a good program reports success as well.
    EXPECT_TRUE(renderer->BindShader(nullptr, good.Get()));
}

TEST_F(Program, TextureBiasIsSetOncePerChangeOnTheTexture)
{
    // The sampler feeds gl_FragColor, so it stays an active uniform that can be resolved.
    auto shader = Build(kVertex, "uniform sampler2D map;\nvoid main() { gl_FragColor = texture2D(map, vec2(0.5)); }\n");
    nGPUShaderInputLocation map;
    ASSERT_TRUE(shader->ResolveInputLocation("map", map, 1));
    GLEntryPoints.UseProgramObject(shader->GetProgram());
    auto texture = NewTexture();
    ASSERT_TRUE(texture->Upload(nullptr, 4, 4, 0, 0, 0));
    auto bias = [&] {
        float value = -1.0f;
        glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &value);
        return value;
    };

    // Units above the fixed-function ones are fine: the bias is the texture's.
    const int32_t unit = std::min(renderer->GetTextureUnitCount() - 1, 12);
    texture->parameters.lodBias = 1.0f;
    shader->BindTexture(map, texture.Get(), unit);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GLint(GL_TEXTURE0 + unit));
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), GLint(texture->GetGLName()));
    GLint sampler = -1;
    glGetUniformiv(shader->GetProgram(), map.value, &sampler);
    // The sampler uniform holds the unit number itself.
    EXPECT_EQ(sampler, unit);
    EXPECT_EQ(bias(), 1.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Changed behind the renderer's back: an unchanged bias sets nothing.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, 0.5f);
    // Worked example: the texture's bias is still 1.0, the value last set, so BindTexture makes no
    // parameter call and the driver keeps 0.5. Only the change to 2.0 reaches the driver.
    shader->BindTexture(map, texture.Get(), 0);
    EXPECT_EQ(bias(), 0.5f);
    texture->parameters.lodBias = 2.0f;
    shader->BindTexture(map, texture.Get(), 0);
    EXPECT_EQ(bias(), 2.0f);

    CapturedLog log;
    const int32_t units = renderer->GetTextureUnitCount();
    // A unit equal to the count is one past the last valid one. It is only logged, and no GL error
    // follows.
    shader->BindTexture(map, texture.Get(), units);
    EXPECT_EQ(log.All(), "[!] Texture unit " + std::to_string(units) + " is beyond the device's " +
                             std::to_string(units) + " units.\n");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace

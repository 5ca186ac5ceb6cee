// The run-time entry points, resolved through a resolver that hides names:
// required ones fail the load with the exact list, optional ones leave their
// features off, second candidates stand in.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../support/CapturedLog.h"
#include "../support/GLContext.h"
#include "EGLTestSupport.h"
#include "video/egl_renderer/GLCheck.h"
#include "video/egl_renderer/GLEntryPoints.h"

using egltest::HidingResolver;

namespace {

class EntryPoints : public GLContext
{
protected:
    void TearDown() override
    {
        if (context)
            HidingResolver::Restore();
        GLContext::TearDown();
    }
};

const char* const kHeader = "Insufficient OpenGL support, the following entry points could not be found:\n\n";

struct MissingCase
{
    std::set<std::string> hidden;
    const char* reported; // the lines after the header; null: the load succeeds
};

TEST_F(EntryPoints, MissingNamesDecideTheLoad)
{
    const MissingCase cases[] = {
        {{"glCreateShaderObjectARB"}, "- glCreateShaderObjectARB\n"},
        // Both candidates gone: the first is the one reported, once per entry.
        {{"glGetShaderiv", "glGetProgramiv", "glGetObjectParameterivARB"}, "- glGetShaderiv\n- glGetProgramiv\n"},
        {{"glGenerateMipmap", "glGenerateMipmapEXT"}, "- glGenerateMipmap\n"},
        // One name, two entries: both are reported, in load order.
        {{"glDeleteObjectARB", "glUniform4fvARB"}, "- glDeleteObjectARB\n- glDeleteObjectARB\n- glUniform4fvARB\n"},
        {{"glActiveTextureARB", "glDrawBuffersARB"}, "- glActiveTextureARB\n- glDrawBuffersARB\n"},
        // The optional entries only switch features off.
        {{"glRenderbufferStorageMultisampleEXT", "glBlitFramebufferEXT", "glDrawElementsInstancedEXT",
          "glDebugMessageCallbackARB"},
         nullptr},
        // A second candidate stands in for the first.
        {{"glGenerateMipmap"}, nullptr},
        {{"glGetShaderiv", "glGetProgramiv"}, nullptr},
        // wglSwapIntervalEXT is no entry here: swap intervals go through SDL.
        {{"wglSwapIntervalEXT"}, nullptr},
    };
    for (const MissingCase& c : cases)
    {
        std::string label = *c.hidden.begin();
        HidingResolver::Install(c.hidden);
        nString error;
        bool loaded = LoadGLEntryPoints(error);
        EXPECT_EQ(loaded, c.reported == nullptr) << label;
        if (c.reported)
            EXPECT_EQ(std::string(error.GetText()), std::string(kHeader) + c.reported) << label;
        else
            EXPECT_TRUE(error.IsEmpty()) << label;
    }
}

TEST_F(EntryPoints, AFailedLoadFailsAgainWithTheSameList)
{
    // glActiveTextureARB resolves here: a load must not count as done just
    // because that one entry was found before.
    HidingResolver::Install({"glLinkProgramARB"});
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        nString error;
        EXPECT_FALSE(LoadGLEntryPoints(error)) << attempt;
        EXPECT_EQ(std::string(error.GetText()), std::string(kHeader) + "- glLinkProgramARB\n") << attempt;
        EXPECT_NE(GLEntryPoints.ActiveTexture, nullptr);
    }
}

TEST_F(EntryPoints, ASuccessfulLoadIsNotRepeated)
{
    HidingResolver::Install({});
    nString error;
    ASSERT_TRUE(LoadGLEntryPoints(error));
    int calls = HidingResolver::calls;
    EXPECT_GE(calls, 58);
    HidingResolver::hidden = {"glActiveTextureARB"};
    EXPECT_TRUE(LoadGLEntryPoints(error));
    EXPECT_EQ(HidingResolver::calls, calls);
}

TEST_F(EntryPoints, OptionalAndStandInEntriesHoldWhatWasFound)
{
    HidingResolver::Install({"glGenerateMipmap", "glBlitFramebufferEXT", "glDebugMessageCallbackARB"});
    nString error;
    ASSERT_TRUE(LoadGLEntryPoints(error));
    EXPECT_EQ(reinterpret_cast<void*>(GLEntryPoints.GenerateMipmap), SDL_GL_GetProcAddress("glGenerateMipmapEXT"));
    EXPECT_EQ(GLEntryPoints.BlitFramebuffer, nullptr);
    EXPECT_EQ(GLEntryPoints.DebugMessageCallback, nullptr);
    EXPECT_NE(GLEntryPoints.RenderbufferStorageMultisample, nullptr);
    // The two deletions are separate entries with the same function.
    EXPECT_EQ(reinterpret_cast<void*>(GLEntryPoints.DeleteShaderObject),
              reinterpret_cast<void*>(GLEntryPoints.DeleteProgramObject));
    EXPECT_NE(GLEntryPoints.DeleteShaderObject, nullptr);
}

TEST_F(EntryPoints, DebugMessagesKeepTheirTextBehindTheSeverityPrefix)
{
    struct Case
    {
        GLenum severity;
        const char* message;
        const char* line;
    };
    const Case cases[] = {
        {GL_DEBUG_SEVERITY_HIGH_ARB, "bad call", "[!] bad call\n"},
        {GL_DEBUG_SEVERITY_MEDIUM_ARB, "slow path\n", "[*] slow path\n"},
        {GL_DEBUG_SEVERITY_LOW_ARB, "note", "note\n"},
        {GL_DEBUG_SEVERITY_NOTIFICATION, "", "\n"},
    };
    for (const Case& c : cases)
    {
        CapturedLog log;
        GLDebugMessage(0, 0, 0, c.severity, 0, c.message, nullptr);
        ASSERT_EQ(log.lines.size(), 1u) << c.message;
        EXPECT_EQ(log.lines[0], c.line);
    }
}

TEST_F(EntryPoints, ErrorChecksNameTheOperationAndStop)
{
    CapturedLog log;
    EXPECT_TRUE(CheckGLErrors("nothing"));
    glBindTexture(0x1234, 1); // GL_INVALID_ENUM
    EXPECT_FALSE(CheckGLErrors("Bind"));
    EXPECT_EQ(log.All(), "[!] GL error 0x0500 in Bind.\n");
    EXPECT_TRUE(CheckGLErrors("again"));
    glBindTexture(0x1234, 1);
    glEnable(0x1234);
    EXPECT_EQ(DrainGLErrors(), 1u); // one flag per kind of error
    EXPECT_EQ(DrainGLErrors(), 0u);
}

} // namespace

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "../support/ScriptHarness.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "script/ScriptNesting.h"

using zztest::ScriptHarness;

namespace {

std::string Repeat(std::string_view piece, size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Brackets nested to depth around "1".
std::string Parentheses(size_t depth)
{
    return Repeat("(", depth) + "1" + Repeat(")", depth);
}

std::string Refusal(const char* source, int line)
{
    return std::string("compile nested too deeply to compile|") + source + "|" + std::to_string(line);
}

// The deepest brackets a text may nest from the main thread.
constexpr size_t kDeepest = ScriptNesting::kMaxUnits / ScriptNesting::kBracketUnits;

struct NestingCase
{
    const char* name;
    std::string text;
    int refusedLine; // 0: the text compiles and runs
};

std::vector<NestingCase> NestingCases()
{
    // Brackets and quotes the scan must see as text, one line each but the
    // block comment and the verbatim string, which span two.
    const std::string quoted = "local s = \"\\\"" + Repeat("(", 10000) + "\";\n" + "local v = @\"a\"\"" +
                               Repeat("{", 10000) + "\n\"\"[\";\n" + "local c = '(';\n" + "// " +
                               Repeat("[", 10000) + "\n" + "# " + Repeat("{", 10000) + "\n" + "/* " +
                               Repeat("(", 10000) + "\n*/\n";
    std::string slots;
    for (int i = 0; i < 20000; ++i)
        slots += "k" + std::to_string(i) + " = -1\n";
    return {
        {"parentheses at the limit compile", "\n\nreturn " + Parentheses(kDeepest) + ";", 0},
        {"one parenthesis more is refused", "\n\nreturn " + Parentheses(kDeepest + 1) + ";", 3},
        {"8,000 parentheses are refused", "\nlocal x = " + Parentheses(8000) + ";", 2},
        {"60,000 braces are refused", "\n\n\n" + Repeat("{", 60000) + Repeat("}", 60000), 4},
        {"60,000 brackets are refused", "return " + Repeat("[", 60000) + Repeat("]", 60000) + ";", 1},
        {"brackets in strings, characters and comments do not count",
         quoted + "return " + Parentheses(kDeepest) + ";", 0},
        {"lines in strings and comments are counted", quoted + "return " + Parentheses(kDeepest + 1) + ";", 9},
        {"a verbatim string ends at its quote, backslash or not",
         "local v = @\"a\"\"\\\";\nreturn " + Parentheses(kDeepest + 1) + "; // \"", 2},
        {"prefix operators at the limit compile", "return " + Repeat("- ", ScriptNesting::kMaxUnits) + "1;", 0},
        {"30,000 prefix operators are refused", "\nreturn " + Repeat("- ", 30000) + "1;", 2},
        {"30,000 typeof are refused", "\nreturn " + Repeat("typeof ", 30000) + "1;", 2},
        {"70,000 chained assignments are refused", "local a = 1;\n" + Repeat("a = ", 70000) + "1;", 2},
        {"40,000 nested ifs are refused", "local a = 1;\n" + Repeat("if (a) ", 40000) + "a = 2;", 2},
        {"40,000 else ifs are refused",
         "local a = 1;\nif (a) a = 2;" + Repeat(" else if (a) a = 2;", 40000), 2},
        {"7,000 nested lambdas are refused", "\nreturn " + Repeat("@() ", 7000) + "1;", 2},
        {"6,000 functions without braces are refused", "\nreturn " + Repeat("function() return ", 6000) + "1;", 2},
        {"prefix operators around parentheses add up", "\nreturn " + Repeat("- - (", 5000) + "1" +
                                                            Repeat(")", 5000) + ";", 2},
        {"3,000 else ifs compile", "local a = 1;\nif (a) a = 2;" + Repeat("\nelse if (a) { a = 2; }", 3000), 0},
        {"binary operators do not nest", "local a = 1;\nreturn a" + Repeat(" - a", 100000) + ";", 0},
        {"statements without semicolons do not add up", "return {\n" + slots + "};", 0},
    };
}

// Runs work on a thread whose stack holds exactly stackBytes, over a guard
// page, in memory of its own: a stack the runtime kept from an earlier
// thread could be larger.
void OnThread(size_t stackBytes, const std::function<void()>& work)
{
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    void* memory = ::mmap(nullptr, stackBytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    ASSERT_EQ(::mprotect(memory, page, PROT_NONE), 0);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, static_cast<char*>(memory) + page, stackBytes);
    pthread_t thread;
    const int made = pthread_create(
        &thread, &attr,
        [](void* context) -> void* {
            (*static_cast<const std::function<void()>*>(context))();
            return nullptr;
        },
        const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attr);
    EXPECT_EQ(made, 0);
    if (made == 0)
        pthread_join(thread, nullptr);
    ::munmap(memory, stackBytes + page);
}

// The hook events the text raised when run on a thread whose stack holds
// stackBytes.
std::vector<std::string> RunOnThread(const std::string& text, size_t stackBytes)
{
    std::vector<std::string> events;
    OnThread(stackBytes, [&] {
        ScriptHarness h(false);
        h.vm->ExecuteBuffer(text.c_str(), int32_t(text.size()), nullptr, "thread.nut");
        events = h.events;
    });
    return events;
}

} // namespace

// Each text compiled from a buffer and from a file: both refuse nesting past
// what the compiler survives, as a compile error naming the source and line.
TEST(ScriptNesting, DepthsAroundTheLimit)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zz_script_nesting_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Bv::Platform::Get()->GetFileSystem()->Mount(new Bv::IO::CFile(folder.c_str()), "@deep/");
    for (const NestingCase& c : NestingCases())
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> refused =
            c.refusedLine ? std::vector<std::string>{Refusal("deep.nut", c.refusedLine)} : std::vector<std::string>{};
        {
            ScriptHarness h(false);
            EXPECT_EQ(h.vm->ExecuteBuffer(c.text.c_str(), int32_t(c.text.size()), nullptr, "deep.nut"),
                      c.refusedLine == 0);
            EXPECT_EQ(h.events, refused);
        }
        std::ofstream(folder / "deep.nut", std::ios::trunc | std::ios::binary) << c.text;
        ScriptHarness h(false);
        EXPECT_EQ(h.vm->ExecuteFile("@deep/deep.nut"), c.refusedLine == 0);
        EXPECT_EQ(h.events, c.refusedLine ? std::vector<std::string>{Refusal("@deep/deep.nut", c.refusedLine)}
                                          : std::vector<std::string>{});
    }
    Bv::Platform::Get()->GetFileSystem()->UnmountPrefix("@deep/");
    std::filesystem::remove_all(folder);
}

// A script compiling a text itself meets the same bound, as an error it
// can catch; shallower texts still compile and run.
TEST(ScriptNesting, CompileStringRefusesWhatNestsTooDeeply)
{
    ScriptHarness h(false);
    const std::string deep = "return " + Parentheses(8000) + ";";
    ASSERT_TRUE(h.vm->SetSlot("g_deep", nScriptValue(deep.c_str()), nullptr));
    EXPECT_EQ(h.Eval("(function() { try { compilestring(g_deep); return \"compiled\"; } catch (e) { return e; } })()"),
              "nested too deeply to compile");
    EXPECT_EQ(h.Eval("compilestring(\"return " + Parentheses(100) + " + 1;\", \"shallow\")()"), "2");
    EXPECT_EQ(h.Eval("(function() { try { compilestring(\"return (;\"); } catch (e) { return e; } })()"),
              "expression expected");
    EXPECT_TRUE(h.events.empty());
}

// A thread with less stack than the main one takes less nesting: what fits
// the limit but not the thread is refused there, not compiled into a crash.
TEST(ScriptNesting, SmallerStacksTakeLessNesting)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer keeps the thread's static TLS (about 1 MB) on a stack
    // the caller gives, so these sizes leave it no room to run a script.
    GTEST_SKIP() << "stacks this small cannot run under ThreadSanitizer";
#endif
    const std::string shallow = "return " + Parentheses(100) + ";";
    const std::string deep = "\nreturn " + Parentheses(1000) + ";";
    ASSERT_LT(1000u, kDeepest);
    EXPECT_EQ(RunOnThread(shallow, size_t(1) << 20), std::vector<std::string>{});
    EXPECT_EQ(RunOnThread(deep, size_t(1) << 20), std::vector<std::string>{Refusal("thread.nut", 2)});
    EXPECT_EQ(RunOnThread(deep, size_t(8) << 20), std::vector<std::string>{});
}

// On each stack, the deepest text of each costly construct the scan lets
// through compiles (an overflow would end the test) and one level more is
// refused: the charge per level covers what the compiler takes.
TEST(ScriptNesting, TheDeepestAcceptedTextCompilesOnEveryStack)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer keeps the thread's static TLS (about 1 MB) on a stack
    // the caller gives, so these sizes leave it no room to run a script.
    GTEST_SKIP() << "stacks this small cannot run under ThreadSanitizer";
#endif
    struct Construct
    {
        const char* name;
        const char* open;
        const char* close;
    };
    const Construct constructs[] = {
        {"parentheses", "(", ")"},
        {"lambdas", "@() ", ""},
        {"functions without braces", "function() return ", ""},
        {"function bodies", "function() { return ", "; }"},
        {"prefix operators", "- ", ""},
        {"prefix operators around parentheses", "- - (", ")"},
    };
    const size_t stacks[] = {size_t(512) << 10, size_t(1) << 20, size_t(2) << 20};
    for (const size_t stack : stacks)
    {
        for (const Construct& c : constructs)
        {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(stack >> 10) + " KB");
            auto text = [&](size_t depth) { return "return " + Repeat(c.open, depth) + "1" + Repeat(c.close, depth) + ";"; };
            OnThread(stack, [&] {
                ScriptHarness h(false);
                auto refused = [&](size_t depth) {
                    h.events.clear();
                    const std::string t = text(depth);
                    const bool ran = h.vm->ExecuteBuffer(t.c_str(), int32_t(t.size()), nullptr, "thread.nut");
                    EXPECT_EQ(h.events.size(), ran ? 0u : 1u);
                    return !ran && h.events == std::vector<std::string>{Refusal("thread.nut", 1)};
                };
                // The first refused depth, known to lie in (0, 20000].
                size_t accepted = 0;
                size_t refusedAt = 20000;
                ASSERT_TRUE(refused(refusedAt));
                while (refusedAt - accepted > 1)
                {
                    const size_t middle = (accepted + refusedAt) / 2;
                    (refused(middle) ? refusedAt : accepted) = middle;
                }
                EXPECT_GT(accepted, 0u);
                if (getenv("ZZ_SHOW_NESTING"))
                    std::printf("%s on %zu KB: %zu\n", c.name, stack >> 10, accepted);
            });
        }
    }
}

// The real viewer in remote mode, driven over loopback by the fake
// controller: the program as the editor meets it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/SpawnProcess.h"
#include "NetTestSupport.h"
#include "core/nString.h"
#include "platform/Platform.h"

using nettest::RecordingEnd;

namespace {

// The child has to start a process, SDL and ENet: a longer bound than the
// in-process waits, still finite.
constexpr int kChildPasses = 15000;

std::filesystem::path Folder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("zz_remote_tests_" + std::to_string(getpid()));
        std::filesystem::create_directories(path / "core");
        std::ofstream(path / "core" / "noise.tga") << "not really a picture";
        std::filesystem::create_directories(path / "core" / "script");
        std::ofstream(path / "core" / "script" / "nad.nut") << "// empty core script\n";
        // The profiler fonts every session output loads, as the build made them.
        std::filesystem::copy(std::filesystem::path(ZZ_BIN_DIR) / ".." / "core" / "fonts", path / "core" / "fonts",
                              std::filesystem::copy_options::recursive);
        return path;
    }();
    return folder;
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A UDP socket on 127.0.0.1; port 0 picks a free one. While it is open
// nobody else can listen on its port.
class UdpPort
{
public:
    explicit UdpPort(int32_t port = 0)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            return;
        socklen_t length = sizeof(address);
        if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            this->port = ntohs(address.sin_port);
    }
    ~UdpPort() { Release(); }
    void Release()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
    int32_t port = 0;

private:
    int m_fd = -1;
};

// A port that was free a moment ago. Taken below the kernel's ephemeral
// range, so the client ends other tests open at the same time (which bind
// port 0) cannot be handed it between the probe and the viewer's bind.
int32_t FreePort()
{
    static std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<int32_t> below(20000, 32000);
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        UdpPort probe(below(pick));
        if (probe.port != 0)
            return probe.port;
    }
    UdpPort probe;
    return probe.port;
}

// The viewer binary, headless, with its log in a file of its own. It is
// killed when the test ends without having stopped it.
class ViewerProcess
{
public:
    ViewerProcess(const std::string& name, int32_t port, std::vector<std::string> options)
        : m_logPath(Folder() / (name + ".log"))
    {
        std::filesystem::remove(m_logPath);
        std::vector<std::string> args = {ZZ_BIN_DIR "/zedeziv-viewer", "-remote"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-log_file", m_logPath.string(), "-no_log_popup"});
        zztest::SpawnRequest request;
        request.args = std::move(args);
        request.environment = {{"SDL_VIDEODRIVER", "offscreen"},
                               {"ALSOFT_DRIVERS", "null"},
                               {"ZEDEZIV_REMOTE_PORT", std::to_string(port)},
                               {"ZEDEZIV_REMOTE_BIND", std::nullopt}};
        request.workDir = ZZ_BIN_DIR;
        request.outputPath = (Folder() / (name + ".out")).string();
        m_pid = zztest::SpawnProcess(request);
    }
    ~ViewerProcess()
    {
        if (m_pid > 0 && !m_exited)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Started() const { return m_pid > 0; }
    std::string Log() const { return ReadAll(m_logPath); }
    // Waits until the log holds the text `count` times, servicing the
    // controllers meanwhile.
    bool WaitForLog(const std::string& text, std::initializer_list<RecordingEnd*> ends = {}, size_t count = 1)
    {
        for (int pass = 0; pass < kChildPasses; ++pass)
        {
            for (RecordingEnd* end : ends)
                end->Service();
            if (CountOf(Log(), text) >= count)
                return true;
            if (HasExited())
                return CountOf(Log(), text) >= count;
            nettest::Nap();
        }
        return false;
    }
    bool HasExited()
    {
        if (m_exited)
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid)
            return false;
        m_exited = true;
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    // The exit code, or -2 when the process did not end within the bound.
    int WaitForExit()
    {
        for (int pass = 0; pass < kChildPasses; ++pass)
        {
            if (HasExited())
                return m_exitCode;
            nettest::Nap();
        }
        return -2;
    }
    // What SIGINT/SIGTERM do: the waiting viewer quits.
    int Stop()
    {
        if (!HasExited())
            kill(m_pid, SIGTERM);
        return WaitForExit();
    }

private:
    std::filesystem::path m_logPath;
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_exitCode = -1;
};

// Services the controller until it received `count` messages in all.
bool WaitForMessages(RecordingEnd& end, size_t count)
{
    for (int pass = 0; pass < kChildPasses; ++pass)
    {
        end.Service();
        if (end.messages.size() >= count)
            return true;
        nettest::Nap();
    }
    return false;
}

bool WaitForDisconnection(RecordingEnd& end)
{
    for (int pass = 0; pass < kChildPasses; ++pass)
    {
        end.Service();
        if (end.disconnections > 0)
            return true;
        nettest::Nap();
    }
    return false;
}

// A polite goodbye, so the viewer hears of it at once (a closed host would
// only be noticed after ENet's time-out).
bool Leave(RecordingEnd& end)
{
    end.DisconnectPeer(end.lastPeer);
    return WaitForDisconnection(end);
}

// Connects and waits for the viewer's first word ("<Ident>" or "<Bye>").
bool ConnectController(RecordingEnd& end, int32_t port)
{
    return end.Connect("127.0.0.1", port) && WaitForMessages(end, 1);
}

std::string WelcomeText()
{
    nString platform;
    Bv::Platform::Get()->GetName(platform);
    return std::string("<Welcome=<Platform=\"") + (platform.GetText() ? platform.GetText() : "") +
           "\"><Version=\"1.4.7\">>";
}

// Connected and greeted: the controller of the viewer.
bool Handshake(RecordingEnd& end, int32_t port)
{
    if (!ConnectController(end, port) || end.Texts()[0] != "<Ident>")
        return false;
    end.SendText(end.lastPeer, "<HelloMonitor=<Version=1>>");
    return WaitForMessages(end, 2) && end.Texts()[1] == WelcomeText();
}

// The "[!]" lines logged after the first occurrence of `marker`.
std::vector<std::string> ErrorLinesAfter(const std::string& log, const std::string& marker)
{
    std::vector<std::string> errors;
    size_t at = log.find(marker);
    if (at == std::string::npos)
        return errors;
    std::istringstream lines(log.substr(at + marker.size()));
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("[!]", 0) == 0)
            errors.push_back(line + "\n");
    }
    return errors;
}

// The run's files go with the run.
class RemoteFolderCleanup : public ::testing::Environment
{
public:
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    }
};

const auto* const s_cleanup = ::testing::AddGlobalTestEnvironment(new RemoteFolderCleanup());

const std::string kWaiting = "[H] Waiting for controller connection...\n";
const std::string kConnected = "[H] Controller connected.\n";
const std::string kLost = "[H] Controller lost, waiting for controller connection...\n";
// The script VM and the project open; the session stops for want of an
// input naming a project or a scene.
const std::string kNoProject = "[!] No project in the session input.\n";

} // namespace

TEST(ViewerRemote, EditorSessionLifecycle)
{
    const int32_t port = FreePort();
    ASSERT_NE(port, 0);
    ViewerProcess viewer("lifecycle", port, {"-r", "none", "-m", "none", "-CC", (Folder() / "core").string()});
    ASSERT_TRUE(viewer.Started());
    ASSERT_TRUE(viewer.WaitForLog(kWaiting)) << viewer.Log();

    RecordingEnd editor;
    ASSERT_TRUE(Handshake(editor, port)) << ::testing::PrintToString(editor.Texts());
    ASSERT_TRUE(viewer.WaitForLog(kConnected, {&editor})) << viewer.Log();

    // The seat is taken: a second editor hears "<Bye>" and is dropped.
    RecordingEnd intruder;
    ASSERT_TRUE(ConnectController(intruder, port));
    EXPECT_EQ(intruder.Texts()[0], "<Bye>");
    EXPECT_TRUE(WaitForDisconnection(intruder));

    // Profiling switches, good and odd values alike, leave the link working.
    for (const char* text : {"<ShowPerformanceProfiler=1>", "<ShowMemoryProfiler=True>", "<DebugPhysics=0.5>",
                             "<ShowPerformanceProfiler=\"yes\">", "<DebugPhysics>"})
        editor.SendText(editor.lastPeer, text);
    editor.SendText(editor.lastPeer, "<SetSessionInput=<Notes=\"neither a project nor a scene\">>");
    ASSERT_TRUE(WaitForMessages(editor, 3));
    EXPECT_EQ(editor.Texts()[2], "<SetSessionInputOK>");

    // That input opens no session: the viewer says why, closes what it
    // opened, tells the editor the session is over and stays connected.
    editor.SendText(editor.lastPeer, "<StartSession>");
    ASSERT_TRUE(WaitForMessages(editor, 4)) << viewer.Log();
    EXPECT_EQ(editor.Texts()[3], "<EndSession>");
    std::string log = viewer.Log();
    EXPECT_EQ(CountOf(log, kNoProject), 1u) << log;
    EXPECT_EQ(log.find("[H] Session running."), std::string::npos) << log;
    EXPECT_EQ(log.find(kLost), std::string::npos) << log;

    // Still in the connected state: another start is taken and ends alike.
    editor.SendText(editor.lastPeer, "<StartSession>");
    ASSERT_TRUE(WaitForMessages(editor, 5));
    EXPECT_EQ(editor.Texts()[4], "<EndSession>");
    EXPECT_EQ(CountOf(viewer.Log(), kNoProject), 2u);

    // Losing the editor puts the viewer back to waiting, with the seat free.
    ASSERT_TRUE(Leave(editor));
    ASSERT_TRUE(viewer.WaitForLog(kLost)) << viewer.Log();
    RecordingEnd next;
    ASSERT_TRUE(Handshake(next, port)) << ::testing::PrintToString(next.Texts());
    ASSERT_TRUE(viewer.WaitForLog(kConnected, {&next}, 2)) << viewer.Log();
    ASSERT_TRUE(Leave(next));
    ASSERT_TRUE(viewer.WaitForLog(kLost, {}, 2)) << viewer.Log();

    // A stop request ends a waiting viewer normally.
    EXPECT_EQ(viewer.Stop(), 0) << viewer.Log();
    EXPECT_EQ(CountOf(viewer.Log(), kWaiting), 1u);
}

// Each way a session fails to open today logs its own line, and every one
// of them hands the editor "<EndSession>" and keeps it connected.
TEST(ViewerRemote, FailedSessionStartsReportTheirCause)
{
    struct Case
    {
        std::vector<std::string> options;
        std::string line;
    };
    const std::string core = (Folder() / "core").string();
    const Case cases[] = {
        {{"-r", "none", "-m", "none"}, "[!] @core is not properly mounted.\n"},
        {{"-r", "none", "-m", "none", "-CC", core}, kNoProject},
        {{"-r", "egl", "-m", "none", "-CC", core}, "[!] Shader dictionnary missing.\n"},
        // The OpenAL mixer opens (on the null backend) and the session goes
        // on to fail where the null mixer's does.
        {{"-r", "none", "-m", "al", "-CC", core}, kNoProject},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        const int32_t port = FreePort();
        ViewerProcess viewer("failed" + std::to_string(index++), port, c.options);
        ASSERT_TRUE(viewer.WaitForLog(kWaiting)) << viewer.Log();
        RecordingEnd editor;
        ASSERT_TRUE(Handshake(editor, port));
        // A start handled in the same network turn as the greeting goes
        // straight to opening, and the connection line never comes.
        ASSERT_TRUE(viewer.WaitForLog(kConnected, {&editor})) << viewer.Log();
        editor.SendText(editor.lastPeer, "<StartSession>");
        ASSERT_TRUE(WaitForMessages(editor, 3)) << viewer.Log();
        EXPECT_EQ(editor.Texts()[2], "<EndSession>");
        // The cause is the attempt's last error (before it, the bare core
        // folder's missing fonts, once the session gets that far).
        const std::string log = viewer.Log();
        const std::vector<std::string> errors = ErrorLinesAfter(log, kConnected);
        ASSERT_FALSE(errors.empty()) << log;
        EXPECT_EQ(errors.back(), c.line) << log;
        for (size_t i = 0; i + 1 < errors.size(); ++i)
            EXPECT_NE(errors[i].find("raster font"), std::string::npos) << errors[i];
        EXPECT_EQ(log.find("[H] Session running."), std::string::npos) << log;
        ASSERT_TRUE(Leave(editor));
        ASSERT_TRUE(viewer.WaitForLog(kLost)) << viewer.Log();
        EXPECT_EQ(viewer.Stop(), 0);
    }
}

// Someone else holds the port: the viewer must not wait for an editor that
// can never reach it.
TEST(ViewerRemote, ATakenPortEndsTheViewerWithCode1)
{
    UdpPort taken;
    ASSERT_NE(taken.port, 0);
    ViewerProcess viewer("taken", taken.port, {"-r", "none", "-m", "none"});
    ASSERT_TRUE(viewer.Started());
    EXPECT_EQ(viewer.WaitForExit(), 1) << viewer.Log();
    const std::string log = viewer.Log();
    EXPECT_NE(log.find("[!] Monitor server failed to listen on port " + std::to_string(taken.port) + ".\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(kWaiting), std::string::npos) << log;
}

namespace {

// The stepped project's script as the compiler names it, and its lines.
const std::string kSteppedSource = "stepped.nut";
const std::string kSteppedData = ZZ_TEST_DATA_DIR "/script/remote";

std::string SourceAt(int32_t line)
{
    return "<SetDebugSource=<Source=\"" + kSteppedSource + "\"><Line=" + std::to_string(line) + ">>";
}

// Services the controller until it holds the text `count` times; a viewer
// that ends meanwhile fails the wait.
bool WaitForText(RecordingEnd& end, ViewerProcess& viewer, const std::string& text, size_t count = 1)
{
    for (int pass = 0; pass < kChildPasses; ++pass)
    {
        end.Service();
        size_t seen = 0;
        for (const std::string& received : end.Texts())
            seen += received == text ? 1 : 0;
        if (seen >= count)
            return true;
        if (viewer.HasExited())
            return false;
        nettest::Nap();
    }
    return false;
}

std::vector<std::string> DebugSources(const RecordingEnd& end)
{
    std::vector<std::string> sources;
    for (const std::string& text : end.Texts())
        if (text.rfind("<SetDebugSource=", 0) == 0)
            sources.push_back(text);
    return sources;
}

// Greets, sets the breakpoints, hands over the stepped project and starts it.
bool StartSteppedSession(RecordingEnd& editor, int32_t port, const std::string& breakpoints)
{
    if (!Handshake(editor, port))
        return false;
    editor.SendText(editor.lastPeer, breakpoints.c_str());
    const std::string input = "<SetSessionInput=" + ReadAll(kSteppedData + "/stepped.ngp") + ">";
    editor.SendText(editor.lastPeer, input.c_str());
    if (!WaitForMessages(editor, 3) || editor.Texts()[2] != "<SetSessionInputOK>")
        return false;
    editor.SendText(editor.lastPeer, "<StartSession>");
    return true;
}

} // namespace

// The editor debugs a project in the real viewer: its breakpoint in
// "OnUpdate" stops the frame, the editor reads the stack and the locals,
// steps over, into and out, and resumes; the project ends its session and
// the editor hears "<EndSession>". An editor that leaves at a breakpoint
// lets the script run on, the session close and the viewer wait for the
// next one, which meets none of the old breakpoints.
TEST(ViewerRemote, TheEditorDebugsAProjectInTheViewer)
{
    const int32_t port = FreePort();
    ASSERT_NE(port, 0);
    ViewerProcess viewer("debug", port,
                         {"-f", kSteppedData, "-r", "none", "-m", "none", "-CC", (Folder() / "core").string()});
    ASSERT_TRUE(viewer.WaitForLog(kWaiting)) << viewer.Log();
    const std::string breakpoint =
        "<SetBreakpoints=<Breakpoint=<Source=\"" + kSteppedSource + "\"><Line=10>>>";

    RecordingEnd editor;
    ASSERT_TRUE(StartSteppedSession(editor, port, breakpoint)) << viewer.Log();
    ASSERT_TRUE(WaitForText(editor, viewer, SourceAt(10))) << viewer.Log() << ::testing::PrintToString(editor.Texts());
    // The pause came with the call stack (OnUpdate current) and the locals
    // of the paused line.
    auto received = [&](const char* start, const std::string& part) {
        for (const std::string& text : editor.Texts())
            if (text.rfind(start, 0) == 0 && text.find(part) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(received("<SetCallStack=", "<Function=\"OnUpdate\"><Line=10><IsCurrent>"))
        << ::testing::PrintToString(editor.Texts());
    EXPECT_TRUE(received("<SetStackFrameLocals=", "<Variable=<Name=\"project\">\n<ScriptType=\"Instance\">\n"
                                                   "<Type=\"Project\">\n"))
        << ::testing::PrintToString(editor.Texts());

    // Into Twice (its call, then its line), then out to OnUpdate's next line.
    editor.SendText(editor.lastPeer, "<StepInto>");
    ASSERT_TRUE(WaitForText(editor, viewer, SourceAt(18))) << viewer.Log();
    editor.SendText(editor.lastPeer, "<StepOver>");
    ASSERT_TRUE(WaitForText(editor, viewer, SourceAt(18), 2)) << viewer.Log();
    EXPECT_TRUE(received("<SetStackFrameLocals=", "<Variable=<Name=\"n\">\n<ScriptType=\"Integer\">\n"
                                                   "<Type=\"Integer\">\n<ValueString=\"1\">\n>"))
        << ::testing::PrintToString(editor.Texts());
    editor.SendText(editor.lastPeer, "<StepOut>");
    ASSERT_TRUE(WaitForText(editor, viewer, SourceAt(11))) << viewer.Log();
    EXPECT_EQ(DebugSources(editor), (std::vector<std::string>{SourceAt(10), SourceAt(18), SourceAt(18), SourceAt(11)}));

    // Without the breakpoint the project plays on and ends its session.
    editor.SendText(editor.lastPeer, "<SetBreakpoints>");
    editor.SendText(editor.lastPeer, "<Resume>");
    ASSERT_TRUE(WaitForText(editor, viewer, "<EndSession>")) << viewer.Log();
    ASSERT_TRUE(Leave(editor));
    ASSERT_TRUE(viewer.WaitForLog(kLost)) << viewer.Log();

    // The next editor leaves while the script is held.
    RecordingEnd hasty;
    ASSERT_TRUE(StartSteppedSession(hasty, port, breakpoint)) << viewer.Log();
    ASSERT_TRUE(WaitForText(hasty, viewer, SourceAt(10))) << viewer.Log();
    ASSERT_TRUE(Leave(hasty));
    ASSERT_TRUE(viewer.WaitForLog(kLost, {}, 2)) << viewer.Log();
    ASSERT_TRUE(viewer.WaitForLog("[H] Closing session.\n", {}, 2)) << viewer.Log();

    // The one after it sets nothing and is never stopped.
    RecordingEnd next;
    ASSERT_TRUE(StartSteppedSession(next, port, "<SetBreakpoints>")) << viewer.Log();
    ASSERT_TRUE(WaitForText(next, viewer, "<EndSession>")) << viewer.Log();
    EXPECT_TRUE(DebugSources(next).empty()) << ::testing::PrintToString(next.Texts());
    ASSERT_TRUE(Leave(next));
    EXPECT_EQ(viewer.Stop(), 0) << viewer.Log();
    EXPECT_EQ(viewer.Log().find("Closing session due to script exception"), std::string::npos) << viewer.Log();
}

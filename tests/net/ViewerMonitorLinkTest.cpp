// The viewer's editor link on a real viewer object: what the editor's
// commands change in the viewer, over loopback.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "NetTestSupport.h"
#include "core/nMetaTag.h"
#include "viewer/ViewerBase.h"
#include "viewer/network/ViewerBaseMonitorServer.h"

using nettest::PumpUntil;
using nettest::RecordingEnd;

namespace {

// A viewer without output: only its state is looked at.
class BareViewer : public Bv::ViewerBase
{
public:
    // Every output hook is stubbed: the opening and creating calls return false, message pumping
    // returns true and popups are dropped, so the tests only read the viewer's fields.
    bool OpenDisplay() override { return false; }
    bool OpenMixer() override { return false; }
    bool PumpMessages() override { return true; }
    void ShowLogPopup(Bv::LogPopupSink::Type, const char*) override {}
    bool CreateRenderer() override { return false; }
    bool CreateMixer() override { return false; }
};

// Member order matters here: log is built first and destroyed last, so it captures the whole test,
// and viewer exists before link, which is constructed from it.
class LinkOnViewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The environment's port overrides the one passed to StartServer (see the last test), so a
        // leftover value would move the link off the port asked for here.
        unsetenv("ZEDEZIV_REMOTE_PORT");
        ASSERT_TRUE(link.StartServer("127.0.0.1", 0));
        port = link.GetServer().GetHostPort();
        ASSERT_NE(port, 0);
        ASSERT_TRUE(editor.Connect("127.0.0.1", port));
        // The link speaks first on connection; after the greeting its reply makes two messages,
        // and only then does it report a controller.
        ASSERT_TRUE(Pump([&] { return editor.messages.size() == 1; }));
        editor.SendText(editor.lastPeer, "<HelloMonitor=<Version=1>>");
        ASSERT_TRUE(Pump([&] { return editor.messages.size() == 2; }));
        ASSERT_TRUE(link.HasController());
    }
    template <typename Condition>
    bool Pump(Condition condition)
    {
        // Both ends live on this thread, so each pass must service both or neither side's packets
        // move.
        return PumpUntil({&link.GetServer(), &editor}, condition);
    }
    // Sends a command and then one that is answered: once the answer is
    // back, the first command has been handled.
    bool SendAndSync(const char* text)
    {
        // Works because the link handles commands in arrival order: a bare "<SetSessionInput>" is
        // always answered, so any new message proves the first command ran.
        const size_t before = editor.messages.size();
        editor.SendText(editor.lastPeer, text);
        editor.SendText(editor.lastPeer, "<SetSessionInput>");
        return Pump([&] { return editor.messages.size() > before; });
    }

    CapturedLog log;
    BareViewer viewer;
    Bv::ViewerMonitorLink link{viewer};
    RecordingEnd editor;
    int32_t port = 0;
};

TEST_F(LinkOnViewer, SwitchesSetTheViewersFlags)
{
    struct Case
    {
        const char* text;
        bool profiler;
        bool memory;
        bool physics;
    };
    // Rows run in order and flags carry over, e.g. row two keeps the profiler true from row one;
    // "1", "True" and "0.5" set a flag, while "0", a quoted "1" and a bare tag clear it.
    const Case cases[] = {
        {"<ShowPerformanceProfiler=1>", true, false, false},
        {"<ShowMemoryProfiler=True>", true, true, false},
        {"<DebugPhysics=0.5>", true, true, true},
        {"<ShowPerformanceProfiler=0>", false, true, true},
        {"<ShowMemoryProfiler=\"1\">", false, false, true},
        {"<DebugPhysics>", false, false, false},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(SendAndSync(c.text)) << c.text;
        EXPECT_EQ(viewer.settings.showProfiler, c.profiler) << c.text;
        EXPECT_EQ(viewer.settings.showMemoryProfiler, c.memory) << c.text;
        EXPECT_EQ(viewer.settings.debugPhysics, c.physics) << c.text;
    }
}

TEST_F(LinkOnViewer, SessionInputAndStartReachTheViewer)
{
    // A root placed beforehand shows that new input replaces the scene roots instead of adding to
    // them.
    viewer.sceneInput.AddRoot("Stale");
    editor.SendText(editor.lastPeer, "<SetSessionInput=<Environment=<Name=\"demo\">><Scene=<Items>>>");
    // Two messages came from the handshake, so the third is the reply to this input.
    ASSERT_TRUE(Pump([&] { return editor.messages.size() == 3; }));
    EXPECT_EQ(editor.Texts()[2], "<SetSessionInputOK>");
    ASSERT_EQ(viewer.environmentInput.GetRoots().GetCount(), 1u);
    nMetaTag* environment = viewer.environmentInput.GetRoots().GetHead()->value;
    EXPECT_EQ(environment->GetName(), "Environment");
    ASSERT_NE(environment->GetTag("Name"), nullptr);
    EXPECT_EQ(viewer.sceneInput.GetRoots().GetCount(), 1u);
    EXPECT_NE(viewer.sceneInput.GetTag("Scene"), nullptr);
    EXPECT_EQ(viewer.sceneInput.GetTag("Stale"), nullptr);

    // Input without a scene makes the next session a project session.
    ASSERT_TRUE(SendAndSync("<SetSessionInput=<Environment>>"));
    EXPECT_TRUE(viewer.sceneInput.GetRoots().IsEmpty());

    editor.SendText(editor.lastPeer, "<StartSession>");
    // StartSession sends no reply, so the wait is on the viewer's state.
    ASSERT_TRUE(Pump([&] { return viewer.state == Bv::ViewerBase::StateOpenSession; }));

    link.SendEndSession();
    const size_t before = editor.messages.size();
    ASSERT_TRUE(Pump([&] { return editor.messages.size() > before; }));
    EXPECT_EQ(editor.Texts().back(), "<EndSession>");
}

TEST_F(LinkOnViewer, TheLinkReportsTheControllerAndThePortItTried)
{
    // The port reported is the one asked for, here 0, not the one actually bound.
    EXPECT_EQ(link.GetListenPort(), 0);
    editor.DisconnectPeer(editor.lastPeer);
    ASSERT_TRUE(Pump([&] { return !link.HasController(); }));

    // The environment's port wins over the caller's, and is the one reported.
    const int32_t taken = port;
    // The fixture's link still holds this port, so the second server cannot bind it; the 999
    // passed in is ignored, and the log and GetListenPort both show the port from the environment.
    setenv("ZEDEZIV_REMOTE_PORT", std::to_string(taken).c_str(), 1);
    BareViewer other;
    Bv::ViewerMonitorLink second(other);
    EXPECT_FALSE(second.StartServer(nullptr, 999));
    EXPECT_EQ(second.GetListenPort(), taken);
    EXPECT_TRUE(log.Has("Starting server on 127.0.0.1:" + std::to_string(taken)));
    unsetenv("ZEDEZIV_REMOTE_PORT");
}

} // namespace

#pragma once
// Runs the real viewer headless (SDL's offscreen driver on Mesa's llvmpipe)
// on content from tests/data/frames (or the staged demo), drawing through
// the frame-grabbing renderer plug-in, and reads the frames it saved. The
// plug-in takes the frame numbers from ZZ_GRAB_FRAMES ("10" or "1,10": the
// n-th frame shown, from 1) and writes "frame_<n, five digits>.tga" files
// into ZZ_GRAB_FOLDER.
// The fixtures' own scripts end their sessions once their frames are
// played, and "-time_live" only bounds a run gone wrong; the demo, which
// plays on, is given a short one.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../support/ViewerProcess.h"
#include "resources/PictureTGA.h"
#include "resources/nPicture.h"
#include "resources/nPictureFormat.h"

namespace frametest {

inline const std::filesystem::path& OutputFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("zz_frame_tests_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// Removes the output folder when the test program ends; a failure's message
// carries the viewer's log, and a frame that differs from its reference is
// kept among the comparison's candidates.
class OutputCleanup : public ::testing::Environment
{
public:
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(OutputFolder(), ignored);
    }
};

inline const auto* const g_outputCleanup = ::testing::AddGlobalTestEnvironment(new OutputCleanup());

inline std::filesystem::path FramesData()
{
    return std::filesystem::path(ZZ_TEST_DATA_DIR) / "frames";
}

struct FrameRun
{
    zztest::ViewerProcessRun process;
    std::string log; // the "-log_file" content
    std::filesystem::path folder;
    // The viewer found no OpenGL: the frames cannot exist.
    bool noVideo = false;
};

// Plays input from the data folder with extra options, saving the frames
// listed in frames ("10", "1,10"). The options come after the defaults, so
// a later "-C" or "-time_live" replaces them. Signals wait for their text
// in the viewer's log.
inline FrameRun RunForFrames(const std::string& name, const std::string& input, const std::filesystem::path& data,
                             const std::string& frames, const std::vector<std::string>& extra = {},
                             std::vector<zztest::TimedSignal> signals = {})
{
    FrameRun run;
    run.folder = OutputFolder() / name;
    std::filesystem::remove_all(run.folder);
    std::filesystem::create_directories(run.folder);
    const std::filesystem::path log = run.folder / "viewer.log";
    std::vector<std::string> args = {input,
                                     "-time_live", "120",
                                     "-log_file", log.string(),
                                     "-no_log_popup",
                                     "-f", data.string(),
                                     "-CC", ZZ_BIN_DIR "/../core",
                                     // The display's size and the renderer settings.
                                     "-MD", FramesData().string(), "@frames/",
                                     "-C", "@frames/engine.cfg",
                                     "-r", "@test_plugins/zz_plugin_frame_grab.so",
                                     "-m", "none"};
    args.insert(args.end(), extra.begin(), extra.end());
    run.process = zztest::RunViewerProcess(args,
                                           {{"SDL_VIDEODRIVER", "offscreen"},
                                            {"ZZ_GRAB_FRAMES", frames},
                                            {"ZZ_GRAB_FOLDER", run.folder.string()}},
                                           run.folder / "viewer.out", 240, std::move(signals), log);
    run.log = zztest::ReadWholeFile(log);
    run.noVideo = run.log.find("[!] Could not create output window: ") != std::string::npos;
    return run;
}

// Frame n of a run as RGBA8; false when it was not saved or cannot be read.
inline bool LoadFrame(const FrameRun& run, int n, nPicture& frame)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%05d.tga", n);
    const std::string bytes = zztest::ReadWholeFile(run.folder / name);
    return !bytes.empty() &&
           DecodePictureTGA(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), frame) &&
           frame.Convert(nPictureFormat::RGBA8);
}

// Every "[!]" line of a log, for a failure message; empty when there is none.
inline std::string ErrorLines(const std::string& log)
{
    std::string errors;
    size_t start = 0;
    while (start < log.size())
    {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        if (log.compare(start, 3, "[!]") == 0)
            errors += log.substr(start, end - start + 1);
        start = end + 1;
    }
    return errors;
}

} // namespace frametest

// A run that found no OpenGL skips its test; any other failure to play
// fails it with the viewer's log.
#define ZZ_EXPECT_PLAYED(run)                                                                                  \
    do                                                                                                         \
    {                                                                                                          \
        if ((run).noVideo)                                                                                     \
            GTEST_SKIP() << "no OpenGL video: " << (run).log;                                                  \
        ASSERT_TRUE((run).process.finished) << (run).log;                                                      \
        ASSERT_EQ((run).process.exitCode, 0) << (run).process.output << (run).log;                            \
        EXPECT_EQ(frametest::ErrorLines((run).log), "") << (run).log;                                          \
    } while (0)

// Texture uploads through the OpenGL renderer against the bare calls on the
// same bytes: Upload of 1024 x 1024 RGBA8 on its single-level path (ours)
// against glGenTextures, glTexImage2D and glDeleteTextures (theirs), and
// UpdateRect of 256 x 256 against glTexSubImage2D; each round ends with
// glFinish. The ratios are ours / theirs, the goal figures from alternating
// rounds; the goal is at most 1.1. The time of a whole mip chain built on the
// CPU is printed beside them.
//
// Runs on SDL's offscreen video (Mesa llvmpipe) unless SDL_VIDEODRIVER says
// otherwise.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "TimeKeepingReporter.h"
#include "core/Log.h"
#include "video/egl_renderer/nEGLRenderer.h"
#include "video/egl_renderer/nEGLTexture.h"

namespace {

constexpr uint32_t kSide = 1024;
constexpr uint32_t kRect = 256;

struct Device
{
    Device()
    {
        // The last argument, 0, keeps an SDL_VIDEODRIVER that is already set.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        renderer = std::make_unique<nEGLRenderer>();
        renderer->SetHiddenOutput(true);
        // When this fails, every benchmark skips with "no OpenGL" and PrintAlternatingRounds
        // prints nothing.
        ready = renderer->Open(64, 64, 32, false, nullptr);
        pixels.resize(size_t(kSide) * kSide * 4);
        // Each byte is the low 8 bits of i * 31 + (i >> 12). For example, i = 1 gives 31, and i =
        // 4096 gives 126977, whose low byte is 1.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 31 + (i >> 12));
    }

    // Members are built in declaration order, so log exists before the renderer is opened and is
    // destroyed after it.
    zzbench::SilentLog log;
    std::unique_ptr<nEGLRenderer> renderer;
    std::vector<uint8_t> pixels;
    bool ready = false;
};

Device& GetDevice()
{
    // A function-local static: built on first use and shared by every benchmark and by main's
    // follow-up rounds.
    static Device device;
    return device;
}

nEGLTexture* NewTexture(Device& device)
{
    // The extra reference is the caller's to Release.
    auto* texture = static_cast<nEGLTexture*>(device.renderer->NewTexture("bench"));
    texture->AddRef();
    return texture;
}

void OursUpload(Device& device, nEGLTexture* texture)
{
    // glFinish makes the timing include the driver's work, not only the queued call.
    texture->Upload(device.pixels.data(), kSide, kSide, 0, 0, nRenderTexture::UploadRenderTarget);
    glFinish();
}

void TheirsUpload(Device& device, GLuint& name)
{
    // name starts at 0, so the first call deletes nothing. Each later call frees the previous
    // texture, so only one is alive; the caller deletes the last.
    if (name)
        glDeleteTextures(1, &name);
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, device.pixels.data());
    glFinish();
}

// The targets of the rectangle updates: a texture of each side, sized once.
nEGLTexture* OursRectTarget(Device& device)
{
    nEGLTexture* texture = NewTexture(device);
    // Null pixels allocate the 1024 x 1024 storage once, so each timed UpdateRect only writes into
    // it.
    texture->Upload(nullptr, kSide, kSide, 0, 0, nRenderTexture::UploadRenderTarget);
    return texture;
}

GLuint TheirsRectTarget()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return name;
}

void OursRect(Device& device, nEGLTexture* texture)
{
    // The 256 x 256 rectangle at (128, 256) ends at (384, 512), inside the 1024 x 1024 target. The
    // arguments match TheirsRect.
    texture->UpdateRect(device.pixels.data(), kRect, kRect, 128, 256, 0);
    glFinish();
}

void TheirsRect(Device& device, GLuint name)
{
    glBindTexture(GL_TEXTURE_2D, name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 128, 256, kRect, kRect, GL_RGBA, GL_UNSIGNED_BYTE, device.pixels.data());
    glFinish();
}

void BM_Ours_Upload(benchmark::State& state)
{
    Device& device = GetDevice();
    if (!device.ready)
        return state.SkipWithError("no OpenGL");
    nEGLTexture* texture = NewTexture(device);
    for (auto _ : state)
        OursUpload(device, texture);
    texture->Release();
}

void BM_Theirs_Upload(benchmark::State& state)
{
    Device& device = GetDevice();
    if (!device.ready)
        return state.SkipWithError("no OpenGL");
    GLuint name = 0;
    for (auto _ : state)
        TheirsUpload(device, name);
    glDeleteTextures(1, &name);
}

void BM_Ours_UpdateRect(benchmark::State& state)
{
    Device& device = GetDevice();
    if (!device.ready)
        return state.SkipWithError("no OpenGL");
    nEGLTexture* texture = OursRectTarget(device);
    for (auto _ : state)
        OursRect(device, texture);
    texture->Release();
}

void BM_Theirs_UpdateRect(benchmark::State& state)
{
    Device& device = GetDevice();
    if (!device.ready)
        return state.SkipWithError("no OpenGL");
    GLuint name = TheirsRectTarget();
    for (auto _ : state)
        TheirsRect(device, name);
    glDeleteTextures(1, &name);
}

// The goal figures: the two sides alternate in short rounds, each round
// starting with the other side, and the median ratio counts; separately
// timed runs this close mostly measure the machine's drift between them.
void PrintAlternatingRounds()
{
    Device& device = GetDevice();
    if (!device.ready)
        return;
    constexpr int kRounds = 15;
    // Each round times runs calls of each side through Seconds. AlternateRounds reports the median
    // ratio and times in seconds, which are scaled by 1e6 to microseconds.
    auto compare = [](const char* label, auto ours, auto theirs, int runs) {
        const zzbench::RoundsResult result = zzbench::AlternateRounds(
            kRounds, [&] { return zzbench::Seconds(ours, runs); }, [&] { return zzbench::Seconds(theirs, runs); });
        std::printf("%-30s ours / theirs = %.3f (%.1f us vs %.1f us; goal <= 1.1), median of %d alternating rounds\n",
                    label, result.ratio, result.ours * 1e6, result.theirs * 1e6, kRounds);
    };
    nEGLTexture* texture = NewTexture(device);
    GLuint name = 0;
    // Upload rounds are 20 calls per side; the smaller rectangle update gets 200.
    compare(
        "Upload 1024x1024, one level", [&] { OursUpload(device, texture); }, [&] { TheirsUpload(device, name); }, 20);
    // The upload objects are freed before the rectangle targets are made, so one pair is alive at
    // a time.
    texture->Release();
    glDeleteTextures(1, &name);
    texture = OursRectTarget(device);
    name = TheirsRectTarget();
    compare("UpdateRect 256x256", [&] { OursRect(device, texture); }, [&] { TheirsRect(device, name); }, 200);
    texture->Release();
    glDeleteTextures(1, &name);
}

void BM_Ours_MipChain(benchmark::State& state)
{
    Device& device = GetDevice();
    if (!device.ready)
        return state.SkipWithError("no OpenGL");
    nEGLTexture* texture = NewTexture(device);
    for (auto _ : state)
    {
        // Flags 0 instead of UploadRenderTarget. main compares this time against BM_Ours_Upload.
        texture->Upload(device.pixels.data(), kSide, kSide, 0, 0, 0);
        glFinish();
    }
    texture->Release();
}

BENCHMARK(BM_Ours_Upload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Theirs_Upload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_UpdateRect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Theirs_UpdateRect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_MipChain)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The reporter keeps each benchmark's time, so main can form ratios after the run.
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const struct
    {
        const char* label;
        const char* ours;
        const char* theirs;
    } pairs[] = {
        {"Upload 1024x1024, one level", "BM_Ours_Upload", "BM_Theirs_Upload"},
        {"UpdateRect 256x256", "BM_Ours_UpdateRect", "BM_Theirs_UpdateRect"},
    };
    for (const auto& pair : pairs)
    {
        double ratio = 0.0, ours = 0.0, theirs = 0.0;
        // A line is printed only when Ratio returns true for the pair.
        if (reporter.Ratio(pair.ours, pair.theirs, ratio, ours, theirs))
            std::printf("%-30s ours / theirs = %.3f (%.1f us vs %.1f us; goal <= 1.1)\n", pair.label, ratio, ours,
                        theirs);
    }
    double chain = 0.0, single = 0.0, ratio = 0.0;
    // The chain is passed as ours and the single level as theirs, so the ratio is chain time over
    // single-level time.
    if (reporter.Ratio("BM_Ours_MipChain", "BM_Ours_Upload", ratio, chain, single))
        std::printf("%-30s %.3f times the single level\n", "Upload with its mip chain", ratio);
    // Runs after the separately timed benchmarks, sharing the same Device.
    PrintAlternatingRounds();
    benchmark::Shutdown();
    return 0;
}

// Picture operations against well-known alternatives on the same input:
// Resize vs stb_image_resize, Convert vs memcpy, JPEG decoding through our
// codec vs libjpeg-turbo called directly. Each "Ours" benchmark runs after its
// reference and reports the time ratio as the counter "x_reference"
// (goals: resize <= 1.0, JPEG <= 1.05, conversions <= 2); the JPEG goal is
// read from JpegAlternating, the two decoders in alternating rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <stb_image_resize.h>

#include "BenchSupport.h"
#include "core/Log.h"
#include "resources/PictureJpeglibCodec.h"
#include "resources/nPicture.h"

namespace {

std::map<std::string, double>& ReferenceTimes()
{
    static std::map<std::string, double> times;
    return times;
}

// Times the loop body per iteration with a steady clock.
template <class Body>
double TimeLoop(benchmark::State& state, Body body)
{
    const auto start = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state)
    {
        body();
        ++n;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return n ? elapsed.count() / double(n) : 0.0;
}

void Reference(benchmark::State& state, const std::string& key, double seconds)
{
    ReferenceTimes()[key] = seconds;
    state.counters["x_reference"] = 1.0;
}

void Ours(benchmark::State& state, const std::string& key, double seconds)
{
    const auto it = ReferenceTimes().find(key);
    if (it != ReferenceTimes().end() && it->second > 0)
    {
        state.counters["x_reference"] = seconds / it->second;
    }
}

void MakePicture(nPicture& p, uint32_t w, uint32_t h)
{
    p.Alloc(w, h, nPictureFormat::RGBA8);
    for (uint64_t i = 0; i < p.GetByteSize(); ++i)
        p.GetBuffer()[i] = uint8_t((i * 131) ^ (i >> 9));
}

void ResizeStb(benchmark::State& state)
{
    const uint32_t to = uint32_t(state.range(0));
    nPicture source;
    MakePicture(source, 512, 512);
    std::vector<uint8_t> out(size_t(to) * to * 4);
    const double t = TimeLoop(state, [&] {
        stbir_resize_uint8(source.GetBuffer(), 512, 512, 0, out.data(), int(to), int(to), 0, 4);
        benchmark::DoNotOptimize(out.data());
    });
    Reference(state, "resize " + std::to_string(to), t);
}

void ResizeOurs(benchmark::State& state)
{
    const uint32_t to = uint32_t(state.range(0));
    nPicture source, work;
    MakePicture(source, 512, 512);
    const double t = TimeLoop(state, [&] {
        work.Copy(source);
        work.Resize(to, to);
        benchmark::DoNotOptimize(work.GetBuffer());
    });
    Ours(state, "resize " + std::to_string(to), t);
}

// Conversions against memcpy over the same bytes. Both sides copy between
// two distinct buffers of the same sizes, touched before timing starts, so
// neither gets a cache or page-fault advantage: the reference copies as many
// bytes as the larger of the two pictures.
struct ConvertCase
{
    const char* name;
    const nPictureFormat* from;
    const nPictureFormat* to;
};

const ConvertCase kConvertCases[] = {
    {"RGBA8 to BGRA8", &nPictureFormat::RGBA8, &nPictureFormat::BGRA8},
    {"RGB8 to RGBA8", &nPictureFormat::RGB8, &nPictureFormat::RGBA8},
    {"RGBA8 to RGB8", &nPictureFormat::RGBA8, &nPictureFormat::RGB8},
    {"BGR8 to RGBA8", &nPictureFormat::BGR8, &nPictureFormat::RGBA8},
    {"ARGB8 to BGRA8", &nPictureFormat::ARGB8, &nPictureFormat::BGRA8},
    {"RGB8 to BGR8", &nPictureFormat::RGB8, &nPictureFormat::BGR8},
    // Channels narrower than a byte: per-lane shifts on the vector levels,
    // the masks (with byte tables) on the plain one.
    {"RGB565 to RGBA8", &nPictureFormat::RGB565, &nPictureFormat::RGBA8},
    {"RGBA4 to BGRA8", &nPictureFormat::RGBA4, &nPictureFormat::BGRA8},
    {"RGBA8 to RGB565", &nPictureFormat::RGBA8, &nPictureFormat::RGB565},
    {"RGB555 to RGBA4", &nPictureFormat::RGB555, &nPictureFormat::RGBA4},
};

constexpr uint32_t kConvertSide = 1024;

struct ConvertBuffers
{
    explicit ConvertBuffers(const ConvertCase& c)
    {
        const uint64_t pixels = uint64_t(kConvertSide) * kConvertSide;
        source.resize(pixels * c.from->GetBytesPerPixel());
        target.resize(pixels * c.to->GetBytesPerPixel(), 1);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t((i * 131) ^ (i >> 9));
    }
    std::vector<uint8_t> source, target;
};

void ConvertMemcpy(benchmark::State& state)
{
    const ConvertCase& c = kConvertCases[state.range(0)];
    const uint64_t pixels = uint64_t(kConvertSide) * kConvertSide;
    const size_t bytes = size_t(pixels * std::max(c.from->GetBytesPerPixel(), c.to->GetBytesPerPixel()));
    std::vector<uint8_t> source(bytes, 3), target(bytes, 1);
    const double t = TimeLoop(state, [&] {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    });
    state.SetLabel(c.name);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    Reference(state, std::string("convert ") + c.name, t);
}

// The second argument caps the kernel level (0 plain loops, 1 SSSE3, 2 AVX2;
// clamped to what the processor has, shown in the label).
void ConvertOurs(benchmark::State& state)
{
    const ConvertCase& c = kConvertCases[state.range(0)];
    const int level = nPictureFormat::SetConvertLevel(int(state.range(1)));
    ConvertBuffers buffers(c);
    const uint64_t pixels = uint64_t(kConvertSide) * kConvertSide;
    const double t = TimeLoop(state, [&] {
        nPictureFormat::ConvertPixels(buffers.source.data(), *c.from, buffers.target.data(), *c.to, pixels);
        benchmark::ClobberMemory();
    });
    nPictureFormat::SetConvertLevel(nPictureFormat::GetBestConvertLevel());
    state.SetLabel(std::string(c.name) + ", level " + std::to_string(level));
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::max(buffers.source.size(), buffers.target.size())));
    Ours(state, std::string("convert ") + c.name, t);
}

// In place through the picture: reads and writes the same 4 MB, as much
// traffic as the reference's copy of 4 MB into another buffer.
void ConvertSwapInPlaceOurs(benchmark::State& state)
{
    nPicture p;
    MakePicture(p, kConvertSide, kConvertSide);
    bool flip = false;
    const double t = TimeLoop(state, [&] {
        p.Convert(flip ? nPictureFormat::RGBA8 : nPictureFormat::BGRA8);
        flip = !flip;
        benchmark::ClobberMemory();
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.GetByteSize()));
    Ours(state, std::string("convert ") + kConvertCases[0].name, t);
}

std::vector<uint8_t>& TestJpeg()
{
    static std::vector<uint8_t> jpeg;
    if (jpeg.empty())
    {
        nPicture p;
        p.Alloc(1024, 768, nPictureFormat::RGBA8);
        for (uint32_t y = 0; y < 768; ++y)
            for (uint32_t x = 0; x < 1024; ++x)
            {
                uint8_t* px = p.GetBuffer() + (size_t(y) * 1024 + x) * 4;
                px[0] = uint8_t(x / 4);
                px[1] = uint8_t(y / 3);
                px[2] = uint8_t(128 + 120 * std::sin((x + y) / 17.0));
                px[3] = 255;
            }
        Bv::PictureJpeglibCodec::Encode(p, jpeg);
    }
    return jpeg;
}

void DecodeDirect(const std::vector<uint8_t>& jpeg)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    // A new image per decode, as any decoder that hands out pictures makes.
    uint8_t* out = static_cast<uint8_t*>(std::malloc(size_t(info.output_width) * info.output_height * 4));
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = out + size_t(info.output_scanline) * info.output_width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(out);
    std::free(out);
}

void DecodeOurs(const std::vector<uint8_t>& jpeg)
{
    nPicture p;
    Bv::PictureJpeglibCodec::Decode(jpeg.data(), jpeg.size(), p);
    benchmark::DoNotOptimize(p.GetBuffer());
}

void JpegDirect(benchmark::State& state)
{
    const std::vector<uint8_t>& jpeg = TestJpeg();
    Reference(state, "jpeg decode", TimeLoop(state, [&] { DecodeDirect(jpeg); }));
}

void JpegOurs(benchmark::State& state)
{
    const std::vector<uint8_t>& jpeg = TestJpeg();
    Ours(state, "jpeg decode", TimeLoop(state, [&] { DecodeOurs(jpeg); }));
}

// The JPEG goal figure: both decoders do the same library work, so two
// separately timed runs mostly measure the machine's drift between them.
// Here they alternate in short rounds and the median ratio counts.
void JpegAlternating(benchmark::State& state)
{
    const std::vector<uint8_t>& jpeg = TestJpeg();
    zzbench::RoundsResult result;
    for (auto _ : state)
        result = zzbench::AlternateRounds(
            21, [&] { return zzbench::Seconds([&] { DecodeOurs(jpeg); }, 5); },
            [&] { return zzbench::Seconds([&] { DecodeDirect(jpeg); }, 5); });
    state.counters["x_reference"] = result.ratio;
}

} // namespace

BENCHMARK(ResizeStb)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeOurs)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertMemcpy)->DenseRange(0, int(std::size(kConvertCases)) - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ConvertOurs)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(std::size(kConvertCases)) - 1, 1), {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ConvertSwapInPlaceOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(JpegDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegAlternating)->Iterations(1)->Unit(benchmark::kMillisecond);

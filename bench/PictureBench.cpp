// Picture operations against well-known alternatives on the same input:
// Resize vs stb_image_resize, Convert vs memcpy, JPEG decoding through our
// codec vs libjpeg-turbo called directly. Each "Ours" benchmark runs after its
// reference and reports the time ratio as the counter "x_reference"
// (goals: resize <= 1.0, JPEG <= 1.05, conversions <= 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <stb_image_resize.h>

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

void ConvertMemcpy(benchmark::State& state)
{
	nPicture source;
	MakePicture(source, 1024, 1024);
	std::vector<uint8_t> out(source.GetByteSize());
	const double t = TimeLoop(state, [&] {
		std::memcpy(out.data(), source.GetBuffer(), out.size());
		benchmark::ClobberMemory();
	});
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
	Reference(state, "convert", t);
}

void ConvertSwapOurs(benchmark::State& state)
{
	nPicture p;
	MakePicture(p, 1024, 1024);
	bool flip = false;
	const double t = TimeLoop(state, [&] {
		p.Convert(flip ? nPictureFormat::RGBA8 : nPictureFormat::BGRA8);
		flip = !flip;
		benchmark::ClobberMemory();
	});
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.GetByteSize()));
	Ours(state, "convert", t);
}

void ConvertGeneralOurs(benchmark::State& state)
{
	nPicture source, work;
	MakePicture(source, 1024, 1024);
	source.Convert(nPictureFormat::RGB8);
	const double t = TimeLoop(state, [&] {
		work.Copy(source);
		work.Convert(nPictureFormat::RGBA8);
		benchmark::ClobberMemory();
	});
	Ours(state, "convert", t);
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

void JpegDirect(benchmark::State& state)
{
	const std::vector<uint8_t>& jpeg = TestJpeg();
	std::vector<uint8_t> out;
	const double t = TimeLoop(state, [&] {
		jpeg_decompress_struct info;
		jpeg_error_mgr error;
		info.err = jpeg_std_error(&error);
		jpeg_create_decompress(&info);
		jpeg_mem_src(&info, jpeg.data(), jpeg.size());
		jpeg_read_header(&info, TRUE);
		info.out_color_space = JCS_EXT_RGBA;
		jpeg_start_decompress(&info);
		out.resize(size_t(info.output_width) * info.output_height * 4);
		while (info.output_scanline < info.output_height)
		{
			JSAMPROW row = out.data() + size_t(info.output_scanline) * info.output_width * 4;
			jpeg_read_scanlines(&info, &row, 1);
		}
		jpeg_finish_decompress(&info);
		jpeg_destroy_decompress(&info);
		benchmark::DoNotOptimize(out.data());
	});
	Reference(state, "jpeg decode", t);
}

void JpegOurs(benchmark::State& state)
{
	const std::vector<uint8_t>& jpeg = TestJpeg();
	const double t = TimeLoop(state, [&] {
		nPicture p;
		Bv::PictureJpeglibCodec::Decode(jpeg.data(), jpeg.size(), p);
		benchmark::DoNotOptimize(p.GetBuffer());
	});
	Ours(state, "jpeg decode", t);
}

} // namespace

BENCHMARK(ResizeStb)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeOurs)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(ConvertSwapOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(ConvertGeneralOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(JpegDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegOurs)->Unit(benchmark::kMillisecond);

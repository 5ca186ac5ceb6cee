#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "PictureTestSupport.h"

namespace {

// Formats whose channels are whole bytes take specialised loops; the mask
// path is the reference they must match byte for byte.
struct NamedFormat
{
	const char* name;
	nPictureFormat format;
};

std::vector<NamedFormat> ByteFormats()
{
	return {
		{"RGBA8", nPictureFormat::RGBA8},
		{"BGRA8", nPictureFormat::BGRA8},
		{"ARGB8", nPictureFormat::ARGB8},
		{"RGB8", nPictureFormat::RGB8},
		{"BGR8", nPictureFormat::BGR8},
		// Whole-byte layouts without a loop of their own.
		{"ABGR8", nPictureFormat(1, 0x000000ffu, 0xff000000u, 0x00ff0000u, 0x0000ff00u, 32, false)},
		{"XRGB8", nPictureFormat(1, 0, 0x0000ff00u, 0x00ff0000u, 0xff000000u, 32, false)},
		{"GRB8", nPictureFormat(1, 0, 0x0000ff00u, 0x000000ffu, 0x00ff0000u, 24, false)},
		// Not whole bytes: always the mask path.
		{"RGB565", nPictureFormat::RGB565},
		{"RGBA4", nPictureFormat::RGBA4},
	};
}

// Pixel counts around the loops' block sizes (4 and 16), the room the wide
// kernels keep past a block (18) and their tails.
const uint64_t kCounts[] = {1, 2, 3, 4, 5, 7, 15, 16, 17, 18, 19, 31, 33, 34, 35, 50, 64, 101, 258};

constexpr uint8_t kGuard = 0xcd;

// Runs the body once per kernel set this processor has, then restores the
// best one.
template <class Body>
void ForEachConvertLevel(Body body)
{
	const int best = nPictureFormat::GetBestConvertLevel();
	for (int level = nPictureFormat::ConvertPlain; level <= best; ++level)
	{
		ASSERT_EQ(nPictureFormat::SetConvertLevel(level), level);
		ASSERT_EQ(nPictureFormat::GetConvertLevel(), level);
		SCOPED_TRACE("kernel level " + std::to_string(level));
		body();
	}
	nPictureFormat::SetConvertLevel(best);
}

TEST(PictureFormatConversion, LevelsAreClampedToTheProcessor)
{
	const int best = nPictureFormat::GetBestConvertLevel();
	EXPECT_EQ(nPictureFormat::SetConvertLevel(best + 5), best);
	EXPECT_EQ(nPictureFormat::SetConvertLevel(-3), int(nPictureFormat::ConvertPlain));
	EXPECT_EQ(nPictureFormat::GetConvertLevel(), int(nPictureFormat::ConvertPlain));
	nPictureFormat::SetConvertLevel(best);
}

TEST(PictureFormatConversion, SpecialisedLoopsMatchTheMaskPath)
{
	ForEachConvertLevel([] {
		std::mt19937 random(1234);
		const std::vector<NamedFormat> formats = ByteFormats();
		for (const NamedFormat& from : formats)
			for (const NamedFormat& to : formats)
				for (uint64_t count : kCounts)
				{
					const size_t sb = from.format.GetBytesPerPixel(), tb = to.format.GetBytesPerPixel();
					std::vector<uint8_t> source(count * sb);
					for (uint8_t& b : source)
						b = uint8_t(random());
					// One guard byte past the end shows a write beyond the last pixel.
					std::vector<uint8_t> fast(count * tb + 1, kGuard), reference(count * tb + 1, kGuard);
					ASSERT_TRUE(nPictureFormat::ConvertPixels(source.data(), from.format, fast.data(), to.format, count));
					ASSERT_TRUE(
						nPictureFormat::ConvertPixelsByMasks(source.data(), from.format, reference.data(), to.format, count));
					ASSERT_EQ(fast, reference) << from.name << " -> " << to.name << ", " << count << " pixels";
					EXPECT_EQ(fast.back(), kGuard);

					if (sb == tb)
					{
						// Same depth: converting where the bytes are gives the same result.
						std::vector<uint8_t> inPlace = source;
						ASSERT_TRUE(nPictureFormat::ConvertPixels(inPlace.data(), from.format, inPlace.data(), to.format, count));
						reference.pop_back();
						EXPECT_EQ(inPlace, reference) << from.name << " -> " << to.name << " in place, " << count;
					}
				}
	});
}

TEST(PictureFormatConversion, PicturesConvertThroughTheSameLoops)
{
	// A picture of random pixels converted along a chain of formats ends where
	// the mask path alone ends.
	std::mt19937 random(99);
	nPicture picture;
	ASSERT_TRUE(picture.Alloc(37, 5, nPictureFormat::RGBA8));
	for (uint64_t i = 0; i < picture.GetByteSize(); ++i)
		picture.GetBuffer()[i] = uint8_t(random());
	std::vector<uint8_t> reference = PictureBytes(picture);
	nPictureFormat current = nPictureFormat::RGBA8;
	const nPictureFormat chain[] = {nPictureFormat::BGRA8, nPictureFormat::ARGB8, nPictureFormat::BGR8, nPictureFormat::RGBA8,
	                                nPictureFormat::RGB8,  nPictureFormat::BGRA8, nPictureFormat::RGB565, nPictureFormat::RGBA8};
	const uint64_t pixels = 37 * 5;
	for (const nPictureFormat& next : chain)
	{
		std::vector<uint8_t> converted(pixels * next.GetBytesPerPixel());
		ASSERT_TRUE(nPictureFormat::ConvertPixelsByMasks(reference.data(), current, converted.data(), next, pixels));
		reference = converted;
		current = next;
		ASSERT_TRUE(picture.Convert(next)) << next.GetName().GetText();
		ASSERT_EQ(PictureBytes(picture), reference) << next.GetName().GetText();
	}
	// Alpha was dropped on the way (RGB8), so the last RGBA8 holds zero alpha.
	for (uint64_t i = 0; i < pixels; ++i)
		EXPECT_EQ(picture.GetBuffer()[i * 4 + 3], 0u);
}

TEST(PictureFormatConversion, RefusesFloatAndOddDepths)
{
	uint8_t source[12] = {}, target[12] = {};
	const nPictureFormat odd(1, 0, 0x3f, 0xfc0, 0x3f000, 18, false);
	EXPECT_FALSE(nPictureFormat::ConvertPixels(source, nPictureFormat::RGBFloat, target, nPictureFormat::RGBA8, 1));
	EXPECT_FALSE(nPictureFormat::ConvertPixels(source, nPictureFormat::RGBA8, target, nPictureFormat::RGBFloat, 1));
	EXPECT_FALSE(nPictureFormat::ConvertPixels(source, odd, target, nPictureFormat::RGBA8, 1));
	EXPECT_FALSE(nPictureFormat::ConvertPixels(nullptr, nPictureFormat::RGBA8, target, nPictureFormat::BGRA8, 1));
	// Nothing to do is not a failure.
	EXPECT_TRUE(nPictureFormat::ConvertPixels(nullptr, nPictureFormat::RGBA8, nullptr, nPictureFormat::BGRA8, 0));
}

} // namespace

namespace {

TEST(PictureFormatConversion, EverySixteenBitValueConvertsAloneAsInBulk)
{
	// Large conversions from 16-bit pixels take a table path; one pixel at a
	// time takes the per-channel arithmetic. Every value must agree.
	const nPictureFormat sources[] = {nPictureFormat::RGB565, nPictureFormat::RGB555, nPictureFormat::RGBA4};
	const nPictureFormat targets[] = {nPictureFormat::RGBA8, nPictureFormat::BGR8, nPictureFormat::RGB565, nPictureFormat::RGBA4,
	                                  nPictureFormat(1, 0, 0xe0u, 0x1cu, 0x03u, 8, false)};
	std::vector<uint8_t> values(65536 * 2);
	for (uint32_t v = 0; v < 65536; ++v)
	{
		values[2 * v] = uint8_t(v);
		values[2 * v + 1] = uint8_t(v >> 8);
	}
	for (const nPictureFormat& from : sources)
		for (const nPictureFormat& to : targets)
		{
			SCOPED_TRACE(std::string(from.GetName().GetText()) + " to " + to.GetName().GetText());
			const uint32_t bytes = to.bitsPerPixel / 8;
			std::vector<uint8_t> bulk(65536 * bytes + 1, kGuard), single(bytes + 1, kGuard);
			ASSERT_TRUE(nPictureFormat::ConvertPixels(values.data(), from, bulk.data(), to, 65536));
			EXPECT_EQ(bulk.back(), kGuard);
			uint32_t mismatches = 0;
			for (uint32_t v = 0; v < 65536 && mismatches < 5; ++v)
			{
				ASSERT_TRUE(nPictureFormat::ConvertPixels(values.data() + 2 * v, from, single.data(), to, 1));
				if (!std::equal(single.begin(), single.end() - 1, bulk.begin() + v * bytes))
				{
					++mismatches;
					ADD_FAILURE() << "value " << v;
				}
			}
		}
	// One value worked by hand through the table path: pure green in 565
	// widens to 252 and leaves the missing alpha at 0.
	std::vector<uint8_t> green(2048 * 2), out(2048 * 4);
	for (size_t i = 0; i < green.size(); i += 2)
		green[i] = 0xe0, green[i + 1] = 0x07;
	ASSERT_TRUE(nPictureFormat::ConvertPixels(green.data(), nPictureFormat::RGB565, out.data(), nPictureFormat::RGBA8, 2048));
	EXPECT_EQ(std::vector<uint8_t>(out.end() - 4, out.end()), (std::vector<uint8_t>{0, 252, 0, 0}));
}

} // namespace

#include "resources/nPictureFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/nString.h"
#include "platform/Bits.h"
#include "resources/PictureLog.h"

const nPictureFormat nPictureFormat::BGRA8(1, 0xff000000u, 0x00ff0000u, 0x0000ff00u, 0x000000ffu, 32, false);
const nPictureFormat nPictureFormat::RGBA8(1, 0xff000000u, 0x000000ffu, 0x0000ff00u, 0x00ff0000u, 32, false);
const nPictureFormat nPictureFormat::ARGB8(1, 0x000000ffu, 0x0000ff00u, 0x00ff0000u, 0xff000000u, 32, false);
const nPictureFormat nPictureFormat::BGR8(1, 0, 0x00ff0000u, 0x0000ff00u, 0x000000ffu, 24, false);
const nPictureFormat nPictureFormat::RGB8(1, 0, 0x000000ffu, 0x0000ff00u, 0x00ff0000u, 24, false);
const nPictureFormat nPictureFormat::RGB555(1, 0, 0x0000001fu, 0x000003e0u, 0x00007c00u, 16, false);
const nPictureFormat nPictureFormat::RGB565(1, 0, 0x0000001fu, 0x000007e0u, 0x0000f800u, 16, false);
const nPictureFormat nPictureFormat::RGBA4(1, 0x0000f000u, 0x0000000fu, 0x000000f0u, 0x00000f00u, 16, false);
const nPictureFormat nPictureFormat::RGBFloat(1, 0, 0, 1, 2, 96, true);

void nPictureFormat::Set(int32_t k, uint32_t a, uint32_t r, uint32_t g, uint32_t b, uint8_t bits, bool flt)
{
	kind = k;
	alphaMask = a;
	redMask = r;
	greenMask = g;
	blueMask = b;
	bitsPerPixel = bits;
	isFloat = flt;
	Derive();
}

void nPictureFormat::Set(const nPictureFormat& other)
{
	Set(other.kind, other.alphaMask, other.redMask, other.greenMask, other.blueMask, other.bitsPerPixel, other.isFloat);
}

void nPictureFormat::Derive()
{
	alphaShift = uint8_t(Bv::LowestSetBit(alphaMask));
	redShift = uint8_t(Bv::LowestSetBit(redMask));
	greenShift = uint8_t(Bv::LowestSetBit(greenMask));
	blueShift = uint8_t(Bv::LowestSetBit(blueMask));
	alphaBits = uint8_t(Bv::CountBits(alphaMask));
	redBits = uint8_t(Bv::CountBits(redMask));
	greenBits = uint8_t(Bv::CountBits(greenMask));
	blueBits = uint8_t(Bv::CountBits(blueMask));
}

bool nPictureFormat::operator==(const nPictureFormat& o) const
{
	return kind == o.kind && bitsPerPixel == o.bitsPerPixel && alphaMask == o.alphaMask && redMask == o.redMask &&
	       greenMask == o.greenMask && blueMask == o.blueMask && isFloat == o.isFloat;
}

uint32_t nPictureFormat::GetMask(int channel) const
{
	switch (channel)
	{
	case 0: return redMask;
	case 1: return greenMask;
	case 2: return blueMask;
	default: return alphaMask;
	}
}

uint8_t nPictureFormat::GetShift(int channel) const
{
	switch (channel)
	{
	case 0: return redShift;
	case 1: return greenShift;
	case 2: return blueShift;
	default: return alphaShift;
	}
}

uint8_t nPictureFormat::GetBits(int channel) const
{
	switch (channel)
	{
	case 0: return redBits;
	case 1: return greenBits;
	case 2: return blueBits;
	default: return alphaBits;
	}
}

nString nPictureFormat::GetName() const
{
	if (kind != 1)
		return nString("NONE");
	// Work from the masks so constants without derived fields name correctly.
	struct Pair { char letter; uint32_t shift; uint32_t bits; };
	Pair pairs[4] = {
		{'R', Bv::LowestSetBit(redMask), Bv::CountBits(redMask)},
		{'G', Bv::LowestSetBit(greenMask), Bv::CountBits(greenMask)},
		{'B', Bv::LowestSetBit(blueMask), Bv::CountBits(blueMask)},
		{'A', Bv::LowestSetBit(alphaMask), Bv::CountBits(alphaMask)},
	};
	std::stable_sort(pairs, pairs + 4, [](const Pair& a, const Pair& b) { return a.shift < b.shift; });
	char text[64] = {};
	size_t used = 0;
	for (const Pair& p : pairs)
	{
		if (p.bits == 0)
			continue;
		int n = std::snprintf(text + used, sizeof(text) - used, "%c%u%s", p.letter, p.bits, isFloat ? "F" : "");
		if (n > 0)
			used = std::min(sizeof(text) - 1, used + size_t(n));
	}
	return nString(text);
}

uint8_t FloatToByte(float value)
{
	if (!(value > 0.0f)) // also NaN
		return 0;
	float scaled = value * 255.0f;
	if (scaled >= 255.0f)
		return 255;
	return uint8_t(scaled);
}

uint32_t nPictureFormat::PackColor(float red, float green, float blue, float alpha) const
{
	if (bitsPerPixel != 32)
	{
		PictureLogWarning("Unimplemented formatting.");
		return 0;
	}
	// Each component is clamped so that it cannot spill into its neighbours.
	auto place = [](float c, uint32_t shift) -> uint32_t { return shift >= 32 ? 0u : uint32_t(FloatToByte(c)) << shift; };
	uint32_t rs = Bv::LowestSetBit(redMask), gs = Bv::LowestSetBit(greenMask);
	uint32_t bs = Bv::LowestSetBit(blueMask), as = Bv::LowestSetBit(alphaMask);
	return place(red, rs) + place(green, gs) + place(blue, bs) + place(alpha, as);
}

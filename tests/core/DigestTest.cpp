/*
 * Checks the MD5 and SHA-1 routines against fixed digest vectors and against libcrypto's one-shot
 * functions, when that library can be loaded. Md5Hex and Sha1Hex wrap a full digest into a
 * lowercase hex string, and ToHex renders libcrypto's raw bytes in the same form so the strings
 * can be compared directly. The DigestPaths fixture runs its tests twice, toggling
 * SHA1ForcePortable so the native and portable SHA-1 code are both checked against each other.
 * Other tests cover split incremental updates, unaligned inputs, bit lengths over 32 bits, the
 * string and array wrappers, and a byte-order log line.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/MD5.h"
#include "core/SHA1.h"
#include "core/nArray.h"
#include "core/nString.h"

#include "../support/CapturedLog.h"

namespace {

// Runs a whole MD5 context cycle of init, one update and final; the hex buffer takes 32 digits
// plus a terminator.
std::string Md5Hex(const void* data, size_t length)
{
    MD5Context c;
    MD5Init(&c);
    MD5Update(&c, data, length);
    uint8_t d[16];
    MD5Final(&c, d);
    char hex[33];
    MD5DigestToHex(d, hex);
    return hex;
}

// Uses the one-shot SHA1 call; 20 digest bytes become 40 hex digits plus a terminator.
std::string Sha1Hex(const void* data, size_t length)
{
    uint8_t d[20];
    SHA1(data, length, d);
    char hex[41];
    SHA1DigestToHex(d, hex);
    return hex;
}

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

// High nibble first, then low nibble, in lowercase, matching what the digest's own hex routines
// produce.
std::string ToHex(const unsigned char* d, size_t n)
{
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i)
    {
        s += hex[d[i] >> 4];
        s += hex[d[i] & 15];
    }
    return s;
}

// OpenSSL's one-shot digests, looked up at run time so the engine never
// links against it; tests skip when the library is absent.
struct OpenSSL
{
    using Fn = unsigned char* (*)(const unsigned char*, size_t, unsigned char*);
    void* lib = nullptr;
    Fn md5 = nullptr;
    Fn sha1 = nullptr;
    OpenSSL()
    {
        // The versioned name is tried first; RTLD_LOCAL keeps the library's symbols out of the
        // global lookup used by the rest of the process.
        for (const char* name : {"libcrypto.so.3", "libcrypto.so"})
            if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)))
                break;
        if (lib)
        {
            md5 = reinterpret_cast<Fn>(dlsym(lib, "MD5"));
            sha1 = reinterpret_cast<Fn>(dlsym(lib, "SHA1"));
        }
    }
    ~OpenSSL()
    {
        if (lib)
            dlclose(lib);
    }
    // Both functions must resolve, since every test using this compares both digests.
    bool Ok() const { return md5 && sha1; }
};

// Runs a test once with the processor's SHA-1 path (the x86 SHA extensions
// where present) and once with the portable code forced.
class DigestPaths : public ::testing::TestWithParam<bool>
{
protected:
    // A true parameter forces the portable SHA-1 code; TearDown restores the default so later
    // tests outside the suite see the native choice again.
    void SetUp() override { SHA1ForcePortable(GetParam()); }
    void TearDown() override { SHA1ForcePortable(false); }
};

std::string PathName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Portable" : "Native";
}

} // namespace

TEST_P(DigestPaths, StandardVectors)
{
    struct Case
    {
        std::string message;
        const char* md5;
        const char* sha1;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", "32d10c7b8cf96570ca04ce37f2a19d84240d3a89"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        // Padding boundaries: 55 bytes fit one block, 56 need two, 64 is a whole block.
        {Repeat('a', 55), "ef1772b6dff9a122358552954ad0df65", "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {Repeat('a', 56), "3b0c8ac703f828b04c6c197006d17218", "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {Repeat('a', 64), "014842d480b571495a4a0363793f7367", "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Md5Hex(c.message.data(), c.message.size()), c.md5) << c.message.size() << " bytes";
        EXPECT_EQ(Sha1Hex(c.message.data(), c.message.size()), c.sha1) << c.message.size() << " bytes";
    }
    // A million bytes spans many 64-byte blocks, checking that state carries across blocks in both
    // digests.
    const std::string million = Repeat('a', 1000000);
    EXPECT_EQ(Sha1Hex(million.data(), million.size()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(Md5Hex(million.data(), million.size()), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Digest, IncrementalUpdatesInAnyPiecesMatchOneCall)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> data(5000);
    for (uint8_t& b : data)
        b = uint8_t(rng());
    const std::string whole = Md5Hex(data.data(), data.size());
    // Each row gives three piece sizes, clipped to what remains, and the rest is fed at the end;
    // for example 1, 63, 64 ends the first block exactly after two pieces, and the last update
    // feeds the remaining 4872 bytes.
    const size_t splits[][3] = {{0, 0, 5000}, {1, 63, 64}, {63, 1, 65}, {64, 64, 4000}, {7, 121, 999}};
    for (const auto& s : splits)
    {
        MD5Context c;
        MD5Init(&c);
        size_t at = 0;
        for (size_t piece : s)
        {
            // Clipping keeps at within the buffer even if the pieces add up to more than its size.
            piece = std::min(piece, data.size() - at);
            MD5Update(&c, data.data() + at, piece);
            at += piece;
        }
        MD5Update(&c, data.data() + at, data.size() - at);
        uint8_t d[16];
        MD5Final(&c, d);
        char hex[33];
        MD5DigestToHex(d, hex);
        EXPECT_EQ(hex, whole);
    }
    // An unaligned start gives the same digest as an aligned copy.
    std::vector<uint8_t> shifted(data.size() + 1);
    std::memcpy(shifted.data() + 1, data.data(), data.size());
    EXPECT_EQ(Md5Hex(shifted.data() + 1, data.size()), whole);
    EXPECT_EQ(Sha1Hex(shifted.data() + 1, data.size()), Sha1Hex(data.data(), data.size()));
}

TEST_P(DigestPaths, AgreesWithOpenSSLOnRandomBuffers)
{
    OpenSSL ssl;
    if (!ssl.Ok())
        GTEST_SKIP() << "libcrypto not available";
    std::mt19937 rng(99);
    std::vector<uint8_t> data(3 * 1024 * 1024 + 17);
    for (uint8_t& b : data)
        b = uint8_t(rng());
    // Lengths around 56 and 64, and around 120 and 128, cross the padding boundary in the first
    // and second block, where the length field needs one extra block or fits in the current one.
    const size_t lengths[] = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 1000, 65536, 1048576 + 3, data.size()};
    for (size_t n : lengths)
    {
        unsigned char ref[20];
        ssl.md5(data.data(), n, ref);
        EXPECT_EQ(Md5Hex(data.data(), n), ToHex(ref, 16)) << n;
        ssl.sha1(data.data(), n, ref);
        EXPECT_EQ(Sha1Hex(data.data(), n), ToHex(ref, 20)) << n;
    }
}

TEST_P(DigestPaths, UnalignedStartsAndEveryTailLength)
{
    // Every length over three blocks, from an odd address, against the other
    // path: block hand-over and padding are where the two could diverge.
    std::mt19937 rng(5);
    // 194 bytes with a start at offset 1 allows lengths from 0 to 193, more than three whole
    // blocks.
    std::vector<uint8_t> data(64 * 3 + 2);
    for (uint8_t& b : data)
        b = uint8_t(rng());
    for (size_t n = 0; n < data.size(); ++n)
    {
        const std::string here = Sha1Hex(data.data() + 1, n);
        // The path is switched only for the second digest and then put back, so each length
        // compares the fixture's path with the other one.
        SHA1ForcePortable(!GetParam());
        const std::string other = Sha1Hex(data.data() + 1, n);
        SHA1ForcePortable(GetParam());
        ASSERT_EQ(here, other) << n << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Digest, DigestPaths, ::testing::Bool(), PathName);

TEST(Digest, HardwarePathFollowsTheProcessorFlags)
{
#if defined(__x86_64__)
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    bool found = false, sha = false;
    while (std::getline(cpuinfo, line))
    {
        // rfind at position 0 tests only for a line starting with "flags", and the first such line
        // is taken as the whole processor's.
        if (line.rfind("flags", 0) != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string w;
        bool ssse3 = false, sse41 = false, shaNi = false;
        while (words >> w)
        {
            ssse3 |= w == "ssse3";
            sse41 |= w == "sse4_1";
            shaNi |= w == "sha_ni";
        }
        found = true;
        // The hardware path is expected only when all three instruction sets are present.
        sha = ssse3 && sse41 && shaNi;
        break;
    }
    if (!found)
        GTEST_SKIP() << "no processor flags to compare with";
    EXPECT_EQ(SHA1HasHardwarePath(), sha);
#else
    EXPECT_FALSE(SHA1HasHardwarePath());
#endif
}

TEST(Digest, MessagesBeyond512MiBCarryTheFullBitLength)
{
    OpenSSL ssl;
    if (!ssl.Ok())
        GTEST_SKIP() << "libcrypto not available";
    // 2^29 + 5 bytes: the bit count needs more than 32 bits.
    const size_t n = (size_t(1) << 29) + 5;
    // calloc gives a zeroed buffer without touching each byte here, and the unique_ptr frees it
    // with free on every return path.
    std::unique_ptr<uint8_t, decltype(&std::free)> zeros(static_cast<uint8_t*>(std::calloc(n, 1)), &std::free);
    ASSERT_TRUE(zeros);
    unsigned char ref[20];
    ssl.sha1(zeros.get(), n, ref);
    EXPECT_EQ(Sha1Hex(zeros.get(), n), ToHex(ref, 20));
}

TEST(Digest, StringForms)
{
    const nString text("abc");
    EXPECT_STREQ(SHA1HexOfString(text).GetText(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_STREQ(SHA1HexOfString(nString()).GetText(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    nArray<char> digest;
    SHA1OfString(text, digest);
    ASSERT_EQ(digest.GetCount(), 20u);
    EXPECT_EQ(ToHex(reinterpret_cast<const unsigned char*>(digest.GetData()), 20),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    // The bytes include every hex digit plus the extremes 0x00 and 0xff, checking nibble order and
    // zero padding.
    uint8_t raw[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xf0, 0, 0, 0, 0, 0, 0, 0xff};
    char hex[33];
    // Pre-filling with X makes EXPECT_STREQ fail unless the routine writes the terminator after
    // digit 32.
    std::memset(hex, 'X', sizeof(hex));
    MD5DigestToHex(raw, hex);
    EXPECT_STREQ(hex, "0123456789abcdeff0000000000000ff");
}

TEST(Digest, ByteOrderLineIsLoggedOncePerRun)
{
    // The threadsafe death-test style starts the child as a fresh run of the test binary, so the
    // logged-once state starts empty there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child re-runs the program from the start, so no earlier digest
    // has logged the line yet there.
    EXPECT_EXIT(
        {
            CapturedLog log;
            Md5Hex("abc", 3);
            Md5Hex("", 0);
            Sha1Hex("abc", 3);
            int count = 0;
            for (const std::string& line : log.lines)
                count += line == "Memory configuration: Little endian.\n";
            std::exit(count == 1 ? 0 : 10 + count);
        },
        ::testing::ExitedWithCode(0), "");
}

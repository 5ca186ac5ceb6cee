/*
 * Builds an in-memory file system for each factory test: two counting memory mounts, "@core/"
 * filled with the built-in content read from the source tree and "@fx/" for the test's own files,
 * with resource services installed over it. CountingMemory tallies opens per name, so a test can
 * show that a file was read once or never. SetUp must run before any Put, and it clears the
 * "@core/" counts after copying the built-ins. TearDown undoes the log, codecs, services, file
 * access and mounts. The TGA builder and the three text fixtures supply what PutResourceFixtures
 * writes.
 */
#pragma once
// A file system of fixtures in memory for the factory tests: "@core/" holds
// the real built-in content, "@fx/" the test's own files; every open is
// counted per path, and the log is captured.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../support/InstalledFileAccess.h"
#include "core/Log.h"
#include "core/nArray.h"
#include "core/nSharedPtr.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "platform/io/Memory.h"
#include "resources/PictureCodec.h"
#include "resources/ResourceServices.h"
#include "../support/CapturedLog.h"

namespace zzfactory {

// Opens are tallied by the name the mount receives, without the mount prefix, for example
// "red.tga" under "@fx/".
class CountingMemory : public Bv::IO::Memory
{
public:
    Bv::IO::Handle* Open(const char* name, Bv::IO::OpenMode mode) override
    {
        // Only opens with mode 1 are counted, and a null name is tallied under the empty key.
        if (mode == 1)
            ++opens[name ? name : ""];
        return Memory::Open(name, mode);
    }
    int OpensOf(const std::string& name) const
    {
        auto found = opens.find(name);
        // A name that was never opened reads as 0 without adding a map entry.
        return found == opens.end() ? 0 : found->second;
    }
    int TotalOpens() const
    {
        int total = 0;
        for (auto& entry : opens)
            total += entry.second;
        return total;
    }
    std::map<std::string, int> opens;
};

// Reads a whole file below ZZ_SOURCE_DIR as bytes; a missing file gives an empty string, which
// SetUp treats as a failure.
inline std::string ReadSourceFile(const std::string& relative)
{
    std::ifstream in(std::string(ZZ_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FactoryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core = new CountingMemory();
        fixtures = new CountingMemory();
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(fileSystem.Mount(core, "@core/"));
        ASSERT_TRUE(fileSystem.Mount(fixtures, "@fx/"));
        fileAccess.emplace(&fileSystem);
        InstallResourceServices(&fileSystem);
        for (const char* file : {"builtin/material/missing.nmm", "builtin/material/default.nmm",
                                 "builtin/shader/missing_shader.nsa", "builtin/maps/missing_texture.png"})
        {
            // The built-in content is copied from content/core/ in the source tree, so the tests
            // exercise the shipped files.
            const std::string content = ReadSourceFile(std::string("content/core/") + file);
            ASSERT_FALSE(content.empty()) << file;
            Put(std::string("@core/") + file, content);
        }
        // Copying the built-ins in may have counted opens; clearing them lets each test start from
        // zero on "@core/".
        core->opens.clear();
    }

    void TearDown() override
    {
        Bv::Log::SetCurrent(nullptr);
        // Captured lines are printed only when the test has failed.
        if (HasFailure())
        {
            for (const std::string& line : log.lines)
                std::printf("log: %s", line.c_str());
        }
        UnregisterPictureCodecs();
        InstallResourceServices(nullptr);
        fileAccess.reset();
        fileSystem.UnmountAll();
    }

    void Put(const std::string& path, const std::string& content)
    {
        // Copying byte by byte keeps embedded zero bytes, such as those in the TGA header.
        nArray<char> data(uint32_t(content.size()));
        for (size_t i = 0; i < content.size(); ++i)
            data[uint32_t(i)] = content[i];
        ASSERT_TRUE(fileSystem.SaveFile(data, path.c_str())) << path;
    }

    int FixtureOpens(const std::string& name) const { return fixtures->OpensOf(name); }

    // The red picture, red material, plain shader and triangle under "@fx/".
    void PutResourceFixtures();

    Bv::IO::FileSystem fileSystem;
    std::optional<zztest::InstalledFileAccess> fileAccess;
    nSharedPtr<CountingMemory> core;
    nSharedPtr<CountingMemory> fixtures;
    CapturedLog log;
};

// A picture of one colour as a TGA file (uncompressed, 32 bits, bottom-up).
inline std::string SolidTga(uint8_t width, uint8_t height, uint8_t red, uint8_t green, uint8_t blue)
{
    // An 18-byte header that stays zero except for the fields set below; width and height take one
    // byte each, so a side is at most 255.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = char(width);
    tga[14] = char(height);
    tga[16] = 32;
    tga[17] = 8;
    // Pixels are appended in blue, green, red order with alpha 255; a 2 x 2 picture adds 16 bytes
    // after the header, 34 in all.
    for (int i = 0; i < width * height; ++i)
    {
        tga += char(blue);
        tga += char(green);
        tga += char(red);
        tga += char(255);
    }
    return tga;
}

// A 2 x 2 picture.
inline std::string SmallTga(uint8_t red, uint8_t green, uint8_t blue) { return SolidTga(2, 2, red, green, blue); }

// Red diffuse with the red picture as stage 0, so loading this material also loads "@fx/red.tga".
const char* const kRedMaterial = R"(<Version=1.0>
<Material=
	<Diffuse=<X=1.0><Y=0.0><Z=0.0><W=1.0>>
	<TextureStage=<Index=0><Texture="@fx/red.tga"><UV=0>>
>
)";

const char* const kPlainShader = R"(<Version=1.0>
<Shader=
	<VertexSource="void main() { gl_Position = vec4(0.0); }">
	<PixelSource="void main() { gl_FragColor = vec4(1.0); }">
>
)";

// Vertices at (0,0,0), (2,0,0) and (0,4,0), and one polygon that uses all three with material 0.
const char* const kTriangleGeometry = R"(<Version=1.0>
<Geometry=
	<AVertex=
		<Count=3>
		<Data=
			<V=<X=0.0><Y=0.0><Z=0.0>>
			<V=<X=2.0><Y=0.0><Z=0.0>>
			<V=<X=0.0><Y=4.0><Z=0.0>>
		>
	>
	<APolygon=
		<Count=1>
		<BindingCount=3>
		<Data=
			<P=<Count=3><Material=0><Index=0><Index=1><Index=2>>
		>
	>
>
)";

// Needs the mounts made in SetUp; Put asserts that each save succeeded.
inline void FactoryFixture::PutResourceFixtures()
{
    Put("@fx/red.tga", SmallTga(255, 0, 0));
    Put("@fx/red.nmm", kRedMaterial);
    Put("@fx/plain.nsa", kPlainShader);
    Put("@fx/tri.nml", kTriangleGeometry);
}

} // namespace zzfactory

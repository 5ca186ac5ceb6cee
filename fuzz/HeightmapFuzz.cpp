// libFuzzer target for the raw height file: the first two bytes choose a
// grid of 1 to 64 cells a side, the rest is served as the height file. A
// load succeeds exactly when the size matches; the normals, the quadtree
// and a submit from a point chosen by the heights then run over whatever
// the file held.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "core/FileAccess.h"
#include "core/nFrustum.h"
#include "scene/nTerrain.h"
#include "video/nIViewItem.h"

namespace {

// One file, "h", served from memory.
class OneFile : public Bv::FileAccess
{
public:
    struct Cursor
    {
        size_t position = 0;
    };
    Handle Open(const char* path, Mode mode) override
    {
        if (mode != ModeRead || std::strcmp(path, "h") != 0)
            return nullptr;
        return new Cursor;
    }
    int64_t Read(Handle file, void* buffer, int64_t size) override
    {
        auto* open = static_cast<Cursor*>(file);
        const size_t n = std::min<size_t>(size_t(size), bytes.size() - open->position);
        std::memcpy(buffer, bytes.data() + open->position, n);
        open->position += n;
        return int64_t(n);
    }
    int64_t Write(Handle, const void*, int64_t) override { return -1; }
    int64_t GetSize(Handle) override { return int64_t(bytes.size()); }
    void Close(Handle file) override { delete static_cast<Cursor*>(file); }
    std::string bytes;
};

class Eye : public nIViewItem
{
public:
    nRegistry* GetRegistry() override { return nullptr; }
    void UpdateViewMatrices() override {}
    const nMatrix4& GetWorldMatrix() const override { return world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return world; }
    void ComputeProjectionMatrix(const float*, nMatrix4& out) override { out = nMatrix4(); }
    void ComputeFrustum(const float*, float, float, nFrustum& out) override { out = nFrustum(); }
    nMatrix4 world;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    static OneFile files;
    Bv::Log::SetCurrent(&log);
    Bv::FileAccess::SetCurrent(&files);
    if (size < 2 || size > (1u << 16) + 2)
        return 0;
    const int32_t w = 1 + data[0] % 64;
    const int32_t h = 1 + data[1] % 64;
    files.bytes.assign(reinterpret_cast<const char*>(data + 2), size - 2);

    nTerrain terrain;
    if (!terrain.AllocateHeightmap(w, h, 0.5f))
        abort();
    const bool loaded = terrain.LoadHeightmap("h");
    if (loaded != (files.bytes.size() == size_t(w) * size_t(h) * 4))
        abort();
    terrain.ComputeNormals();
    terrain.BuildQuadtree();
    Eye eye;
    eye.world = nMatrix4::FromPosition(nVector(terrain.GetHeight(0, 0), 1.0f, terrain.GetHeight(w, h)));
    nPrimitiveStack stack;
    terrain.Submit(&eye, &eye, stack, false, true);
    nMinMax bounds;
    terrain.GetBounds(bounds);
    return 0;
}

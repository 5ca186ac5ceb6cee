/*
 * Turns a triangle list into GPU buffers. Build checks the vertex count against the u16 index
 * limit and every index against the vertex count, copies the bone palette, narrows the indices to
 * u16 and uploads them, packs the vertices and uploads them, then computes the bounds and takes
 * the material. PackVertices lays attributes out in a fixed order (position, normal, colour, UV
 * channels, tangent frame, skin), sets the offsets and stride the getters report, and writes each
 * vertex through a moving cursor. The helpers clamp floats into normalised bytes. The buffers come
 * from the renderer on the first Build and are reused by later builds.
 */
#include "video/gpu_base/nGPUDisplayList.h"

#include <cmath>
#include <cstring>

#include "core/Log.h"
#include "resources/nTrilist.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUVBO.h"
#include "video/nRenderData.h"

namespace {

// Values are clamped before the conversion: an out-of-range float converted
// to a byte is undefined and in practice wraps (a colour of 1.5 came out dark).
int8_t PackSigned(float value)
{
    // The negated test also catches NaN, which becomes 0; anything at or below -1 becomes -1, so
    // -3 packs to -127.
    if (!(value > -1.0f))
        value = std::isnan(value) ? 0.0f : -1.0f;
    if (value > 1.0f)
        value = 1.0f;
    // The range [-1, 1] maps to [-127, 127] with truncation, so 0.5 gives 63.
    return int8_t(value * 127.0f);
}

uint8_t PackUnsigned(float value)
{
    // NaN and negatives become 0 and values above 1 become 1, so 0.5 packs to 127 and 2.0 to 255.
    if (!(value > 0.0f))
        value = 0.0f;
    if (value > 1.0f)
        value = 1.0f;
    return uint8_t(value * 255.0f);
}

void Put(uint8_t*& cursor, const void* data, size_t size)
{
    // The destination must have size bytes left; the cursor moves past them so the next attribute
    // follows directly.
    std::memcpy(cursor, data, size);
    cursor += size;
}

void PutDirection(uint8_t*& cursor, const nVector& v)
{
    // The zero fourth byte pads the direction to four bytes, keeping the stride a multiple of
    // four.
    const int8_t bytes[4] = {PackSigned(v.x), PackSigned(v.y), PackSigned(v.z), 0};
    Put(cursor, bytes, 4);
}

} // namespace

nGPUDisplayList::nGPUDisplayList(nGPURenderer* owner) : renderer(owner) {}

nGPUDisplayList::~nGPUDisplayList()
{
    indexBuffer.Reset();
    vertexBuffer.Reset();
    material = nullptr;
}

bool nGPUDisplayList::PackVertices(const nTrilist& list, nArray<uint8_t>& out)
{
    const uint32_t count = list.vertices.GetCount();
    // Resetting to -1 stops attributes this list lacks from keeping offsets from an earlier pack.
    for (int32_t& offset : offsets)
        offset = -1;
    uint32_t size = 0;
    offsets[VertexPosition] = 0;
    size += 12;
    // An attribute is packed only when its array has one entry per vertex; a shorter or longer
    // array is dropped whole.
    const bool normals = list.normals.GetCount() == count;
    const bool colors = list.colors.GetCount() == count;
    const bool tangents = list.tangentFrames.GetCount() == count;
    const bool skin = list.skin.GetCount() == count;
    bool uvs[nUVMapCount] = {};
    if (normals)
    {
        offsets[VertexNormal] = int32_t(size);
        size += 4;
    }
    if (colors)
    {
        offsets[VertexColor] = int32_t(size);
        size += 4;
    }
    // With position, normal, colour and one UV channel, the stride is 12 + 4 + 4 + 8 = 28, with
    // the normal at 12, the colour at 16 and UV0 at 20.
    for (uint32_t channel = 0; channel < nUVMapCount; ++channel)
    {
        uvs[channel] = list.uvs[channel].GetCount() == count;
        if (uvs[channel])
        {
            offsets[VertexUV0 + channel] = int32_t(size);
            size += 8;
        }
    }
    if (tangents)
    {
        offsets[VertexTangentFrame] = int32_t(size);
        size += 8;
    }
    if (skin)
    {
        offsets[VertexSkin] = int32_t(size);
        size += 8;
    }
    // Every attribute is a multiple of four bytes, so the stride is too.
    stride = size;

    // The layout is set before this check, so the offsets and stride change even when packing
    // fails.
    if (count == 0 || count > kMaxVertices)
        return false;
    if (!out.Resize(uint32_t(uint64_t(count) * stride)))
        return false;
    uint8_t* cursor = out.GetData();
    for (uint32_t i = 0; i < count; ++i)
    {
        const nVector& p = list.vertices[i];
        const float position[3] = {p.x, p.y, p.z};
        Put(cursor, position, sizeof(position));
        if (normals)
            PutDirection(cursor, list.normals[i]);
        if (colors)
        {
            const nColor& c = list.colors[i];
            const uint8_t bytes[4] = {PackUnsigned(c.r), PackUnsigned(c.g), PackUnsigned(c.b), PackUnsigned(c.a)};
            Put(cursor, bytes, 4);
        }
        for (uint32_t channel = 0; channel < nUVMapCount; ++channel)
            if (uvs[channel])
            {
                const tVector2<float>& uv = list.uvs[channel][i];
                const float values[2] = {uv.u, uv.v};
                Put(cursor, values, sizeof(values));
            }
        if (tangents)
        {
            // The tangent and bitangent fill the 8 bytes reserved for the tangent frame.
            PutDirection(cursor, list.tangentFrames[i].tangent);
            PutDirection(cursor, list.tangentFrames[i].bitangent);
        }
        if (skin)
        {
            const nTrilistSkin& s = list.skin[i];
            // Bone indices are copied as bytes; weights are clamped to 0..1 and scaled to 0..255.
            const uint8_t bytes[8] = {s.bones[0],
                                      s.bones[1],
                                      s.bones[2],
                                      s.bones[3],
                                      PackUnsigned(s.weights[0]),
                                      PackUnsigned(s.weights[1]),
                                      PackUnsigned(s.weights[2]),
                                      PackUnsigned(s.weights[3])};
            Put(cursor, bytes, 8);
        }
    }
    return true;
}

bool nGPUDisplayList::Build(const nTrilist& list, nRenderMaterial* newMaterial)
{
    const uint32_t vertexCount = list.vertices.GetCount();
    if (vertexCount > kMaxVertices)
    {
        // u16 indices cannot address the rest: drawing it would wrap.
        Bv::Log::Error() << "Display list of " << vertexCount << " vertices exceeds " << kMaxVertices << ".\n";
        return false;
    }
    // One out-of-range index fails the build before any buffer or the material is touched.
    for (uint32_t index : list.indices)
        if (index >= vertexCount)
        {
            Bv::Log::Error() << "Display list index " << index << " out of its " << vertexCount << " vertices.\n";
            return false;
        }
    // The bones and the index count are replaced before the uploads, so a later failure leaves
    // them updated while the material stays as it was.
    if (!bones.Resize(list.bones.GetCount()))
        return false;
    for (uint32_t i = 0; i < list.bones.GetCount(); ++i)
        bones[i] = list.bones[i];
    indexCount = list.indices.GetCount();

    if (!renderer)
        return false;
    if (!indexBuffer)
        indexBuffer = renderer->NewVBO();
    if (!indexBuffer)
        return false;
    {
        nArray<uint16_t> scratch;
        if (indexCount && !scratch.Resize(indexCount))
            return false;
        for (uint32_t i = 0; i < indexCount; ++i)
            scratch[i] = uint16_t(list.indices[i]);
        if (!indexBuffer->Upload(scratch.GetData(), indexCount * 2u, nGPUBufferKind::Index, nGPUBufferUsage::Static))
            return false;
    }

    if (!vertexBuffer)
        vertexBuffer = renderer->NewVBO();
    if (!vertexBuffer)
        return false;
    {
        nArray<uint8_t> scratch;
        // With no vertices, packing is skipped: an empty buffer is uploaded and the stride and
        // offsets keep their earlier values.
        if (vertexCount && !PackVertices(list, scratch))
            return false;
        if (!vertexBuffer->Upload(scratch.GetData(), scratch.GetCount(), nGPUBufferKind::Vertex,
                                  nGPUBufferUsage::Static))
            return false;
    }

    nMinMax box;
    bool first = true;
    for (const nVector& p : list.vertices)
    {
        // The box starts from the first vertex with w = 1; with no vertices the bounds come from a
        // default nMinMax.
        if (first)
            box = nMinMax(nVector(p.x, p.y, p.z, 1.0f), nVector(p.x, p.y, p.z, 1.0f));
        else
            box.Merge(p);
        first = false;
    }
    boundsMin = nVector(box.min.x, box.min.y, box.min.z, 1.0f);
    boundsMax = nVector(box.max.x, box.max.y, box.max.z, 1.0f);

    // The material is taken last, so only a build that succeeds replaces it.
    material = newMaterial;
    return true;
}

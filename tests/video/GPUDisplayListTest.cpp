// Display lists: the packed vertex layout as bytes, clamped packing, the
// index buffer, and lists that u16 indices cannot address.

#include <cstring>

#include "GPUTestSupport.h"

namespace {

using namespace gputest;

using Bytes = std::vector<uint8_t>;

// Test fixture. `lists` is declared last, so it is destroyed first, before the renderer that made
// its display lists. `log` is declared first, so it outlives both.
class DisplayListTest : public ::testing::Test
{
protected:
    // The fixture keeps ownership of each new list in `lists`, so tests can hold the raw pointer
    // freely. The downcast relies on the recording renderer making recording display lists.
    nRecordingGPUDisplayList* NewList()
    {
        lists.emplace_back(renderer.NewDisplayList());
        return static_cast<nRecordingGPUDisplayList*>(lists.back().get());
    }
    // Returns a reference to the bytes the recording vertex buffer captured, so tests compare
    // exactly what was uploaded. The index variant below does the same for the index buffer.
    static const Bytes& VertexBytes(nGPUDisplayList* list)
    {
        return static_cast<nRecordingGPUVBO*>(list->GetVertexBuffer())->bytes;
    }
    static const Bytes& IndexBytes(nGPUDisplayList* list)
    {
        return static_cast<nRecordingGPUVBO*>(list->GetIndexBuffer())->bytes;
    }

    CapturedLog log;
    nRecordingGPURenderer renderer;
    std::vector<std::unique_ptr<nGPUDisplayList>> lists;
};

// Builds a single position and three indices, one triangle over the single vertex. Every other
// attribute array stays empty, so only the attributes a test fills take space in the layout.
nTrilist OneVertexList()
{
    nTrilist list;
    list.vertices.Resize(1);
    list.vertices[0] = nVector(1.0f, 2.0f, 3.0f);
    list.indices.Resize(3);
    return list;
}

// The expected offsets give the packed sizes: the position takes 12 bytes at 0, the normal 4 at
// 12, the colour 4 at 16 and one UV pair 8 at 20. That gives 12 + 4 + 4 + 8 = 28 bytes of stride.
TEST_F(DisplayListTest, NormalColourAndOneUVPackIntoTwentyEightBytes)
{
    nTrilist list = OneVertexList();
    list.normals.Resize(1);
    list.normals[0] = nVector(2.0f, -2.0f, 0.5f);
    list.colors.Resize(1);
    list.colors[0] = nColor(1.5f, -0.5f, 0.5f, 1.0f);
    list.uvs[0].Resize(1);
    list.uvs[0][0] = tVector2<float>(0.25f, 0.75f);
    nGPUDisplayList* display = NewList();
    ASSERT_TRUE(display->Build(list, nullptr));
    EXPECT_EQ(display->GetStride(), 28u);
    // An offset of -1 marks an attribute that has no place in this layout.
    const int32_t offsets[VertexAttributeCount] = {0, 12, 16, 20, -1, -1, -1, -1};
    for (uint32_t a = 0; a < VertexAttributeCount; ++a)
        EXPECT_EQ(display->GetOffset(a), offsets[a]) << a;
    // Out-of-range normals and colours are clamped before packing.
    const Bytes expected = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
                            0x7F, 0x81, 0x3F, 0x00, 0xFF, 0x00, 0x7F, 0xFF,
                            0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x40, 0x3F};
    EXPECT_EQ(VertexBytes(display), expected);
}

// UV1 lands at offset 12, right after the position, so the empty UV0 channel takes no space. The
// tangent frame (8 bytes at 20) and the skin (8 bytes at 28) follow, giving 12 + 8 + 8 + 8 = 36
// bytes.
TEST_F(DisplayListTest, TangentFrameAndSkinFollowTheUVChannels)
{
    nTrilist list = OneVertexList();
    list.uvs[1].Resize(1);
    list.uvs[1][0] = tVector2<float>(1.0f, 0.0f);
    list.tangentFrames.Resize(1);
    list.tangentFrames[0].tangent = nVector(1.0f, 0.0f, 0.0f);
    list.tangentFrames[0].bitangent = nVector(0.0f, -1.0f, 3.0f);
    list.skin.Resize(1);
    list.skin[0].bones[0] = 1;
    list.skin[0].bones[1] = 2;
    list.skin[0].bones[2] = 3;
    list.skin[0].bones[3] = 47;
    list.skin[0].weights[0] = 0.5f;
    list.skin[0].weights[1] = 0.25f;
    list.skin[0].weights[2] = 1.5f;
    list.skin[0].weights[3] = -1.0f;
    nGPUDisplayList* display = NewList();
    ASSERT_TRUE(display->Build(list, nullptr));
    EXPECT_EQ(display->GetStride(), 36u);
    EXPECT_EQ(display->GetOffset(VertexUV1), 12);
    EXPECT_EQ(display->GetOffset(VertexTangentFrame), 20);
    EXPECT_EQ(display->GetOffset(VertexSkin), 28);
    const Bytes& bytes = VertexBytes(display);
    ASSERT_EQ(bytes.size(), 36u);
    // Compares only bytes 20 to 35, the tangent frame and then the skin. The bone indices 1, 2, 3
    // and 47 appear as single bytes, in the order they were set.
    EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.end()),
              (Bytes{0x7F, 0x00, 0x00, 0x00, 0x00, 0x81, 0x7F, 0x00, 1, 2, 3, 47, 0x7F, 0x3F, 0xFF, 0x00}));
}

// Indices 3 and 5 are overwritten, so the upload has to carry the list's own values rather than a
// generated sequence. Six indices at two bytes each make the 12 bytes expected. The bounds carry w
// = 1.
TEST_F(DisplayListTest, IndicesAreUploadedAsSixteenBitsWithBounds)
{
    auto list = MakeTrilist(2);
    list->indices[3] = 5;
    list->indices[5] = 0;
    nGPUDisplayList* display = NewList();
    ASSERT_TRUE(display->Build(*list, nullptr));
    EXPECT_EQ(display->GetIndexCount(), 6u);
    EXPECT_EQ(IndexBytes(display), (Bytes{0, 0, 1, 0, 2, 0, 5, 0, 4, 0, 0, 0}));
    EXPECT_EQ(display->boundsMin, nVector(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(display->boundsMax, nVector(2.0f, 1.0f, 0.0f, 1.0f));
}

// Each material starts with the test's own reference, so a count of 1 means the display list holds
// none. Build adds one reference (count 2). Rebuilding with `second` drops the hold on `first`.
// Destroying the list through `lists.clear()` drops the hold on `second`.
TEST_F(DisplayListTest, BuildHoldsItsMaterialAndReplacesIt)
{
    auto* first = static_cast<nRenderMaterial*>(renderer.NewMaterial("first"));
    auto* second = static_cast<nRenderMaterial*>(renderer.NewMaterial("second"));
    first->AddRef();
    second->AddRef();
    nGPUDisplayList* display = NewList();
    ASSERT_TRUE(display->Build(*MakeTrilist(1), first));
    EXPECT_EQ(first->GetRefCount(), 2);
    ASSERT_TRUE(display->Build(*MakeTrilist(1), second));
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 2);
    lists.clear();
    EXPECT_EQ(second->GetRefCount(), 1);
    first->Release();
    second->Release();
}

// `line` is the exact log output expected for the case, including its trailing newline.
struct RefusalCase
{
    const char* name;
    uint32_t vertices;
    uint32_t badIndex;
    const char* line;
};

// 65537 vertices is one more than a 16-bit index can reach. Index 3 with 3 vertices points one
// past the last vertex. The closing check shows the limit is inclusive: 65536 vertices with index
// 65535, the largest 16-bit value, still builds.
TEST_F(DisplayListTest, ListsThatSixteenBitIndicesCannotAddressAreRefused)
{
    const RefusalCase cases[] = {
        {"too many vertices", 65537, 0, "[!] Display list of 65537 vertices exceeds 65536.\n"},
        {"index past the vertices", 3, 3, "[!] Display list index 3 out of its 3 vertices.\n"},
    };
    for (const RefusalCase& c : cases)
    {
        // The log is cleared per case, so the refusal line must be the only line logged.
        log.lines.clear();
        nTrilist list;
        list.vertices.Resize(c.vertices);
        list.indices.Resize(3);
        list.indices[2] = c.badIndex;
        nGPUDisplayList* display = NewList();
        EXPECT_FALSE(display->Build(list, nullptr)) << c.name;
        EXPECT_EQ(log.lines, std::vector<std::string>{c.line}) << c.name;
    }
    nTrilist largest;
    largest.vertices.Resize(65536);
    largest.indices.Resize(3);
    largest.indices[2] = 65535;
    EXPECT_TRUE(NewList()->Build(largest, nullptr));
}

// CreateBuffers replaces the whole set each time: going from 3 to 1 to 0 leaves exactly the new
// count. GetBuffer returns a pointer to a slot, and returns nullptr for a slot past the count, as
// for index 1 when one buffer exists.
TEST_F(DisplayListTest, GeometryBuffersAreReplacedAsAWhole)
{
    auto* geometry = static_cast<nGPUGeometry*>(renderer.NewGeometry("buffers"));
    geometry->AddRef();
    ASSERT_TRUE(geometry->CreateBuffers(3));
    EXPECT_EQ(geometry->GetBufferCount(), 3u);
    nGPUVBO* first = *geometry->GetBuffer(0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, *geometry->GetBuffer(2));
    ASSERT_TRUE(geometry->CreateBuffers(1));
    EXPECT_EQ(geometry->GetBufferCount(), 1u);
    EXPECT_EQ(geometry->GetBuffer(1), nullptr);
    ASSERT_TRUE(geometry->CreateBuffers(0));
    EXPECT_EQ(geometry->GetBufferCount(), 0u);
    geometry->Release();
}

// A geometry matches its own name or its material's name. A material matches only its own name,
// not that of a geometry using it.
TEST_F(DisplayListTest, GeometryAndMaterialMatchTheirOwnAndTheirPartsNames)
{
    auto* material = static_cast<nGPUMaterial*>(renderer.NewMaterial("stone"));
    material->AddRef();
    auto* geometry = static_cast<nGPUGeometry*>(renderer.NewGeometry("rock"));
    geometry->AddRef();
    geometry->materials.Resize(1);
    geometry->materials[0] = material;
    EXPECT_TRUE(geometry->NameEquals("rock"));
    EXPECT_TRUE(geometry->NameEquals("stone"));
    EXPECT_FALSE(geometry->NameEquals("sand"));
    EXPECT_TRUE(material->NameEquals("stone"));
    EXPECT_FALSE(material->NameEquals("rock"));
    geometry->Release();
    material->Release();
}

} // namespace

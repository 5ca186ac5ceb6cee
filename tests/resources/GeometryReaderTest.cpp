/*
 * Tests reading and writing nGeometry. Geometries are built with BuildMesh or BuildRichQuad and
 * written with ToMetaTag, sometimes sent through NML text by ThroughText or ParseNml. They are
 * then read with FromMetaTag and compared array by array, and against captured log lines. The
 * cases cover quantised normals and weights, three- or four-float colours, compacting a lone UV
 * channel, omitted default tags, the empty-geometry refusal, a hand-written fixture, repeated
 * reads, the weight-string grammar, child order in a chunk and repeated top-level tags.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "GeometryTestSupport.h"
#include "resources/nGeometry.h"

namespace {

// A skinned quad with every per-binding attribute, two material slots and
// LOD settings: the fullest geometry the writer emits.
void BuildRichQuad(nGeometry& g)
{
    // Five vertices with a quad and a triangle: 7 bindings, so b below is 7.
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}}, {{0, 1, 2, 3}, {0, 1, 4}}, {0, 1}, 2);
    g.name = "rich";
    // Slot 1 alone turns the cache off, so the reader must carry the flag per slot.
    g.materialSlots[1].useCache = false;
    const uint32_t b = g.GetTotalBindingCount();
    ASSERT_TRUE(g.colors.Resize(b));
    ASSERT_TRUE(g.uvs[0].Resize(b));
    ASSERT_TRUE(g.uvs[1].Resize(b));
    for (uint32_t i = 0; i < b; ++i)
    {
        // Only colour 3 has alpha 0.25, which is enough to make the writer store four floats for
        // every colour.
        g.colors[i] = nColor(0.1f * i, 0.5f, 1.0f - 0.1f * i, i == 3 ? 0.25f : 1.0f);
        g.uvs[0][i] = tVector2<float>(0.125f * i, 1.0f - 0.125f * i);
        // The second channel uses values outside 0 to 1, including negatives, to show UVs are not
        // clamped.
        g.uvs[1][i] = tVector2<float>(2.0f * i, -1.0f * i);
    }
    ASSERT_TRUE(g.SetBoneCount(2));
    g.boneIds[0] = "hip";
    g.boneIds[1] = "knee";
    // Bind 0 is left at its default so the reader's identity result can be checked.
    g.boneBinds[1] = nMatrix4::FromPosition(nVector(1, 2, 3));
    ASSERT_TRUE(g.skinWeights.Resize(g.GetVertexCount()));
    for (uint32_t v = 0; v < g.GetVertexCount(); ++v)
    {
        g.skinWeights[v] = nSkinWeight();
        // Vertex 0 gets bones 0, 1 with weights 1, 0; vertex 3 gets bones 1, 0 with 0.6, 0.4, the
        // values checked after the round trip.
        g.skinWeights[v].bones[0] = uint16_t(v % 2);
        g.skinWeights[v].bones[1] = uint16_t((v + 1) % 2);
        g.skinWeights[v].weights[0] = v == 0 ? 1.0f : 0.6f;
        g.skinWeights[v].weights[1] = v == 0 ? 0.0f : 0.4f;
    }
    // Run after the UVs are set; it fills the vertex normals, tangent frames and polygon normals
    // that the round-trip test compares.
    ASSERT_TRUE(g.ComputeVertexTangentFrame());
    g.lodProxy = "low.geo";
    g.lodDistance = 42.5f;
    g.shadowProxy = "shadow.geo";
    g.flags = nGeometry::FlagLodNull | nGeometry::FlagShadowNull;
}

// Writes, goes through NML text and reads back.
bool RoundTrip(const nGeometry& in, nGeometry& out)
{
    // A null tag, as for an empty geometry, makes the round trip report failure.
    std::unique_ptr<nMetaTag> tag(in.ToMetaTag());
    if (!tag)
        return false;
    auto file = ThroughText(*tag);
    if (!file || !FirstRoot(*file))
        return false;
    // The name is copied because the reader's log lines quote it.
    out.name = in.name;
    return out.FromMetaTag(*FirstRoot(*file));
}

TEST(GeometryReader, BinaryFormRoundTripsEveryChunk)
{
    CapturedLog log;
    nGeometry in;
    BuildRichQuad(in);
    nGeometry out;
    ASSERT_TRUE(RoundTrip(in, out)) << log.All();

    ASSERT_EQ(out.GetVertexCount(), 5u);
    for (uint32_t v = 0; v < 5; ++v)
        EXPECT_EQ(out.vertices[v], in.vertices[v]);
    ASSERT_EQ(out.GetPolygonCount(), 2u);
    EXPECT_EQ(out.polygons[0].count, 4);
    EXPECT_EQ(out.polygons[1].count, 3);
    EXPECT_EQ(out.polygons[1].material, 1);
    ASSERT_EQ(out.bindings.GetCount(), 7u);
    for (uint32_t b = 0; b < 7; ++b)
        EXPECT_EQ(out.bindings[b], in.bindings[b]);
    // Polygons share one bindings array: the triangle starts after the quad's 4 entries.
    EXPECT_EQ(out.polygons[1].bindings, out.bindings.GetData() + 4);

    // Colours: one alpha below 1 makes the writer keep four floats.
    ASSERT_EQ(out.colors.GetCount(), 7u);
    for (uint32_t b = 0; b < 7; ++b)
        EXPECT_EQ(out.colors[b], in.colors[b]) << b;
    ASSERT_EQ(out.GetUVChannelCount(), 2u);
    for (uint32_t b = 0; b < 7; ++b)
    {
        EXPECT_EQ(out.uvs[0][b], in.uvs[0][b]);
        EXPECT_EQ(out.uvs[1][b], in.uvs[1][b]);
    }
    // Normals and tangents travel as bytes: 1/127 precision.
    ASSERT_EQ(out.vertexNormals.GetCount(), 7u);
    ASSERT_EQ(out.vertexTangentFrames.GetCount(), 7u);
    ASSERT_EQ(out.polygonNormals.GetCount(), 2u);
    for (uint32_t b = 0; b < 7; ++b)
    {
        // A tolerance of 0.02 is well above the 1/127 step, about 0.008, of byte storage.
        ExpectNear(out.vertexNormals[b], in.vertexNormals[b], 0.02f);
        ExpectNear(out.vertexTangentFrames[b].tangent, in.vertexTangentFrames[b].tangent, 0.02f);
        ExpectNear(out.vertexTangentFrames[b].bitangent, in.vertexTangentFrames[b].bitangent, 0.02f);
    }
    ExpectNear(out.polygonNormals[1], in.polygonNormals[1], 0.02f);

    ASSERT_EQ(out.GetBoneCount(), 2u);
    EXPECT_TRUE(out.boneIds[1] == "knee");
    EXPECT_EQ(out.boneBinds[0], nMatrix4());
    EXPECT_EQ(out.boneBinds[1], in.boneBinds[1]);
    ASSERT_EQ(out.skinWeights.GetCount(), 5u);
    EXPECT_EQ(out.skinWeights[3].bones[0], 1);
    EXPECT_EQ(out.skinWeights[3].bones[1], 0);
    // 0.6 and 0.4 become 153 and 102 out of 255, renormalised to sum 1.
    EXPECT_NEAR(out.skinWeights[3].weights[0], 0.6f, 1e-6f);
    EXPECT_NEAR(out.skinWeights[3].weights[1], 0.4f, 1e-6f);
    // A full weight stores as 255 and comes back exactly 1.
    EXPECT_FLOAT_EQ(out.skinWeights[0].weights[0], 1.0f);

    ASSERT_EQ(out.materialSlots.GetCount(), 2u);
    // "m0.nmm" is the path BuildMesh gives slot 0; only the round trip of paths and flags is
    // checked here.
    EXPECT_TRUE(out.materialSlots[0].path == "m0.nmm");
    EXPECT_TRUE(out.materialSlots[0].useCache);
    EXPECT_FALSE(out.materialSlots[1].useCache);
    EXPECT_TRUE(out.lodProxy == "low.geo");
    EXPECT_TRUE(out.shadowProxy == "shadow.geo");
    EXPECT_FLOAT_EQ(out.lodDistance, 42.5f);
    EXPECT_EQ(out.flags, uint32_t(nGeometry::FlagLodNull | nGeometry::FlagShadowNull));
    EXPECT_TRUE(log.Has("done in ")) << log.All();
    EXPECT_TRUE(log.Has("5 vertice, 2 polygon(s), 2 material(s)."));
}

TEST(GeometryReader, ColoursWithoutAlphaWriteThreeFloats)
{
    CapturedLog log;
    nGeometry in;
    BuildMesh(in, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ASSERT_TRUE(in.colors.Resize(3));
    for (uint32_t i = 0; i < 3; ++i)
        in.colors[i] = nColor(0.25f * i, 0.5f, 0.75f, 1.0f);
    std::unique_ptr<nMetaTag> tag(in.ToMetaTag());
    ASSERT_TRUE(tag);
    const nMetaTag* data = tag->GetTag("RGB:Data;");
    ASSERT_TRUE(data);
    // Three colours, three floats each, four bytes a float: 36 bytes; one alpha below 1 would make
    // it 48.
    EXPECT_EQ(data->GetValue().GetSize(), 3u * 12u);
    nGeometry out;
    ASSERT_TRUE(out.FromMetaTag(*tag));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(out.colors[i], in.colors[i]);
}

TEST(GeometryReader, OnlyUVChannelTwoIsCompactedToChannelZero)
{
    CapturedLog log;
    nGeometry in;
    BuildMesh(in, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ASSERT_TRUE(in.uvs[2].Resize(3));
    for (uint32_t i = 0; i < 3; ++i)
        in.uvs[2][i] = tVector2<float>(float(i), 0.5f);
    std::unique_ptr<nMetaTag> tag(in.ToMetaTag());
    ASSERT_TRUE(tag);
    // Only channel 2 holds data, so the writer reports a single UV channel.
    EXPECT_EQ(tag->GetChildInt("UV:Count;", -1), 1);
    nGeometry out;
    ASSERT_TRUE(out.FromMetaTag(*tag));
    ASSERT_EQ(out.uvs[0].GetCount(), 3u);
    EXPECT_EQ(out.uvs[2].GetCount(), 0u);
    // Channel 2's third UV, (2, 0.5), lands in channel 0.
    EXPECT_EQ(out.uvs[0][2], tVector2<float>(2.0f, 0.5f));
}

TEST(GeometryReader, DefaultsWriteNoLodTagsAndEmptyGeometryIsNotWritten)
{
    CapturedLog log;
    nGeometry g;
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    std::unique_ptr<nMetaTag> tag(g.ToMetaTag());
    ASSERT_TRUE(tag);
    for (const char* name : {"LodDistance", "LodNull", "ShadowNull", "LodProxy", "ShadowProxy", "Skin", "RGB", "UV"})
        EXPECT_EQ(tag->GetTag((std::string(name) + ";").c_str()), nullptr) << name;

    g.name = "bare";
    // Vertices and polygons stay; with no material slots the writer still refuses the geometry as
    // empty and returns null.
    g.materialSlots.Free();
    EXPECT_EQ(g.ToMetaTag(), nullptr);
    EXPECT_TRUE(log.Has("[!] Cannot serialize 'bare', geometry is empty."));
}

TEST(GeometryReader, HandWrittenTagFormFixture)
{
    CapturedLog log;
    auto file = ParseNml(ReadGeometryFixture("two_triangles_tags.nml"));
    ASSERT_TRUE(file && FirstRoot(*file));
    nGeometry g;
    g.name = "fixture";
    ASSERT_TRUE(g.FromMetaTag(*FirstRoot(*file))) << log.All();
    EXPECT_EQ(g.GetVertexCount(), 4u);
    // A vertex read from X, Y and Z gets 1 as its fourth component.
    EXPECT_EQ(g.vertices[2], nVector(1, 1, 0, 1));
    ASSERT_EQ(g.GetPolygonCount(), 2u);
    EXPECT_EQ(g.polygons[1].material, 1);
    EXPECT_EQ(g.polygons[1].bindings[2], 3u);

    // A child of another name is not a slot; "UseCache" as an int is ignored.
    ASSERT_EQ(g.materialSlots.GetCount(), 2u);
    EXPECT_TRUE(g.materialSlots[0].path == "a.nmm");
    EXPECT_TRUE(g.materialSlots[1].path == "b.nmm");
    EXPECT_TRUE(g.materialSlots[1].useCache);

    ASSERT_EQ(g.colors.GetCount(), 6u);
    EXPECT_EQ(g.colors[1], nColor(0, 1, 0, 0.5f));
    EXPECT_EQ(g.colors[4], nColor(0, 0.25f, 0, 1)); // missing R, B read 0, missing A reads 1
    EXPECT_EQ(g.colors[5], nColor(0, 1, 1, 1));     // an int R is not a float
    ASSERT_EQ(g.uvs[0].GetCount(), 6u);
    EXPECT_EQ(g.uvs[0][5], tVector2<float>(0, 1));

    ASSERT_EQ(g.skinWeights.GetCount(), 4u);
    EXPECT_EQ(g.skinWeights[2].bones[1], 1);
    EXPECT_FLOAT_EQ(g.skinWeights[2].weights[0], 0.5f);
    EXPECT_FLOAT_EQ(g.skinWeights[2].weights[1], 0.5f);
    EXPECT_FLOAT_EQ(g.skinWeights[3].weights[0], 1.0f);

    EXPECT_TRUE(g.lodProxy == "low.geo");
    // An integer distance is a distance, not the bits of a float.
    EXPECT_FLOAT_EQ(g.lodDistance, 200.0f);
    EXPECT_EQ(g.flags, uint32_t(nGeometry::FlagShadowNull));
    // UV channel 0 exists, so the reader made tangent frames.
    EXPECT_EQ(g.vertexTangentFrames.GetCount(), 6u);
}

TEST(GeometryReader, ReadingTwiceGivesTheSameArrays)
{
    CapturedLog log;
    nGeometry in;
    BuildRichQuad(in);
    std::unique_ptr<nMetaTag> tag(in.ToMetaTag());
    ASSERT_TRUE(tag);
    nGeometry a, b;
    ASSERT_TRUE(a.FromMetaTag(*tag));
    ASSERT_TRUE(b.FromMetaTag(*tag));
    // Reading into b twice must give what one read gives to a, so a read replaces earlier arrays
    // rather than appending to them.
    ASSERT_TRUE(b.FromMetaTag(*tag));
    ASSERT_EQ(a.bindings.GetCount(), b.bindings.GetCount());
    EXPECT_EQ(0, std::memcmp(a.bindings.GetData(), b.bindings.GetData(), a.bindings.GetByteSize()));
    ASSERT_EQ(a.colors.GetCount(), b.colors.GetCount());
    EXPECT_EQ(0, std::memcmp(a.colors.GetData(), b.colors.GetData(), a.colors.GetByteSize()));
    EXPECT_EQ(a.materialSlots.GetCount(), b.materialSlots.GetCount());
    EXPECT_EQ(a.skinWeights.GetCount(), b.skinWeights.GetCount());
}

struct WeightCase
{
    const char* text;
    uint16_t bones[4];
    float weights[4];
};

TEST(GeometryReader, WeightStringsFollowTheSeparatorRule)
{
    // Each weight string reads four bones, a colon, then four byte weights renormalised to sum 1,
    // so 64,192 gives 0.25, 0.75 and all zeros stay zero.
    const WeightCase cases[] = {
        {"1,2,0,0:128,128,0,0", {1, 2, 0, 0}, {0.5f, 0.5f, 0, 0}},
        {"1 ,2\t,0 ,0:128 ,128,0,0", {1, 2, 0, 0}, {0.5f, 0.5f, 0, 0}},
        // A blank right after a separator makes the next number read 0, and the
        // blank-skipping then takes the "2" as the following separator.
        {"1, 2,0,0:128,128,0,0", {1, 0, 0, 0}, {0, 0.5f, 0.5f, 0}},
        {"2/*c*/,1,0,0:64,192,0,0", {2, 1, 0, 0}, {0.25f, 0.75f, 0, 0}},
        {"0,0,0,0:0,0,0,0", {0, 0, 0, 0}, {0, 0, 0, 0}},
        // Bone 9 does not exist: it weighs nothing and the rest renormalises.
        {"9,1,0,0:100,100,0,0", {0, 1, 0, 0}, {0, 1, 0, 0}},
        {"-1,1,0,0:100,50,0,0", {0, 1, 0, 0}, {0, 1, 0, 0}},
    };
    for (const WeightCase& c : cases)
    {
        CapturedLog log;
        // Three bones a, b and c over three vertices, with a single W tag for the weight string
        // under test.
        const std::string text = std::string("<Version=1.0><Geometry=<AVertex=<Count=3><Data=<V=<X=0.0><Y=0.0><Z=0.0>>"
                                             "<V=<X=1.0><Y=0.0><Z=0.0>><V=<X=0.0><Y=1.0><Z=0.0>>>>"
                                             "<APolygon=<Count=1><BindingCount=3><Data=<P=<Count=3><Material=0>"
                                             "<Index=0><Index=1><Index=2>>>>"
                                             "<Skin=<Bones=<Id=\"a\"><Id=\"b\"><Id=\"c\">><Weights=<W=\"") +
                                 c.text + "\">>>>";
        auto file = ParseNml(text);
        ASSERT_TRUE(file && FirstRoot(*file)) << c.text;
        nGeometry g;
        ASSERT_TRUE(g.FromMetaTag(*FirstRoot(*file))) << c.text << log.All();
        // One weight for three vertices: sized to the vertex count, the rest zero.
        ASSERT_EQ(g.skinWeights.GetCount(), 3u);
        EXPECT_TRUE(log.Has("[*] Incoherent weight count (1 for 3 vertice"));
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(g.skinWeights[0].bones[k], c.bones[k]) << c.text << " " << k;
            EXPECT_NEAR(g.skinWeights[0].weights[k], c.weights[k], 1e-6f) << c.text << " " << k;
            // Vertices with no W tag get all-zero weights.
            EXPECT_EQ(g.skinWeights[2].weights[k], 0.0f);
        }
    }
}

TEST(GeometryReader, DataBeforeCountLeavesVerticesUnread)
{
    CapturedLog log;
    nGeometry in;
    BuildMesh(in, {{5, 6, 7}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    std::unique_ptr<nMetaTag> tag(in.ToMetaTag());
    ASSERT_TRUE(tag);
    // Reorder the vertex chunk: Data first, then Count.
    nMetaTag* chunk = tag->GetTag("Vertex;");
    ASSERT_TRUE(chunk);
    nList<nMetaTag*>& children = chunk->GetChildren();
    nMetaTag* count = children.GetHead()->value;
    // FreeNode releases only the list node; the Count tag stays alive and is inserted again after
    // Data.
    nList<nMetaTag*>::FreeNode(children.Unlink(children.GetHead()));
    auto* node = children.InsertAfter(count, nullptr);
    ASSERT_TRUE(node);
    nGeometry out;
    out.name = "late";
    // The read still succeeds: the vertex count is taken from the late tag, but the data met
    // before it is not parsed.
    ASSERT_TRUE(out.FromMetaTag(*tag));
    EXPECT_TRUE(log.Has("[!] Incomplete vertex chunk loading 'late', expected vertex count integer tag."));
    ASSERT_EQ(out.GetVertexCount(), 3u);
    // Vertex 0 was written as (5, 6, 7), so a different value shows the data went unread.
    EXPECT_NE(out.vertices[0], nVector(5, 6, 7, 1));
}

// Chunks and proxies are looked up by name, so the first of a name counts;
// the plain values are read in file order, so the last does. A distance
// that is no number keeps the one before it.
TEST(GeometryReader, RepeatedTagsFirstProxyLastValue)
{
    CapturedLog log;
    nGeometry in;
    BuildMesh(in, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    std::unique_ptr<nMetaTag> tag(in.ToMetaTag());
    ASSERT_TRUE(tag);
    // The duplicates are added after the tags the writer emitted, so for the proxies the written
    // values, if any, come first.
    tag->AddChild("LodProxy", "first.geo");
    tag->AddChild("ShadowProxy", "first_shadow.geo");
    tag->AddChild("LodDistance", 5);
    tag->AddChild("LodNull", true);
    tag->AddChild("ShadowNull", true);
    tag->AddChild("LodProxy", "second.geo");
    tag->AddChild("ShadowProxy", "second_shadow.geo");
    tag->AddChild("LodDistance", 7.5f);
    // A text distance is skipped, leaving 7.5 from the tag before it.
    tag->AddChild("LodDistance", "far");
    tag->AddChild("LodNull", false);
    nGeometry out;
    ASSERT_TRUE(out.FromMetaTag(*tag)) << log.All();
    EXPECT_TRUE(out.lodProxy == "first.geo");
    EXPECT_TRUE(out.shadowProxy == "first_shadow.geo");
    EXPECT_EQ(out.lodDistance, 7.5f);
    EXPECT_EQ(out.flags, uint32_t(nGeometry::FlagShadowNull));
    // The repeats produce no "[*]" warning.
    EXPECT_FALSE(log.Has("[*]")) << log.All();
}

} // namespace

/*
 * Checks that nGeometry::FromMetaTag either rejects damaged input or repairs it, and never leaves
 * an index pointing outside its array. The first test writes one known skinned mesh with ValidTag
 * and gives each CorruptCase a fresh copy of that tag. The case changes one spot: an integer, a
 * binary block rewritten through EditBlock and PutU32, an added child, or the root name. The loop
 * then reads the tag into a geometry named "bad" and compares the success flag and one captured
 * log line, then runs an optional check. The second test applies the same scheme to NML text,
 * replacing one substring before parsing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "GeometryTestSupport.h"
#include "resources/nGeometry.h"

namespace {

// A valid written geometry: a quad and a triangle with normals, tangents,
// colours, one UV channel and a two-bone skin.
std::unique_ptr<nMetaTag> ValidTag()
{
    nGeometry g;
    // Five vertices and a quad plus a triangle give 4 + 3 = 7 bindings, which is why the colour,
    // UV and tangent counts below are 7, while skin weights are sized 5, one per vertex.
    BuildMesh(g, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}}, {{0, 1, 2, 3}, {0, 1, 4}}, {0, 1}, 2);
    g.colors.Resize(7);
    g.uvs[0].Resize(7);
    for (uint32_t i = 0; i < 7; ++i)
        g.uvs[0][i] = tVector2<float>(0.1f * i, 0.2f * i);
    g.SetBoneCount(2);
    g.skinWeights.Resize(5);
    // Called after the UV channel is filled; the tangent chunk that the "tangents of another
    // count" case edits comes from these frames.
    g.ComputeVertexTangentFrame();
    // ToMetaTag hands back a pointer the caller owns, and it can be null, as the empty-geometry
    // test shows, which the loop's ASSERT_TRUE(tag) covers.
    return std::unique_ptr<nMetaTag>(g.ToMetaTag());
}

// A failed ASSERT here returns only from this helper, so the caller goes on to read an unmutated
// tag and the case fails on its expected flag or log line instead.
void SetInt(nMetaTag& root, const char* path, int value)
{
    nMetaTag* t = root.GetTag(path);
    ASSERT_TRUE(t) << path;
    t->GetValue().SetInt(value);
}

// Rewrites a binary block through a callback on its bytes.
void EditBlock(nMetaTag& root, const char* path, const std::function<void(std::string&)>& edit)
{
    nMetaTag* t = root.GetTag(path);
    ASSERT_TRUE(t) << path;
    uint32_t size = 0;
    uint8_t* data = nullptr;
    // GetBinary fills a buffer the caller owns, which is why delete[] follows once the bytes are
    // copied into the string.
    ASSERT_TRUE(t->GetValue().GetBinary(size, data));
    std::string bytes(reinterpret_cast<char*>(data), size);
    delete[] data;
    // Editing a std::string lets a case shorten the block with resize as well as overwrite bytes;
    // SetBinary then stores whatever size results.
    edit(bytes);
    t->GetValue().SetBinary(uint32_t(bytes.size()), bytes.data());
}

// Writes v as four little-endian bytes at offset at, so PutU32(b, 0, 0x10003) stores 03 00 01 00;
// the caller must leave at + 4 within the string.
void PutU32(std::string& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (8 * i));
}

// One damaged-input scenario: what labels the trace, mutate damages a fresh valid tag,
// readSucceeds is the expected return of FromMetaTag, and check is optional and may be null.
struct CorruptCase
{
    const char* what;
    std::function<void(nMetaTag&)> mutate;
    bool readSucceeds;
    const char* line; // expected in the log
    std::function<void(const nGeometry&)> check;
};

TEST(GeometryCorruptFiles, EachMalformedChunkFailsCleanly)
{
    // The Polygon:Data offsets depend on the exact block ToMetaTag writes for ValidTag's mesh, so
    // changing that mesh's polygons moves the bytes these cases hit.
    const CorruptCase cases[] = {
        {"binding beyond the vertices",
         [](nMetaTag& r) { EditBlock(r, "Polygon:Data;", [](std::string& b) { PutU32(b, 8, 99); }); }, false,
         "names vertex 99 of 5 vertice", nullptr},
        {"material beyond the slots",
         [](nMetaTag& r) { EditBlock(r, "Polygon:Data;", [](std::string& b) { PutU32(b, 4 + 16 + 4 + 4 + 12, 7); }); },
         true, "reference a material outside of the material table",
         [](const nGeometry& g) {
             // A material index beyond the slots does not fail the read; the polygon falls back to
             // slot 0.
             EXPECT_EQ(g.polygons[1].material, 0);
         }},
        {"vertex normals of another count", [](nMetaTag& r) { SetInt(r, "VNormal:Count;", 6); }, true,
         "[!] Incomplete vertex normal chunk loading 'bad'.",
         [](const nGeometry& g) {
             // A count that disagrees with the bindings drops the whole normal chunk rather than
             // keeping part of it.
             EXPECT_EQ(g.vertexNormals.GetCount(), 0u);
         }},
        {"vertex normal block too short",
         [](nMetaTag& r) { EditBlock(r, "VNormal:Data;", [](std::string& b) { b.resize(5); }); }, true,
         "[!] Incomplete vertex normal chunk loading 'bad'.", nullptr},
        {"tangents of another count", [](nMetaTag& r) { SetInt(r, "VTangent:Count;", 3); }, true,
         "[!] Incomplete vertex tangent chunk loading 'bad'.",
         [](const nGeometry& g) {
             // Unlike the normals, a rejected tangent chunk still ends with 7 frames, one per
             // binding.
             EXPECT_EQ(g.vertexTangentFrames.GetCount(), 7u);
         }},
        {"polygon normals of another count", [](nMetaTag& r) { SetInt(r, "PNormal:Count;", 9); }, true,
         "[!] Incomplete polygon normal chunk loading 'bad'.", nullptr},
        {"negative vertex count", [](nMetaTag& r) { SetInt(r, "Vertex:Count;", -3); }, false,
         "[!] No vertice in geometry 'bad'.", nullptr},
        {"vertex count beyond its data", [](nMetaTag& r) { SetInt(r, "Vertex:Count;", 1000000000); }, false,
         "[!] Invalid vertex count in geometry 'bad'.", nullptr},
        {"vertex data not binary", [](nMetaTag& r) { r.GetTag("Vertex:Data;")->GetValue().SetInt(4); }, false,
         "[!] No vertice in geometry 'bad'.", nullptr},
        {"negative polygon count", [](nMetaTag& r) { SetInt(r, "Polygon:Count;", -1); }, false,
         "[!] No polygon in geometry 'bad'.", nullptr},
        {"polygon data cut short",
         [](nMetaTag& r) { EditBlock(r, "Polygon:Data;", [](std::string& b) { b.resize(30); }); }, false,
         "Corrupt polygon chunk in geometry 'bad'", nullptr},
        {"corner count beyond the bindings",
         [](nMetaTag& r) { EditBlock(r, "Polygon:Data;", [](std::string& b) { PutU32(b, 0, 8); }); }, false,
         "Corrupt polygon chunk in geometry 'bad'", nullptr},
        {"corner count past 16 bits",
         [](nMetaTag& r) { EditBlock(r, "Polygon:Data;", [](std::string& b) { PutU32(b, 0, 0x10003); }); }, false,
         "Corrupt polygon chunk in geometry 'bad'", nullptr},
        {"binding count beyond its data", [](nMetaTag& r) { SetInt(r, "Polygon:BindingCount;", 0x7FFFFFFF); }, false,
         "Corrupt polygon chunk in geometry 'bad': invalid binding count", nullptr},
        {"colour block too short", [](nMetaTag& r) { EditBlock(r, "RGB:Data;", [](std::string& b) { b.resize(20); }); },
         true, "[!] Incomplete RGB chunk loading 'bad'.",
         [](const nGeometry& g) {
             // A short colour block is discarded entirely, leaving no colours.
             EXPECT_EQ(g.colors.GetCount(), 0u);
         }},
        {"UV block too short", [](nMetaTag& r) { EditBlock(r, "UV:Data;", [](std::string& b) { b.resize(8); }); }, true,
         "[!] Incomplete UV chunk loading 'bad'.",
         [](const nGeometry& g) {
             // A short UV block removes the channel itself, so the channel count falls to 0.
             EXPECT_EQ(g.GetUVChannelCount(), 0u);
         }},
        {"binds of another count stay identity",
         [](nMetaTag& r) {
             // Appends a third bind matrix for a two-bone skin; the mismatch makes the reader keep
             // both binds at identity instead of reading any of them.
             r.GetTag("Skin:Binds;")->AddChild(nMatrix4::ToMetaTag("Matrix", nMatrix4::FromScale(nVector(2, 2, 2))));
         },
         true, "done in",
         [](const nGeometry& g) {
             ASSERT_EQ(g.boneBinds.GetCount(), 2u);
             EXPECT_EQ(g.boneBinds[0], nMatrix4());
             EXPECT_EQ(g.boneBinds[1], nMatrix4());
         }},
        {"more weights than vertices", [](nMetaTag& r) { r.GetTag("Skin:Weights;")->AddChild("W", "1,1,1,1:9,9,9,9"); },
         true, "[*] Incoherent weight count (6 for 5 vertice",
         [](const nGeometry& g) {
             // The extra sixth weight only raises a "[*]" warning; the array stays sized to the 5
             // vertices.
             EXPECT_EQ(g.skinWeights.GetCount(), 5u);
         }},
        {"wrong root", [](nMetaTag& r) { r.SetName("Geometri"); }, false,
         "[!] Could not parse geometry, incorrect root tag (Geometri).", nullptr},
    };
    // Every case starts from its own ValidTag, so no mutation carries into the next case.
    for (const CorruptCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CapturedLog log;
        std::unique_ptr<nMetaTag> tag = ValidTag();
        ASSERT_TRUE(tag);
        c.mutate(*tag);
        nGeometry g;
        // The name is set before reading because each expected log line quotes it as 'bad'.
        g.name = "bad";
        EXPECT_EQ(g.FromMetaTag(*tag), c.readSucceeds) << log.All();
        EXPECT_TRUE(log.Has(c.line)) << log.All();
        if (c.check)
            c.check(g);
        // Only successful reads are range-checked; failed reads are judged by flag and log alone.
        if (c.readSucceeds)
        {
            // Whatever survived must index inside its arrays.
            for (uint32_t b = 0; b < g.bindings.GetCount(); ++b)
                EXPECT_LT(g.bindings[b], g.GetVertexCount());
            for (const nPolygon& p : g.polygons)
                EXPECT_LT(p.material, g.materialSlots.GetCount());
            for (const nSkinWeight& w : g.skinWeights)
                for (uint16_t bone : w.bones)
                    EXPECT_LT(bone, g.GetBoneCount());
        }
    }
}

// The tag-by-tag form: two triangles over four vertices, two slots, colours
// and one UV channel; each case swaps one piece of text.
const char* const kTagForm =
    "<Version=1.0><Geometry=<Materials=<MaterialRef=\"a.nmm\"><MaterialRef=\"b.nmm\">>"
    "<AVertex=<Count=4><Data=<V=<X=0.0><Y=0.0><Z=0.0>><V=<X=1.0><Y=0.0><Z=0.0>>"
    "<V=<X=1.0><Y=1.0><Z=0.0>><V=<X=0.0><Y=1.0><Z=0.0>>>>"
    "<APolygon=<Count=2><BindingCount=6><Data=<P=<Count=3><Material=0><Index=0><Index=1><Index=2>>"
    "<P=<Count=3><Material=1><Index=0><Index=2><Index=3>>>>"
    "<ARGB=<Count=6><Data=<C=<R=1.0>><C=<R=1.0>><C=<R=1.0>><C=<R=1.0>><C=<R=1.0>><C=<R=1.0>>>>"
    "<AUV=<Data=<T=<U=0.5>><T=<U=0.5>><T=<U=0.5>><T=<U=0.5>><T=<U=0.5>><T=<U=0.5>>>>>";

// Describes a text edit: the last occurrence of from is replaced by to, and an empty from leaves
// the fixture as written.
struct TagFormCase
{
    const char* what;
    const char* from;
    const char* to;
    bool readSucceeds;
    const char* line;
    std::function<void(const nGeometry&)> check;
};

TEST(GeometryCorruptFiles, EachMalformedTagFormChunkFailsCleanly)
{
    const TagFormCase cases[] = {
        {"untouched", "", "", true, "done in",
         [](const nGeometry& g) {
             EXPECT_EQ(g.GetTotalBindingCount(), 6u);
             EXPECT_EQ(g.colors.GetCount(), 6u);
             EXPECT_EQ(g.GetUVChannelCount(), 1u);
         }},
        {"a corner without its index", "<Index=2><Index=3>", "<Index=2>", false,
         "Corrupt polygon chunk in geometry 'bad': polygon lists fewer indices than its count", nullptr},
        {"an index beyond the vertices", "<Index=3>", "<Index=9>", false, "names vertex 9 of 4 vertice", nullptr},
        {"a negative index", "<Index=3>", "<Index=-1>", false, "names vertex 4294967295 of 4 vertice", nullptr},
        {"a material beyond the slots", "<Material=1>", "<Material=5>", true,
         "reference a material outside of the material table",
         [](const nGeometry& g) {
             EXPECT_EQ(g.polygons[1].material, 0);
         }},
        {"a polygon without a material", "<Material=1>", "", true, "[!] Corrupt <Polygon> tag in <APolygon>.",
         [](const nGeometry& g) {
             // Without a material the second polygon is kept with zero corners, its three bindings
             // read 0, and the colour list is dropped.
             EXPECT_EQ(g.polygons[1].count, 0);
             // Its three bindings belong to nobody and must not be garbage.
             ASSERT_EQ(g.bindings.GetCount(), 6u);
             for (uint32_t b = 3; b < 6; ++b)
                 EXPECT_EQ(g.bindings[b], 0u) << b;
             EXPECT_EQ(g.colors.GetCount(), 0u);
         }},
        {"more bindings than corners", "<BindingCount=6>", "<BindingCount=7>", true, "done in",
         [](const nGeometry& g) {
             // BindingCount 7 over 6 listed indices still succeeds; the surplus binding is
             // zero-filled.
             ASSERT_EQ(g.bindings.GetCount(), 7u);
             EXPECT_EQ(g.bindings[6], 0u);
         }},
        {"more polygons than described", "<APolygon=<Count=2>", "<APolygon=<Count=3>", false,
         "Corrupt polygon chunk in geometry 'bad': invalid polygon count", nullptr},
        {"a negative polygon count", "<APolygon=<Count=2>", "<APolygon=<Count=-2>", false,
         "[!] No polygon in geometry 'bad'.", nullptr},
        {"a negative vertex count", "<AVertex=<Count=4>", "<AVertex=<Count=-4>", false,
         "[!] No vertice in geometry 'bad'.", nullptr},
        {"a colour count of another size", "<ARGB=<Count=6>", "<ARGB=<Count=5>", true,
         "[!] Incomplete RGB chunk loading 'bad'.",
         [](const nGeometry& g) {
             EXPECT_EQ(g.colors.GetCount(), 0u);
         }},
        {"fewer colours than bindings", "<C=<R=1.0>><C=<R=1.0>>>>", ">>", true,
         "[*] Not enough <Value> tags in RGB list of geometry 'bad'.",
         [](const nGeometry& g) {
             // Cutting the last two <C> tags leaves four colours, yet the array stays at 6: read
             // entries have R 1, and missing ones become black with alpha 1.
             ASSERT_EQ(g.colors.GetCount(), 6u);
             EXPECT_EQ(g.colors[0], nColor(1.0f, 0.0f, 0.0f, 1.0f));
             EXPECT_EQ(g.colors[5], nColor(0.0f, 0.0f, 0.0f, 1.0f));
         }},
        {"more UVs than bindings", "<T=<U=0.5>>>", "<T=<U=0.5>><T=<U=0.5>>>", true,
         "[!] Too many <Value> tags in UV channel 0 of geometry 'bad'.",
         [](const nGeometry& g) {
             // Seven UVs for six bindings are logged but truncated to six; the read still
             // succeeds.
             ASSERT_EQ(g.uvs[0].GetCount(), 6u);
             EXPECT_EQ(g.uvs[0][5].u, 0.5f);
         }},
        {"fewer UVs than bindings", "<T=<U=0.5>>>", ">", true, "done in",
         [](const nGeometry& g) {
             ASSERT_EQ(g.uvs[0].GetCount(), 6u);
             // Five UVs for six bindings pass without a warning, and the missing sixth reads 0.
             EXPECT_EQ(g.uvs[0][4].u, 0.5f);
             EXPECT_EQ(g.uvs[0][5].u, 0.0f);
         }},
    };
    for (const TagFormCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string text = kTagForm;
        if (*c.from)
        {
            // rfind picks the last occurrence; that lets the colour and UV cases cut or extend the
            // tail of their lists, where the same text repeats.
            const size_t at = text.rfind(c.from);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, strlen(c.from), c.to);
        }
        auto file = ParseNml(text);
        // Parsing must succeed, so any failure that follows belongs to FromMetaTag, not to the
        // text.
        ASSERT_TRUE(file && FirstRoot(*file)) << text;
        CapturedLog log;
        nGeometry g;
        g.name = "bad";
        EXPECT_EQ(g.FromMetaTag(*FirstRoot(*file)), c.readSucceeds) << log.All();
        EXPECT_TRUE(log.Has(c.line)) << log.All();
        if (c.check)
            c.check(g);
        if (c.readSucceeds)
        {
            // Checks each polygon's own binding pointer, which points into the shared bindings
            // array, against the vertex count.
            for (const nPolygon& p : g.polygons)
                for (uint32_t k = 0; k < p.count; ++k)
                    EXPECT_LT(p.bindings[k], g.GetVertexCount());
        }
    }
}

} // namespace

/*
 * Tests how nMaterial reads a <Material> tag with FromMetaTag, writes one back with ToMetaTag,
 * hands out texture stages, and maps texture channel names to numbers. ReadMaterial wraps a tag
 * body in a versioned NML document, parses it, and feeds the first root to the material, so each
 * case states only the children it cares about. The cases cover defaults, clamping, render mask
 * names, stage parsing, UV channel limits, and a write, text and read round trip that must leave
 * every parameter and stage unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "GeometryTestSupport.h"
#include "resources/nMaterial.h"

namespace {

// Returns false when the text does not parse, when it yields no root, or when the material refuses
// the tag.
bool ReadMaterial(nMaterial& m, const std::string& body)
{
    auto file = ParseNml("<Version=1.0><Material=" + body + ">");
    return file && FirstRoot(*file) && m.FromMetaTag(*FirstRoot(*file));
}

TEST(Material, ParameterBlockDefaultsAndReading)
{
    CapturedLog log;
    nMaterial m;
    m.name = "m.nmm";
    // Defaults held before any read: glossiness 0.4 and an opaque black self colour.
    EXPECT_EQ(m.glossiness, 0.4f);
    EXPECT_EQ(m.self, nColor(0, 0, 0, 1));
    ASSERT_TRUE(ReadMaterial(m, "<Diffuse=<X=0.5><Y=0.25><Z=0.125>><Self=<X=1.0><Y=1.0><Z=1.0><W=0.5>>"
                                "<Opacity=1><IOR=1.5><DepthBias=0.25><AlphaThreshold=0.5><Reflection=0.75>"
                                "<Shader=\"fx.nsa\"><BlendOp=\"Add\"><Id=3><MaxSmoothingAngle=1.0>"
                                "<PhysicMaterial=<Mass=2.0>>"));
    // Diffuse gave only X, Y and Z, so its alpha keeps the default of 1.
    EXPECT_EQ(m.diffuse, nColor(0.5f, 0.25f, 0.125f, 1.0f)); // alpha not given stays
    EXPECT_EQ(m.self, nColor(1, 1, 1, 0.5f));
    EXPECT_EQ(m.opacity, 1.0f); // an integer is a value, not float bits
    EXPECT_EQ(m.ior, 1.5f);
    EXPECT_EQ(m.depthBias, 0.25f);
    EXPECT_EQ(m.alphaThreshold, 0.5f);
    EXPECT_EQ(m.reflection, 0.75f);
    EXPECT_TRUE(m.shaderPath == "fx.nsa");
    EXPECT_EQ(m.blendOp, uint32_t(nBlendOpAdd));
    EXPECT_EQ(m.mass, 2.0f);
    EXPECT_FALSE(log.Has("[*]")) << log.All();
    // An unknown child only warns, and the read still succeeds; a fresh read also clears values
    // set by the earlier one, such as the shader path.
    ASSERT_TRUE(ReadMaterial(m, "<Bogus=1>"));
    EXPECT_TRUE(log.Has("[*] Unknown tag 'Bogus' in <Material>."));
    EXPECT_TRUE(m.shaderPath.IsEmpty()); // reading resets
    // A root tag that is not named Material makes FromMetaTag return false and log an error.
    nMetaTag wrong("Materiel");
    EXPECT_FALSE(m.FromMetaTag(wrong));
    EXPECT_TRUE(log.Has("[!] Could not parse material, incorrect root tag (Materiel)."));
}

TEST(Material, GlossinessIsClamped)
{
    // Glossiness is held to the range 0.01 to 16: 0 and -2 become 0.01, 100 becomes 16, and 3.5 is
    // kept.
    const std::pair<const char*, float> cases[] = {{"0.0", 0.01f}, {"100.0", 16.0f}, {"3.5", 3.5f}, {"-2", 0.01f}};
    for (const auto& c : cases)
    {
        CapturedLog log;
        nMaterial m;
        ASSERT_TRUE(ReadMaterial(m, std::string("<Glossiness=") + c.first + ">"));
        EXPECT_EQ(m.glossiness, c.second) << c.first;
    }
}

// A parameter given as text or as a node keeps its value, silently: the
// material's reads never check or report the kind.
TEST(Material, ParametersOfAnotherKindAreKeptSilently)
{
    CapturedLog log;
    nMaterial m;
    // Each value has the wrong kind, so every field keeps its default: glossiness 0.4, opacity 1,
    // IOR 1 and white diffuse.
    ASSERT_TRUE(ReadMaterial(m, "<Glossiness=\"x\"><Opacity=<X=0.5>><IOR=\"2\"><Diffuse=\"red\">"));
    EXPECT_EQ(m.glossiness, 0.4f);
    EXPECT_EQ(m.opacity, 1.0f);
    EXPECT_EQ(m.ior, 1.0f);
    EXPECT_EQ(m.diffuse, nColor(1, 1, 1, 1));
    EXPECT_TRUE(log.lines.empty()) << log.All();
}

TEST(Material, RenderMaskNames)
{
    struct Case
    {
        const char* mask;
        uint32_t flags;
        uint32_t blend;
        const char* warning;
    };
    // Each known name either adds its bit to renderFlags or sets blendOp; for example
    // ParralaxDisp, Skinned and AlphaTest add up to 128 + 32768 + 2048. An unknown name warns with
    // the material's name, and the names after it are still read.
    const Case cases[] = {
        {"<Lit><Toon>", 256, 0, nullptr},
        {"<ParralaxDisp><Skinned><AlphaTest>", 128 | 32768 | 2048, 0, nullptr},
        {"<Additive>", 0, 2, nullptr},
        {"<FixedFunction>", 0, 1, nullptr},
        {"<Shadeless><Unlit>", 1, 0, "[*] Unknown tag 'Shadeless' in material 'mask.nmm'."},
    };
    for (const Case& c : cases)
    {
        CapturedLog log;
        nMaterial m;
        m.name = "mask.nmm";
        ASSERT_TRUE(ReadMaterial(m, std::string("<RenderMask=") + c.mask + ">"));
        EXPECT_EQ(m.renderFlags, c.flags) << c.mask;
        EXPECT_EQ(m.blendOp, c.blend) << c.mask;
        if (c.warning)
            EXPECT_TRUE(log.Has(c.warning)) << log.All();
        else
            EXPECT_FALSE(log.Has("[*]")) << log.All();
    }
}

TEST(Material, TextureStages)
{
    CapturedLog log;
    nMaterial m;
    m.name = "st.nmm";
    // Index 5 is a Diffuse stage with op 2 from Add. Index 1 is given twice, and Index 2 names an
    // unknown channel and UV source. Index 6 is refused, and so is an Index given as text.
    ASSERT_TRUE(ReadMaterial(m, "<TextureStage=<Index=5><Texture=\"d.tga\"><UV=2><Operator=\"Add\">>"
                                "<TextureStage=<Index=1><Channel=\"Detail\"><Texture=\"x.tga\"><UVSource=\"FrontMap\">>"
                                "<TextureStage=<Index=1><Operator=\"Multiply\">>"
                                "<TextureStage=<Index=2><Channel=\"Sparkle\"><Texture=\"s.tga\"><UVSource=\"Moon\">>"
                                "<TextureStage=<Index=6><Texture=\"no.tga\">>"
                                "<TextureStage=<Index=\"3\"><Texture=\"no.tga\">>"));
    EXPECT_EQ(m.stages[5].channel, uint32_t(nTextureChannelDiffuse));
    EXPECT_TRUE(m.stages[5].path == "d.tga");
    EXPECT_EQ(m.stages[5].uvChannel, 2);
    EXPECT_EQ(m.stages[5].op, 2u);
    // The second Index 1 keeps the path, resets the channel to Diffuse.
    EXPECT_TRUE(m.stages[1].path == "x.tga");
    EXPECT_EQ(m.stages[1].channel, uint32_t(nTextureChannelDiffuse));
    EXPECT_EQ(m.stages[1].op, 1u);
    // The UV source set by the first Index 1 tag survives the second one.
    EXPECT_EQ(m.stages[1].uvSource, uint32_t(nUVSourceFrontMap));
    EXPECT_EQ(m.stages[2].channel, 0u);
    EXPECT_EQ(m.textureStageCount, 4u);
    EXPECT_TRUE(log.Has("[*] Illegal texture stage index 6 in material 'st.nmm'."));
    EXPECT_TRUE(log.Has("[*] Illegal index tag type in material 'st.nmm'."));
    EXPECT_TRUE(log.Has("[*] Unknown UV source for texture stage 2 of material 'st.nmm'."));
    // Both stage 1 and stage 5 are Diffuse; the lookup returns stage 1.
    EXPECT_EQ(m.GetTextureStage(nTextureChannelDiffuse), &m.stages[1]);
    // Stage 0 was never given a channel, so a lookup for None finds it.
    EXPECT_EQ(m.GetTextureStage(nTextureChannelNone), &m.stages[0]);

    // Asking for a channel that already has a stage returns that stage unchanged; the new path is
    // ignored.
    nTextureStage* same = m.NewTextureStage(nTextureChannelDiffuse, "other.tga", 1, 0);
    EXPECT_EQ(same, &m.stages[1]);
    EXPECT_TRUE(same->path == "x.tga");
    // A new channel takes stage 0, the first without one, and gets its UV source from the third
    // argument.
    nTextureStage* normal = m.NewTextureStage(nTextureChannelNormal, "n.tga", 2, 1);
    ASSERT_EQ(normal, &m.stages[0]);
    EXPECT_EQ(normal->uvSource, 2u);
    // Stage 2 kept channel 0 after its unknown name, so it counts as free along with 3 and 4;
    // these three requests fill them.
    EXPECT_NE(m.NewTextureStage(nTextureChannelSpecular, "s.tga", 1, 0), nullptr);
    EXPECT_NE(m.NewTextureStage(nTextureChannelGlossiness, "g.tga", 1, 0), nullptr);
    EXPECT_NE(m.NewTextureStage(nTextureChannelLight, "l.tga", 1, 0), nullptr);
    EXPECT_FALSE(log.Has("No more free texture stage"));
    // With every stage taken, the request returns null and logs a warning.
    EXPECT_EQ(m.NewTextureStage(nTextureChannelReflection, "r.tga", 1, 0), nullptr);
    EXPECT_TRUE(log.Has("[*] No more free texture stage, cannot create new stage."));
}

TEST(Material, StageUVChannelsOutsideTheGeometrysAreRefused)
{
    const struct
    {
        const char* uv;
        uint8_t channel;
        bool warned;
    } cases[] = {{"0", 0, false}, {"2", 2, false},  {"3", 0, true},
                 {"-1", 0, true}, {"258", 0, true}, {"1.0", 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.uv);
        CapturedLog log;
        nMaterial m;
        m.name = "uv.nmm";
        ASSERT_TRUE(ReadMaterial(m, std::string("<TextureStage=<Index=0><Texture=\"d.tga\"><UV=") + c.uv + ">>"));
        EXPECT_EQ(m.stages[0].uvChannel, c.channel);
        EXPECT_EQ(log.Has("[*] Illegal UV channel " + std::string(c.uv) +
                          " for texture stage 0 of material 'uv.nmm', using channel 0."),
                  c.warned);
    }
}

TEST(Material, ChannelNames)
{
    // Names are case-sensitive, so "diffuse" and the empty name both give 0; Decal shares Detail's
    // number, and Color shares VertexColor's.
    const std::pair<const char*, uint32_t> cases[] = {{"Diffuse", 1}, {"Detail", 2},    {"Decal", 2},
                                                      {"Normal", 6},  {"BlendRGB", 10}, {"VertexColor", 9},
                                                      {"Color", 9},   {"diffuse", 0},   {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseTextureChannel(c.first), c.second) << c.first;
    EXPECT_STREQ(GetTextureChannelName(8), "SelfIllum");
    EXPECT_STREQ(GetTextureChannelName(11), "None");
}

TEST(Material, DefaultWritesOnlyThePhysicalPart)
{
    CapturedLog log;
    nMaterial m;
    // Only PhysicMaterial is written, so a default material gives a tag with a single child.
    std::unique_ptr<nMetaTag> tag(m.ToMetaTag());
    ASSERT_TRUE(tag);
    ASSERT_EQ(tag->GetChildren().GetCount(), 1u);
    EXPECT_TRUE(tag->GetChildren().GetHead()->value->GetName() == "PhysicMaterial");
}

TEST(Material, WriteReadRoundTrip)
{
    CapturedLog log;
    nMaterial in;
    in.diffuse = nColor(0.5f, 0.5f, 0.5f, 0.5f);
    in.ambient = nColor(0.2f, 0.3f, 0.4f, 1.0f);
    in.glossiness = 8.0f;
    in.alphaThreshold = 0.3f;
    in.renderFlags = 0xFFFF;
    in.blendOp = nBlendOpAlpha;
    in.shaderPath = "s.nsa";
    in.restitution = 0.5f;
    nTextureStage* s = in.NewTextureStage(nTextureChannelNormal, "n.tga", nUVSourceSphericalEnvironment, 1);
    ASSERT_TRUE(s);
    s->op = 1;
    in.NewTextureStage(nTextureChannelDiffuse, "d.tga", nUVSourceUVMap, 0);
    std::unique_ptr<nMetaTag> tag(in.ToMetaTag());
    ASSERT_TRUE(tag);
    // Writes the tag as NML text and parses it back, as a saved file would be.
    auto file = ThroughText(*tag);
    ASSERT_TRUE(file && FirstRoot(*file));
    nMaterial out;
    ASSERT_TRUE(out.FromMetaTag(*FirstRoot(*file))) << log.All();
    EXPECT_EQ(out.GetBasic().diffuse, in.diffuse);
    EXPECT_EQ(out.ambient, in.ambient);
    EXPECT_EQ(out.glossiness, 8.0f);
    EXPECT_EQ(out.alphaThreshold, 0.3f);
    EXPECT_EQ(out.renderFlags, 0xFFFFu);
    EXPECT_EQ(out.blendOp, uint32_t(nBlendOpAlpha));
    EXPECT_TRUE(out.shaderPath == "s.nsa");
    EXPECT_EQ(out.restitution, 0.5f);
    EXPECT_EQ(out.textureStageCount, 2u);
    // Every stage is compared, including the empty ones, so stage slots must come back in the same
    // places.
    for (uint32_t i = 0; i < nTextureStageCount; ++i)
    {
        EXPECT_EQ(out.stages[i].channel, in.stages[i].channel) << i;
        EXPECT_TRUE(out.stages[i].path == in.stages[i].path) << i;
        EXPECT_EQ(out.stages[i].uvSource, in.stages[i].uvSource) << i;
        EXPECT_EQ(out.stages[i].uvChannel, in.stages[i].uvChannel) << i;
        EXPECT_EQ(out.stages[i].op, in.stages[i].op) << i;
    }
    EXPECT_FALSE(log.Has("[*]")) << log.All();
}

} // namespace

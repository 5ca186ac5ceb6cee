/*
 * Tests nTextureParm, the texture settings kept under the image path plus ".parm", and
 * nPhysicMaterial, both read from and written to nMetaTag trees. ApplyToPicture rewrites RGBA8
 * pixel bytes in place for swizzle, inversion and flips. ToMetaTag and FromMetaTag round-trip the
 * settings under a "TextureParm" root. ApplyToTexture is checked against a fake texture that
 * records its calls. The physic material tests check that tag values are read by their kind, that
 * only fields present in a tag change, and that a wrong root is refused and logged.
 */
#include <gtest/gtest.h>

#include "PictureTestSupport.h"
#include "core/nMetaTag.h"
#include "resources/nPhysicMaterial.h"
#include "resources/nTextureParm.h"

namespace {

// Returns the first direct child with the given name, or null when none matches.
const nMetaTag* Child(const nMetaTag& tag, const char* name)
{
    for (const nMetaTag* c : tag.GetChildren())
        if (c->GetName() == name)
            return c;
    return nullptr;
}

TEST(TextureParm, SidePath)
{
    // The side file's path is the texture path with ".parm" appended.
    EXPECT_STREQ(GetTextureParmPath("@core/builtin/maps/missing_texture.png").GetText(),
                 "@core/builtin/maps/missing_texture.png.parm");
}

TEST(TextureParm, SwizzlePresetsOnPixels)
{
    struct Case
    {
        uint32_t swizzle;
        std::vector<uint8_t> after;
    };
    // RGBA8 pixel (10, 20, 30, 40): the bytes each preset leaves.
    const Case cases[] = {
        {0, {10, 20, 30, 40}}, {1, {30, 20, 10, 40}}, {2, {20, 30, 40, 10}}, // red to alpha, green to red, blue to green, alpha to blue
        {3, {40, 30, 20, 10}}, {5, {10, 30, 20, 40}}, {8, {20, 30, 10, 40}}, {12, {10, 20, 30, 40}},
    };
    for (const Case& c : cases)
    {
        // Each case gets a fresh 1x1 picture, since ApplyToPicture rewrites the bytes in place.
        nPicture p;
        FillPicture(p, 1, 1, nPictureFormat::RGBA8, {10, 20, 30, 40});
        nTextureParm parm;
        parm.swizzle = c.swizzle;
        ASSERT_TRUE(parm.ApplyToPicture(p));
        // The bytes move; the texture is uploaded from them.
        EXPECT_EQ(PictureBytes(p), c.after) << "swizzle " << c.swizzle;
    }
}

TEST(TextureParm, InvertAndFlip)
{
    nPicture p;
    FillPicture(p, 2, 2, nPictureFormat::RGBA8, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4});
    nTextureParm parm;
    parm.flipU = parm.flipV = true;
    parm.invertA = true;
    // Flipping both axes reverses the four pixels to 4, 3, 2, 1. Inverting alpha turns each alpha
    // a into 255 - a, so pixel 4's alpha becomes 251. The colour channels are left as they were.
    ASSERT_TRUE(parm.ApplyToPicture(p));
    EXPECT_EQ(PictureBytes(p), (std::vector<uint8_t>{4, 4, 4, 251, 3, 3, 3, 252, 2, 2, 2, 253, 1, 1, 1, 254}));

    nPicture rgb;
    FillPicture(rgb, 1, 1, nPictureFormat::RGB8, {1, 2, 3});
    // A default parm changes nothing, yet an RGB8 picture is still refused.
    EXPECT_FALSE(nTextureParm().ApplyToPicture(rgb));
}

TEST(TextureParm, TagRoundTripAndRootName)
{
    nTextureParm parm;
    parm.wrapU = nTextureParm::WrapClamp;
    parm.filtering = nTextureParm::FilterTrilinear;
    parm.anisotropy = 4;
    parm.swizzle = nTextureParm::SwizzleZYX;
    parm.invertG = true;
    parm.flipV = true;
    parm.lodBias = -0.5f;
    // ToMetaTag returns a new tag, which this test deletes when done.
    nMetaTag* tag = parm.ToMetaTag();
    ASSERT_NE(tag, nullptr);
    EXPECT_TRUE(tag->GetName() == "TextureParm");
    ASSERT_NE(Child(*tag, "Anisotropy"), nullptr);
    // An anisotropy field of 4 is written as the text "8x", yet it reads back as 4 below.
    EXPECT_STREQ(Child(*tag, "Anisotropy")->GetValue().GetText(), "8x");
    nTextureParm read;
    ASSERT_TRUE(read.FromMetaTag(*tag));
    // Enum members read back as their numbers: WrapClamp as 2, FilterTrilinear as 3 and SwizzleZYX
    // as 9. Fields never set, such as wrapV and invertR, keep their defaults.
    EXPECT_EQ(read.wrapU, 2u);
    EXPECT_EQ(read.wrapV, 0u);
    EXPECT_EQ(read.filtering, 3u);
    EXPECT_EQ(read.anisotropy, 4u);
    EXPECT_EQ(read.swizzle, 9u);
    EXPECT_TRUE(read.invertG);
    EXPECT_FALSE(read.invertR);
    EXPECT_TRUE(read.flipV);
    EXPECT_FLOAT_EQ(read.lodBias, -0.5f);
    delete tag;

    nMetaTag wrong("Parm");
    wrong.AddChild("Filtering", "Nearest");
    CapturedLog log;
    nTextureParm untouched;
    // A root not named "TextureParm" makes FromMetaTag fail. Filtering keeps its default and the
    // log stays empty, unlike the physic material's wrong-root case below.
    EXPECT_FALSE(untouched.FromMetaTag(wrong));
    EXPECT_EQ(untouched.filtering, 0u);
    EXPECT_TRUE(log.lines.empty());
}

TEST(TextureParm, LodBiasReadsByValueKind)
{
    struct Case
    {
        const char* what;
        nMetaTag* child;
        float expected;
    };
    // An int is its value, not its bits; text is no number and leaves the default.
    const Case cases[] = {
        {"int", new nMetaTag("LODBias", 200), 200.0f},
        {"negative int", new nMetaTag("LODBias", -3), -3.0f},
        {"float", new nMetaTag("LODBias", 0.75f), 0.75f},
        {"text", new nMetaTag("LODBias", "1.5"), 0.0f},
    };
    // Each case builds a fresh root holding only its LODBias child. A text value still lets
    // FromMetaTag succeed but leaves lodBias at 0.
    for (const Case& c : cases)
    {
        nMetaTag tag("TextureParm");
        tag.AddChild(c.child);
        nTextureParm parm;
        CapturedLog log;
        ASSERT_TRUE(parm.FromMetaTag(tag)) << c.what;
        EXPECT_FLOAT_EQ(parm.lodBias, c.expected) << c.what;
    }
}

struct FakeTexture
{
    // Each setter records its call as text, so the test can compare both the values and their
    // order.
    void SetFiltering(uint32_t f) { calls.push_back("filter " + std::to_string(f)); }
    void SetAnisotropy(uint32_t a) { calls.push_back("aniso " + std::to_string(a)); }
    void SetWrapping(uint32_t u, uint32_t v) { calls.push_back("wrap " + std::to_string(u) + " " + std::to_string(v)); }
    std::vector<std::string> calls;
};

TEST(TextureParm, AppliesSamplingInOrder)
{
    nTextureParm parm;
    parm.filtering = 1, parm.anisotropy = 5, parm.wrapU = 1, parm.wrapV = 2;
    FakeTexture texture;
    // The calls must arrive as filtering, then anisotropy, then wrapping, with both axes passed in
    // one call.
    parm.ApplyToTexture(texture);
    EXPECT_EQ(texture.calls, (std::vector<std::string>{"filter 1", "aniso 5", "wrap 1 2"}));
}

TEST(TextureParmPhysicMaterial, ReadsValuesByKind)
{
    nMetaTag tag("PhysicMaterial");
    tag.AddChild("Mass", 200); // an int is its value, not its bits
    tag.AddChild("StaticFriction", 0.25f);
    tag.AddChild("Restitution", true);
    tag.AddChild("Damping", "not a number"); // ignored
    tag.AddChild("Torsion", 0.5f);
    nPhysicMaterial m;
    ASSERT_TRUE(m.FromMetaTag(tag));
    // The int 200 becomes 200.0f and the bool true becomes 1.0f. The text Damping value is
    // skipped, leaving damping at its default 0.99.
    EXPECT_FLOAT_EQ(m.mass, 200.0f);
    EXPECT_FLOAT_EQ(m.staticFriction, 0.25f);
    EXPECT_FLOAT_EQ(m.restitution, 1.0f);
    EXPECT_FLOAT_EQ(m.damping, 0.99f);
    EXPECT_FLOAT_EQ(m.dynamicFriction, 0.5f);
    EXPECT_FLOAT_EQ(m.torsion, 1.0f);

    nMetaTag zero("PhysicMaterial");
    zero.AddChild("Torsion", 0);
    // An int 0 is read as zero rather than being skipped.
    ASSERT_TRUE(m.FromMetaTag(zero));
    EXPECT_FLOAT_EQ(m.torsion, 0.0f);

    CapturedLog log;
    nMetaTag wrong("Material");
    wrong.AddChild("Mass", 5.0f);
    EXPECT_FALSE(m.FromMetaTag(wrong));
    // Fields missing from a tag keep their values. Mass still holds 200 from the first read,
    // through both the torsion-only read and the refused one.
    EXPECT_FLOAT_EQ(m.mass, 200.0f);
    EXPECT_TRUE(log.Has("[!] Could not parse physic material, incorrect root tag (Material).\n"));
}

TEST(TextureParmPhysicMaterial, WritesOnlyWhatDiffers)
{
    nPhysicMaterial defaults;
    nMetaTag* tag = defaults.ToMetaTag();
    ASSERT_NE(tag, nullptr);
    std::vector<std::string> names;
    for (const nMetaTag* c : tag->GetChildren())
        names.emplace_back(c->GetName().GetText());
    // A default material still writes exactly these three children, in this order.
    EXPECT_EQ(names, (std::vector<std::string>{"StaticFriction", "DynamicFriction", "Restitution"}));
    float v = 0;
    ASSERT_TRUE(Child(*tag, "StaticFriction")->GetValue().GetFloat(v));
    EXPECT_FLOAT_EQ(v, 0.75f);
    delete tag;

    nPhysicMaterial custom;
    // Torsion 0 is included to show that a zero value survives the write and the read.
    custom.mass = 3, custom.damping = 0.5f, custom.stiffness = 2, custom.torsion = 0;
    tag = custom.ToMetaTag();
    nPhysicMaterial read;
    ASSERT_TRUE(read.FromMetaTag(*tag));
    EXPECT_FLOAT_EQ(read.mass, 3.0f);
    EXPECT_FLOAT_EQ(read.damping, 0.5f);
    EXPECT_FLOAT_EQ(read.stiffness, 2.0f);
    EXPECT_FLOAT_EQ(read.torsion, 0.0f);
    delete tag;
}

} // namespace

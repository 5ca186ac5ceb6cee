// The default shader tree of each material configuration, written out block
// by block, and the linking of a ShaderMap tree's Texture blocks to the
// material's stages.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "resources/nMaterial.h"
#include "video/nMaterialShaderTree.h"
#include "video/nShaderBlocks.h"
#include "video/nShaderTree.h"
#include "video/nShaderTreeCompiler.h"
#include "video/nShader.h"
#include "VariantTestSupport.h"

using namespace varianttest;

namespace {

// Concatenates the selectors as decimal digits, e.g. {1, 2, 3, 0} gives "1230".
std::string Selectors(const int32_t* s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += std::to_string(s[i]);
    return out;
}

// Writes a block tree as a compact term, so a whole channel can be compared with one string. Leaf
// blocks print a short tag (T with its slot, P with its parameter, UV with its channel), and
// operator blocks print a head followed by their inputs in parentheses. A missing input prints
// "-", and a block shared by several inputs prints again at each use.
std::string Describe(const nShaderBlock* block)
{
    if (!block)
        return "-";
    std::string head;
    switch (block->GetType())
    {
    case BlockGeometryNormal: return "N";
    case BlockMaterialParameter:
        return "P" + std::to_string(static_cast<const nMaterialParamShaderBlock*>(block)->GetParam());
    case BlockMaterialTexture:
        return "T" + std::to_string(static_cast<const nMaterialTextureShaderBlock*>(block)->GetSlot());
    case BlockTexture: return "Tex(" + Str(static_cast<const nTextureShaderBlock*>(block)->GetPath()) + ")";
    case BlockGeometryUV: return "UV" + std::to_string(static_cast<const nGeometryUVShaderBlock*>(block)->GetChannel());
    case BlockGeometryRGB: return "RGB";
    case BlockGeometryTangentFrame: return "TBN";
    case BlockNormalViewMatrix: return "NVM";
    case BlockNormalMatrix: return "NM";
    case BlockViewVector: return "View";
    case BlockScreenUV: return "Screen";
    case BlockViewport: return "Viewport";
    case BlockConstant:
    {
        // Constants print their values only (the type is checked apart).
        nShaderTypeMemo memo;
        (void)memo;
        return "C";
    }
    case BlockTextureSampler: head = "S"; break;
    case BlockMix: head = "Mix"; break;
    case BlockAdd: head = "Add"; break;
    case BlockMultiply: head = "Mul"; break;
    case BlockDivide: head = "Div"; break;
    case BlockDot: head = "Dot"; break;
    case BlockAbs: head = "Abs"; break;
    case BlockNormalize: head = "Norm"; break;
    case BlockUnpackColorToVector: head = "Unpack"; break;
    case BlockPackVectorToColor: head = "Pack"; break;
    case BlockSwizzle:
    {
        const auto* s = static_cast<const nSwizzleShaderBlock*>(block);
        const int32_t sel[4] = {s->GetSelector(0), s->GetSelector(1), s->GetSelector(2), s->GetSelector(3)};
        head = "Sw" + Selectors(sel, 4);
        break;
    }
    case BlockBuild:
    {
        const auto* b = static_cast<const nBuildShaderBlock*>(block);
        const int32_t sel[4] = {b->GetSelector(0), b->GetSelector(1), b->GetSelector(2), b->GetSelector(3)};
        head = "B" + Selectors(sel, 4);
        break;
    }
    // Any other block type falls back to the library's type name as its head.
    default: head = GetShaderBlockTypeName(block->GetType()); break;
    }
    std::string out = head + "(";
    for (uint32_t i = 0; i < block->GetInputCount(); ++i)
        out += (i ? "," : "") + Describe(block->GetInput(i));
    // Trailing unconnected inputs say nothing.
    while (out.size() > 2 && out.compare(out.size() - 2, 2, ",-") == 0)
        out.erase(out.size() - 2);
    // Only trailing empties are removed: S(T0,-,-) becomes S(T0), while S(-,-) stops at S(-),
    // because "(-" does not match ",-".
    return out + ")";
}

std::string Channel(const nShaderTree& tree, uint32_t channel)
{
    return Describe(tree.GetChannel(channel));
}

// Returns null for anything that is not a constant, so callers can assert on the result before
// using it.
const nConstantShaderBlock* AsConstant(const nShaderBlock* block)
{
    return block && block->GetType() == BlockConstant ? static_cast<const nConstantShaderBlock*>(block) : nullptr;
}

// One texture stage as the tests write it. The channel, uv source and op are raw codes read by
// BuildMaterialShaderTree.
struct Stage
{
    uint32_t channel;
    uint32_t uvSource;
    uint8_t uvChannel;
    uint32_t op;
};

// Stage i gets the path t<i>.png, which the linking tests match against. Stages past the list keep
// their defaults, and textureStageCount is set to the list's length.
void Fill(nMaterial& material, const std::vector<Stage>& stages, uint32_t flags)
{
    for (size_t i = 0; i < stages.size(); ++i)
    {
        nTextureStage& s = material.stages[i];
        s.channel = stages[i].channel;
        s.path = ("t" + std::to_string(i) + ".png").c_str();
        s.uvSource = stages[i].uvSource;
        s.uvChannel = stages[i].uvChannel;
        s.op = stages[i].op;
    }
    material.textureStageCount = uint32_t(stages.size());
    material.renderFlags = flags;
}

} // namespace

// Each case fills a material and compares six channel terms, in the order of the order array, with
// the built tree. Reflection is P6 in every case, and the vertex and modulate channels stay empty.
// A channel without a stage falls back to its parameter block. An unknown op, or a blend stage
// with no diffuse stage, leaves the parameters alone, and an unknown uv source leaves the sampler
// without coordinates.
TEST(MaterialShaderTree, ShapeOfEachConfiguration)
{
    const uint32_t VC = nRenderFlagVertexColor, TAN = nRenderFlagNormalMapTangent;
    struct Case
    {
        const char* label;
        std::vector<Stage> stages;
        uint32_t flags;
        // Normal, Diffuse, Specular, Glossiness, Constant, Opacity.
        const char* channels[6];
    } cases[] = {
        {"no stages", {}, 0, {"N", "P0", "P1", "P4", "P2", "P5"}},
        {"diffuse", {{1, 1, 1, 0}}, 0, {"N", "S(T0,UV1)", "P1", "P4", "P2", "P5"}},
        {"diffuse in the third stage", {{4, 1, 0, 0}, {5, 1, 0, 0}, {1, 1, 2, 0}}, 0,
         {"N", "S(T2,UV2)", "S(T0,UV0)", "Sw1000(S(T1,UV0))", "P2", "P5"}},
        {"decal", {{2, 1, 0, 0}}, 0, {"N", "Mix(S(T0,UV0),P0,Sw4000(S(T0,UV0)))", "P1", "P4", "P2", "P5"}},
        {"opacity", {{3, 1, 0, 0}}, 0, {"N", "P0", "P1", "P4", "P2", "Sw4000(S(T0,UV0))"}},
        {"normal", {{6, 1, 0, 0}}, 0, {"Norm(Unpack(Sw1230(S(T0,UV0))))", "P0", "P1", "P4", "P2", "P5"}},
        {"tangent normal", {{6, 1, 0, 0}}, TAN,
         {"Norm(Mul(TBN,Unpack(Sw1230(S(T0,UV0)))))", "P0", "P1", "P4", "P2", "P5"}},
        {"reflection added", {{7, 0, 0, 0}}, 0, {"N", "P0", "P1", "P4", "Add(P2,S(T0,C))", "P5"}},
        {"reflection op add", {{7, 0, 0, 2}}, 0, {"N", "P0", "P1", "P4", "Add(P2,S(T0,C))", "P5"}},
        {"reflection multiplied", {{7, 0, 0, 1}}, 0, {"N", "Mul(P0,S(T0,C))", "P1", "P4", "P2", "P5"}},
        {"reflection unknown op", {{7, 0, 0, 5}}, 0, {"N", "P0", "P1", "P4", "P2", "P5"}},
        {"self illumination", {{8, 1, 0, 0}}, 0, {"N", "P0", "P1", "P4", "S(T0,UV0)", "P5"}},
        {"light", {{1, 1, 0, 0}, {9, 1, 1, 0}}, 0, {"N", "Mul(S(T0,UV0),S(T1,UV1))", "P1", "P4", "P2", "P5"}},
        {"vertex colour", {}, VC, {"N", "Mul(P0,B2341(RGB,RGB,RGB))", "P1", "P4", "P2", "Mul(P5,Sw4000(RGB))"}},
        {"vertex colour blends", {{1, 1, 0, 0}, {10, 1, 1, 0}}, VC,
         {"N", "Mix(S(T1,UV1),S(T0,UV0),Sw1000(RGB))", "P1", "P4", "P2", "P5"}},
        {"blend without diffuse", {{10, 1, 0, 0}}, 0, {"N", "P0", "P1", "P4", "P2", "P5"}},
        {"local-space normal", {{1, 2, 0, 0}}, 0, {"N", "S(T0,Sw1200(Pack(Mul(NVM,N))))", "P1", "P4", "P2", "P5"}},
        {"front map", {{1, 3, 0, 0}}, 0, {"N", "S(T0,Mul(C,Div(Screen,Sw3400(Viewport))))", "P1", "P4", "P2", "P5"}},
        {"front map reflection", {{7, 3, 0, 0}}, 0,
         {"N", "P0", "P1", "P4", "Add(P2,S(T0,Add(Mul(C,Div(Screen,Sw3400(Viewport))),Mul(Sw1200(N),C))))", "P5"}},
        {"unknown uv source", {{1, 9, 0, 0}}, 0, {"N", "S(T0)", "P1", "P4", "P2", "P5"}},
    };
    const uint32_t order[6] = {ChannelNormal, ChannelDiffuse, ChannelSpecular, ChannelGlossiness, ChannelConstant,
                               ChannelOpacity};
    for (const Case& c : cases)
    {
        nMaterial material;
        Fill(material, c.stages, c.flags);
        nShaderTree tree;
        ASSERT_TRUE(BuildMaterialShaderTree(material, tree));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(Channel(tree, order[i]), c.channels[i]) << c.label << " channel " << order[i];
        EXPECT_EQ(Channel(tree, ChannelReflection), "P6") << c.label;
        EXPECT_EQ(tree.GetChannel(ChannelVertex), nullptr);
        EXPECT_EQ(tree.GetChannel(ChannelModulate), nullptr);
        const nShaderBlock* normal = tree.GetChannel(ChannelNormal);
        ASSERT_NE(normal, nullptr) << c.label;
        // A normal channel that is the bare geometry normal block must have its flag set; other
        // normal shapes skip this check.
        EXPECT_TRUE(normal->GetType() != BlockGeometryNormal ||
                    static_cast<const nGeometryNormalShaderBlock*>(normal)->GetFlag())
            << c.label;
    }
}

// Stage 0 is a tangent normal map, so the normal channel is a Normalize block. The reflection's
// front-map coordinates and the diffuse stage's local-space coordinates must both reach that very
// block, so these checks compare pointers rather than shape.
TEST(MaterialShaderTree, ConstantsAndSharedNormal)
{
    nMaterial material;
    Fill(material, {{6, 1, 0, 0}, {7, 3, 0, 0}, {1, 2, 0, 0}}, nRenderFlagNormalMapTangent);
    nShaderTree tree;
    ASSERT_TRUE(BuildMaterialShaderTree(material, tree));
    nShaderBlock* normal = tree.GetChannel(ChannelNormal);
    ASSERT_EQ(normal->GetType(), BlockNormalize);

    // Front map of the reflection: (1, -1) · screen / viewport + normal.xy · 0.01.
    const nShaderBlock* sampler = tree.GetChannel(ChannelConstant)->GetInput(1);
    const nShaderBlock* uv = sampler->GetInput(1);
    ASSERT_EQ(uv->GetType(), BlockAdd);
    const nConstantShaderBlock* flip = AsConstant(uv->GetInput(0)->GetInput(0));
    ASSERT_NE(flip, nullptr);
    EXPECT_EQ(flip->GetValueType(), uint32_t(ShaderTypeVec2));
    EXPECT_EQ(flip->GetOutputType(), uint32_t(ShaderTypeVec2));
    const nShaderBlock* wobble = uv->GetInput(1);
    EXPECT_EQ(wobble->GetInput(0)->GetInput(0), normal) << "the reflection wobbles with the material's own normal";
    EXPECT_EQ(AsConstant(wobble->GetInput(1))->GetValueType(), uint32_t(ShaderTypeVec2));

    // The local-space normal coordinates of the diffuse stage use it too.
    const nShaderBlock* diffuseUV = tree.GetChannel(ChannelDiffuse)->GetInput(1);
    // The coordinates are Sw1200(Pack(Mul(NVM, normal))), so three steps down reach the Mul's
    // second input.
    EXPECT_EQ(diffuseUV->GetInput(0)->GetInput(0)->GetInput(1), normal);

    // Constant coordinates: (0.5, 0.5).
    nMaterial centred;
    // uv source 0 takes no geometry input: the sampler's coordinates are a single vec2 constant.
    Fill(centred, {{1, 0, 0, 0}}, 0);
    nShaderTree centredTree;
    ASSERT_TRUE(BuildMaterialShaderTree(centred, centredTree));
    const nConstantShaderBlock* half = AsConstant(centredTree.GetChannel(ChannelDiffuse)->GetInput(1));
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetValueType(), uint32_t(ShaderTypeVec2));
}

// uv source 4 on a reflection stage builds sphere-map coordinates from the normal matrix applied
// to N and from the view vector. The expected term is built from named pieces, repeated wherever
// the tree reuses a subterm. Div(e, Abs(e)) gives the sign of e. The tree must also compile.
TEST(MaterialShaderTree, SphericalEnvironmentCoordinates)
{
    nMaterial material;
    Fill(material, {{7, 4, 0, 0}}, 0);
    nShaderTree tree;
    ASSERT_TRUE(BuildMaterialShaderTree(material, tree));
    const std::string n = "Mul(NM,N)";
    const std::string d = "Abs(Dot(Mul(C," + n + "),View))";
    const std::string r = "Norm(Add(View,Mul(B2225(" + d + "," + d + "," + d + "),Mul(" + n + ",C))))";
    const std::string h = "Norm(B2405(" + r + "," + r + "))";
    const std::string a = "Pack(Dot(C," + h + "))";
    const std::string e = "Dot(C," + h + ")";
    const std::string uv = "B2245(Pack(B3345(" + r + ")),Pack(Mul(" + a + ",Div(" + e + ",Abs(" + e + ")))))";
    EXPECT_EQ(Channel(tree, ChannelConstant), "Add(P2,S(T0," + uv + "))");
    nShader shader;
    EXPECT_TRUE(CompileShaderTree(tree, shader));
}

// Walks all 1024 subsets of the ten channel codes, keeping those with at most nTextureStageCount
// stages, each both without flags and with vertex colour plus tangent normals. 848 is the number
// of subsets of ten with at most six members, so the final count also pins the stage limit.
TEST(MaterialShaderTree, EveryStageCombinationSamplesItsStagesAndCompiles)
{
    const uint32_t channels[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    int combinations = 0;
    for (uint32_t mask = 0; mask < (1u << 10); ++mask)
    {
        if (__builtin_popcount(mask) > int(nTextureStageCount))
            continue;
        for (uint32_t flags : {0u, uint32_t(nRenderFlagVertexColor | nRenderFlagNormalMapTangent)})
        {
            std::vector<Stage> stages;
            for (int i = 0; i < 10; ++i)
                if (mask & (1u << i))
                    stages.push_back({channels[i], uint32_t(1 + stages.size() % 4), uint8_t(stages.size() % 3), 0});
            nMaterial material;
            Fill(material, stages, flags);
            nShaderTree tree;
            ASSERT_TRUE(BuildMaterialShaderTree(material, tree));
            // The slots reached from the channels are exactly the stages the
            // tree has a use for: a BlendRGB stage only blends a diffuse one.
            std::set<int> reached;
            std::vector<const nShaderBlock*> walk;
            for (uint32_t c = 0; c < ChannelCount; ++c)
                walk.push_back(tree.GetChannel(c));
            while (!walk.empty())
            {
                const nShaderBlock* b = walk.back();
                walk.pop_back();
                if (!b)
                    continue;
                if (b->GetType() == BlockMaterialTexture)
                    reached.insert(static_cast<const nMaterialTextureShaderBlock*>(b)->GetSlot());
                for (uint32_t i = 0; i < b->GetInputCount(); ++i)
                    walk.push_back(b->GetInput(i));
            }
            // A code 10 stage is expected only when code 1 (bit 0) is also in the mask; every
            // other stage must be sampled.
            std::set<int> expected;
            for (size_t i = 0; i < stages.size(); ++i)
                if (stages[i].channel != 10 || (mask & 1u))
                    expected.insert(int(i));
            EXPECT_EQ(reached, expected) << "mask " << mask << " flags " << flags;
            // These channel indices must be connected in every configuration.
            for (uint32_t c : {1u, 2u, 4u, 5u, 6u, 7u, 8u})
                EXPECT_NE(tree.GetChannel(c), nullptr);
            // Every channel the tree connects must compile: a type slip in
            // one stage's graph leaves its channel to the pass defaults.
            CapturedLog log;
            nShader shader;
            EXPECT_TRUE(CompileShaderTree(tree, shader)) << "mask " << mask;
            // All six material outputs must be assigned in the pixel source, so a channel dropped
            // by a type error shows up as a missing placeholder, with the log attached.
            const std::string pixel = Str(shader.GetPixelSource());
            for (const char* placeholder : {"%out.normal% = ", "%out.diffuse% = ", "%out.specular% = ",
                                            "%out.glossiness% = ", "%out.constant% = ", "%out.opacity% = "})
                EXPECT_NE(pixel.find(placeholder), std::string::npos)
                    << placeholder << " mask " << mask << " flags " << flags << "\n" << log.All();
            ++combinations;
        }
    }
    EXPECT_EQ(combinations, 2 * 848);
}

// Only a pointer into the material's own stages array is accepted. Null, a loose stage and another
// material's stage all return null, and null and foreign stages log different messages. Stage 5
// lies beyond textureStageCount 1 and is still built as S(T5,UV0).
TEST(MaterialShaderTree, StageBlockRefusesForeignStages)
{
    CapturedLog log;
    nMaterial material, other;
    Fill(material, {{1, 1, 0, 0}}, 0);
    EXPECT_EQ(BuildTextureStageBlock(material, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.Has("[*] Cannot convert material null texture stage.\n"));
    nTextureStage loose;
    EXPECT_EQ(BuildTextureStageBlock(material, &loose, nullptr), nullptr);
    EXPECT_EQ(BuildTextureStageBlock(material, &other.stages[0], nullptr), nullptr);
    EXPECT_TRUE(log.Has("[*] Texture stage does not belong to this material.\n"));
    nShaderBlock* block = BuildTextureStageBlock(material, &material.stages[5], nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Describe(block), "S(T5,UV0)");
    nShaderTree owner;
    owner.SetChannel(ChannelDiffuse, block);
}

// LinkMaterialTextureBlocks replaces a Texture block used as an input with a material texture
// block for the stage whose path matches. Here t2.png gives T2, and one replacement serves both
// samplers and keeps the original position. A path no stage has stays a Texture block, and a
// Texture block set directly as a channel is not replaced.
TEST(MaterialShaderTree, TextureBlocksLinkToTheMaterialsStages)
{
    nMaterial material;
    Fill(material, {{1, 1, 0, 0}, {4, 1, 0, 0}, {6, 1, 0, 0}}, 0); // t0.png, t1.png, t2.png

    nShaderTree tree;
    // One Texture block of the third stage feeds two samplers, one of which
    // feeds the other's coordinates: the walk meets it twice.
    auto* shared = new nTextureShaderBlock();
    shared->SetPath("t2.png");
    shared->position[0] = 12.0f;
    shared->position[1] = 34.0f;
    auto* uv = new nGeometryUVShaderBlock(0);
    auto* first = new nTextureSamplerShaderBlock();
    ASSERT_TRUE(first->SetInput(0, shared));
    ASSERT_TRUE(first->SetInput(1, uv));
    auto* second = new nTextureSamplerShaderBlock();
    ASSERT_TRUE(second->SetInput(0, shared));
    ASSERT_TRUE(second->SetInput(1, uv));
    tree.SetChannel(ChannelDiffuse, new nMulOperatorShaderBlock(first, second));
    // Unknown path: stays a Texture block.
    auto* unknown = new nTextureShaderBlock();
    unknown->SetPath("elsewhere.png");
    auto* third = new nTextureSamplerShaderBlock();
    ASSERT_TRUE(third->SetInput(0, unknown));
    ASSERT_TRUE(third->SetInput(1, new nGeometryUVShaderBlock(1)));
    tree.SetChannel(ChannelSpecular, third);
    // A Texture block that is a channel's own block stays as it is.
    auto* direct = new nTextureShaderBlock();
    direct->SetPath("t0.png");
    tree.SetChannel(ChannelConstant, direct);

    LinkMaterialTextureBlocks(tree, material);

    EXPECT_EQ(Channel(tree, ChannelDiffuse), "Mul(S(T2,UV0),S(T2,UV0))");
    EXPECT_EQ(first->GetInput(0), second->GetInput(0)) << "one replacement for a shared block";
    EXPECT_EQ(first->GetInput(0)->position[0], 12.0f);
    EXPECT_EQ(first->GetInput(0)->position[1], 34.0f);
    EXPECT_EQ(Channel(tree, ChannelSpecular), "S(Tex(elsewhere.png),UV1)");
    EXPECT_EQ(tree.GetChannel(ChannelConstant), direct);
    EXPECT_EQ(Channel(tree, ChannelConstant), "Tex(t0.png)");
    nShader shader;
    EXPECT_TRUE(CompileShaderTree(tree, shader));
}

// The sampler has no coordinate input, so only T1 shows after linking. Stage 0, named t0.png, is
// not the match.
TEST(MaterialShaderTree, EmptyTexturePathMatchesTheFirstEmptyStage)
{
    nMaterial material;
    Fill(material, {{1, 1, 0, 0}}, 0); // stage 0 named, stages 1..5 empty
    nShaderTree tree;
    auto* texture = new nTextureShaderBlock();
    auto* sampler = new nTextureSamplerShaderBlock();
    ASSERT_TRUE(sampler->SetInput(0, texture));
    tree.SetChannel(ChannelDiffuse, sampler);
    LinkMaterialTextureBlocks(tree, material);
    EXPECT_EQ(Channel(tree, ChannelDiffuse), "S(T1)");
}

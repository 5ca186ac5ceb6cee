/*
 * Exercises the shader block graph: creation and naming by type, the input masks that SetInput
 * enforces, the rules that give each block its output type, equivalence between blocks, and the
 * variable stems that name generated code. Each case builds its blocks in a fresh Pool, which owns
 * them all, so blocks can point at one another and all die together when the case ends. Of yields
 * a constant block set to report a chosen type, which lets any case feed an input of the exact
 * type it needs. Most tests are tables whose label is printed on failure.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ShaderTestSupport.h"
#include "video/nShaderBlocks.h"

using namespace shadertest;

namespace {

// Owns the blocks a case builds.
struct Pool
{
    // Inputs are raw pointers between members of this vector, so nothing built here may be used
    // after the Pool is gone.
    std::vector<std::unique_ptr<nShaderBlock>> blocks;

    nShaderBlock* Make(int32_t type)
    {
        // CreateShaderBlock returns null for type 0, and Make then stores and returns that null.
        blocks.emplace_back(CreateShaderBlock(type));
        return blocks.back().get();
    }
    // A block reporting exactly `type`.
    nShaderBlock* Of(uint32_t type)
    {
        auto* c = static_cast<nConstantShaderBlock*>(Make(BlockConstant));
        c->SetValueType(type);
        return c;
    }
    nShaderBlock* With(int32_t type, std::vector<nShaderBlock*> inputs)
    {
        // Connects each non-null entry to the input of the same index and fails the case if it is
        // refused. A null entry leaves that input open, which is how cases build half-connected
        // blocks.
        nShaderBlock* b = Make(type);
        for (uint32_t i = 0; i < inputs.size(); ++i)
            if (inputs[i])
            {
                EXPECT_TRUE(b->SetInput(i, inputs[i])) << GetShaderBlockTypeName(type) << " input " << i;
            }
        return b;
    }
};

// Short names for the value types, so that each case in the tables fits on one line.
constexpr uint32_t F = ShaderTypeFloat, V2 = ShaderTypeVec2, V3 = ShaderTypeVec3, V4 = ShaderTypeVec4,
                   M3 = ShaderTypeMat3, M4 = ShaderTypeMat4, N = ShaderTypeNone;

} // namespace

TEST(ShaderBlock, TypeNamesAndLookup)
{
    EXPECT_STREQ(GetShaderBlockTypeName(18), "Normal Matrix ");
    EXPECT_STREQ(GetShaderBlockTypeName(0), "None");
    EXPECT_STREQ(GetShaderBlockTypeName(39), "Invalid");
    // Type numbers outside the known range, negative ones included, are named Invalid, while 0 is
    // None.
    EXPECT_STREQ(GetShaderBlockTypeName(-1), "Invalid");
    // Every valid type must round-trip through its name and create a block of that type with
    // output mask 1. Asking for the input at index GetInputCount() must give null for both the
    // info and the block.
    for (int32_t type = 1; type < BlockTypeCount; ++type)
    {
        EXPECT_EQ(FindShaderBlockType(GetShaderBlockTypeName(type)), type);
        std::unique_ptr<nShaderBlock> block(CreateShaderBlock(type));
        ASSERT_NE(block, nullptr) << type;
        EXPECT_EQ(block->GetType(), type);
        EXPECT_EQ(block->GetOutputInfo()->mask, 1u);
        EXPECT_EQ(block->GetInputInfo(block->GetInputCount()), nullptr);
        EXPECT_EQ(block->GetInput(block->GetInputCount()), nullptr);
    }
    EXPECT_EQ(FindShaderBlockType("None"), BlockNone);
    // Lookup needs the exact name: without the trailing space of "Normal Matrix " it finds nothing
    // and returns BlockNone.
    EXPECT_EQ(FindShaderBlockType("Normal Matrix"), BlockNone);
    EXPECT_EQ(CreateShaderBlock(0), nullptr);
}

// One SetInput call: the target block type, the input index, how to build the source, and whether
// the call must be accepted.
struct SetInputCase
{
    int32_t target;
    uint32_t index;
    std::function<nShaderBlock*(Pool&)> source; // null source = disconnect
    bool accepted;
};

TEST(ShaderBlock, SetInputChecksTheMask)
{
    const std::vector<SetInputCase> cases = {
        {BlockSinus, 0, nullptr, true},
        {BlockSinus, 1, [](Pool& p) { return p.Of(F); }, false},
        {BlockSinus, 0, [](Pool& p) { return p.Of(V2); }, false},
        {BlockAdd, 0, [](Pool& p) { return p.Make(BlockModelMatrix); }, false},
        {BlockAdd, 0, [](Pool& p) { return p.Make(BlockTexture); }, true}, // 11 shares the vec2 bit
        {BlockTextureSampler, 0, [](Pool& p) { return p.Make(BlockAdd); }, true}, // 1 is in the mask 11
        {BlockTextureSampler, 1, [](Pool& p) { return p.Make(BlockAdd); }, false},
        {BlockTextureSampler, 1, [](Pool& p) { return p.Of(V3); }, true},
        {BlockTextureSampler, 1, [](Pool& p) { return p.Of(V4); }, false},
        {BlockMultiply, 1, [](Pool& p) { return p.Of(M4); }, true},
        {BlockCross, 0, [](Pool& p) { return p.Of(V4); }, false},
        {BlockNormalize, 0, [](Pool& p) { return p.Of(F); }, false},
        {BlockUnpackColorToVector, 0, [](Pool& p) { return p.Of(V2); }, false},
        {BlockUnpackColorToVector, 0, [](Pool& p) { return p.Of(V3); }, true},
        {BlockMix, 2, [](Pool& p) { return p.Of(V3); }, false},
        {BlockBuild, 3, [](Pool& p) { return p.Of(V4); }, true},
        {BlockBuild, 4, [](Pool& p) { return p.Of(V4); }, false},
        {BlockClock, 0, [](Pool& p) { return p.Of(F); }, false},
    };
    for (const SetInputCase& c : cases)
    {
        Pool pool;
        nShaderBlock* target = pool.Make(c.target);
        // If the slot exists and its mask takes a float, it is first filled with a float constant,
        // so a refused call can be seen to keep that constant. Otherwise previous is null and the
        // slot must stay empty after a refusal.
        nShaderBlock* previous = target->GetInputCount() > c.index ? pool.Of(F) : nullptr;
        if (previous && (target->GetInputInfo(c.index)->mask & F))
            target->SetInput(c.index, previous);
        else
            previous = nullptr;
        nShaderBlock* source = c.source ? c.source(pool) : nullptr;
        EXPECT_EQ(target->SetInput(c.index, source), c.accepted)
            << GetShaderBlockTypeName(c.target) << " input " << c.index;
        // A refusal leaves the input as it was.
        EXPECT_EQ(target->GetInput(c.index), c.accepted ? source : previous);
    }
}

struct OutputCase
{
    const char* what;
    std::function<nShaderBlock*(Pool&)> build;
    uint32_t type;
};

TEST(ShaderBlock, OutputTypeRules)
{
    // Swizzle over one constant of inputType, or over nothing when inputType is 0, with all four
    // selectors set from s.
    auto swizzle = [](std::vector<int32_t> s, uint32_t inputType) {
        return [s, inputType](Pool& p) {
            auto* b = static_cast<nSwizzleShaderBlock*>(p.With(BlockSwizzle, {inputType ? p.Of(inputType) : nullptr}));
            for (uint32_t i = 0; i < 4; ++i)
                b->SetSelector(i, s[i]);
            return b;
        };
    };
    // Sets all four selectors and connects a constant to each input index that has a non-zero
    // type. Indices past the list, or with type 0, stay open.
    auto build = [](std::vector<int32_t> s, std::vector<uint32_t> inputs) {
        return [s, inputs](Pool& p) {
            auto* b = static_cast<nBuildShaderBlock*>(p.Make(BlockBuild));
            for (uint32_t i = 0; i < 4; ++i)
            {
                b->SetSelector(i, s[i]);
                if (i < inputs.size() && inputs[i])
                    b->SetInput(i, p.Of(inputs[i]));
            }
            return b;
        };
    };
    // Two-input block fed by constants of types a and b. A zero type leaves that input open, as in
    // "add half".
    auto two = [](int32_t type, uint32_t a, uint32_t b) {
        return [=](Pool& p) { return p.With(type, {a ? p.Of(a) : nullptr, b ? p.Of(b) : nullptr}); };
    };
    // Material parameter block for slot n. The table pins which slots report vec4 and which report
    // float.
    auto matParam = [](int32_t n) {
        return [n](Pool& p) {
            auto* b = static_cast<nMaterialParamShaderBlock*>(p.Make(BlockMaterialParameter));
            b->SetParam(n);
            return b;
        };
    };
    const std::vector<OutputCase> cases = {
        {"vertex", [](Pool& p) { return p.Make(BlockGeometryVertex); }, V4},
        {"normal", [](Pool& p) { return p.Make(BlockGeometryNormal); }, V3},
        {"uv", [](Pool& p) { return p.Make(BlockGeometryUV); }, V2},
        {"skin", [](Pool& p) { return p.Make(BlockGeometrySkinning); }, M4},
        {"rgb is vec3", [](Pool& p) { return p.Make(BlockGeometryRGB); }, V3},
        {"tangent", [](Pool& p) { return p.Make(BlockGeometryTangentFrame); }, M3},
        {"render buffer", [](Pool& p) { return p.Make(BlockRenderBuffer); }, ShaderTypeTexture},
        {"texture", [](Pool& p) { return p.Make(BlockTexture); }, ShaderTypeTexture},
        {"material texture", [](Pool& p) { return p.Make(BlockMaterialTexture); }, ShaderTypeTexture},
        {"color", [](Pool& p) { return p.Make(BlockColor); }, V4},
        {"constant default", [](Pool& p) { return p.Make(BlockConstant); }, N},
        {"constant mat3", [](Pool& p) { return p.Of(M3); }, M3},
        {"screen uv", [](Pool& p) { return p.Make(BlockScreenUV); }, V2},
        {"view vector", [](Pool& p) { return p.Make(BlockViewVector); }, V3},
        {"viewport", [](Pool& p) { return p.Make(BlockViewport); }, V4},
        {"normal view matrix", [](Pool& p) { return p.Make(BlockNormalViewMatrix); }, M3},
        {"normal matrix", [](Pool& p) { return p.Make(BlockNormalMatrix); }, M3},
        {"model view matrix", [](Pool& p) { return p.Make(BlockModelViewMatrix); }, M4},
        {"model matrix", [](Pool& p) { return p.Make(BlockModelMatrix); }, M4},
        {"clock", [](Pool& p) { return p.Make(BlockClock); }, F},
        {"mat param 0", matParam(0), V4},
        {"mat param 3", matParam(3), V4},
        {"mat param 4", matParam(4), F},
        {"mat param 6", matParam(6), F},
        {"mat param 7", matParam(7), V4},
        {"sampler both", [](Pool& p) { return p.With(BlockTextureSampler, {p.Make(BlockTexture), p.Of(V2)}); }, V4},
        {"sampler no uv", [](Pool& p) { return p.With(BlockTextureSampler, {p.Make(BlockTexture)}); }, N},
        {"mix vec3", [](Pool& p) { return p.With(BlockMix, {p.Of(V3), p.Of(V3), p.Of(F)}); }, V3},
        {"mix mismatch", [](Pool& p) { return p.With(BlockMix, {p.Of(V3), p.Of(V4), p.Of(F)}); }, N},
        {"mix no k", [](Pool& p) { return p.With(BlockMix, {p.Of(V3), p.Of(V3)}); }, N},
        {"add", two(BlockAdd, V2, V2), V2},
        {"add mismatch", two(BlockAdd, F, V2), N},
        {"add half", two(BlockAdd, V2, 0), N},
        {"sub", two(BlockSubtract, V4, V4), V4},
        {"div", two(BlockDivide, F, F), F},
        {"mul mat4 vec4", two(BlockMultiply, M4, V4), V4},
        {"mul vec4 mat4", two(BlockMultiply, V4, M4), V4},
        {"mul vec3 mat3", two(BlockMultiply, V3, M3), V3},
        {"mul mat3 mat3", two(BlockMultiply, M3, M3), N},
        {"mul float vec3", two(BlockMultiply, F, V3), N},
        {"mul vec3 vec3", two(BlockMultiply, V3, V3), V3},
        {"mul vec4 mat3", two(BlockMultiply, V4, M3), N},
        {"dot", two(BlockDot, V3, V3), F},
        {"dot mismatch", two(BlockDot, V3, V2), N},
        {"cross", two(BlockCross, V3, V3), V3},
        {"cross no b", two(BlockCross, V3, 0), N},
        {"clamp", [](Pool& p) { return p.With(BlockClamp, {p.Of(V2), p.Of(V2), p.Of(V2)}); }, V2},
        {"clamp float bounds", [](Pool& p) { return p.With(BlockClamp, {p.Of(V2), p.Of(F), p.Of(F)}); }, V2},
        {"clamp mixed bounds", [](Pool& p) { return p.With(BlockClamp, {p.Of(V2), p.Of(V2), p.Of(F)}); }, N},
        {"clamp vector bounds on a float", [](Pool& p) { return p.With(BlockClamp, {p.Of(F), p.Of(V2), p.Of(V2)}); }, N},
        {"normalize", [](Pool& p) { return p.With(BlockNormalize, {p.Of(V3)}); }, V3},
        {"normalize open", [](Pool& p) { return p.Make(BlockNormalize); }, N},
        {"abs", [](Pool& p) { return p.With(BlockAbs, {p.Of(V4)}); }, V4},
        {"unpack", [](Pool& p) { return p.With(BlockUnpackColorToVector, {p.Of(F)}); }, F},
        {"pack", [](Pool& p) { return p.With(BlockPackVectorToColor, {p.Of(V3)}); }, V3},
        {"sin", [](Pool& p) { return p.Make(BlockSinus); }, F},
        {"cos", [](Pool& p) { return p.Make(BlockCosinus); }, F},
        {"pow", [](Pool& p) { return p.Make(BlockPow); }, F},
        {"swizzle xy", swizzle({1, 2, 0, 0}, V4), V2},
        {"swizzle w", swizzle({0, 0, 0, 4}, V4), F},
        {"swizzle none", swizzle({0, 0, 0, 0}, V4), N},
        {"swizzle open", swizzle({1, 2, 3, 4}, 0), N},
        {"build x01w float x, w open", build({2, 0, 1, 5}, {F}), V3},
        {"build xyzw x open", build({2, 3, 4, 5}, {}), N},
        {"build 1111", build({1, 1, 1, 1}, {}), V4},
        {"build with an input gone typeless",
         [](Pool& p) {
             // The Add is float when Build accepts it as input 1. Removing the Add's second input
             // afterwards leaves it with no type, and Build's type must follow that change.
             nShaderBlock* add = p.With(BlockAdd, {p.Of(F), p.Of(F)});
             nShaderBlock* b = p.With(BlockBuild, {p.Of(F), add});
             add->SetInput(1, nullptr);
             return b;
         },
         N},
        {"build xy", build({2, 3, 4, 5}, {V3, V3}), V2},
    };
    for (const OutputCase& c : cases)
    {
        Pool pool;
        // Each case uses its own Pool, so no block is shared between cases.
        EXPECT_EQ(c.build(pool)->GetOutputType(), c.type) << c.what;
    }
}

TEST(ShaderBlock, SharedChainTypeIsWorkedOutOncePerBlock)
{
    // Thirty Adds, each fed twice by the previous one: without memoising
    // this asks the leaf 2^30 times.
    Pool pool;
    nShaderBlock* previous = pool.Of(V3);
    for (int i = 0; i < 30; ++i)
    {
        nShaderBlock* add = pool.Make(BlockAdd);
        ASSERT_TRUE(add->SetInput(0, previous));
        ASSERT_TRUE(add->SetInput(1, previous));
        previous = add;
    }
    EXPECT_EQ(previous->GetOutputType(), V3);
    // The memo ends with 31 entries, one for each of the 30 Adds and one for the shared leaf. Each
    // block's type is worked out once and then looked up.
    nShaderTypeMemo memo;
    EXPECT_EQ(previous->GetOutputType(memo), V3);
    EXPECT_EQ(memo.types.size(), 31u);
}

// Connects without any check, as a damaged graph would be.
struct ForcedAdd : nAddOperatorShaderBlock
{
    // Writes straight into the input array, bypassing SetInput and its mask check.
    void Force(uint32_t i, nShaderBlock* b) { m_inputs[i] = b; }
};

TEST(ShaderBlock, CycleReportsNoTypeInsteadOfRecursingForever)
{
    ForcedAdd a;
    nConstantShaderBlock leaf(V3, 0, 0, 0, 1);
    nAddOperatorShaderBlock b(&a, &leaf);
    // b's first input is a and a's first input is b, closing a two-block loop. The leaf gives each
    // block a valid second input, so the loop alone decides the result.
    a.Force(0, &b);
    a.Force(1, &leaf);
    EXPECT_EQ(b.GetOutputType(), N);
    EXPECT_EQ(a.GetOutputType(), N);
}

struct EquivalenceCase
{
    const char* what;
    std::function<std::pair<nShaderBlock*, nShaderBlock*>(Pool&)> pair;
    bool equivalent;
};

TEST(ShaderBlock, Equivalence)
{
    auto uv = [](Pool& p, int ch) {
        auto* b = static_cast<nGeometryUVShaderBlock*>(p.Make(BlockGeometryUV));
        b->SetChannel(ch);
        return b;
    };
    auto tex = [](Pool& p, const char* path, int kind) {
        auto* b = static_cast<nTextureShaderBlock*>(p.Make(BlockTexture));
        b->SetPath(path);
        b->SetKind(kind);
        return b;
    };
    // Sampler fed by a kind-0 texture at path and a UV block on channel ch, with the sampler's own
    // kind set afterwards.
    auto sampler = [&](Pool& p, int kind, const char* path, int ch) {
        auto* s = static_cast<nTextureSamplerShaderBlock*>(p.With(BlockTextureSampler, {tex(p, path, 0), uv(p, ch)}));
        s->SetKind(kind);
        return s;
    };
    // Texture kind does not affect equivalence here, but path does; sampler kind and UV channel
    // do. Open samplers, constants, colours, material textures and separate Adds are not taken as
    // equivalent in these cases, though an Add is equivalent to itself.
    const std::vector<EquivalenceCase> cases = {
        {"uv 0/1", [&](Pool& p) { return std::make_pair<nShaderBlock*, nShaderBlock*>(uv(p, 0), uv(p, 1)); }, false},
        {"uv 1/1", [&](Pool& p) { return std::make_pair<nShaderBlock*, nShaderBlock*>(uv(p, 1), uv(p, 1)); }, true},
        {"normals", [](Pool& p) { return std::make_pair(p.Make(BlockGeometryNormal), p.Make(BlockGeometryNormal)); }, true},
        {"clocks", [](Pool& p) { return std::make_pair(p.Make(BlockClock), p.Make(BlockClock)); }, true},
        {"normal vs vertex",
         [](Pool& p) { return std::make_pair(p.Make(BlockGeometryNormal), p.Make(BlockGeometryVertex)); }, false},
        {"texture same path other kind",
         [&](Pool& p) { return std::make_pair<nShaderBlock*, nShaderBlock*>(tex(p, "a", 0), tex(p, "a", 2)); }, true},
        {"texture other path",
         [&](Pool& p) { return std::make_pair<nShaderBlock*, nShaderBlock*>(tex(p, "a", 0), tex(p, "b", 0)); }, false},
        {"samplers alike",
         [&](Pool& p) { return std::make_pair<nShaderBlock*, nShaderBlock*>(sampler(p, 0, "a", 1), sampler(p, 0, "a", 1)); },
         true},
        {"samplers other uv",
         [&](Pool& p) { return std::make_pair<nShaderBlock*, nShaderBlock*>(sampler(p, 0, "a", 1), sampler(p, 0, "a", 0)); },
         false},
        {"samplers other kind",
         [&](Pool& p) { return std::make_pair<nShaderBlock*, nShaderBlock*>(sampler(p, 2, "a", 1), sampler(p, 0, "a", 1)); },
         false},
        {"open samplers",
         [](Pool& p) { return std::make_pair(p.Make(BlockTextureSampler), p.Make(BlockTextureSampler)); }, false},
        {"equal constants", [](Pool& p) { return std::make_pair(p.Of(V4), p.Of(V4)); }, false},
        {"colors", [](Pool& p) { return std::make_pair(p.Make(BlockColor), p.Make(BlockColor)); }, false},
        {"material textures",
         [](Pool& p) { return std::make_pair(p.Make(BlockMaterialTexture), p.Make(BlockMaterialTexture)); }, false},
        {"material params", [](Pool& p) { return std::make_pair(p.Make(BlockMaterialParameter), p.Make(BlockMaterialParameter)); },
         true},
        {"adds", [](Pool& p) { return std::make_pair(p.Make(BlockAdd), p.Make(BlockAdd)); }, false},
        {"same add", [](Pool& p) { nShaderBlock* a = p.Make(BlockAdd); return std::make_pair(a, a); }, true},
    };
    for (const EquivalenceCase& c : cases)
    {
        Pool pool;
        auto [a, b] = c.pair(pool);
        EXPECT_EQ(a->IsEquivalent(b), c.equivalent) << c.what;
        // Checked in both directions, so every case also pins the relation as symmetric.
        EXPECT_EQ(b->IsEquivalent(a), c.equivalent) << c.what;
    }
}

TEST(ShaderBlock, StemsNameTheParametersThatChangeTheCode)
{
    CapturedLog log;
    Pool pool;
    auto* uv = static_cast<nGeometryUVShaderBlock*>(pool.Make(BlockGeometryUV));
    uv->SetChannel(2);
    EXPECT_EQ(Text(uv->GetVariableStem()), "UV2");
    auto* texture = static_cast<nTextureShaderBlock*>(pool.Make(BlockTexture));
    texture->SetPath("maps/a.tga");
    EXPECT_EQ(Text(texture->GetVariableStem()), "Texturemaps/a.tga");
    // Built directly with three selectors; the stem prints all four, with the unset one as 0.
    auto* swizzle = new nSwizzleShaderBlock(nullptr, 3, 3, 1);
    pool.blocks.emplace_back(swizzle);
    EXPECT_EQ(Text(swizzle->GetVariableStem()), "Swizzle3310");
    // A fresh Build's stem shows the default selectors it starts with.
    EXPECT_EQ(Text(pool.Make(BlockBuild)->GetVariableStem()), "Build2345");
    EXPECT_EQ(Text(pool.Make(BlockGeometryNormal)->GetVariableStem()), "NormalSmooth");
    EXPECT_EQ(Text(pool.Make(BlockModelViewMatrix)->GetDisplayName()), "Model View Matrix ");

    // Constants and colours carry their values, so materials differing only
    // in a constant do not share a program.
    auto* k1 = static_cast<nConstantShaderBlock*>(pool.Of(F));
    auto* k2 = static_cast<nConstantShaderBlock*>(pool.Of(F));
    k1->SetValue(0.5f, 0.0f, 0.0f, 1.0f);
    k2->SetValue(0.25f, 0.0f, 0.0f, 1.0f);
    // Values print with up to nine significant digits: 0.5 stays 0.5, while 0.1f prints as
    // 0.100000001. The two constants, differing only in value, therefore get different stems.
    EXPECT_EQ(Text(k1->GetVariableStem()), "ConstFloat(0.5,0,0,1)");
    EXPECT_NE(Text(k1->GetVariableStem()), Text(k2->GetVariableStem()));
    auto* color = static_cast<nColorShaderBlock*>(pool.Make(BlockColor));
    EXPECT_EQ(Text(color->GetVariableStem()), "Color(1,1,1,1)");
    color->SetColor(1.0f, 0.1f, 0.0f, 1.0f);
    EXPECT_EQ(Text(color->GetVariableStem()), "Color(1,0.100000001,0,1)");
    // No warning has been logged so far. A mat3 constant then gets a stem starting with ConstUnk(
    // and logs the unknown-constant line.
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(Text(pool.Of(M3)->GetVariableStem()).rfind("ConstUnk(", 0), 0u);
    EXPECT_TRUE(log.Has("[!] Unknown constant.\n"));
}

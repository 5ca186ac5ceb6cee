/*
 * Tests for reading and writing nShaderTree as NML text. ReadTree parses a body through ParseRoot
 * and hands the root to FromMetaTag, while RoundTrip writes a tree with ToMetaTag and WriteText
 * and reads the text into a second tree; Entry and Count build and measure that text. The cases
 * cover channel types, how map slots are numbered, type names, swizzle and build masks, shared
 * blocks, refused links that would make a cycle, chains deeper than the write and read limits, and
 * the Vector2 helpers. Log output is checked through CapturedLog, which collects the lines written
 * while it exists, so each case opens its own.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ShaderTestSupport.h"
#include "core/nVector.h"
#include "video/nShaderBlocks.h"
#include "video/nShaderTree.h"

using namespace shadertest;

namespace {

// The parsed tags belong to file, which is destroyed when this returns, so the tree keeps only
// what FromMetaTag built from them.
bool ReadTree(nShaderTree& tree, const std::string& body)
{
    nMetaFile file;
    const nMetaTag* root = ParseRoot(file, body);
    // False when the text does not parse, has no root, or FromMetaTag refuses the root.
    return root && tree.FromMetaTag(*root);
}

// Write to NML text and read back into `out`.
std::string RoundTrip(const nShaderTree& tree, nShaderTree& out)
{
    // A null tag gives an empty string without reading anything into out.
    std::unique_ptr<nMetaTag> tag(tree.ToMetaTag());
    if (!tag)
        return "";
    const std::string text = WriteText(*tag);
    // EXPECT rather than ASSERT, so a failed read is recorded but the text is still returned for
    // the caller's checks and messages.
    EXPECT_TRUE(ReadTree(out, text)) << text;
    return text;
}

// Entry("Clock") gives <Entry=<Type="Clock">>; with a param of <Type="Cube"> it gives
// <Entry=<Type="Clock"><Param=<Type="Cube">>>.
std::string Entry(const char* type, const char* param = nullptr)
{
    std::string e = std::string("<Entry=<Type=\"") + type + "\">";
    if (param)
        e += std::string("<Param=") + param + ">";
    return e + ">";
}

// Counts every occurrence, overlapping ones included, since the search restarts one character
// after each hit.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(ShaderTree, ChannelTypes)
{
    // The expected output type for channels 0 to 8.
    const uint32_t expected[] = {1, 16, 32, 4, 32, 4, 32, 4, 4};
    for (uint32_t c = 0; c < 9; ++c)
        EXPECT_EQ(nShaderTree::GetOutputChannelType(c), expected[c]) << c;
    // Channel 9, past the nine listed, is expected to report 1 as well.
    EXPECT_EQ(nShaderTree::GetOutputChannelType(9), 1u);
}

TEST(ShaderTree, ChannelTakesTheNamedSlot)
{
    nShaderTree tree;
    // Index 2 names the third Entry, the Color, so the two before it only fill slots; the Pos tags
    // set the tree's and the block's positions.
    ASSERT_TRUE(ReadTree(tree, "<ShaderMap=<Pos=<X=3.0><Y=-2.0>><Map=" + Entry("Clock") + Entry("View Vector") +
                                   "<Entry=<Type=\"Color\"><Pos=<X=7.0><Y=8.0>><Param=<Color=<X=0.5><Y=0.25><Z=0.0><W=1.0>>>>"
                                   "><Diffuse=<Block=<Index=2>>>>"));
    EXPECT_EQ(tree.position[0], 3.0f);
    EXPECT_EQ(tree.position[1], -2.0f);
    const auto* color = dynamic_cast<const nColorShaderBlock*>(tree.GetChannel(ChannelDiffuse));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->GetColor()[0], 0.5f);
    EXPECT_EQ(color->GetColor()[1], 0.25f);
    EXPECT_EQ(color->position[0], 7.0f);
    EXPECT_EQ(color->position[1], 8.0f);
    // Only the named channel gets a block; every other channel stays null.
    for (uint32_t c = 0; c < ChannelCount; ++c)
        if (c != ChannelDiffuse)
        {
            EXPECT_EQ(tree.GetChannel(c), nullptr);
        }
}

TEST(ShaderTree, WrongRootIsRefusedSilently)
{
    CapturedLog log;
    nShaderTree tree;
    // A root other than ShaderMap is refused with no log line at all.
    EXPECT_FALSE(ReadTree(tree, "<Shader=<Name=\"x\">>"));
    EXPECT_TRUE(log.lines.empty());
}

struct TypeNameCase
{
    const char* text;
    // Holds a block type constant, or 0 when the name should yield no block.
    int32_t type; // 0: no block
    const char* log;
};

// Names must match exactly: "Normal Matrix" and "Normal Matrix " with a trailing space give
// different blocks, and lower-case "add" is rejected.
TEST(ShaderTree, EntryTypeNames)
{
    const TypeNameCase cases[] = {
        {"Sampler 2D", BlockTextureSampler, ""},
        {"Sampler Cube", BlockTextureSampler, ""},
        {"Normal Matrix", BlockNormalViewMatrix, ""},
        {"Normal Matrix ", BlockNormalMatrix, ""},
        {"Model View Matrix", BlockModelViewMatrix, ""},
        {"None", 0, "[!] Invalid block type 'None'.\n"},
        {"add", 0, "[!] Invalid block type 'add'.\n"},
    };
    for (const TypeNameCase& c : cases)
    {
        CapturedLog log;
        nShaderTree tree;
        // The block under test is slot 0 and the Clock slot 1, whether or
        // not slot 0 yields a block.
        ASSERT_TRUE(ReadTree(tree, "<ShaderMap=<Map=" + Entry(c.text) + Entry("Clock") +
                                       "><Normal=<Block=<Index=0>>><Opacity=<Block=<Index=1>>>>"));
        // A rejected name leaves the normal channel null, which the check counts as type 0.
        const nShaderBlock* block = tree.GetChannel(ChannelNormal);
        EXPECT_EQ(block ? block->GetType() : 0, c.type) << c.text;
        // The Clock still arrives through index 1, which shows a rejected entry keeps its slot.
        ASSERT_NE(tree.GetChannel(ChannelOpacity), nullptr) << c.text;
        EXPECT_EQ(tree.GetChannel(ChannelOpacity)->GetType(), BlockClock);
        // An empty expected log means the log must stay empty.
        if (*c.log)
            EXPECT_TRUE(log.Has(c.log)) << log.All();
        else
            EXPECT_TRUE(log.lines.empty()) << log.All();
    }
}

TEST(ShaderTree, SamplerKindComesFromParamOnly)
{
    nShaderTree tree;
    // The Entry type names a cube sampler, yet only the Param's Type sets the kind.
    ASSERT_TRUE(ReadTree(tree, "<ShaderMap=<Map=" + Entry("Sampler Cube") + Entry("Sampler 2D", "<Type=\"Cube\">") +
                                   "><Diffuse=<Block=<Index=0>>><Specular=<Block=<Index=1>>>>"));
    // Kind 0 for "Sampler Cube" without a Param, and 2 where the Param says Cube.
    EXPECT_EQ(static_cast<nTextureSamplerShaderBlock*>(tree.GetChannel(ChannelDiffuse))->GetKind(), 0);
    EXPECT_EQ(static_cast<nTextureSamplerShaderBlock*>(tree.GetChannel(ChannelSpecular))->GetKind(), 2);
}

TEST(ShaderTree, OtherTagsInTheMapTakeNoSlot)
{
    CapturedLog log;
    nShaderTree tree;
    // The Comment tag sits between the two entries, yet index 1 still reaches the Viewport.
    ASSERT_TRUE(ReadTree(tree, "<ShaderMap=<Map=" + Entry("Clock") + "<Comment=\"x\">" + Entry("Viewport") +
                                   "><Diffuse=<Block=<Index=1>>>>"));
    ASSERT_NE(tree.GetChannel(ChannelDiffuse), nullptr);
    EXPECT_EQ(tree.GetChannel(ChannelDiffuse)->GetType(), BlockViewport);
    // The stray tag is reported with the [*] marker, not [!].
    EXPECT_TRUE(log.Has("[*] Unexpected tag 'Comment' in shader map.\n"));
}

struct SelectorCase
{
    const char* type;
    // An empty string still writes a Param tag with no value; null writes no Param.
    const char* param; // null: no Param at all
    int32_t selectors[4];
    const char* log;
};

TEST(ShaderTree, SwizzleAndBuildMasks)
{
    // Swizzle letters x to w give 1 to 4 and any other letter 0. A Build without Param keeps 2, 3,
    // 4, 5; the mask letters x to w give 2 to 5 and digits 0 and 1 give 0 and 1, and a short mask
    // such as "1y" keeps the defaults after it, giving 1, 3, 4, 5.
    const SelectorCase cases[] = {
        {"Swizzle", "<Swizzle=\"xy\">", {1, 2, 0, 0}, "[!] Unexpected end of swizzle mask.\n"},
        {"Swizzle", "<Swizzle=\"wzyx\">", {4, 3, 2, 1}, ""},
        {"Swizzle", "<Swizzle=\"nnxq\">", {0, 0, 1, 0}, "[!] Unexpected end of swizzle mask.\n"},
        {"Swizzle", "<Swizzle=3>", {0, 0, 0, 0}, "[!] Unexpected end of swizzle mask.\n"},
        {"Swizzle", "", {0, 0, 0, 0}, ""},
        {"Build", nullptr, {2, 3, 4, 5}, ""},
        {"Build", "", {0, 0, 0, 0}, ""},
        {"Build", "<Build=\"x01w\">", {2, 0, 1, 5}, ""},
        {"Build", "<Build=\"1y\">", {1, 3, 4, 5}, "[!] Unexpected end of build mask.\n"},
    };
    for (const SelectorCase& c : cases)
    {
        CapturedLog log;
        nShaderTree tree;
        // The null param cases take the no-Param form of Entry.
        const std::string entry = c.param ? Entry(c.type, c.param) : Entry(c.type);
        ASSERT_TRUE(ReadTree(tree, "<ShaderMap=<Map=" + entry + "><Diffuse=<Block=<Index=0>>>>"));
        const nShaderBlock* block = tree.GetChannel(ChannelDiffuse);
        ASSERT_NE(block, nullptr) << entry;
        for (uint32_t i = 0; i < 4; ++i)
        {
            // The first letter of the type name tells a Swizzle case from a Build case.
            const int32_t s = c.type[0] == 'S' ? static_cast<const nSwizzleShaderBlock*>(block)->GetSelector(i)
                                               : static_cast<const nBuildShaderBlock*>(block)->GetSelector(i);
            EXPECT_EQ(s, c.selectors[i]) << entry << " selector " << i;
        }
        if (*c.log)
            EXPECT_TRUE(log.Has(c.log)) << entry << log.All();
        else
            EXPECT_TRUE(log.lines.empty()) << entry << log.All();
    }
}

// Sets one block of each kind that carries a parameter, with positions, paths, kinds, slots and a
// buffer number, and checks that each comes back after one write and read.
TEST(ShaderTree, EveryParameterSurvivesTheText)
{
    nShaderTree tree;
    tree.position[0] = 1.5f;
    auto* uv = new nGeometryUVShaderBlock(2);
    uv->position[0] = -4.0f;
    uv->position[1] = 9.25f;
    auto* texture = new nTextureShaderBlock();
    texture->SetPath("maps/wood.tga");
    texture->SetKind(ShaderTextureCube);
    auto* sampler = new nTextureSamplerShaderBlock();
    sampler->SetKind(ShaderTexture3D);
    ASSERT_TRUE(sampler->SetInput(0, texture));
    auto* constant = new nConstantShaderBlock(ShaderTypeVec3, 0.125f, -2.0f, 3.5f, 0.75f);
    ASSERT_TRUE(sampler->SetInput(1, constant));
    auto* matTex = new nMaterialTextureShaderBlock(5);
    matTex->SetKind(ShaderTexture3D);
    auto* param = new nMaterialParamShaderBlock(4);
    auto* buffer = new nRenderBufferShaderBlock();
    buffer->SetBuffer(3);
    // Selectors 4, 0, 2 with the fourth left at 0, which the checked stem spells Swizzle4020.
    auto* swizzle = new nSwizzleShaderBlock(sampler, 4, 0, 2);
    // Only input 0 is connected; the selectors give the stem Build2100.
    auto* build = new nBuildShaderBlock(param, nullptr, nullptr, 2, 1, 0, 0);
    auto* color = new nColorShaderBlock();
    color->SetColor(0.1f, 0.2f, 0.3f, 0.4f);
    auto* mix = new nMixOperatorShaderBlock(color, color, param);
    tree.SetChannel(ChannelVertex, uv);
    tree.SetChannel(ChannelNormal, swizzle);
    tree.SetChannel(ChannelDiffuse, mix);
    tree.SetChannel(ChannelModulate, matTex);
    tree.SetChannel(ChannelSpecular, build);
    tree.SetChannel(ChannelReflection, buffer);

    nShaderTree back;
    const std::string text = RoundTrip(tree, back);
    EXPECT_EQ(back.position[0], 1.5f);
    const auto* uv2 = dynamic_cast<const nGeometryUVShaderBlock*>(back.GetChannel(ChannelVertex));
    ASSERT_NE(uv2, nullptr) << text;
    EXPECT_EQ(uv2->GetChannel(), 2);
    EXPECT_EQ(uv2->position[0], -4.0f);
    EXPECT_EQ(uv2->position[1], 9.25f);
    const auto* swizzle2 = dynamic_cast<const nSwizzleShaderBlock*>(back.GetChannel(ChannelNormal));
    ASSERT_NE(swizzle2, nullptr);
    // The stem is made from the selector values, so it shows the mask survived.
    EXPECT_EQ(Text(swizzle2->GetVariableStem()), "Swizzle4020");
    const auto* sampler2 = dynamic_cast<const nTextureSamplerShaderBlock*>(swizzle2->GetInput(0));
    ASSERT_NE(sampler2, nullptr);
    EXPECT_EQ(sampler2->GetKind(), ShaderTexture3D);
    const auto* texture2 = dynamic_cast<const nTextureShaderBlock*>(sampler2->GetInput(0));
    ASSERT_NE(texture2, nullptr);
    EXPECT_EQ(Text(texture2->GetPath()), "maps/wood.tga");
    EXPECT_EQ(texture2->GetKind(), ShaderTextureCube);
    const auto* constant2 = dynamic_cast<const nConstantShaderBlock*>(sampler2->GetInput(1));
    ASSERT_NE(constant2, nullptr);
    EXPECT_EQ(constant2->GetValueType(), uint32_t(ShaderTypeVec3));
    // Equal stems show the constant's type and value survived, without comparing floats one by
    // one.
    EXPECT_EQ(Text(constant2->GetVariableStem()), Text(constant->GetVariableStem()));
    const auto* mix2 = back.GetChannel(ChannelDiffuse);
    ASSERT_EQ(mix2->GetType(), BlockMix);
    // Both mix inputs are the same colour block, so the read must rebuild one shared block, not
    // two copies.
    EXPECT_EQ(mix2->GetInput(0), mix2->GetInput(1)); // one shared colour block
    EXPECT_EQ(Text(mix2->GetInput(0)->GetVariableStem()), Text(color->GetVariableStem()));
    const auto* param2 = dynamic_cast<const nMaterialParamShaderBlock*>(mix2->GetInput(2));
    ASSERT_NE(param2, nullptr);
    EXPECT_EQ(param2->GetParam(), 4);
    const auto* matTex2 = dynamic_cast<const nMaterialTextureShaderBlock*>(back.GetChannel(ChannelModulate));
    ASSERT_NE(matTex2, nullptr);
    EXPECT_EQ(matTex2->GetSlot(), 5);
    EXPECT_EQ(matTex2->GetKind(), ShaderTexture3D);
    const auto* build2 = back.GetChannel(ChannelSpecular);
    // The build's input is the same block as the mix's third input, shared across two channels.
    EXPECT_EQ(Text(build2->GetVariableStem()), "Build2100");
    EXPECT_EQ(build2->GetInput(0), param2); // shared with the mix
    const auto* buffer2 = dynamic_cast<const nRenderBufferShaderBlock*>(back.GetChannel(ChannelReflection));
    ASSERT_NE(buffer2, nullptr);
    EXPECT_EQ(buffer2->GetBuffer(), 3);
    // Shared blocks are listed once.
    EXPECT_EQ(Count(text, "<Entry="), 11u) << text;
}

// Only port 1 of the mix is connected before writing.
TEST(ShaderTree, UnconnectedInputsCloseUp)
{
    nShaderTree tree;
    auto* mix = new nMixOperatorShaderBlock();
    ASSERT_TRUE(mix->SetInput(1, new nViewVectorShaderBlock()));
    tree.SetChannel(ChannelDiffuse, mix);
    nShaderTree back;
    RoundTrip(tree, back);
    const nShaderBlock* mix2 = back.GetChannel(ChannelDiffuse);
    ASSERT_NE(mix2, nullptr);
    // After reading, the view vector is on port 0 and port 1 is empty, so the gap at port 0 was
    // not kept.
    ASSERT_NE(mix2->GetInput(0), nullptr);
    EXPECT_EQ(mix2->GetInput(0)->GetType(), BlockViewVector);
    EXPECT_EQ(mix2->GetInput(1), nullptr);
}

TEST(ShaderTree, SameIndexInTwoChannelsIsOneBlock)
{
    nShaderTree tree;
    // Both channels name slot 0.
    ASSERT_TRUE(ReadTree(tree, "<ShaderMap=<Map=" + Entry("Color") + "><Diffuse=<Block=<Index=0>>>"
                                   "<Constant=<Block=<Index=0>>>>"));
    // Both channels must get the same pointer, not two blocks read from one entry.
    EXPECT_NE(tree.GetChannel(ChannelDiffuse), nullptr);
    EXPECT_EQ(tree.GetChannel(ChannelDiffuse), tree.GetChannel(ChannelConstant));
}

TEST(ShaderTree, BranchWithItsOwnMap)
{
    CapturedLog log;
    nShaderTree tree;
    // The branch's own map is released once the branch is read: the block
    // it returns must outlive that.
    ASSERT_TRUE(ReadTree(tree, "<ShaderMap=<Diffuse=<Block=<Index=1><Map=" + Entry("Clock") + Entry("Sinus") +
                                   "><Input=<Block=<Index=0>>>>><Normal=<Block=<Index=0>>>>"));
    // Inside the branch, index 1 is the Sinus and its input index 0 the Clock, both from the
    // branch's own map.
    const nShaderBlock* sinus = tree.GetChannel(ChannelDiffuse);
    ASSERT_NE(sinus, nullptr);
    EXPECT_EQ(sinus->GetType(), BlockSinus);
    ASSERT_NE(sinus->GetInput(0), nullptr);
    EXPECT_EQ(sinus->GetInput(0)->GetType(), BlockClock);
    EXPECT_EQ(sinus->GetOutputType(), uint32_t(ShaderTypeFloat));
    // The normal channel has no map above it to look index 0 up in, so it stays empty and the
    // missing map is logged.
    EXPECT_EQ(tree.GetChannel(ChannelNormal), nullptr);
    EXPECT_TRUE(log.Has("[!] No map to build shader branch.\n"));
}

struct BadBranchCase
{
    // The channel's content, placed after <Diffuse= in the map text.
    const char* branch;
    const char* log;
};

TEST(ShaderTree, BadBranchesReadAsEmpty)
{
    // A quoted index and a Block with no index are logged; indices past the two entries or below
    // zero just leave the channel empty, and their log is not checked.
    const BadBranchCase cases[] = {
        {"<Block=<Index=\"0\">>", "[!] No block index found.\n"},
        {"<Block>", "[!] No block index found.\n"},
        {"<Block=<Index=2>>", ""},
        {"<Block=<Index=-1>>", ""},
        {"<Block=<Index=99999>>", ""},
    };
    for (const BadBranchCase& c : cases)
    {
        CapturedLog log;
        nShaderTree tree;
        ASSERT_TRUE(ReadTree(tree, "<ShaderMap=<Map=" + Entry("Clock") + Entry("Color") + "><Diffuse=" + c.branch + ">>"));
        EXPECT_EQ(tree.GetChannel(ChannelDiffuse), nullptr) << c.branch;
        if (*c.log)
        {
            EXPECT_TRUE(log.Has(c.log)) << log.All();
        }
    }
}

TEST(ShaderTree, LinksAreTypeCheckedAndNeverMakeACycle)
{
    nShaderTree tree;
    // Slot 0 Add, 1 Add, 2 ViewVector. Diffuse reads Add1(VV, VV) then
    // Add0(Add1, Add1); Normal names Add1 again with Add0 as its input,
    // which would close a loop and is refused. A Model Matrix (slot 3) is
    // refused by the Add's ports.
    ASSERT_TRUE(ReadTree(tree, "<ShaderMap=<Map=" + Entry("Add") + Entry("Add") + Entry("View Vector") +
                                   Entry("Model Matrix") +
                                   "><Diffuse=<Block=<Index=0><Input=<Block=<Index=1><Input=<Block=<Index=2>>"
                                   "<Block=<Index=2>>>><Block=<Index=1>>>>>"
                                   "<Normal=<Block=<Index=1><Input=<Block=<Index=0>><Block=<Index=3>>>>>>"));
    // Diffuse is read first, so Add0 is its root; Normal names Add1, the block Diffuse already
    // uses.
    const nShaderBlock* add0 = tree.GetChannel(ChannelDiffuse);
    const nShaderBlock* add1 = tree.GetChannel(ChannelNormal);
    ASSERT_NE(add0, nullptr);
    ASSERT_NE(add1, nullptr);
    // Add0's two inputs are the very block the Normal channel holds.
    EXPECT_EQ(add0->GetInput(0), add1);
    EXPECT_EQ(add0->GetInput(1), add1);
    // Add1 keeps its two view vectors: the link to Add0 would close a loop and the Model Matrix
    // does not fit an Add port.
    EXPECT_EQ(add1->GetInput(0)->GetType(), BlockViewVector);
    EXPECT_EQ(add1->GetInput(1)->GetType(), BlockViewVector);
    // The sum of two vec3 inputs is a vec3, so the type follows from the links that were kept.
    EXPECT_EQ(add0->GetOutputType(), uint32_t(ShaderTypeVec3));
}

namespace {

// The links of a tree, blocks numbered in the order a walk from the
// channels meets them: "Diffuse=0 0:1,2 1:2,- ..." ('-' an empty input).
std::string DescribeLinks(const nShaderTree& tree)
{
    // Each block gets a number the first time the walk meets it, across all channels, so a block
    // shared between channels keeps one number.
    std::map<const nShaderBlock*, int> ids;
    std::vector<const nShaderBlock*> order;
    std::string channels;
    for (uint32_t c = 0; c < ChannelCount; ++c)
    {
        std::vector<const nShaderBlock*> stack;
        if (const nShaderBlock* root = tree.GetChannel(c))
        {
            stack.push_back(root);
            while (!stack.empty())
            {
                const nShaderBlock* b = stack.back();
                stack.pop_back();
                // emplace fails for a block already numbered, so shared blocks and their inputs
                // are walked only once.
                if (!ids.emplace(b, int(order.size())).second)
                    continue;
                order.push_back(b);
                // Inputs are pushed from last to first, so input 0 is popped and numbered first,
                // giving depth-first numbering in port order.
                for (uint32_t i = b->GetInputCount(); i-- > 0;)
                    if (b->GetInput(i))
                        stack.push_back(b->GetInput(i));
            }
            // Only channels that hold a block appear; each shows the number of its root.
            channels += std::string(GetOutputChannelName(c)) + "=" + std::to_string(ids[root]) + " ";
        }
    }
    std::string links;
    for (const nShaderBlock* b : order)
    {
        // Blocks without inputs, such as the view vector, get no link entry.
        if (b->GetInputCount() == 0)
            continue;
        links += " " + std::to_string(ids[b]) + ":";
        for (uint32_t i = 0; i < b->GetInputCount(); ++i)
            links += std::string(i ? "," : "") + (b->GetInput(i) ? std::to_string(ids[b->GetInput(i)]) : "-");
    }
    return channels + "|" + links;
}

} // namespace

TEST(ShaderTree, RelinksKeepTheGraphAcyclicWithoutRefusingSoundLinks)
{
    // Slots 0-2 are Add blocks, 3 a View Vector. Normal is read before
    // Diffuse; blocks Diffuse names again get their inputs linked again, and
    // only links that close a loop are refused (the input keeps what it had).
    const std::string vv = "<Block=<Index=3>>";
    // chain makes Add0 take Add1 and a view vector, Add1 take Add2 and a view vector, and Add2
    // take two view vectors.
    const std::string chain = "<Block=<Index=0><Input=<Block=<Index=1><Input=<Block=<Index=2><Input=" + vv + vv +
                              ">>" + vv + ">>" + vv + ">>";
    // Numbers come from DescribeLinks. In "bottom to top" Add0 is relinked to Add2, a sound link,
    // so Add1 drops out of the walk; in "three blocks round" and "into a user" the new link would
    // close a loop, so the old inputs stay.
    const struct
    {
        const char* name;
        std::string channels;
        const char* links;
    } cases[] = {
        {"self", "<Diffuse=<Block=<Index=0><Input=<Block=<Index=0>>" + vv + ">>>", "Diffuse=0 | 0:-,1"},
        {"three blocks round", "<Normal=" + chain + "><Diffuse=<Block=<Index=2><Input=<Block=<Index=0>>" + vv + ">>>",
         "Normal=0 Diffuse=2 | 0:1,3 1:2,3 2:3,3"},
        {"bottom to top", "<Normal=" + chain + "><Diffuse=<Block=<Index=0><Input=<Block=<Index=2>>" + vv + ">>>",
         "Normal=0 Diffuse=0 | 0:1,2 1:2,2"},
        {"across", "<Normal=<Block=<Index=0><Input=<Block=<Index=1><Input=" + vv + vv + ">><Block=<Index=2><Input=" +
             vv + vv + ">>>>><Diffuse=<Block=<Index=1><Input=<Block=<Index=2>>" + vv + ">>>",
         "Normal=0 Diffuse=1 | 0:1,2 1:2,3 2:3,3"},
        {"into a user", "<Normal=" + chain + "><Diffuse=<Block=<Index=1><Input=<Block=<Index=0>>" + vv + ">>>",
         "Normal=0 Diffuse=1 | 0:1,3 1:2,3 2:3,3"},
    };
    // Each case starts from a new tree, so refusals in one cannot affect the next.
    for (const auto& c : cases)
    {
        nShaderTree tree;
        ASSERT_TRUE(ReadTree(tree, "<ShaderMap=<Map=" + Entry("Add") + Entry("Add") + Entry("Add") + Entry("View Vector") +
                                       ">" + c.channels + ">"))
            << c.name;
        EXPECT_EQ(DescribeLinks(tree), c.links) << c.name;
    }
}

TEST(ShaderTree, DeepChainOfSharedInputsWritesAndReadsInLinearSize)
{
    // Thirty levels each add the level below to itself; written as a plain tree it would repeat
    // the lower blocks an exponential number of times.
    nShaderTree tree;
    nShaderBlock* previous = new nConstantShaderBlock(ShaderTypeVec4, 1, 2, 3, 4);
    for (int i = 0; i < 30; ++i)
        previous = new nAddOperatorShaderBlock(previous, previous);
    tree.SetChannel(ChannelDiffuse, previous);
    tree.SetChannel(ChannelSpecular, previous);
    nShaderTree back;
    const std::string text = RoundTrip(tree, back);
    // 31 entries: thirty adds and the one constant.
    EXPECT_EQ(Count(text, "<Entry="), 31u);
    // Under 80 Block tags shows each shared block is named by index, not written out again under
    // every user.
    EXPECT_LT(Count(text, "<Block="), 80u);
    const nShaderBlock* top = back.GetChannel(ChannelDiffuse);
    ASSERT_NE(top, nullptr);
    // Both channels must get back the very same top block.
    EXPECT_EQ(top, back.GetChannel(ChannelSpecular));
    int depth = 0;
    for (const nShaderBlock* b = top; b && b->GetType() == BlockAdd; b = b->GetInput(0))
    {
        EXPECT_EQ(b->GetInput(0), b->GetInput(1));
        ++depth;
    }
    EXPECT_EQ(depth, 30);
    EXPECT_EQ(top->GetOutputType(), uint32_t(ShaderTypeVec4));
}

TEST(ShaderTree, ChainsDeeperThanTheTextNestsWriteAndReadBack)
{
    // Each level adds the level below to itself, so its type is known only
    // once its inputs are linked. A hole before the chain in the channel's
    // root shows the reading of a written gap is kept: the chain moves to
    // the first slot and the second stays empty. A second channel naming a
    // block deep in the chain must still get that very block.
    const int limit = nShaderTree::kMaxWrittenDepth;
    const struct
    {
        int levels;
        bool hole;
        int shared; // levels under the top of the block Specular shares; -1 none
    } cases[] = {{limit, false, -1}, {limit + 1, false, -1}, {300, false, -1}, {300, true, -1}, {300, false, 150}};
    for (const auto& c : cases)
    {
        nShaderBlock* top = new nConstantShaderBlock(ShaderTypeVec4, 1, 2, 3, 4);
        nShaderTree tree;
        for (int i = 0; i < c.levels; ++i)
        {
            top = new nAddOperatorShaderBlock(top, top);
            // Specular gets the block that sits c.shared levels below the top: with 300 levels and
            // 150, that is the block made at i = 149.
            if (c.levels - 1 - i == c.shared)
                tree.SetChannel(ChannelSpecular, top);
        }
        // With a hole, the chain hangs from port 1 of an extra Add and port 0 is empty.
        tree.SetChannel(ChannelDiffuse, c.hole ? new nAddOperatorShaderBlock(nullptr, top) : top);
        nShaderTree back;
        const std::string text = RoundTrip(tree, back);
        const nShaderBlock* root = back.GetChannel(ChannelDiffuse);
        ASSERT_NE(root, nullptr) << c.levels;
        const nShaderBlock* chain = root;
        // The empty port was closed up on reading, so the chain is now on port 0 and port 1 is
        // null.
        if (c.hole)
        {
            EXPECT_EQ(root->GetInput(1), nullptr) << c.levels;
            chain = root->GetInput(0);
        }
        ASSERT_NE(chain, nullptr) << c.levels;
        int depth = 0;
        for (const nShaderBlock* b = chain; b && b->GetType() == BlockAdd; b = b->GetInput(0))
        {
            EXPECT_EQ(b->GetInput(0), b->GetInput(1));
            // The walk counts depth from the top, the same count c.shared uses, so this is where
            // the Specular block must sit.
            if (depth == c.shared)
            {
                EXPECT_EQ(b, back.GetChannel(ChannelSpecular));
            }
            ++depth;
        }
        EXPECT_EQ(depth, c.levels);
        EXPECT_EQ(back.GetChannel(ChannelSpecular) != nullptr, c.shared >= 0) << c.levels;
        EXPECT_EQ(chain->GetOutputType(), uint32_t(ShaderTypeVec4)) << c.levels;
        // The tree read back writes the same text again.
        nShaderTree again;
        // Writing the tree that was read back must give exactly the same text as the first write.
        EXPECT_EQ(RoundTrip(back, again), text) << c.levels;
    }
}

namespace {

// A ShaderMap whose diffuse channel is a chain of `levels` samplers, each
// the "Texture" input of the one above (that port takes an unfinished
// sampler, so every link holds). Built as tags: no text needed.
std::unique_ptr<nMetaTag> SamplerChainMap(int levels)
{
    // Example with 3 levels: Diffuse=Block(Index 0, Input=Block(Index 1, Input=Block(Index 2))),
    // and the map holds three sampler entries.
    std::unique_ptr<nMetaTag> root(new nMetaTag("ShaderMap"));
    nMetaTag* map = root->AddChild("Map");
    for (int i = 0; i < levels; ++i)
        map->AddChild("Entry")->AddChild("Type", "Texture Sampler");
    nMetaTag* block = root->AddChild("Diffuse")->AddChild("Block");
    for (int i = 0; i < levels; ++i)
    {
        // Block i names slot i, the i-th sampler entry.
        block->AddChild("Index", i);
        // The last block gets no Input, so the chain ends there.
        if (i + 1 < levels)
            block = block->AddChild("Input")->AddChild("Block");
    }
    return root;
}

} // namespace

// Reading stops linking at kMaxBranchDepth levels: blocks past the limit are not connected, and
// one report is written however far the text goes past it.
TEST(ShaderTree, OverlyDeepBranchesAreCutAtTheLimit)
{
    const int limit = nShaderTree::kMaxBranchDepth;
    const struct
    {
        int levels;
        int kept;
        bool reported;
    } cases[] = {{1, 1, false}, {limit, limit, false}, {limit + 1, limit, true}, {3 * limit, limit, true}};
    for (const auto& c : cases)
    {
        CapturedLog log;
        nShaderTree tree;
        // The tag tree is built in code and handed straight to FromMetaTag, so no text parsing
        // sets a depth limit of its own here.
        ASSERT_TRUE(tree.FromMetaTag(*SamplerChainMap(c.levels))) << c.levels;
        int depth = 0;
        for (const nShaderBlock* b = tree.GetChannel(ChannelDiffuse); b; b = b->GetInput(0))
        {
            EXPECT_EQ(b->GetType(), BlockTextureSampler);
            ++depth;
        }
        EXPECT_EQ(depth, c.kept) << c.levels;
        size_t reports = 0;
        for (const std::string& line : log.lines)
            reports += line == "[!] Shader branch nested too deep, inputs left unconnected.\n";
        EXPECT_EQ(reports, c.reported ? 1u : 0u) << c.levels << "\n" << (c.reported ? "" : log.All());
    }
}

TEST(ShaderTree, Vector2Helpers)
{
    nMetaFile file;
    const nMetaTag* one = ParseRoot(file, "<V=<X=2.5>>");
    ASSERT_NE(one, nullptr);
    float out[2] = {-1.0f, -1.0f};
    // With Y missing the call returns false, yet X is already written and Y keeps its old value.
    EXPECT_FALSE(Vector2FromMetaTag(one, out));
    EXPECT_EQ(out[0], 2.5f);
    EXPECT_EQ(out[1], -1.0f);
    const float v[2] = {4.0f, 5.0f};
    // The null first argument still gives a tag named Vector2, which reads back into out.
    std::unique_ptr<nMetaTag> tag(Vector2ToMetaTag(nullptr, v));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(Text(tag->GetName()), "Vector2");
    EXPECT_TRUE(Vector2FromMetaTag(tag.get(), out));
    EXPECT_EQ(out[1], 5.0f);
}

/*
 * Builds a list of named recipes, each able to fill an nShaderTree with freshly made blocks and
 * each listing the output placeholders its compiled program should assign. Single wraps a
 * one-block factory: Place routes the block to a channel that accepts its output type, wrapping
 * vec2, matrix and texture outputs first, and a throw-away probe tree learns which placeholder
 * that routing yields. StageUV builds the coordinate graph for one material-stage UV source.
 * BuildTreeCatalogue then appends, in order, the one-block trees, ten stage trees, two normal-map
 * trees and two vertex-position trees. A recipe can be run any number of times, because each run
 * of build creates new blocks.
 */
#pragma once
// Shader trees that cover every block kind, the texture-stage graphs a
// material builds, and skinned and unskinned vertex channels. Shared by the
// GLSL validation suites and the benchmark; no test framework in here.

#include <functional>
#include <string>
#include <vector>

#include "video/nShaderBlocks.h"
#include "video/nShaderTree.h"

namespace shadertest {

// One recipe: build fills the given tree's channels and may be run again on another tree; assigned
// is empty when no placeholder is expected.
struct CatalogueTree
{
    std::string name;
    // Creates new blocks on each call, so every tree it is run on gets its own graph.
    std::function<void(nShaderTree&)> build;
    // Placeholders the compiled program must assign (a failing block would
    // leave them out silently).
    std::vector<std::string> assigned;
};

namespace detail {

// A constant of the given shader type; the defaults give each component a different value.
inline nShaderBlock* Const(uint32_t type, float x = 0.5f, float y = 0.25f, float z = 0.125f, float w = 1.0f)
{
    return new nConstantShaderBlock(type, x, y, z, w);
}

// Connects inputs to ports 0, 1, 2 and so on in list order; a null entry is passed to SetInput
// like any other, and the block is returned so calls can nest.
inline nShaderBlock* With(nShaderBlock* block, std::vector<nShaderBlock*> inputs)
{
    for (uint32_t i = 0; i < inputs.size(); ++i)
        block->SetInput(i, inputs[i]);
    return block;
}

// Going by the swizzle mask test, selectors 1 to 4 stand for x to w and 0 for an unused slot; the
// fourth selector is set separately and defaults to 0, so Swz(in, 1, 2, 3) reads xyz.
inline nShaderBlock* Swz(nShaderBlock* in, int x, int y, int z, int w = 0)
{
    auto* s = new nSwizzleShaderBlock(in, x, y, z);
    s->SetSelector(3, w);
    return s;
}

// Port 0 takes the texture and port 1 the coordinates; kind is the same number later passed to
// SetKind.
inline nShaderBlock* Sampler(nShaderBlock* texture, nShaderBlock* uv, int kind = 0)
{
    auto* s = new nTextureSamplerShaderBlock();
    s->SetKind(kind);
    s->SetInput(0, texture);
    s->SetInput(1, uv);
    return s;
}

// A texture block with a path and a kind; on its own it gives no sampled colour, so Place sends it
// through the default case.
inline nShaderBlock* Texture(const char* path, int kind)
{
    auto* t = new nTextureShaderBlock();
    t->SetPath(path);
    t->SetKind(kind);
    return t;
}

// A material texture bound to the given slot number.
inline nShaderBlock* MatTex(int slot)
{
    return new nMaterialTextureShaderBlock(slot);
}

// Puts a value of any type on a channel that takes it.
inline const char* Place(nShaderTree& tree, nShaderBlock* block)
{
    // Routes by output type: scalars to opacity, vec3 to normal and vec4 to specular as they are,
    // while the other types are first turned into something a channel takes; the placeholder
    // returned is that of the chosen channel.
    switch (block->GetOutputType())
    {
    case ShaderTypeFloat: tree.SetChannel(ChannelOpacity, block); return "%out.opacity%";
    // A vec2 is widened by building from the block twice with selectors 2, 3, 0, 1, which the
    // build mask test spells x, y, 0, 1.
    case ShaderTypeVec2:
        tree.SetChannel(ChannelDiffuse, new nBuildShaderBlock(block, block, nullptr, 2, 3, 0, 1));
        return "%out.diffuse%";
    case ShaderTypeVec3: tree.SetChannel(ChannelNormal, block); return "%out.normal%";
    case ShaderTypeVec4: tree.SetChannel(ChannelSpecular, block); return "%out.specular%";
    // A mat3 is multiplied with the view vector so the result can go on the normal channel.
    case ShaderTypeMat3:
        tree.SetChannel(ChannelNormal, new nMulOperatorShaderBlock(new nViewVectorShaderBlock(), block));
        return "%out.normal%";
    // A mat4 is multiplied with the viewport vector so the result can go on the diffuse channel.
    case ShaderTypeMat4:
        tree.SetChannel(ChannelDiffuse, new nMulOperatorShaderBlock(block, new nViewportShaderBlock()));
        return "%out.diffuse%";
    // Any other output type, such as a texture, is sampled with UV channel 0 and the sample goes
    // to diffuse.
    default:
        tree.SetChannel(ChannelDiffuse, Sampler(block, new nGeometryUVShaderBlock(0)));
        return "%out.diffuse%";
    }
}

// The block's name doubles as the recipe's name; make is copied into build so it runs again every
// time the recipe is built.
inline CatalogueTree Single(std::string name, std::function<nShaderBlock*()> make, bool expectOutput = true)
{
    CatalogueTree t;
    t.name = std::move(name);
    t.build = [make](nShaderTree& tree) { Place(tree, make()); };
    if (expectOutput)
    {
        // Which placeholder depends on the block's type: worked out on a
        // throw-away tree.
        nShaderTree probe;
        // The probe calls make once more here, so a block built with expectOutput true is made
        // once for the probe and once per later build; only the returned placeholder is kept, and
        // probe goes out of scope at the end of this block.
        t.assigned.push_back(Place(probe, make()));
    }
    return t;
}

// The coordinates a material stage samples with, by UV source.
inline nShaderBlock* StageUV(int source, int uvChannel, bool reflection, nShaderBlock* normal)
{
    // Sources 1 to 4 each build their own graph; 0 and any other number fall through to a fixed
    // constant.
    switch (source)
    {
    case 1: return new nGeometryUVShaderBlock(uvChannel);
    // Source 2: the normal times the normal view matrix, packed to colour range, of which the
    // swizzle keeps xy.
    case 2:
        return Swz(With(new nPackVectorToColorShaderBlock(),
                        {new nMulOperatorShaderBlock(new nNormalViewMatrixShaderBlock(), normal)}),
                   1, 2, 0);
    // Source 3: the screen UV divided by the zw components of the viewport, then scaled by (1,
    // -1).
    case 3:
    {
        nShaderBlock* screen = new nMulOperatorShaderBlock(
            Const(ShaderTypeVec2, 1.0f, -1.0f, 0, 1),
            new nDivOperatorShaderBlock(new nScreenUVShaderBlock(), Swz(new nViewportShaderBlock(), 3, 4, 0)));
        // Only a reflection stage adds an offset: the normal's xy scaled by 0.01.
        if (!reflection)
            return screen;
        return new nAddOperatorShaderBlock(
            screen, new nMulOperatorShaderBlock(Swz(normal, 1, 2, 0), Const(ShaderTypeVec2, 0.01f, 0.01f, 0, 1)));
    }
    // Source 4: n is the normal under the normal matrix, v the view vector, and d the absolute dot
    // product of -n and v.
    case 4:
    {
        nShaderBlock* n = new nMulOperatorShaderBlock(new nNormalMatrixShaderBlock(), normal);
        nShaderBlock* v = new nViewVectorShaderBlock();
        nShaderBlock* d = With(new nAbsShaderBlock(),
                               {new nDotOperatorShaderBlock(
                                   new nMulOperatorShaderBlock(Const(ShaderTypeVec3, -1, -1, -1, 1), n), v)});
        // r is the normalised sum of v and 2n scaled by a vector built three times from d.
        nShaderBlock* r = With(
            new nNormalizeOperatorShaderBlock(),
            {new nAddOperatorShaderBlock(
                v, new nMulOperatorShaderBlock(new nBuildShaderBlock(d, d, d, 2, 2, 2, 5),
                                               new nMulOperatorShaderBlock(n, Const(ShaderTypeVec3, 2, 2, 2, 1))))});
        // u packs one part of r to colour range; h is a normalised vec2 built from parts of r.
        nShaderBlock* u = With(new nPackVectorToColorShaderBlock(), {new nBuildShaderBlock(r, nullptr, nullptr, 3, 3, 4, 5)});
        nShaderBlock* h = With(new nNormalizeOperatorShaderBlock(), {new nBuildShaderBlock(r, r, nullptr, 2, 4, 0, 5)});
        nShaderBlock* a = With(new nPackVectorToColorShaderBlock(),
                               {new nDotOperatorShaderBlock(Const(ShaderTypeVec3, 1, 0, 0, 1), h)});
        nShaderBlock* e = new nDotOperatorShaderBlock(Const(ShaderTypeVec3, 0, 1, 0, 1), h);
        // s is e divided by its own absolute value, which makes it the sign of e; a is the packed
        // dot of h with the x axis.
        nShaderBlock* s = new nDivOperatorShaderBlock(e, With(new nAbsShaderBlock(), {e}));
        // The result combines u with the packed product of a and s, so the sampled coordinates
        // come from both.
        return new nBuildShaderBlock(
            u, With(new nPackVectorToColorShaderBlock(), {new nMulOperatorShaderBlock(a, s)}), nullptr, 2, 2, 4, 5);
    }
    // Source 0 and anything out of range sample at the fixed point (0.5, 0.5).
    default: return Const(ShaderTypeVec2, 0.5f, 0.5f, 0, 1);
    }
}

} // namespace detail

// The order of entries is fixed by the order of the push_back calls, so a suite that indexes the
// catalogue sees the same list on every call.
inline std::vector<CatalogueTree> BuildTreeCatalogue()
{
    using namespace detail;
    std::vector<CatalogueTree> out;
    // One tree per block kind.
    out.push_back(Single("vertex", [] { return new nGeometryVertexShaderBlock(); }));
    out.push_back(Single("normal", [] { return new nGeometryNormalShaderBlock(); }));
    for (int ch = 0; ch < 3; ++ch)
        out.push_back(Single("uv" + std::to_string(ch), [ch] { return new nGeometryUVShaderBlock(ch); }));
    out.push_back(Single("skinning", [] { return new nGeometrySkinningShaderBlock(); }));
    out.push_back(Single("rgb", [] {
        return new nMulOperatorShaderBlock(Swz(new nGeometryVertexColorShaderBlock(), 1, 2, 3), Const(ShaderTypeVec3));
    }));
    out.push_back(Single("tangent frame", [] { return new nGeometryTangentFrameShaderBlock(); }));
    // The render buffer is still built, but with expectOutput false it has no placeholder to
    // check.
    out.push_back(Single("render buffer", [] { return new nRenderBufferShaderBlock(); }, false));
    // The texture itself is handed to Place, whose default case samples it; the 3D and cube
    // entries below build the sampler directly with view-vector coordinates.
    out.push_back(Single("texture 2D", [] { return Texture("a.tga", 0); }));
    out.push_back(Single("texture 3D", [] { return Sampler(Texture("v.tga", 1), new nViewVectorShaderBlock(), 1); }));
    out.push_back(Single("texture cube", [] { return Sampler(Texture("c.dds", 2), new nViewVectorShaderBlock(), 2); }));
    // Names use the numeric type value, so each entry reads "constant" followed by that number.
    for (uint32_t type : {ShaderTypeFloat, ShaderTypeVec2, ShaderTypeVec3, ShaderTypeVec4})
        out.push_back(Single("constant " + std::to_string(type), [type] { return Const(type); }));
    out.push_back(Single("color", [] { return new nColorShaderBlock(); }));
    // Parameters 0 to 6, one tree each.
    for (int p = 0; p < 7; ++p)
        out.push_back(Single("material parameter " + std::to_string(p), [p] { return new nMaterialParamShaderBlock(p); }));
    out.push_back(Single("material texture", [] { return MatTex(3); }));
    out.push_back(Single("screen uv", [] { return new nScreenUVShaderBlock(); }));
    out.push_back(Single("view vector", [] { return new nViewVectorShaderBlock(); }));
    out.push_back(Single("viewport", [] { return new nViewportShaderBlock(); }));
    out.push_back(Single("normal view matrix", [] { return new nNormalViewMatrixShaderBlock(); }));
    out.push_back(Single("normal matrix", [] { return new nNormalMatrixShaderBlock(); }));
    out.push_back(Single("model view matrix", [] { return new nModelViewMatrixShaderBlock(); }));
    out.push_back(Single("model matrix", [] { return new nModelMatrixShaderBlock(); }));
    out.push_back(Single("mix", [] {
        return new nMixOperatorShaderBlock(new nColorShaderBlock(), new nViewportShaderBlock(), new nClockShaderBlock());
    }));
    out.push_back(Single("add", [] { return new nAddOperatorShaderBlock(Const(ShaderTypeVec2), Const(ShaderTypeVec2)); }));
    out.push_back(Single("sub", [] { return new nSubOperatorShaderBlock(new nViewVectorShaderBlock(), Const(ShaderTypeVec3)); }));
    out.push_back(Single("div", [] { return new nDivOperatorShaderBlock(new nClockShaderBlock(), Const(ShaderTypeFloat)); }));
    out.push_back(Single("mul vec4 mat4", [] {
        return new nMulOperatorShaderBlock(new nViewportShaderBlock(), new nModelViewMatrixShaderBlock());
    }));
    out.push_back(Single("mul mat3 vec3", [] {
        return new nMulOperatorShaderBlock(new nNormalMatrixShaderBlock(), new nGeometryNormalShaderBlock());
    }));
    out.push_back(Single("mul float", [] { return new nMulOperatorShaderBlock(new nClockShaderBlock(), Const(ShaderTypeFloat)); }));
    out.push_back(Single("dot", [] { return new nDotOperatorShaderBlock(new nViewVectorShaderBlock(), new nGeometryNormalShaderBlock()); }));
    out.push_back(Single("cross", [] {
        return With(new nCrossOperatorShaderBlock(), {new nViewVectorShaderBlock(), new nGeometryNormalShaderBlock()});
    }));
    out.push_back(Single("clamp same", [] {
        return With(new nClampShaderBlock(), {new nViewVectorShaderBlock(), Const(ShaderTypeVec3), Const(ShaderTypeVec3)});
    }));
    out.push_back(Single("clamp float bounds", [] {
        return With(new nClampShaderBlock(), {new nColorShaderBlock(), Const(ShaderTypeFloat), Const(ShaderTypeFloat)});
    }));
    out.push_back(Single("normalize", [] { return With(new nNormalizeOperatorShaderBlock(), {new nViewVectorShaderBlock()}); }));
    // Selectors 3, 3, 1, 2 read zzxy from the colour; the float case below repeats one component
    // three times.
    out.push_back(Single("swizzle", [] { return Swz(new nColorShaderBlock(), 3, 3, 1, 2); }));
    out.push_back(Single("swizzle float", [] { return Swz(new nClockShaderBlock(), 1, 1, 1); }));
    out.push_back(Single("build", [] {
        return new nBuildShaderBlock(new nViewVectorShaderBlock(), new nClockShaderBlock(), nullptr, 2, 3, 0, 1);
    }));
    out.push_back(Single("sin", [] { return With(new nSinusShaderBlock(), {new nClockShaderBlock()}); }));
    out.push_back(Single("cos", [] { return With(new nCosinusShaderBlock(), {new nClockShaderBlock()}); }));
    out.push_back(Single("pow", [] { return With(new nPowShaderBlock(), {new nClockShaderBlock(), Const(ShaderTypeFloat)}); }));
    for (uint32_t type : {ShaderTypeFloat, ShaderTypeVec2, ShaderTypeVec3, ShaderTypeVec4})
        out.push_back(Single("abs " + std::to_string(type), [type] { return With(new nAbsShaderBlock(), {Const(type)}); }));
    for (uint32_t type : {ShaderTypeFloat, ShaderTypeVec3, ShaderTypeVec4})
    {
        out.push_back(Single("unpack " + std::to_string(type),
                             [type] { return With(new nUnpackColorToVectorShaderBlock(), {Const(type)}); }));
        out.push_back(Single("pack " + std::to_string(type),
                             [type] { return With(new nPackVectorToColorShaderBlock(), {Const(type)}); }));
    }
    // Stage trees: five UV sources, each with and without reflection, for ten trees in all.
    out.push_back(Single("clock", [] { return new nClockShaderBlock(); }));

    // Texture stages: every UV source, on a diffuse and a reflection stage,
    // and the normal-map stage with and without a tangent frame.
    for (int source = 0; source <= 4; ++source)
        for (int reflection = 0; reflection < 2; ++reflection)
        {
            CatalogueTree t;
            t.name = "stage source " + std::to_string(source) + (reflection ? " reflection" : "");
            // The normal block is set on the normal channel and also fed into the UV graph, so the
            // two share one block.
            t.build = [source, reflection](nShaderTree& tree) {
                nShaderBlock* normal = new nGeometryNormalShaderBlock();
                tree.SetChannel(ChannelNormal, normal);
                // The material texture slot equals the source number, and the UV graph reads
                // geometry UV channel 1.
                nShaderBlock* sampled = Sampler(MatTex(source), StageUV(source, 1, reflection != 0, normal));
                // A reflection stage adds material parameter 2 to the sample before it reaches
                // diffuse.
                tree.SetChannel(ChannelDiffuse, reflection ? new nAddOperatorShaderBlock(new nMaterialParamShaderBlock(2), sampled)
                                                           : sampled);
            };
            // Every stage tree assigns normal and diffuse, whatever the source.
            t.assigned = {"%out.normal%", "%out.diffuse%"};
            out.push_back(t);
        }
    for (int tangent = 0; tangent < 2; ++tangent)
    {
        CatalogueTree t;
        t.name = tangent ? "normal map in tangent space" : "normal map";
        // With tangent set, the unpacked normal-map sample is multiplied by the tangent frame
        // before being normalised.
        t.build = [tangent](nShaderTree& tree) {
            nShaderBlock* unpacked = With(new nUnpackColorToVectorShaderBlock(),
                                          {Swz(Sampler(MatTex(2), new nGeometryUVShaderBlock(0)), 1, 2, 3)});
            // The unpacked value is the xyz swizzle of the slot 2 sample at UV channel 0, unpacked
            // from colour range.
            nShaderBlock* n = tangent ? new nMulOperatorShaderBlock(new nGeometryTangentFrameShaderBlock(), unpacked)
                                      : unpacked;
            nShaderBlock* normal = With(new nNormalizeOperatorShaderBlock(), {n});
            tree.SetChannel(ChannelNormal, normal);
            // Diffuse mixes the slot 0 texture and material parameter 0 by the x of the vertex
            // colour.
            tree.SetChannel(ChannelDiffuse, new nMixOperatorShaderBlock(Sampler(MatTex(0), new nGeometryUVShaderBlock(0)),
                                                                        new nMaterialParamShaderBlock(0),
                                                                        Swz(new nGeometryVertexColorShaderBlock(), 1, 0, 0)));
            // Glossiness takes the x of the slot 4 texture sampled with UV channel 1.
            tree.SetChannel(ChannelGlossiness, Swz(Sampler(MatTex(4), new nGeometryUVShaderBlock(1)), 1, 0, 0));
            tree.SetChannel(ChannelOpacity, new nMaterialParamShaderBlock(5));
            tree.SetChannel(ChannelSpecular, new nMaterialParamShaderBlock(1));
            tree.SetChannel(ChannelConstant, new nMaterialParamShaderBlock(2));
        };
        // The six channels set above, each expected to be assigned.
        t.assigned = {"%out.normal%", "%out.diffuse%", "%out.glossiness%", "%out.opacity%", "%out.specular%",
                      "%out.constant%"};
        out.push_back(t);
    }
    // Skinned and unskinned positions, with the same stream in the pixel stage.
    for (int skinned = 0; skinned < 2; ++skinned)
    {
        CatalogueTree t;
        t.name = skinned ? "skinned" : "unskinned";
        // The same vertex block feeds both the transformed position and the diffuse channel, so
        // one stream is used by both stages.
        t.build = [skinned](nShaderTree& tree) {
            nShaderBlock* vertex = new nGeometryVertexShaderBlock();
            // Skinned positions are multiplied by the skinning block, unskinned ones by the model
            // view matrix.
            tree.SetChannel(ChannelVertex,
                            skinned ? new nMulOperatorShaderBlock(new nGeometrySkinningShaderBlock(), vertex)
                                    : new nMulOperatorShaderBlock(new nModelViewMatrixShaderBlock(), vertex));
            tree.SetChannel(ChannelDiffuse, vertex);
            tree.SetChannel(ChannelNormal, new nGeometryNormalShaderBlock());
        };
        t.assigned = {"%out.vertex%", "%out.diffuse%", "%out.normal%"};
        out.push_back(t);
    }
    // The list holds one entry per push_back above, in that order.
    return out;
}

} // namespace shadertest

/*
 * Converts a material's texture stages and parameters into a shader block tree, and links Texture
 * blocks in a tree to that material's stages. BuildTextureStageBlock makes one stage's sampler
 * together with its coordinate sub-tree. BuildMaterialShaderTree combines those samples, material
 * parameters and one shared surface normal into the tree's channels. LinkMaterialTextureBlocks
 * walks every block reachable from the channels and swaps each Texture input for a
 * material-texture block of the stage with the matching path. Blocks come from nothrow allocation,
 * so a failure shows up as a null block or an unconnected input.
 */
#include "video/nMaterialShaderTree.h"

#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Log.h"
#include "resources/nMaterial.h"
#include "video/nShaderBlocks.h"
#include "video/nShaderTree.h"

namespace {

// Material parameter indices the compiler maps to uniforms.
enum : int32_t
{
    // Indices given to nMaterialParamShaderBlock, picking the material value a channel reads when
    // no stage supplies it.
    ParamDiffuse = 0,
    ParamSpecular = 1,
    ParamSelf = 2,
    ParamGlossiness = 4,
    ParamOpacity = 5,
    ParamReflection = 6,
};

// Swizzle selectors and Build selectors as the blocks number them.
enum : int32_t
{
    // Swizzle selectors 1 to 4 pick x to w, and the compiler indexes "xyzw" with selector - 1.
    // Build selectors 0 and 1 are the constants 0.0 and 1.0, and 2 to 5 pick x to w through
    // selector - 2.
    SwzX = 1,
    SwzY = 2,
    SwzZ = 3,
    SwzW = 4,
    BuildZero = 0,
    BuildOne = 1,
    BuildX = 2,
    BuildY = 3,
    BuildZ = 4,
    BuildW = 5,
};

// Allocation failures leave the input they were meant for unconnected.
template <typename T, typename... Args> T* Make(Args... args)
{
    // Arguments are taken by value and passed to T's constructor; the result is null when memory
    // runs out.
    return new (std::nothrow) T(args...);
}

// Wraps input in a new one-input block, connecting it only when both the block and the input
// exist.
template <typename T> nShaderBlock* Unary(nShaderBlock* input)
{
    T* block = Make<T>();
    if (block && input)
        block->SetInput(0, input);
    return block;
}

nShaderBlock* Swizzle(nShaderBlock* input, int32_t x, int32_t y = 0, int32_t z = 0)
{
    return Make<nSwizzleShaderBlock>(input, x, y, z);
}

nShaderBlock* Constant(uint32_t type, float x, float y, float z = 0.0f, float w = 0.0f)
{
    return Make<nConstantShaderBlock>(type, x, y, z, w);
}

nShaderBlock* Mul(nShaderBlock* a, nShaderBlock* b)
{
    return Make<nMulOperatorShaderBlock>(a, b);
}

nShaderBlock* Parameter(int32_t index)
{
    return Make<nMaterialParamShaderBlock>(index);
}

nShaderBlock* NewNormal()
{
    nGeometryNormalShaderBlock* normal = Make<nGeometryNormalShaderBlock>();
    if (normal)
        normal->SetFlag(true);
    return normal;
}

nShaderBlock* SphericalEnvironmentUV(nShaderBlock* normal)
{
    // n is the normal transformed by the normal matrix, and v is the view vector. d is the
    // absolute dot product of -n and v, spread to three components so it can scale n per
    // component.
    nShaderBlock* n = Mul(Make<nNormalMatrixShaderBlock>(), normal);
    nShaderBlock* v = Make<nViewVectorShaderBlock>();
    nShaderBlock* d = Unary<nAbsShaderBlock>(
        Make<nDotOperatorShaderBlock>(Mul(Constant(ShaderTypeVec3, -1.0f, -1.0f, -1.0f), n), v));
    nShaderBlock* spread = Make<nBuildShaderBlock>(d, d, d, BuildX, BuildX, BuildX, BuildW);
    // r is normalize(v + spread * 2n), that is normalize(v + 2·d·n).
    nShaderBlock* r = Unary<nNormalizeOperatorShaderBlock>(
        Make<nAddOperatorShaderBlock>(v, Mul(spread, Mul(n, Constant(ShaderTypeVec3, 2.0f, 2.0f, 2.0f)))));
    // This Build has one input, so the compiler stops at its second selector and u is the packed
    // r.y: r.y in [-1, 1] maps to [0, 1].
    nShaderBlock* u = Unary<nPackVectorToColorShaderBlock>(
        Make<nBuildShaderBlock>(r, nullptr, nullptr, BuildY, BuildY, BuildZ, BuildW));
    // h is the normalized (r.x, r.z, 0.0), and a below is the packed h.x.
    nShaderBlock* h = Unary<nNormalizeOperatorShaderBlock>(
        Make<nBuildShaderBlock>(r, r, nullptr, BuildX, BuildZ, BuildZero, BuildW));
    nShaderBlock* a = Unary<nPackVectorToColorShaderBlock>(
        Make<nDotOperatorShaderBlock>(Constant(ShaderTypeVec3, 1.0f, 0.0f, 0.0f), h));
    // e is h's y component. s = e / |e| is its sign, +1 or -1.
    nShaderBlock* e = Make<nDotOperatorShaderBlock>(Constant(ShaderTypeVec3, 0.0f, 1.0f, 0.0f), h);
    nShaderBlock* s = Make<nDivOperatorShaderBlock>(e, Unary<nAbsShaderBlock>(e));
    // Result: vec2(u, pack(a * s)). Its second component lies in [0.5, 1] when s is +1 and in [0,
    // 0.5] when s is -1.
    return Make<nBuildShaderBlock>(u, Unary<nPackVectorToColorShaderBlock>(Mul(a, s)), nullptr, BuildX, BuildX,
                                   BuildZ, BuildW);
}

// Returns the first stage bound to channel, or null when the material has none.
const nTextureStage* FindStage(const nMaterial& material, uint32_t channel)
{
    for (const nTextureStage& stage : material.stages)
        if (stage.channel == channel)
            return &stage;
    return nullptr;
}

} // namespace

nShaderBlock* BuildTextureStageBlock(const nMaterial& material, const nTextureStage* stage, nShaderBlock* normal)
{
    if (!stage)
    {
        Bv::Log::Warning() << "Cannot convert material null texture stage.\n";
        return nullptr;
    }
    // The stage must be an element of material.stages, matched by address. Its index becomes the
    // slot the material-texture block reads.
    uint32_t slot = nTextureStageCount;
    for (uint32_t i = 0; i < nTextureStageCount; ++i)
        if (stage == &material.stages[i])
            slot = i;
    if (slot == nTextureStageCount)
    {
        Bv::Log::Warning() << "Texture stage does not belong to this material.\n";
        return nullptr;
    }

    nTextureSamplerShaderBlock* sampler = Make<nTextureSamplerShaderBlock>();
    if (!sampler)
        return nullptr;
    if (nShaderBlock* texture = Make<nMaterialTextureShaderBlock>(int32_t(slot)))
        sampler->SetInput(0, texture);

    // Coordinates that need a normal share the caller's, or make their own.
    auto surfaceNormal = [normal]() { return normal ? normal : NewNormal(); };
    nShaderBlock* uv = nullptr;
    switch (stage->uvSource)
    {
    // uvSource 0 samples the same point, (0.5, 0.5), for every pixel.
    case 0: uv = Constant(ShaderTypeVec2, 0.5f, 0.5f); break;
    case nUVSourceUVMap: uv = Make<nGeometryUVShaderBlock>(int32_t(stage->uvChannel)); break;
    case nUVSourceLSNormal:
        // The normal in view space is packed from [-1, 1] into [0, 1], and its x and y become the
        // coordinates.
        uv = Swizzle(Unary<nPackVectorToColorShaderBlock>(Mul(Make<nNormalViewMatrixShaderBlock>(), surfaceNormal())),
                     SwzX, SwzY);
        break;
    case nUVSourceFrontMap:
    {
        // The screen position is divided by the viewport block's z and w, and the (1, -1) factor
        // then negates y.
        nShaderBlock* screen = Make<nDivOperatorShaderBlock>(Make<nScreenUVShaderBlock>(),
                                                             Swizzle(Make<nViewportShaderBlock>(), SwzZ, SwzW));
        uv = Mul(Constant(ShaderTypeVec2, 1.0f, -1.0f), screen);
        // A reflection stage wobbles with the surface it reflects on.
        if (stage->channel == nTextureChannelReflection && normal)
            uv = Make<nAddOperatorShaderBlock>(uv, Mul(Swizzle(normal, SwzX, SwzY), Constant(ShaderTypeVec2, 0.01f, 0.01f)));
        break;
    }
    case nUVSourceSphericalEnvironment: uv = SphericalEnvironmentUV(surfaceNormal()); break;
    default: break;
    }
    // Coordinates the sampler refuses are deleted here, since nothing else references them.
    if (uv && !sampler->SetInput(1, uv))
        delete uv;

    if (stage->channel != nTextureChannelNormal)
        return sampler;
    // A normal stage's texel xyz is unpacked to [-1, 1]. When the material sets the tangent flag,
    // the result is also multiplied by the tangent frame.
    nShaderBlock* unpacked = Unary<nUnpackColorToVectorShaderBlock>(Swizzle(sampler, SwzX, SwzY, SwzZ));
    if (material.renderFlags & nRenderFlagNormalMapTangent)
        return Mul(Make<nGeometryTangentFrameShaderBlock>(), unpacked);
    return unpacked;
}

bool BuildMaterialShaderTree(const nMaterial& material, nShaderTree& tree)
{
    auto stage = [&material](uint32_t channel) { return FindStage(material, channel); };

    // 1. The normal feeds the Normal channel and the stages' coordinates.
    nShaderBlock* normal = nullptr;
    if (const nTextureStage* s = stage(nTextureChannelNormal))
        normal = Unary<nNormalizeOperatorShaderBlock>(BuildTextureStageBlock(material, s, nullptr));
    else
        normal = NewNormal();
    // normal is final by now, so every later stage's coordinates share this one block, as does the
    // Normal channel.
    auto sample = [&](uint32_t channel) { return BuildTextureStageBlock(material, stage(channel), normal); };

    // 2. Diffuse, blended by the vertex colour's red with the BlendRGB stage.
    nShaderBlock* diffuse;
    if (stage(nTextureChannelDiffuse))
    {
        // Where vertex red is 1.0 the mix gives the BlendRGB sample, and where it is 0.0 the plain
        // diffuse, following the compiler's mix(in[1], in[0], factor) order.
        diffuse = sample(nTextureChannelDiffuse);
        if (stage(nTextureChannelBlendRGB))
            diffuse = Make<nMixOperatorShaderBlock>(sample(nTextureChannelBlendRGB), diffuse,
                                                    Swizzle(Make<nGeometryVertexColorShaderBlock>(), SwzX));
    }
    else
        diffuse = Parameter(ParamDiffuse);

    // 3. Vertex colour, when no stage already uses it for blending.
    nShaderBlock* vertexColor = nullptr;
    if (!stage(nTextureChannelBlendRGB) && (material.renderFlags & nRenderFlagVertexColor))
    {
        vertexColor = Make<nGeometryVertexColorShaderBlock>();
        // Multiplies diffuse by vec4(vc.xyz, 1.0). A vertex colour of (0.5, 1, 1, 0.5) halves red
        // and leaves diffuse alpha alone, since the alpha goes to opacity below.
        diffuse = Mul(diffuse, Make<nBuildShaderBlock>(vertexColor, vertexColor, vertexColor, BuildX, BuildY, BuildZ,
                                                       BuildOne));
    }

    // 4. Decal over the diffuse where its own alpha is 1; 5. light map.
    if (stage(nTextureChannelDecal))
    {
        nShaderBlock* decal = sample(nTextureChannelDecal);
        // Decal alpha 1.0 shows the decal, and 0.0 shows the diffuse beneath it.
        diffuse = Make<nMixOperatorShaderBlock>(decal, diffuse, Swizzle(decal, SwzW));
    }
    if (stage(nTextureChannelLight))
        diffuse = Mul(diffuse, sample(nTextureChannelLight));

    // 6, 7. Self-illumination and specular.
    nShaderBlock* constant = stage(nTextureChannelSelfIllum) ? sample(nTextureChannelSelfIllum) : Parameter(ParamSelf);
    nShaderBlock* specular = stage(nTextureChannelSpecular) ? sample(nTextureChannelSpecular) : Parameter(ParamSpecular);

    // 8. Reflection, by the stage's operator.
    // A stage with another operator takes no part, so nothing is sampled
    // for it: a branch linked nowhere would never be freed by the tree.
    if (const nTextureStage* s = stage(nTextureChannelReflection))
    {
        if (s->op == 0 || s->op == 2)
            constant = Make<nAddOperatorShaderBlock>(constant, sample(nTextureChannelReflection));
        else if (s->op == 1)
            diffuse = Mul(diffuse, sample(nTextureChannelReflection));
    }

    // 9, 10. Glossiness and opacity.
    nShaderBlock* glossiness =
        stage(nTextureChannelGlossiness) ? Swizzle(sample(nTextureChannelGlossiness), SwzX) : Parameter(ParamGlossiness);
    nShaderBlock* opacity =
        stage(nTextureChannelOpacity) ? Swizzle(sample(nTextureChannelOpacity), SwzW) : Parameter(ParamOpacity);
    if (vertexColor)
        opacity = Mul(opacity, Swizzle(vertexColor, SwzW));

    tree.SetChannel(ChannelNormal, normal);
    tree.SetChannel(ChannelDiffuse, diffuse);
    tree.SetChannel(ChannelSpecular, specular);
    tree.SetChannel(ChannelGlossiness, glossiness);
    tree.SetChannel(ChannelConstant, constant);
    tree.SetChannel(ChannelOpacity, opacity);
    // The Reflection channel always reads the parameter; reflection stages feed constant or
    // diffuse above instead.
    tree.SetChannel(ChannelReflection, Parameter(ParamReflection));
    // Always returns true; allocation failures only leave channels or inputs null.
    return true;
}

void LinkMaterialTextureBlocks(nShaderTree& tree, const nMaterial& material)
{
    // A Texture block may feed several inputs: every input naming it gets the
    // same replacement, and the old block is deleted once, after the walk,
    // when nothing can name it any more.
    std::unordered_map<nShaderBlock*, nShaderBlock*> replaced;
    std::unordered_set<nShaderBlock*> visited;
    std::vector<nShaderBlock*> pending;
    std::unordered_set<nShaderBlock*> channelBlocks;
    // Every non-null channel seeds the walk and is remembered, so that it is never deleted.
    for (uint32_t channel = 0; channel < ChannelCount; ++channel)
        if (nShaderBlock* block = tree.GetChannel(channel))
        {
            pending.push_back(block);
            channelBlocks.insert(block);
        }

    while (!pending.empty())
    {
        nShaderBlock* block = pending.back();
        pending.pop_back();
        // A block reachable through several paths is expanded only once.
        if (!visited.insert(block).second)
            continue;
        for (uint32_t i = 0; i < block->GetInputCount(); ++i)
        {
            nShaderBlock* input = block->GetInput(i);
            if (!input)
                continue;
            // Texture blocks are not walked into, because they are the ones being swapped.
            if (input->GetType() != BlockTexture)
            {
                pending.push_back(input);
                continue;
            }
            auto known = replaced.find(input);
            if (known != replaced.end())
            {
                block->SetInput(i, known->second);
                continue;
            }
            const nString& path = static_cast<const nTextureShaderBlock*>(input)->GetPath();
            // The first stage whose path equals the texture's path wins, and two empty paths count
            // as equal. With no match, or a failed allocation or SetInput, the Texture block stays
            // and, being absent from replaced, is not deleted.
            for (uint32_t j = 0; j < nTextureStageCount; ++j)
            {
                const nString& stagePath = material.stages[j].path;
                const bool same = (path.IsTextEmpty() && stagePath.IsTextEmpty()) || path == stagePath;
                if (!same)
                    continue;
                nMaterialTextureShaderBlock* linked = Make<nMaterialTextureShaderBlock>(int32_t(j));
                if (!linked)
                    break;
                // The replacement takes over the old block's position.
                linked->position[0] = input->position[0];
                linked->position[1] = input->position[1];
                if (!block->SetInput(i, linked))
                {
                    delete linked;
                    break;
                }
                replaced.emplace(input, linked);
                break;
            }
        }
    }
    // A channel's own block stays, even when it also fed a replaced input.
    for (auto& entry : replaced)
        if (!channelBlocks.count(entry.first))
            delete entry.first;
}

/*
 * Turns a shader tree into per-output step lists for the raytracer. Load reads a meta file and
 * builds an nShaderTree from its first root tag, and FromTree wraps it. Prepare then orders each
 * channel with OrderOutput and resolves sampler pictures through LoadPicture's cache.
 */
#include "raytracer/nRayShaderTree.h"

#include <new>
#include <unordered_map>

#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "resources/nGraphicResourceFactory.h"
#include "video/nShaderBlocks.h"

nSharedPtr<nRayShaderTree> nRayShaderTree::Load(nGraphicResourceFactory* factory, const char* path)
{
    nMetaFile file;
    if (!path || !nMetaFile::Load(path, file, false))
        return nullptr;
    const nList<nMetaTag*>::Node* first = file.GetRoots().GetHead();
    if (!first || !first->value)
        return nullptr;
    // Nothrow allocation: a failed allocation, like a tag the tree cannot read, yields null.
    nSharedPtr<nShaderTree> tree(new (std::nothrow) nShaderTree());
    if (!tree || !tree->FromMetaTag(*first->value))
        return nullptr;
    return FromTree(factory, tree.Get());
}

nSharedPtr<nRayShaderTree> nRayShaderTree::FromTree(nGraphicResourceFactory* factory, nShaderTree* tree)
{
    if (!tree)
        return nullptr;
    nSharedPtr<nRayShaderTree> traced(new (std::nothrow) nRayShaderTree());
    if (!traced)
        return nullptr;
    traced->m_tree = tree;
    traced->Prepare(factory);
    return traced;
}

const std::vector<nRayShaderTree::Step>& nRayShaderTree::GetSteps(uint32_t output) const
{
    static const std::vector<Step> none;
    // An output at or past ChannelCount gets a shared static empty list rather than an
    // out-of-range index.
    return output < ChannelCount ? m_steps[output] : none;
}

void nRayShaderTree::Prepare(nGraphicResourceFactory* factory)
{
    for (uint32_t output = 0; output < ChannelCount; ++output)
    {
        OrderOutput(output);
        for (Step& step : m_steps[output])
        {
            // A sampler whose first input is a texture block gets that block's picture. inputs[0]
            // indexes an earlier step of the same output, and negative inputs (unconnected or
            // cycle) are skipped.
            if (step.block->GetType() != BlockTextureSampler || step.inputs[0] < 0)
                continue;
            const nShaderBlock* name = m_steps[output][size_t(step.inputs[0])].block;
            if (name->GetType() == BlockTexture)
                step.picture = LoadPicture(factory, static_cast<const nTextureShaderBlock*>(name)->GetPath());
        }
    }
}

// Depth first without recursion: trees read from files may nest thousands
// of levels deep, and a block shared by many inputs is placed once.
void nRayShaderTree::OrderOutput(uint32_t output)
{
    std::vector<Step>& steps = m_steps[output];
    const nShaderBlock* root = m_tree->GetChannel(output);
    if (!root)
        return;
    // Step index of a placed block; kCycle while the block is on the walk.
    std::unordered_map<const nShaderBlock*, int32_t> placed;
    struct Frame
    {
        const nShaderBlock* block;
        uint32_t next;
        Step step;
    };
    std::vector<Frame> walk;
    walk.push_back({root, 0, Step{}});
    // Marking the root kCycle before its inputs are walked makes an input that leads back to it
    // record kCycle instead of looping.
    placed[root] = kCycle;
    while (!walk.empty())
    {
        Frame& frame = walk.back();
        const uint32_t count = frame.block->GetInputCount();
        if (frame.next < count && frame.next < nShaderBlock::kMaxInputs)
        {
            // next advances before the push, so the child's index later lands in slot next - 1 of
            // this frame. frame is not touched after push_back, which may move the vector.
            const uint32_t index = frame.next++;
            const nShaderBlock* input = frame.block->GetInput(index);
            if (!input)
                continue;
            const auto found = placed.find(input);
            if (found != placed.end())
            {
                frame.step.inputs[index] = found->second;
                continue;
            }
            placed[input] = kCycle;
            walk.push_back({input, 0, Step{}});
            continue;
        }
        // All inputs are walked, so the step goes after each of them. For example, A with inputs B
        // and C that both read D gives D 0, B 1, C 2 (reusing 0), and A 3 with inputs 1 and 2.
        Step step = frame.step;
        step.block = frame.block;
        const int32_t at = int32_t(steps.size());
        steps.push_back(step);
        placed[frame.block] = at;
        walk.pop_back();
        if (!walk.empty())
            walk.back().step.inputs[walk.back().next - 1] = at;
    }
}

const nPicture* nRayShaderTree::LoadPicture(nGraphicResourceFactory* factory, const nString& path)
{
    if (path.IsTextEmpty() || !factory)
        return nullptr;
    // Pictures are cached by path, and a failed load is stored too, so each path reaches the
    // factory at most once per tree.
    for (const auto& [name, picture] : m_pictures)
        if (name == path.GetText())
            return picture.Get();
    nSharedPtr<nPicture> picture(factory->LoadPicture(path.GetText()));
    m_pictures.emplace_back(path.GetText(), picture);
    return picture.Get();
}

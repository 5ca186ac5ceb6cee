#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "resources/nPicture.h"
#include "video/nShaderBlock.h"
#include "video/nShaderTree.h"

class nGraphicResourceFactory;

// A material's shader tree as the raytracer traces it: the tree read from
// the material's "ShaderMap" file, each output's nodes put in an order where
// inputs come first (every node once, so a node feeding many others is
// evaluated once per output), and the pictures its samplers read, loaded up
// front so tracing threads never reach the resource factory.
class nRayShaderTree : public nSharedObject
{
public:
    // An input that names no step: unconnected, or closing a cycle (which
    // makes its node fail).
    static constexpr int32_t kUnconnected = -1;
    static constexpr int32_t kCycle = -2;

    struct Step
    {
        // Borrowed: the tree's own block.
        const nShaderBlock* block = nullptr;
        int32_t inputs[nShaderBlock::kMaxInputs] = {kUnconnected, kUnconnected, kUnconnected, kUnconnected};
        // A sampler's picture, held in the pictures list; null when none.
        const nPicture* picture = nullptr;
    };

    // Null when the file cannot be read, has no root tag or its first root
    // tag is no "ShaderMap".
    static nSharedPtr<nRayShaderTree> Load(nGraphicResourceFactory* factory, const char* path);
    // Takes a reference on a tree already read.
    static nSharedPtr<nRayShaderTree> FromTree(nGraphicResourceFactory* factory, nShaderTree* tree);

    bool HasOutput(uint32_t output) const { return output < ChannelCount && !m_steps[output].empty(); }
    // The output's steps, its root last; empty for a missing output.
    const std::vector<Step>& GetSteps(uint32_t output) const;
    const nShaderTree* GetTree() const { return m_tree.Get(); }

private:
    nRayShaderTree() = default;
    void Prepare(nGraphicResourceFactory* factory);
    void OrderOutput(uint32_t output);
    const nPicture* LoadPicture(nGraphicResourceFactory* factory, const nString& path);

    nSharedPtr<nShaderTree> m_tree;
    std::vector<Step> m_steps[ChannelCount];
    std::vector<std::pair<std::string, nSharedPtr<nPicture>>> m_pictures;
};

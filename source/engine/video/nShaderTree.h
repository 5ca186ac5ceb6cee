#pragma once
// A material's look: a graph of shader blocks whose roots feed nine output
// channels, read from and written to the "ShaderMap" NML form.

#include <cstdint>

#include "core/nSharedObject.h"

class nMetaTag;
class nShaderBlock;

enum nShaderOutputChannel : uint32_t
{
    ChannelVertex = 0,
    ChannelNormal = 1,
    ChannelDiffuse = 2,
    ChannelModulate = 3,
    ChannelSpecular = 4,
    ChannelGlossiness = 5,
    ChannelConstant = 6,
    ChannelOpacity = 7,
    ChannelReflection = 8,
    ChannelCount = 9,
};

// Tag name of a channel in the ShaderMap form; null above 8.
const char* GetOutputChannelName(uint32_t channel);

class nShaderTree : public nSharedObject
{
public:
    nShaderTree() = default;
    // Deletes every block reachable from the channels, each once.
    ~nShaderTree() override;
    nShaderTree(const nShaderTree&) = delete;
    nShaderTree& operator=(const nShaderTree&) = delete;

    // Branches nested deeper than this in a ShaderMap are not read: the
    // reader recurses once per level, and no tree that deep compiles. A
    // level's frame takes some 5.5 KB in a sanitizer build (8 KB when the
    // optimiser folds helpers into it), so the bound keeps a hostile map
    // within a few megabytes of stack on any build.
    static constexpr int kMaxBranchDepth = 512;
    // Branches nest in the written text down to this depth only (two tag
    // levels each, well inside what the NML reader accepts, even for a map
    // held deep in a larger document); deeper blocks are linked by a flat
    // list after the channel's root inputs.
    static constexpr int kMaxWrittenDepth = 64;

    static uint32_t GetOutputChannelType(uint32_t channel);

    bool FromMetaTag(const nMetaTag& tag);
    nMetaTag* ToMetaTag() const;

    nShaderBlock* GetChannel(uint32_t channel) const { return channel < ChannelCount ? m_channels[channel] : nullptr; }
    // The tree takes ownership of what the block reaches. Replacing a
    // channel does not delete the previous block (it may feed others).
    void SetChannel(uint32_t channel, nShaderBlock* block)
    {
        if (channel < ChannelCount)
            m_channels[channel] = block;
    }

    float position[2] = {0.0f, 0.0f};

private:
    nShaderBlock* m_channels[ChannelCount] = {};
};

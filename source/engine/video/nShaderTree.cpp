#include "video/nShaderTree.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "core/nVector.h"
#include "video/nShaderBlocks.h"

namespace {

const char* const kChannelNames[ChannelCount] = {"Vertex",     "Normal",   "Diffuse", "Modulate",  "Specular",
                                                 "Glossiness", "Constant", "Opacity", "Reflection"};
const uint32_t kChannelTypes[ChannelCount] = {ShaderTypeNone,  ShaderTypeVec3,  ShaderTypeVec4,
                                              ShaderTypeFloat, ShaderTypeVec4,  ShaderTypeFloat,
                                              ShaderTypeVec4,  ShaderTypeFloat, ShaderTypeFloat};
const char* const kKindNames[3] = {"2D", "3D", "Cube"};
const char kSwizzleChars[] = "nxyzw";
const char kBuildChars[] = "01xyzw";

bool HoldsText(const nMetaTag* tag)
{
    return tag && tag->GetType() == nVariant::TypeString;
}

const char* TextOf(const nMetaTag* tag)
{
    return HoldsText(tag) ? tag->GetValue().GetText() : "";
}

bool IntOf(const nMetaTag* tag, int& out)
{
    return tag && tag->GetType() == nVariant::TypeInt && tag->GetValue().GetInt(out);
}

void Attach(nMetaTag* parent, nMetaTag* child)
{
    if (child && !parent->AddChild(child))
        delete child;
}

// Every block reachable from the roots, each after its inputs and once.
// Iterative, so that a long chain cannot exhaust the stack.
std::vector<nShaderBlock*> CollectInputsFirst(nShaderBlock* const* roots, size_t rootCount)
{
    std::vector<nShaderBlock*> order;
    std::unordered_set<nShaderBlock*> seen;
    struct Frame
    {
        nShaderBlock* block;
        uint32_t next;
    };
    std::vector<Frame> stack;
    for (size_t r = 0; r < rootCount; ++r)
    {
        if (!roots[r] || !seen.insert(roots[r]).second)
            continue;
        stack.push_back({roots[r], 0});
        while (!stack.empty())
        {
            Frame& top = stack.back();
            if (top.next < top.block->GetInputCount())
            {
                nShaderBlock* input = top.block->GetInput(top.next++);
                if (input && seen.insert(input).second)
                    stack.push_back({input, 0});
                continue;
            }
            order.push_back(top.block);
            stack.pop_back();
        }
    }
    return order;
}

int32_t KindFromTag(const nMetaTag* tag)
{
    if (!HoldsText(tag))
        return ShaderTexture2D;
    const char* text = TextOf(tag);
    if (std::strcmp(text, "3D") == 0)
        return ShaderTexture3D;
    if (std::strcmp(text, "Cube") == 0)
        return ShaderTextureCube;
    return ShaderTexture2D;
}

const char* KindName(int32_t kind)
{
    return (kind >= 0 && kind < 3) ? kKindNames[kind] : kKindNames[0];
}

// Reads up to four selector characters; stops with the error message at the
// first character that is not a selector.
template <class Block>
void ReadSelectors(Block& block, const nMetaTag* tag, const char* alphabet, const char* fallback, const char* message)
{
    const char* text = tag ? TextOf(tag) : fallback;
    for (uint32_t i = 0; i < 4; ++i)
    {
        const char* at = text[i] ? std::strchr(alphabet, text[i]) : nullptr;
        if (!at)
        {
            Bv::Log::Error() << message;
            return;
        }
        block.SetSelector(i, int32_t(at - alphabet));
    }
}

template <class Block>
nString WriteSelectors(const Block& block, const char* alphabet)
{
    const int32_t count = int32_t(std::strlen(alphabet));
    char text[5] = {0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 4; ++i)
    {
        const int32_t selector = block.GetSelector(i);
        // An out-of-range selector can only come from code; "?" reads back
        // as the end of the mask instead of another selector.
        text[i] = (selector >= 0 && selector < count) ? alphabet[selector] : '?';
    }
    return nString(text);
}

void ReadParams(nShaderBlock& block, const nMetaTag* param)
{
    if (!param)
        return; // every parameter keeps its construction default
    int value = 0;
    switch (block.GetType())
    {
    case BlockGeometryUV:
        if (IntOf(param->GetTag("Channel;"), value))
            static_cast<nGeometryUVShaderBlock&>(block).SetChannel(value);
        break;
    case BlockRenderBuffer:
        if (IntOf(param->GetTag("Buffer;"), value))
            static_cast<nRenderBufferShaderBlock&>(block).SetBuffer(value);
        break;
    case BlockTexture:
    {
        auto& texture = static_cast<nTextureShaderBlock&>(block);
        const nMetaTag* path = param->GetTag("Texture;");
        if (HoldsText(path))
            texture.SetPath(TextOf(path));
        texture.SetKind(KindFromTag(param->GetTag("Type;")));
        break;
    }
    case BlockTextureSampler:
        static_cast<nTextureSamplerShaderBlock&>(block).SetKind(KindFromTag(param->GetTag("Type;")));
        break;
    case BlockConstant:
    {
        auto& constant = static_cast<nConstantShaderBlock&>(block);
        if (IntOf(param->GetTag("Type;"), value))
            constant.SetValueType(uint32_t(value));
        if (const nMetaTag* v = param->GetTag("Value;"))
        {
            const float* current = constant.GetValue();
            nVector vector(current[0], current[1], current[2], current[3]);
            nVector::FromMetaTag(v, vector);
            constant.SetValue(vector.x, vector.y, vector.z, vector.w);
        }
        break;
    }
    case BlockColor:
        if (const nMetaTag* c = param->GetTag("Color;"))
        {
            auto& color = static_cast<nColorShaderBlock&>(block);
            const float* current = color.GetColor();
            nVector vector(current[0], current[1], current[2], current[3]);
            nVector::FromMetaTag(c, vector);
            color.SetColor(vector.x, vector.y, vector.z, vector.w);
        }
        break;
    case BlockMaterialParameter:
        if (IntOf(param->GetTag("Param;"), value))
            static_cast<nMaterialParamShaderBlock&>(block).SetParam(value);
        break;
    case BlockMaterialTexture:
    {
        auto& texture = static_cast<nMaterialTextureShaderBlock&>(block);
        if (IntOf(param->GetTag("Slot;"), value))
            texture.SetSlot(value);
        texture.SetKind(KindFromTag(param->GetTag("Type;")));
        break;
    }
    case BlockSwizzle:
        ReadSelectors(static_cast<nSwizzleShaderBlock&>(block), param->GetTag("Swizzle;"), kSwizzleChars, "nnnn",
                      "Unexpected end of swizzle mask.\n");
        break;
    case BlockBuild:
        ReadSelectors(static_cast<nBuildShaderBlock&>(block), param->GetTag("Build;"), kBuildChars, "0000",
                      "Unexpected end of build mask.\n");
        break;
    default:
        break;
    }
}

void WriteParams(const nShaderBlock& block, nMetaTag& param)
{
    switch (block.GetType())
    {
    case BlockGeometryUV:
        param.AddChild("Channel", int(static_cast<const nGeometryUVShaderBlock&>(block).GetChannel()));
        break;
    case BlockRenderBuffer:
        param.AddChild("Buffer", int(static_cast<const nRenderBufferShaderBlock&>(block).GetBuffer()));
        break;
    case BlockTexture:
    {
        const auto& texture = static_cast<const nTextureShaderBlock&>(block);
        if (!texture.GetPath().IsTextEmpty())
            param.AddChild("Texture", texture.GetPath().GetText());
        param.AddChild("Type", KindName(texture.GetKind()));
        break;
    }
    case BlockTextureSampler:
        param.AddChild("Type", KindName(static_cast<const nTextureSamplerShaderBlock&>(block).GetKind()));
        break;
    case BlockConstant:
    {
        const auto& constant = static_cast<const nConstantShaderBlock&>(block);
        const float* v = constant.GetValue();
        param.AddChild("Type", int(constant.GetValueType()));
        Attach(&param, nVector::ToMetaTag("Value", nVector(v[0], v[1], v[2], v[3]), true));
        break;
    }
    case BlockColor:
    {
        const float* c = static_cast<const nColorShaderBlock&>(block).GetColor();
        Attach(&param, nVector::ToMetaTag("Color", nVector(c[0], c[1], c[2], c[3]), true));
        break;
    }
    case BlockMaterialParameter:
        param.AddChild("Param", int(static_cast<const nMaterialParamShaderBlock&>(block).GetParam()));
        break;
    case BlockMaterialTexture:
    {
        const auto& texture = static_cast<const nMaterialTextureShaderBlock&>(block);
        param.AddChild("Slot", int(texture.GetSlot()));
        param.AddChild("Type", KindName(texture.GetKind()));
        break;
    }
    case BlockSwizzle:
        param.AddChild("Swizzle",
                       WriteSelectors(static_cast<const nSwizzleShaderBlock&>(block), kSwizzleChars).GetText());
        break;
    case BlockBuild:
        param.AddChild("Build", WriteSelectors(static_cast<const nBuildShaderBlock&>(block), kBuildChars).GetText());
        break;
    default:
        break;
    }
}

// Blocks of a ShaderMap by slot, while it is being read. Slots may be empty.
struct BlockMap
{
    std::vector<nShaderBlock*> slots;
    // Output types worked out by the links of this read. Every block in it
    // has all its inputs in it too, so when a block's inputs change, only it
    // and the blocks using it, up to the first that is not in it, go stale.
    nShaderTypeMemo types;
    // Said once per map, however many branches reach the depth limit.
    bool reportedTooDeep = false;

    // What the links of this read know about a block: the blocks that take
    // it as an input (once per link) and a rank that is higher than the
    // rank of each of its inputs. A block of lower rank than another cannot
    // reach it, so most links need no walk to prove they close no loop.
    struct Node
    {
        std::vector<nShaderBlock*> users;
        int64_t rank = 0;
    };
    std::unordered_map<const nShaderBlock*, Node> nodes;

    // Links input `index` of `block` to `input` (null disconnects). Refused,
    // like a type mismatch, when the input is out of range, the types do not
    // fit, or the link would make the block feed itself: every walk of the
    // graph relies on it being acyclic.
    bool Link(nShaderBlock* block, uint32_t index, nShaderBlock* input)
    {
        if (index >= block->GetInputCount())
            return false;
        nShaderBlock* const old = block->GetInput(index);
        if (old == input)
            return true;
        if (input && Reaches(input, block))
            return false;
        // Only the block and its users can change type; the memo must not
        // answer for them with the old inputs.
        ForgetTypesFrom(block);
        if (!block->SetInput(index, input, types))
            return false;
        if (old)
        {
            std::vector<nShaderBlock*>& users = nodes[old].users;
            for (size_t u = 0; u < users.size(); ++u)
                if (users[u] == block)
                {
                    users[u] = users.back();
                    users.pop_back();
                    break;
                }
        }
        if (input)
        {
            nodes[input].users.push_back(block);
            RaiseAbove(block, nodes[input].rank);
        }
        return true;
    }

    // Whether `from` reaches `target` through inputs. Every block on such a
    // path ranks between the two, and the path is looked for from both ends
    // at once (down the inputs of `from`, up the users of `target`), so the
    // walk stops as soon as the smaller side runs out.
    bool Reaches(nShaderBlock* from, nShaderBlock* target)
    {
        if (from == target)
            return true;
        const int64_t low = nodes[target].rank;
        const int64_t high = nodes[from].rank;
        if (high < low || nodes[target].users.empty())
            return false;
        std::vector<nShaderBlock*> down{from}, up{target};
        std::unordered_set<nShaderBlock*> seenDown{from}, seenUp{target};
        while (!down.empty() && !up.empty())
        {
            nShaderBlock* block = down.back();
            down.pop_back();
            for (uint32_t i = 0; i < block->GetInputCount(); ++i)
            {
                nShaderBlock* input = block->GetInput(i);
                if (!input || nodes[input].rank < low || !seenDown.insert(input).second)
                    continue;
                if (seenUp.count(input))
                    return true;
                down.push_back(input);
            }
            block = up.back();
            up.pop_back();
            for (nShaderBlock* user : nodes[block].users)
            {
                if (nodes[user].rank > high || !seenUp.insert(user).second)
                    continue;
                if (seenDown.count(user))
                    return true;
                up.push_back(user);
            }
        }
        return false;
    }

    // Lifts a block above `rank`, and its users above it in turn.
    void RaiseAbove(nShaderBlock* block, int64_t rank)
    {
        std::vector<std::pair<nShaderBlock*, int64_t>> pending{{block, rank}};
        while (!pending.empty())
        {
            auto [next, below] = pending.back();
            pending.pop_back();
            Node& node = nodes[next];
            if (node.rank > below)
                continue;
            node.rank = below + 1;
            for (nShaderBlock* user : node.users)
                pending.push_back({user, node.rank});
        }
    }

    void ForgetTypesFrom(nShaderBlock* block)
    {
        std::vector<nShaderBlock*> pending{block};
        while (!pending.empty())
        {
            nShaderBlock* next = pending.back();
            pending.pop_back();
            if (types.types.erase(next) == 0)
                continue;
            const auto found = nodes.find(next);
            if (found != nodes.end())
                pending.insert(pending.end(), found->second.users.begin(), found->second.users.end());
        }
    }

    nShaderBlock* At(int index) const
    {
        return (index >= 0 && size_t(index) < slots.size()) ? slots[size_t(index)] : nullptr;
    }

    // Deletes the blocks that none of the kept roots reaches; those the
    // roots reach now belong to the tree.
    void Release(nShaderBlock* const* kept, size_t keptCount)
    {
        const std::vector<nShaderBlock*> linked = CollectInputsFirst(kept, keptCount);
        const std::unordered_set<nShaderBlock*> linkedSet(linked.begin(), linked.end());
        std::unordered_set<nShaderBlock*> deleted;
        for (nShaderBlock* block : slots)
            if (block && !linkedSet.count(block) && deleted.insert(block).second)
                delete block;
        slots.clear();
    }
};

std::unique_ptr<BlockMap> ReadMap(const nMetaTag& tag)
{
    if (tag.GetName() != "Map")
        return nullptr;
    std::unique_ptr<BlockMap> map(new (std::nothrow) BlockMap());
    if (!map)
    {
        Bv::Log::Error() << "Failed to allocate shader block map.\n";
        return nullptr;
    }
    map->slots.reserve(tag.GetChildren().GetCount());
    for (const nMetaTag* entry : tag.GetChildren())
    {
        if (!entry)
            continue;
        if (entry->GetName() != "Entry")
        {
            Bv::Log::Warning() << "Unexpected tag '" << entry->GetName() << "' in shader map.\n";
            continue;
        }
        nShaderBlock* block = nullptr;
        if (const nMetaTag* typeTag = entry->GetTag("Type;"))
        {
            const char* text = TextOf(typeTag);
            if (std::strcmp(text, "Sampler 2D") == 0 || std::strcmp(text, "Sampler Cube") == 0)
                text = "Texture Sampler";
            if (std::strcmp(text, "Normal Matrix") == 0)
                text = "Normal View Matrix";
            const int32_t type = FindShaderBlockType(text);
            if (type == BlockNone)
                Bv::Log::Error() << "Invalid block type '" << text << "'.\n";
            else if ((block = CreateShaderBlock(type)) != nullptr)
                ReadParams(*block, entry->GetTag("Param;"));
        }
        if (block)
            if (const nMetaTag* pos = entry->GetTag("Pos;"))
                Vector2FromMetaTag(pos, block->position);
        map->slots.push_back(block);
    }
    return map;
}

nShaderBlock* ReadBranch(const nMetaTag& tag, BlockMap* map, int depth)
{
    if (depth >= nShaderTree::kMaxBranchDepth)
    {
        // Refused like a bad link: the input it would feed stays unconnected.
        if (map && !map->reportedTooDeep)
        {
            Bv::Log::Error() << "Shader branch nested too deep, inputs left unconnected.\n";
            map->reportedTooDeep = true;
        }
        return nullptr;
    }
    int index = 0;
    if (!IntOf(tag.GetTag("Index;"), index))
    {
        Bv::Log::Error() << "No block index found.\n";
        return nullptr;
    }
    std::unique_ptr<BlockMap> own;
    if (!map)
    {
        const nMetaTag* mapTag = tag.GetTag("Map;");
        if (!mapTag)
        {
            Bv::Log::Error() << "No map to build shader branch.\n";
            return nullptr;
        }
        own = ReadMap(*mapTag);
        if (!own)
            return nullptr;
        map = own.get();
    }
    nShaderBlock* block = map->At(index);
    const nMetaTag* inputs = block && block->GetInputCount() > 0 ? tag.GetTag("Input;") : nullptr;
    if (inputs)
    {
        uint32_t i = 0;
        for (const nMetaTag* child : inputs->GetChildren())
        {
            if (!child || child->GetName().IsTextEmpty())
                continue;
            nShaderBlock* input = ReadBranch(*child, map, depth + 1);
            map->Link(block, i, input);
            ++i;
        }
    }
    if (own)
        own->Release(&block, 1); // the branch itself stays: it is what we return
    return block;
}

// Writes a channel's branch. A block written once is named again by its
// index alone: the reader keeps the inputs it linked at the first mention,
// and a graph with shared inputs stays linear in size instead of growing
// with the number of paths through it. A block deeper than the nesting the
// text keeps is named by its index alone too and noted in `cut`; its inputs
// are linked afterwards by WriteFlatLinks.
nMetaTag* WriteBranch(const nShaderBlock* block, const std::unordered_map<const nShaderBlock*, int>& indices,
                      std::unordered_set<const nShaderBlock*>& written, int depth, bool& cut)
{
    nMetaTag* tag = new (std::nothrow) nMetaTag("Block");
    if (!tag)
        return nullptr;
    const auto found = indices.find(block);
    tag->AddChild("Index", found != indices.end() ? found->second : -1);
    if (block->GetInputCount() == 0 || written.count(block))
        return tag;
    if (depth >= nShaderTree::kMaxWrittenDepth)
    {
        cut = true;
        return tag;
    }
    written.insert(block);
    nMetaTag* inputs = tag->AddChild("Input");
    if (!inputs)
        return tag;
    for (uint32_t i = 0; i < block->GetInputCount(); ++i)
    {
        const nShaderBlock* input = block->GetInput(i);
        // An unconnected input is an unnamed tag, which the text writer leaves out.
        Attach(inputs, input ? WriteBranch(input, indices, written, depth + 1, cut) : new (std::nothrow) nMetaTag(""));
    }
    return tag;
}

// Completes a channel whose branch was cut short: after the root's own
// inputs, its "Input" gets one shallow "Block" per block of the channel that
// has inputs, each block after its inputs, naming those inputs by index. The
// reader reads every child of an "Input", linking only the first ones, so
// these re-link the whole graph bottom-up, each block's type known before
// its user takes it. The root comes last and lists all its slots (the empty
// ones as index -1, which names no block) so that the extra children first
// taken into its free slots are dropped again.
void WriteFlatLinks(nMetaTag& rootTag, const nShaderBlock* root,
                    const std::unordered_map<const nShaderBlock*, int>& indices)
{
    nMetaTag* rootInputs = rootTag.GetTag("Input;");
    if (!rootInputs)
        return;
    nShaderBlock* start = const_cast<nShaderBlock*>(root);
    for (const nShaderBlock* block : CollectInputsFirst(&start, 1))
    {
        if (block->GetInputCount() == 0)
            continue;
        nMetaTag* mention = rootInputs->AddChild("Block");
        if (!mention)
            return;
        mention->AddChild("Index", indices.at(block));
        nMetaTag* inputs = mention->AddChild("Input");
        if (!inputs)
            return;
        uint32_t listed = 0;
        for (uint32_t i = 0; i < block->GetInputCount(); ++i)
        {
            if (const nShaderBlock* input = block->GetInput(i))
            {
                if (nMetaTag* link = inputs->AddChild("Block"))
                    link->AddChild("Index", indices.at(input));
                ++listed;
            }
        }
        for (; block == root && listed < block->GetInputCount(); ++listed)
            if (nMetaTag* empty = inputs->AddChild("Block"))
                empty->AddChild("Index", -1);
    }
}

} // namespace

const char* GetOutputChannelName(uint32_t channel)
{
    return channel < ChannelCount ? kChannelNames[channel] : nullptr;
}

uint32_t nShaderTree::GetOutputChannelType(uint32_t channel)
{
    return channel < ChannelCount ? kChannelTypes[channel] : uint32_t(ShaderTypeNone);
}

nShaderTree::~nShaderTree()
{
    const std::vector<nShaderBlock*> order = CollectInputsFirst(m_channels, ChannelCount);
    for (nShaderBlock*& channel : m_channels)
        channel = nullptr;
    for (nShaderBlock* block : order)
        delete block;
}

bool nShaderTree::FromMetaTag(const nMetaTag& tag)
{
    if (tag.GetName() != "ShaderMap")
        return false;
    std::unique_ptr<BlockMap> map;
    if (const nMetaTag* mapTag = tag.GetTag("Map;"))
        map = ReadMap(*mapTag);
    if (const nMetaTag* pos = tag.GetTag("Pos;"))
        Vector2FromMetaTag(pos, position);
    for (uint32_t channel = 0; channel < ChannelCount; ++channel)
    {
        const nString path = nString(kChannelNames[channel]) + ":Block;";
        if (const nMetaTag* branch = tag.GetTag(path.GetText()))
            m_channels[channel] = ReadBranch(*branch, map.get(), 0);
    }
    if (map)
        map->Release(m_channels, ChannelCount);
    return true;
}

nMetaTag* nShaderTree::ToMetaTag() const
{
    nMetaTag* root = new (std::nothrow) nMetaTag("ShaderMap");
    if (!root)
    {
        Bv::Log::Error() << "Could not serialize shader map. Failed to create root tag.\n";
        return nullptr;
    }
    Attach(root, Vector2ToMetaTag("Pos", position));

    // Slot order: each block at its first visit, block before its inputs.
    std::vector<const nShaderBlock*> list;
    std::unordered_map<const nShaderBlock*, int> indices;
    for (const nShaderBlock* channel : m_channels)
    {
        std::vector<const nShaderBlock*> stack;
        if (channel)
            stack.push_back(channel);
        while (!stack.empty())
        {
            const nShaderBlock* block = stack.back();
            stack.pop_back();
            if (!indices.emplace(block, int(list.size())).second)
                continue;
            list.push_back(block);
            for (uint32_t i = block->GetInputCount(); i-- > 0;)
                if (const nShaderBlock* input = block->GetInput(i))
                    stack.push_back(input);
        }
    }

    if (nMetaTag* map = root->AddChild("Map"))
    {
        for (const nShaderBlock* block : list)
        {
            nMetaTag* entry = map->AddChild("Entry");
            if (!entry)
                continue;
            entry->AddChild("Type", GetShaderBlockTypeName(block->GetType()));
            Attach(entry, Vector2ToMetaTag("Pos", block->position));
            if (nMetaTag* param = entry->AddChild("Param"))
                WriteParams(*block, *param);
        }
    }
    std::unordered_set<const nShaderBlock*> written;
    for (uint32_t channel = 0; channel < ChannelCount; ++channel)
    {
        if (!m_channels[channel])
            continue;
        nMetaTag* channelTag = root->AddChild(kChannelNames[channel]);
        if (!channelTag)
            continue;
        bool cut = false;
        nMetaTag* branch = WriteBranch(m_channels[channel], indices, written, 0, cut);
        Attach(channelTag, branch);
        if (branch && cut)
            WriteFlatLinks(*branch, m_channels[channel], indices);
    }
    return root;
}

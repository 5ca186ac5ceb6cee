// nMetaTag's tree: pooled tags and list nodes, children, path lookup and
// copies. The NML text is read in nMetaTagParse.cpp and written in
// nMetaTagWrite.cpp.
#include "core/nMetaTag.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/Log.h"
#include "core/nBlockPool.h"

namespace {

using TagNode = nList<nMetaTag*>::Node;

} // namespace

// ---------------------------------------------------------------------------
// Tag memory

namespace {

// A tag made by new shares one pooled block with the list node that first
// links it into a list (nearly every tag is in exactly one list, its
// parent's): one allocation per tag instead of two, and the node sits next
// to its tag when a tree is walked. The block goes back to the pool once
// both the tag is deleted and its node freed, in either order, so a tag
// may still be unlinked, moved to another list or deleted as before.
struct TagBlock
{
    uint32_t state;
    alignas(TagNode) unsigned char node[sizeof(TagNode)];
    alignas(nMetaTag) unsigned char tag[sizeof(nMetaTag)];
};
constexpr uint32_t kNodeInUse = 1;
constexpr uint32_t kTagDeleted = 2;

using TagPool = nBlockPool<sizeof(TagBlock), 512, alignof(TagBlock)>;

// Further list nodes (a tag in more than one list, or one not made by new).
using NodePool = nBlockPool<sizeof(TagNode), 1024, alignof(TagNode)>;

TagBlock* BlockOf(const void* tag)
{
    return reinterpret_cast<TagBlock*>(reinterpret_cast<uintptr_t>(tag) - offsetof(TagBlock, tag));
}

// The tag whose block operator new has just handed out on this thread: its
// constructor, which runs next, learns from this that it lives in a block.
thread_local const void* t_newTag = nullptr;

} // namespace

bool nMetaTag::ClaimBlock(const nMetaTag* tag) noexcept
{
    if (t_newTag != tag)
        return false;
    t_newTag = nullptr;
    return true;
}

void* nListNodeMemory<nMetaTag*>::Allocate(std::size_t size, nMetaTag* const& tag) noexcept
{
    if (size != sizeof(TagNode))
        return nullptr; // list nodes of tags have a single size
    if (tag && tag->m_inBlock)
    {
        TagBlock* block = BlockOf(tag);
        if (!(block->state & kNodeInUse))
        {
            block->state |= kNodeInUse;
            return block->node;
        }
    }
    return NodePool::Allocate();
}

void nListNodeMemory<nMetaTag*>::Free(void* memory) noexcept
{
    if (!memory)
        return;
    // The node still holds its tag pointer. Only the address is compared,
    // so a tag already deleted is never read: a node in a tag's block is
    // exactly the one before that tag, and no pool node lies there.
    const nMetaTag* tag = static_cast<TagNode*>(memory)->value;
    if (tag)
    {
        TagBlock* block = BlockOf(tag);
        if (memory == static_cast<void*>(block->node))
        {
            if (block->state & kTagDeleted)
                TagPool::Free(block);
            else
                block->state &= ~kNodeInUse;
            return;
        }
    }
    NodePool::Free(memory);
}

void* nMetaTag::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (size != sizeof(nMetaTag))
        return ::operator new(size, std::nothrow);
    TagBlock* block = static_cast<TagBlock*>(TagPool::Allocate());
    if (!block)
        return nullptr;
    block->state = 0;
    t_newTag = block->tag;
    return block->tag;
}

void* nMetaTag::operator new(std::size_t size) noexcept { return operator new(size, std::nothrow); }

void nMetaTag::operator delete(void* memory, std::size_t size) noexcept
{
    if (!memory)
        return;
    if (size != sizeof(nMetaTag))
    {
        ::operator delete(memory);
        return;
    }
    TagBlock* block = BlockOf(memory);
    // A node of the block still linked somewhere keeps the block alive.
    if (block->state & kNodeInUse)
    {
        block->state |= kTagDeleted;
        return;
    }
    TagPool::Free(block);
}

nMetaTag* nMetaTag::NewChild(nMetaTag& parent) noexcept
{
    TagBlock* block = static_cast<TagBlock*>(TagPool::Allocate());
    if (!block)
        return nullptr;
    block->state = kNodeInUse;
    nMetaTag* tag = ::new (static_cast<void*>(block->tag)) nMetaTag(InBlock{});
    TagNode* node = reinterpret_cast<TagNode*>(block->node);
    node->value = tag;
    parent.m_children.LinkAfter(node, nullptr);
    return tag;
}

// Only reached for a tag built by the nothrow form, hence of this very size.
void nMetaTag::operator delete(void* memory, const std::nothrow_t&) noexcept { operator delete(memory, sizeof(nMetaTag)); }

// ---------------------------------------------------------------------------
// Construction and destruction

nMetaTag::nMetaTag() = default;

nMetaTag::nMetaTag(const char* name) { SetName(name); }

nMetaTag::nMetaTag(const char* name, int value)
{
    SetName(name);
    m_value.SetInt(value);
}

nMetaTag::nMetaTag(const char* name, unsigned int value)
{
    SetName(name);
    m_value.SetInt(value);
}

nMetaTag::nMetaTag(const char* name, bool value)
{
    SetName(name);
    m_value.SetBool(value);
}

nMetaTag::nMetaTag(const char* name, float value)
{
    SetName(name);
    m_value.SetFloat(value);
}

nMetaTag::nMetaTag(const char* name, const char* text)
{
    SetName(name);
    m_value.SetString(text);
}

nMetaTag::nMetaTag(const char* name, const void* data, int size)
{
    SetName(name);
    if (data && size > 0)
        m_value.SetBinary(uint32_t(size), data);
}

void nMetaTag::Clear()
{
    m_value.Reset();
    DeleteChildren();
}

namespace {

// Frees a chain of child-list nodes taken out of their list, their tags and
// everything below. Iterative: a tree may be deeper than the stack allows
// recursion for. Each tag hands its own chain over before it is deleted, so
// a tag is freed as soon as it is reached and its destructor has no
// children left to walk; only the place to resume at each level is kept.
void DestroyChain(TagNode* node)
{
    std::vector<TagNode*> resume;
    for (;;)
    {
        while (node)
        {
            TagNode* next = node->next;
            nMetaTag* tag = node->value;
            if (!tag)
            {
                nList<nMetaTag*>::FreeNode(node);
                node = next;
                continue;
            }
            // Leaves (most tags) are only read, never written, on their way
            // out: their memory need not be written back.
            TagNode* children = tag->GetChildren().GetHead() ? tag->GetChildren().ReleaseNodes() : nullptr;
            TagBlock* block = BlockOf(tag);
            if (node == static_cast<void*>(block->node))
            {
                // The tag and its node share one block: both go at once.
                tag->~nMetaTag();
                TagPool::Free(block);
            }
            else
            {
                nList<nMetaTag*>::FreeNode(node);
                delete tag;
            }
            if (children)
            {
                if (next)
                    resume.push_back(next);
                next = children;
            }
            node = next;
        }
        if (resume.empty())
            return;
        node = resume.back();
        resume.pop_back();
    }
}

} // namespace

void nMetaTag::DeleteChildren() { DestroyChain(m_children.ReleaseNodes()); }

void DeleteMetaTagList(nList<nMetaTag*>& list) { DestroyChain(list.ReleaseNodes()); }

// ---------------------------------------------------------------------------
// Children

nMetaTag* nMetaTag::AddChild(nMetaTag* child)
{
    if (!child)
        return nullptr;
    if (m_value.GetType() != nVariant::TypeNone)
    {
        Bv::Log::Error() << "Cannot add child to tag '" << m_name << "' as it is neither a pure tag or a node.\n";
        return nullptr;
    }
    if (!m_children.InsertAfter(child, nullptr))
        return nullptr;
    return child;
}

namespace {
// The create-and-add forms free the tag they built when appending fails.
nMetaTag* Adopt(nMetaTag& parent, nMetaTag* child)
{
    if (!child)
        return nullptr;
    if (!parent.AddChild(child))
    {
        delete child;
        return nullptr;
    }
    return child;
}
} // namespace

nMetaTag* nMetaTag::AddChild(const char* name) { return Adopt(*this, new (std::nothrow) nMetaTag(name)); }
nMetaTag* nMetaTag::AddChild(const char* name, bool value) { return Adopt(*this, new (std::nothrow) nMetaTag(name, value)); }
nMetaTag* nMetaTag::AddChild(const char* name, int value) { return Adopt(*this, new (std::nothrow) nMetaTag(name, value)); }
nMetaTag* nMetaTag::AddChild(const char* name, unsigned int value) { return Adopt(*this, new (std::nothrow) nMetaTag(name, value)); }
nMetaTag* nMetaTag::AddChild(const char* name, float value) { return Adopt(*this, new (std::nothrow) nMetaTag(name, value)); }
nMetaTag* nMetaTag::AddChild(const char* name, const char* text) { return Adopt(*this, new (std::nothrow) nMetaTag(name, text)); }

nMetaTag* nMetaTag::AddDataChild(const void* data, int size)
{
    return Adopt(*this, new (std::nothrow) nMetaTag("Data", data, size));
}

nMetaTag* nMetaTag::FindParent(nMetaTag* root)
{
    if (!root)
        return nullptr;
    // Breadth of each level first (direct children of a tag are compared
    // before its subtrees are searched), with an explicit stack so that a deep
    // tree cannot exhaust the call stack.
    std::vector<nMetaTag*> pending{root};
    while (!pending.empty())
    {
        nMetaTag* tag = pending.back();
        pending.pop_back();
        for (TagNode* node = tag->m_children.GetHead(); node; node = node->next)
        {
            if (node->value == this)
                return tag;
        }
        // Push in reverse so the first child is searched first.
        for (TagNode* node = tag->m_children.GetTail(); node; node = node->prev)
        {
            if (node->value)
                pending.push_back(node->value);
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Lookup

nMetaTag* nMetaTag::LookupPath(const nList<nMetaTag*>& container, const char* path, nTagReport report)
{
    if (!path || !*path)
        return nullptr;
    const bool logErrors = report == nTagReport::ReportMissing;
    const nList<nMetaTag*>* current = &container;
    nMetaTag* result = nullptr;
    const char* cursor = path;
    for (;;)
    {
        while (*cursor == ':')
            ++cursor;
        if (*cursor == ';')
            return result;
        const char* segment = cursor;
        while (*cursor && *cursor != ':' && *cursor != ';')
            ++cursor;
        const int length = int(cursor - segment);
        const bool atEnd = *cursor == 0;
        if (atEnd && logErrors)
        {
            if (length > 0)
                Bv::Log::Warning() << "incomplete path '" << path << "' (missing ';').\n";
            else
                Bv::Log::Error() << "unexpected end of path'" << path << "'.\n";
        }
        if (!current)
        {
            if (logErrors)
                Bv::Log::Warning() << "'" << path << "' is deeper than lowest tree node.\n";
            return nullptr;
        }
        nMetaTag* found = nullptr;
        for (TagNode* node = current->GetHead(); node; node = node->next)
        {
            nMetaTag* tag = node->value;
            if (!tag)
                continue;
            const nString& name = tag->m_name;
            if (length == 0)
            {
                if (name.IsTextEmpty())
                {
                    found = tag;
                    break;
                }
                continue;
            }
            // Length first: as cheap as a cached hash and needs no copy of
            // the segment.
            if (name.GetLength() == length && std::memcmp(name.GetText(), segment, size_t(length)) == 0)
            {
                found = tag;
                break;
            }
        }
        if (!found)
        {
            if (logErrors)
            {
                const nString text(segment, length);
                Bv::Log::Out() << "!! Error '" << text << "' in '" << path << "' not found.\n";
            }
            return nullptr;
        }
        result = found;
        if (atEnd)
            return result;
        current = found->m_value.GetType() == nVariant::TypeNone ? &found->m_children : nullptr;
    }
}

nMetaTag* nMetaTag::GetTag(const char* path, nTagReport report) const { return LookupPath(m_children, path, report); }

nMetaTag* nMetaTag::GetTypedTag(const char* path, int type, nTagReport report) const
{
    nMetaTag* tag = GetTag(path, report);
    return (tag && tag->GetType() == type) ? tag : nullptr;
}

bool nMetaTag::GetChildBool(const char* path, nTagReport report, bool defaultValue) const
{
    bool value = defaultValue;
    ReadChildBool(path, value, {nTagKind::Exact}, report);
    return value;
}

float nMetaTag::GetChildFloat(const char* path, nTagReport report, float defaultValue) const
{
    float value = defaultValue;
    ReadChildFloat(path, value, {nTagKind::Exact}, report);
    return value;
}

int nMetaTag::GetChildInt(const char* path, int defaultValue) const
{
    int value = defaultValue;
    ReadChildInt(path, value, {nTagKind::Exact});
    return value;
}

nMetaTag* nMetaTag::FindChild(const nString& name) const
{
    for (TagNode* node = m_children.GetHead(); node; node = node->next)
    {
        if (node->value && node->value->m_name == name)
            return node->value;
    }
    return nullptr;
}

bool nMetaTag::GetBool() const
{
    switch (m_value.GetType())
    {
    case nVariant::TypeFloat:
    case nVariant::TypeBool:
    case nVariant::TypeInt:
    {
        bool value = false;
        m_value.GetBool(value);
        return value;
    }
    default:
        return false;
    }
}

void nMetaTag::SetFloat(float value) { m_value.SetFloat(value); }

// ---------------------------------------------------------------------------
// Copy

nMetaTag* nMetaTag::Clone() const
{
    nMetaTag* copy = new (std::nothrow) nMetaTag(m_name.GetText());
    if (!copy)
        return nullptr;
    copy->m_value = m_value;
    // Iterative deep copy: (source, its copy) pairs still to fill.
    std::vector<std::pair<const nMetaTag*, nMetaTag*>> pending{{this, copy}};
    while (!pending.empty())
    {
        const auto [source, target] = pending.back();
        pending.pop_back();
        for (TagNode* node = source->m_children.GetHead(); node; node = node->next)
        {
            const nMetaTag* child = node->value;
            if (!child)
                continue;
            nMetaTag* childCopy = new (std::nothrow) nMetaTag(child->m_name.GetText());
            if (!childCopy)
                continue;
            childCopy->m_value = child->m_value;
            // A node turned into a float tag keeps its children, so append
            // directly rather than through AddChild's value check.
            if (!target->m_children.InsertAfter(childCopy, nullptr))
            {
                delete childCopy;
                continue;
            }
            if (child->HasChildren())
                pending.emplace_back(child, childCopy);
        }
    }
    return copy;
}

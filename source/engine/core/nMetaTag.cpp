#include "core/nMetaTag.h"

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/Log.h"
#include "core/NmlText.h"
#include "core/nBlockPool.h"
#include "core/nMetaFile.h"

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
        Bv::Log::Out() << "[!] Cannot add child to tag '" << m_name << "' as it is neither a pure tag or a node.\n";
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
                Bv::Log::Out() << "[*] incomplete path '" << path << "' (missing ';').\n";
            else
                Bv::Log::Out() << "[!] unexpected end of path'" << path << "'.\n";
        }
        if (!current)
        {
            if (logErrors)
                Bv::Log::Out() << "[*] " << "'" << path << "' is deeper than lowest tree node.\n";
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

// ---------------------------------------------------------------------------
// Reading NML

namespace {

enum class HeadResult
{
    Failed,
    Pure,     // "<name>": complete
    HasBody,  // "<name=": body follows
};

// Blanks between tags are nearly always line ends and TABs: skipped here
// without a call, comments are left to the general scanner.
inline const char* SkipBlanks(const char* p, const char* end)
{
    constexpr uint64_t kBlanks = (uint64_t(1) << ' ') | (uint64_t(1) << '\t') | (uint64_t(1) << '\r') | (uint64_t(1) << '\n');
    while (p < end)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c > ' ')
            return c == '/' ? SkipBlanksAndComments(p, end) : p;
        if (!((kBlanks >> c) & 1u))
            return p;
        ++p;
    }
    return p;
}

// What a byte is to a tag name: 0 ends it, 1 belongs to it, 2 is a zero
// byte (refused in a name, but scanned over like IsNameChar does).
struct NameBytes
{
    uint8_t kind[256];
    constexpr NameBytes() : kind()
    {
        for (int i = 0; i < 256; ++i)
            kind[i] = 1;
        kind[0] = 2;
        const char* stops = " \t\r\n/*+=;:,<>()\"-";
        for (const char* s = stops; *s; ++s)
            kind[static_cast<unsigned char>(*s)] = 0;
    }
};
constexpr NameBytes kNameBytes;

inline HeadResult ParseHead(nMetaTag& tag, const char*& c, const char* end)
{
    const char* p = SkipBlanks(c, end);
    if (p >= end || *p != '<')
        return HeadResult::Failed;
    ++p;
    const char* nameEnd = p;
    unsigned kinds = 0;
    while (nameEnd < end)
    {
        const unsigned kind = kNameBytes.kind[static_cast<unsigned char>(*nameEnd)];
        if (kind == 0)
            break;
        kinds |= kind;
        ++nameEnd;
    }
    if (kinds & 2u)
    {
        Bv::Log::Out() << "[!] ':' is a path character and cannot be used in tag name.\n";
        return HeadResult::Failed;
    }
    tag.SetName(p, nameEnd);
    p = SkipBlanks(nameEnd, end);
    if (p >= end)
    {
        Bv::Log::Out() << "[!] Mangled definition, metatag '" << tag.GetName() << "'.\n";
        return HeadResult::Failed;
    }
    if (*p == '>')
    {
        c = p + 1;
        return HeadResult::Pure;
    }
    if (*p != '=')
    {
        Bv::Log::Out() << "[!] Unexpected trailing expression after metatag '" << tag.GetName() << "' name declaration.\n";
        return HeadResult::Failed;
    }
    c = p + 1;
    return HeadResult::HasBody;
}

void LogIncoherent(const nMetaTag& tag) { Bv::Log::Out() << "[!] Incoherent type in tag '" << tag.GetName() << "' declaration.\n"; }

// Decimal digits with an overflow check; false when none or too large.
bool ScanSize(const char*& p, const char* end, uint64_t& value, bool& overflow)
{
    value = 0;
    overflow = false;
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9')
    {
        value = value * 10 + uint64_t(*p - '0');
        if (value > 0x7fffffffu)
            overflow = true; // keep consuming, the block is refused anyway
        ++p;
    }
    return p > start;
}

bool ParseBinary(nMetaTag& tag, const char*& c, const char* end)
{
    const char* p = c + 1;
    uint64_t encodedSize = 0, rawSize = 0;
    bool overflow = false, rawOverflow = false;
    if (!ScanSize(p, end, encodedSize, overflow))
    {
        Bv::Log::Out() << "[!] Expected encoded size in binary tag '" << tag.GetName() << "' declaration.\n";
        return false;
    }
    if (p >= end || *p != ':')
    {
        Bv::Log::Out() << "[!] Expected size delimiter in binary tag '" << tag.GetName() << "' declaration.\n";
        return false;
    }
    ++p;
    if (!ScanSize(p, end, rawSize, rawOverflow))
    {
        Bv::Log::Out() << "[!] Expected binary size in binary tag '" << tag.GetName() << "' declaration.\n";
        return false;
    }
    bool escaped = false;
    if (p < end && *p == '@')
    {
        escaped = true;
        ++p;
    }
    if (p >= end || *p != '\n')
    {
        Bv::Log::Out() << "[!] Expected Unix EOL following binary size in binary tag '" << tag.GetName() << "' declaration.\n";
        return false;
    }
    ++p;
    if (overflow || rawOverflow)
    {
        Bv::Log::Out() << "[!] Binary size out of range in binary tag '" << tag.GetName() << "' declaration.\n";
        return false;
    }
    if (encodedSize == 0)
    {
        Bv::Log::Out() << "[!] Failed to allocate binary buffer in binary tag '" << tag.GetName() << "'.\n";
        return false;
    }
    if (encodedSize > uint64_t(end - p))
    {
        Bv::Log::Out() << "[!] Binary block runs past the end of the text in binary tag '" << tag.GetName() << "'.\n";
        return false;
    }
    // Neither encoding shrinks data, so a larger raw size is a lie that
    // would only make us allocate.
    if (rawSize > encodedSize)
    {
        Bv::Log::Out() << "[!] Binary size exceeds encoded size in binary tag '" << tag.GetName() << "' declaration.\n";
        return false;
    }
    const char* block = p;
    p += encodedSize;
    if (p >= end || *p != '>')
    {
        Bv::Log::Out() << "[!] Expected closing tag in tag '" << tag.GetName() << "'.\n";
        return false;
    }
    if (rawSize > 0)
    {
        // Zero-filled: a short or damaged block leaves defined bytes behind.
        std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[rawSize]());
        if (!raw)
        {
            Bv::Log::Out() << "[!] Failed to allocate binary buffer in binary tag '" << tag.GetName() << "'.\n";
            return false;
        }
        if (escaped)
            DecodeEscaped(block, encodedSize, raw.get(), rawSize);
        else
            DecodeSixBit(block, encodedSize, raw.get(), rawSize);
        if (!tag.GetValue().SetBinary(uint32_t(rawSize), raw.get()))
        {
            Bv::Log::Out() << "[!] Failed to allocate binary buffer in binary tag '" << tag.GetName() << "'.\n";
            return false;
        }
    }
    c = p; // at ">"
    return true;
}

bool ParseString(nMetaTag& tag, const char*& c, const char* end)
{
    const char* start = c + 1;
    const char* close = FindStringEnd(start, end);
    if (close >= end)
    {
        Bv::Log::Out() << "[!] Mangled string declaration, metatag '" << tag.GetName() << "'.\n";
        return false;
    }
    const char* p = SkipBlanksAndComments(close + 1, end);
    if (p >= end)
    {
        Bv::Log::Out() << "[!] Unexpected EOF after string declaration, metatag '" << tag.GetName() << "'.\n";
        return false;
    }
    if (*p != '>')
    {
        Bv::Log::Out() << "[!] Unexpected trailing expression following string object, metatag '" << tag.GetName() << "'.\n";
        return false;
    }
    const size_t length = size_t(close - start);
    if (!std::memchr(start, '\\', length))
    {
        tag.GetValue().SetString(start, length);
        c = p;
        return true;
    }
    // A reused scratch buffer gives the text its terminator without an
    // allocation per string.
    thread_local std::string scratch;
    scratch.assign(start, length);
    // Backslash + "n" becomes a line feed; every other sequence stays.
    size_t to = 0;
    for (size_t from = 0; from < scratch.size(); ++from, ++to)
    {
        if (scratch[from] == '\\' && from + 1 < scratch.size() && scratch[from + 1] == 'n')
        {
            scratch[to] = '\n';
            ++from;
        }
        else
        {
            scratch[to] = scratch[from];
        }
    }
    scratch.resize(to);
    tag.GetValue().SetString(scratch.c_str());
    c = p;
    return true;
}

bool ParseNumber(nMetaTag& tag, const char*& c, const char* end)
{
    const char* tokenEnd = nullptr;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    const int plain = ParsePlainNmlNumber(c, end, tokenEnd, intValue, floatValue);
    if (plain == 0)
        tokenEnd = ScanNumberToken(c, end);
    // A child right after the number: the value is taken and the body loop
    // then reports the tag as incoherent ("<A=5<B>>").
    const bool incoherent = tokenEnd < end && *tokenEnd == '<';
    if (!incoherent && (tokenEnd >= end || *tokenEnd != '>'))
    {
        Bv::Log::Out() << "[!] Unexpected trailing expression following value, metatag '" << tag.GetName() << "'.\n";
        return false;
    }
    if (plain == 1)
        tag.GetValue().SetInt(int(intValue));
    else if (plain == 2)
        tag.GetValue().SetFloat(floatValue);
    else if (IsFloatToken(c, tokenEnd))
        tag.GetValue().SetFloat(ParseNmlFloat(c, tokenEnd));
    else
        tag.GetValue().SetInt(int(ParseNmlInt(c, tokenEnd)));
    c = tokenEnd;
    return true;
}

bool ParseValue(nMetaTag& tag, const char*& c, const char* end)
{
    const char ch = *c;
    if (ch == '=')
        return ParseBinary(tag, c, end);
    if (ch == '"')
        return ParseString(tag, c, end);
    if ((ch >= '0' && ch <= '9') || ch == '.' || ch == '-')
        return ParseNumber(tag, c, end);
    const size_t remaining = size_t(end - c);
    bool value = false;
    const char* after = nullptr;
    if (remaining >= 4 && std::memcmp(c, "True", 4) == 0)
    {
        value = true;
        after = c + 4;
    }
    else if (remaining >= 5 && std::memcmp(c, "False", 5) == 0)
    {
        after = c + 5;
    }
    if (!after)
    {
        Bv::Log::Out() << "[!] Unexpected '" << ch << "' in assignation, metatag '" << tag.GetName() << "'.\n";
        return false;
    }
    tag.GetValue().SetBool(value);
    const char* p = SkipBlanksAndComments(after, end);
    if (p < end && *p != '>')
    {
        Bv::Log::Out() << "[!] Unexpected trailing expression following value, metatag '" << tag.GetName() << "'.\n";
        return false;
    }
    c = p;
    return true;
}

bool ParseDirective(nMetaTag& tag, const char*& c, const char* end)
{
    const char* name = c + 1;
    const size_t remaining = size_t(end - name);
    if (remaining >= 7 && std::memcmp(name, "include", 7) == 0)
    {
        if (tag.GetType() != nVariant::TypeNone)
        {
            LogIncoherent(tag);
            return false;
        }
        const char* p = SkipBlanksAndComments(name + 7, end);
        if (p >= end || *p != '(')
        {
            Bv::Log::Out() << "[!] Mangled #include directive.\n";
            return false;
        }
        const char* pathStart = nullptr;
        const char* pathEnd = nullptr;
        for (;;)
        {
            ++p; // the "(" or a separator
            p = SkipBlanksAndComments(p, end);
            if (p >= end || *p != '"')
            {
                Bv::Log::Out() << "[!] Unexpected character in #include directive.\n";
                return false;
            }
            pathStart = p + 1;
            pathEnd = FindStringEnd(pathStart, end);
            if (pathEnd >= end)
            {
                Bv::Log::Out() << "[!] Mangled #include directive.\n";
                return false;
            }
            p = SkipBlanksAndComments(pathEnd + 1, end);
            if (p >= end)
            {
                Bv::Log::Out() << "[!] Mangled #include directive.\n";
                return false;
            }
            if (*p == ')')
                break;
        }
        const nString path(pathStart, int(pathEnd - pathStart));
        nMetaFile::IncludeInto(tag, path.GetText() ? path.GetText() : "");
        c = p + 1;
        return true;
    }
    if (remaining >= 6 && std::memcmp(name, "append", 6) == 0)
    {
        Bv::Log::Out() << "[!] Preprocessor directive #append deprecated.\n";
        c = name; // the tag then fails on the directive's name
        return true;
    }
    Bv::Log::Out() << "[!] Unknown preprocessor directive, metatag '" << tag.GetName() << "'.\n";
    return false;
}

} // namespace

bool nMetaTag::Parse(nMetaTag& tag, const char*& cursor, const char* end)
{
    if (!cursor || !end || cursor > end)
        return false;
    const char* c = cursor;
    const HeadResult head = ParseHead(tag, c, end);
    if (head == HeadResult::Failed)
        return false;
    if (head == HeadResult::Pure)
    {
        cursor = c;
        return true;
    }
    // Open tags, innermost last. Iterative so that nesting depth costs heap,
    // not stack; the depth is capped all the same.
    std::vector<nMetaTag*> open;
    open.reserve(16);
    open.push_back(&tag);
    while (!open.empty())
    {
        nMetaTag* current = open.back();
        c = SkipBlanks(c, end);
        if (c >= end)
        {
            Bv::Log::Out() << "[!] Mangled definition, metatag '" << current->GetName() << "'.\n";
            return false;
        }
        const char ch = *c;
        if (ch == '>')
        {
            ++c;
            open.pop_back();
            continue;
        }
        if (ch == '#')
        {
            if (!ParseDirective(*current, c, end))
                return false;
            continue;
        }
        if (current->GetType() != nVariant::TypeNone)
        {
            LogIncoherent(*current);
            return false;
        }
        if (ch == '<')
        {
            if (open.size() >= size_t(kMaxParseDepth))
            {
                Bv::Log::Out() << "[!] Tags nested deeper than " << int(kMaxParseDepth) << " levels in metatag '"
                      << current->GetName() << "'.\n";
                return false;
            }
            nMetaTag* child = NewChild(*current);
            if (!child)
                return false;
            const HeadResult childHead = ParseHead(*child, c, end);
            if (childHead == HeadResult::Failed)
                return false;
            if (childHead == HeadResult::Pure)
                continue;
            // Most bodies are one value and ">": read here, the child is
            // never pushed. Anything else takes the general loop with the
            // child open, exactly as if it had been pushed at once.
            const char* v = SkipBlanks(c, end);
            if (v < end && *v != '<' && *v != '>' && *v != '#')
            {
                c = v;
                if (!ParseValue(*child, c, end))
                    return false;
                c = SkipBlanks(c, end);
                if (c < end && *c == '>')
                {
                    ++c;
                    continue;
                }
            }
            open.push_back(child);
            continue;
        }
        if (!ParseValue(*current, c, end))
            return false;
    }
    cursor = c;
    return true;
}

// ---------------------------------------------------------------------------
// Writing NML

namespace {

// Appends to a std::string through a raw cursor: the text grows in large
// steps, and a tag's indent, name and value are stored directly instead of
// through one append call (with its capacity check) each. The string is cut
// to what was written when the sink goes away, whatever the outcome.
class TextSink
{
public:
    explicit TextSink(std::string& out) : m_out(out), m_used(out.size()) {}
    ~TextSink() { m_out.resize(m_used); }
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    // Room for at least count more characters, at the cursor.
    [[gnu::always_inline]] char* Reserve(size_t count)
    {
        if (m_out.size() - m_used < count)
            Grow(count);
        return m_out.data() + m_used;
    }
    // The cursor moves to end (inside the room last reserved).
    void Commit(char* end) { m_used = size_t(end - m_out.data()); }
    void Append(const char* text, size_t count)
    {
        char* p = Reserve(count);
        std::memcpy(p, text, count);
        m_used += count;
    }

private:
    [[gnu::noinline]] void Grow(size_t count)
    {
        // A step at a time, so the zeros a resize writes are still cached
        // when the text overwrites them; the string's own capacity grows
        // geometrically underneath.
        m_out.resize(m_used + count + kStep);
    }
    static constexpr size_t kStep = 128 * 1024;

    std::string& m_out;
    size_t m_used;
};

// A string reads back unchanged only when the reader's quote scan, with its
// backslash rule, runs exactly to the end of the text.
bool StringReadsBack(const char* text, size_t length)
{
    size_t i = 0;
    while (i < length)
    {
        if (text[i] == '\\')
            i += 2;
        else if (text[i] == '"')
            return false;
        else
            ++i;
    }
    return i == length;
}

// Whether any of eight bytes is at most '>' (only such bytes can end a
// name). The top bit is masked off before the addition, so no carry
// crosses from one byte into the next.
inline bool MayHoldNameStop(uint64_t word)
{
    constexpr uint64_t kEveryByte = 0x0101010101010101u;
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    const uint64_t shifted = (word & ~kHighBits) + (0x80 - ('>' + 1)) * kEveryByte;
    return (~(shifted | word) & kHighBits) != 0;
}

// Every character of the name is one the reader takes into a name.
bool NameReadsBack(const char* text, size_t length)
{
    // Names are short: two overlapping loads cover them, and only a name
    // with a byte up to '>' in it is looked at a character at a time.
    if (length >= 4 && length <= 16)
    {
        uint64_t first = 0, last = 0;
        if (length >= 8)
        {
            std::memcpy(&first, text, 8);
            std::memcpy(&last, text + length - 8, 8);
        }
        else
        {
            uint32_t a = 0, b = 0;
            std::memcpy(&a, text, 4);
            std::memcpy(&b, text + length - 4, 4);
            constexpr uint64_t kLetters = 0x4141414100000000u; // 'A's above
            first = a | kLetters;
            last = b | kLetters;
        }
        if (!MayHoldNameStop(first) && !MayHoldNameStop(last))
            return true;
    }
    unsigned stops = 0;
    for (size_t i = 0; i < length; ++i)
        stops |= kNameBytes.kind[static_cast<unsigned char>(text[i])] == 0 ? 1u : 0u;
    return stops == 0;
}

// Characters a tag's line needs besides its indent, name and value.
constexpr size_t kLineExtra = 8;
// Room for any float, int or bool value.
constexpr size_t kNumberRoom = 384;

bool WriteBinary(TextSink& out, const nMetaTag& tag, int encoding)
{
    const nVariant& value = tag.GetValue();
    const uint8_t* data = value.GetBinaryData();
    const uint32_t size = value.GetSize();
    if (!data)
    {
        Bv::Log::Out() << "[!] Tag '" << tag.GetName() << "' failed to allocate internal binary buffer.\n";
        return true;
    }
    const bool escaped = encoding == 1;
    const uint64_t encodedSize = escaped ? EncodeEscaped(data, size, nullptr, 0) : EncodeSixBit(data, size, nullptr, 0);
    char header[64];
    int headerLength = 0;
    header[headerLength++] = '=';
    headerLength += FormatNmlInt(header + headerLength, 20, int32_t(encodedSize));
    header[headerLength++] = ':';
    headerLength += FormatNmlInt(header + headerLength, 20, int32_t(size));
    if (escaped)
        header[headerLength++] = '@';
    header[headerLength++] = '\n';
    char* p = out.Reserve(size_t(headerLength) + encodedSize);
    std::memcpy(p, header, size_t(headerLength));
    p += headerLength;
    const uint64_t written = escaped ? EncodeEscaped(data, size, p, encodedSize) : EncodeSixBit(data, size, p, encodedSize);
    if (written != encodedSize)
        Bv::Log::Out() << "[*] Internal ASCII encoding inconsistency detected while processing tag '" << tag.GetName() << "'.\n";
    out.Commit(p + written);
    return true;
}

// The value part of a tag; the caller has written the "=" that precedes it.
bool WriteValue(TextSink& out, const nMetaTag& tag, int encoding)
{
    const nVariant& value = tag.GetValue();
    switch (value.GetType())
    {
    case nVariant::TypeFloat:
    {
        float f = 0.0f;
        value.GetFloat(f);
        if (!std::isfinite(f))
        {
            // "nan"/"inf" would not read back: write the nearest number.
            Bv::Log::Out() << "[*] Non-finite float in tag '" << tag.GetName() << "' written as "
                  << (std::isnan(f) ? "0" : (f > 0 ? "1e38" : "-1e38")) << ".\n";
            const char* text = std::isnan(f) ? "0.000000"
                               : f > 0       ? "100000000000000000000000000000000000000.000000"
                                             : "-100000000000000000000000000000000000000.000000";
            out.Append(text, std::strlen(text));
            return true;
        }
        char* p = out.Reserve(kNumberRoom);
        out.Commit(p + FormatNmlFloat(p, int(kNumberRoom), f));
        return true;
    }
    case nVariant::TypeBool:
    {
        bool b = false;
        value.GetBool(b);
        if (b)
            out.Append("True", 4);
        else
            out.Append("False", 5);
        return true;
    }
    case nVariant::TypeInt:
    {
        int i = 0;
        value.GetInt(i);
        char* p = out.Reserve(kNumberRoom);
        out.Commit(p + FormatNmlInt(p, int(kNumberRoom), i));
        return true;
    }
    case nVariant::TypeString:
    {
        const char* text = value.GetText();
        const size_t length = std::strlen(text);
        if (!StringReadsBack(text, length))
        {
            Bv::Log::Out() << "[!] String of tag '" << tag.GetName()
                  << "' holds a double quote or ends in a backslash and cannot be written.\n";
            return false;
        }
        char* p = out.Reserve(length + 2);
        *p++ = '"';
        std::memcpy(p, text, length);
        p += length;
        *p++ = '"';
        out.Commit(p);
        return true;
    }
    case nVariant::TypeBinary:
        return WriteBinary(out, tag, encoding);
    default:
        Bv::Log::Out() << "[!] No method to output tag '" << tag.GetName() << "' type.\n";
        return false;
    }
}

// Whether the tag contributes a value to its text (an empty binary does not).
bool HasWrittenValue(const nMetaTag& tag)
{
    const int type = tag.GetType();
    if (type == nVariant::TypeNone)
        return false;
    if (type == nVariant::TypeBinary)
        return tag.GetValue().GetSize() != 0;
    return true;
}

} // namespace

bool nMetaTag::Write(std::string& text, const nMetaTag& root, int encoding, unsigned depth)
{
    struct Frame
    {
        const nMetaTag* tag;
        TagNode* next; // next child to write
        unsigned depth;
    };
    std::vector<Frame> open;
    TextSink out(text);

    // Writes a tag's opening; pushes it when it has children to follow.
    auto begin = [&](const nMetaTag& tag, unsigned level) -> bool {
        const bool hasChildren = tag.HasChildren();
        const bool hasValue = HasWrittenValue(tag);
        const nString& name = tag.m_name;
        const size_t nameLength = name.HasText() ? size_t(name.GetLength()) : 0;
        if (nameLength == 0 && !hasChildren && !hasValue)
            return true; // an unnamed pure tag is not written at all
        if (!NameReadsBack(name.GetText(), nameLength))
        {
            Bv::Log::Out() << "[!] Tag name '" << name << "' holds characters NML cannot read back.\n";
            return false;
        }
        char* p = out.Reserve(level + nameLength + kLineExtra);
        std::memset(p, '\t', level);
        p += level;
        *p++ = '<';
        if (nameLength)
            std::memcpy(p, name.GetText(), nameLength);
        p += nameLength;
        if (hasChildren)
        {
            *p++ = '=';
            *p++ = '\n';
            out.Commit(p);
            open.push_back(Frame{&tag, tag.m_children.GetHead(), level});
            return true;
        }
        if (hasValue)
        {
            *p++ = '=';
            out.Commit(p);
            if (!WriteValue(out, tag, encoding))
                return false;
            p = out.Reserve(kLineExtra);
        }
        *p++ = '>';
        *p++ = '\n';
        out.Commit(p);
        return true;
    };

    if (!begin(root, depth))
        return false;
    while (!open.empty())
    {
        Frame& frame = open.back();
        if (frame.next)
        {
            const nMetaTag* child = frame.next->value;
            const unsigned level = frame.depth + 1;
            frame.next = frame.next->next;
            if (child && !begin(*child, level)) // may grow `open`; frame not used after
                return false;
            continue;
        }
        // Children done: a value held beside them follows, then ">".
        const nMetaTag& tag = *frame.tag;
        const unsigned level = frame.depth;
        open.pop_back();
        char* p = out.Reserve(level);
        std::memset(p, '\t', level);
        out.Commit(p + level);
        if (HasWrittenValue(tag) && !WriteValue(out, tag, encoding))
            return false;
        p = out.Reserve(kLineExtra);
        *p++ = '>';
        *p++ = '\n';
        out.Commit(p);
    }
    return true;
}

#pragma once
// One node of an NML tag tree: a name, a value (nVariant) and owned child
// tags. A tag with neither value nor children is a pure tag, one with children
// a node, one with a value a value tag.

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "core/nList.h"
#include "core/nString.h"
#include "core/nVariant.h"
#include "core/nWatchedObject.h"

// How a lookup treats an ill-formed path or a missing tag. A named choice
// rather than a bool, so no caller can pass the opposite sense by accident.
enum class nTagReport : uint8_t
{
    Quiet,         // say nothing, just return null
    ReportMissing, // log the path problem or the missing segment
};

// Which values a typed read of a tag takes.
enum class nTagKind : uint8_t
{
    Number, // a float, int or bool value, converted by value
    Exact,  // only a value of the kind read
};

// What a typed read does with a tag whose value it does not take.
enum class nTagMismatch : uint8_t
{
    Quiet,  // keep the field as it was, say nothing
    Report, // keep the field and log the tag's name (and owner, when given)
};

// The contract of one typed read. A missing tag always keeps the field: a
// reader that must report one looks the tag up with nTagReport::ReportMissing.
struct nTagRead
{
    nTagKind kind = nTagKind::Number;
    nTagMismatch mismatch = nTagMismatch::Quiet;
    const char* owner = nullptr; // the element named in a reported mismatch
};

class nMetaTag;

// Child-list nodes come from a per-thread pool, like the tags themselves;
// the first node of a tag made by new shares the tag's own block.
template <>
struct nListNodeMemory<nMetaTag*>
{
    static void* Allocate(std::size_t size, nMetaTag* const& tag) noexcept;
    static void Free(void* memory) noexcept;
};

class nMetaTag : public nWatchedObject
{
public:
    // Nesting deeper than this in a parsed text is refused: texts arrive over
    // the network, and every tree walk must stay bounded.
    static constexpr int kMaxParseDepth = 512;

    nMetaTag();
    explicit nMetaTag(const char* name);
    nMetaTag(const char* name, int value);
    nMetaTag(const char* name, unsigned int value); // stored as int
    nMetaTag(const char* name, bool value);
    nMetaTag(const char* name, float value);
    nMetaTag(const char* name, const char* text);
    nMetaTag(const char* name, const void* data, int size);
    ~nMetaTag()
    {
        // The members free the value and the name themselves.
        if (m_children.GetHead())
            DeleteChildren();
    }

    nMetaTag(const nMetaTag&) = delete;
    nMetaTag& operator=(const nMetaTag&) = delete;

    // Tags come from a per-thread free list carved from large blocks: a
    // document holds hundreds of thousands of them, and the general heap
    // made parsing and tearing down trees several times slower. Freed tags
    // are kept for reuse, never returned to the system. Running out of
    // memory gives null, never an exception.
    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory, std::size_t size) noexcept;
    static void operator delete(void* memory, const std::nothrow_t&) noexcept;

    // Children. A value tag refuses children (logged, null returned, the
    // child is not taken).
    nMetaTag* AddChild(nMetaTag* child);
    nMetaTag* AddChild(const char* name);
    nMetaTag* AddChild(const char* name, bool value);
    nMetaTag* AddChild(const char* name, int value);
    nMetaTag* AddChild(const char* name, unsigned int value);
    nMetaTag* AddChild(const char* name, float value);
    nMetaTag* AddChild(const char* name, const char* text);
    // A binary child named "Data".
    nMetaTag* AddDataChild(const void* data, int size);
    // The tag below root whose child list holds this tag, or null.
    nMetaTag* FindParent(nMetaTag* root);

    // Lookup by a colon-separated path ended by ";" ("PostProcess:Dof;").
    nMetaTag* GetTag(const char* path, nTagReport report = nTagReport::Quiet) const;
    nMetaTag* GetTypedTag(const char* path, int type, nTagReport report = nTagReport::Quiet) const;
    // Value of the tag at path when its kind is exactly the asked one.
    bool GetChildBool(const char* path, nTagReport report, bool defaultValue) const;
    float GetChildFloat(const char* path, nTagReport report, float defaultValue) const;
    int GetChildInt(const char* path, int defaultValue) const;
    nMetaTag* FindChild(const nString& name) const;

    // Typed reads of the tag's own value: field is set only when the value
    // is one the contract takes; otherwise it keeps what it held and false
    // is returned.
    bool ReadFloat(float& field, const nTagRead& read = {}) const;
    bool ReadInt(int& field, const nTagRead& read = {}) const;
    bool ReadBool(bool& field, const nTagRead& read = {}) const;
    // The same reads of the tag at path; a missing tag keeps the field.
    bool ReadChildFloat(const char* path, float& field, const nTagRead& read = {},
                        nTagReport lookup = nTagReport::Quiet) const;
    bool ReadChildInt(const char* path, int& field, const nTagRead& read = {},
                      nTagReport lookup = nTagReport::Quiet) const;
    bool ReadChildBool(const char* path, bool& field, const nTagRead& read = {},
                       nTagReport lookup = nTagReport::Quiet) const;
    bool HasName(const nString& name) const { return m_name == name; }
    // Truth of the tag's own value: non-zero float (NaN true), bool, non-zero int.
    bool GetBool() const;

    // Makes the value a float; children stay.
    void SetFloat(float value);

    // Deep copy, null when the first allocation fails.
    nMetaTag* Clone() const;
    void DeleteChildren();
    void Clear();
    static void Delete(nMetaTag* tag) { delete tag; }

    // Accessors.
    const nString& GetName() const { return m_name; }
    void SetName(const char* name) { m_name.AssignInto(name, nullptr, m_nameText, sizeof m_nameText); }
    void SetName(const char* text, const char* end) { m_name.AssignInto(text, end, m_nameText, sizeof m_nameText); }
    nVariant& GetValue() { return m_value; }
    const nVariant& GetValue() const { return m_value; }
    int GetType() const { return m_value.GetType(); }
    nList<nMetaTag*>& GetChildren() { return m_children; }
    const nList<nMetaTag*>& GetChildren() const { return m_children; }
    bool HasChildren() const { return m_children.GetCount() != 0; }

    // NML text. Parse reads exactly one tag starting at the first non-blank
    // character at cursor into tag (which must be empty); on success cursor
    // stands just past the tag's ">".
    static bool Parse(nMetaTag& tag, const char*& cursor, const char* end);
    // Appends the tag's NML text to out at the given depth (TABs).
    static bool Write(std::string& out, const nMetaTag& tag, int encoding, unsigned depth);

    // Path lookup over a list of tags (a tag's children or a document's
    // roots: both containers are plain tag lists).
    static nMetaTag* LookupPath(const nList<nMetaTag*>& container, const char* path, nTagReport report);

private:
    friend struct nListNodeMemory<nMetaTag*>;
    // True for the tag operator new has just made on this thread (its
    // memory is a block shared with a list node); false for tags on the
    // stack, inside other objects or made by anything else.
    static bool ClaimBlock(const nMetaTag* tag) noexcept;
    // The reader's way to a new empty child: the tag and its node made in
    // one block and linked at the end of parent's children (which must
    // accept children). Null when out of memory.
    struct InBlock
    {
    };
    explicit nMetaTag(InBlock) : m_inBlock(true) {}
    static nMetaTag* NewChild(nMetaTag& parent) noexcept;

    nList<nMetaTag*> m_children;
    nVariant m_value;
    nString m_name;
    // Short names (nearly all of them) live here rather than in a buffer of
    // their own: one allocation and one free less per tag.
    char m_nameText[15];
    bool m_inBlock = ClaimBlock(this);
};

// Detaches and destroys every tag of the list, first to last.
void DeleteMetaTagList(nList<nMetaTag*>& list);

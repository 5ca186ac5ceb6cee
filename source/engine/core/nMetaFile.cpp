/*
 * Holds an NML document as a list of owned root tags and converts it to and from text. Load reads
 * the whole file through Bv::FileAccess. Parse then checks the header tag and parses the roots one
 * after another. Write and Save go the other way, and Save builds the full text before it opens
 * the output. IncludeInto loads another file and moves its roots under a tag. It uses a
 * thread-local stack of open paths, which Load pushes around its Parse, to refuse cycles and
 * nesting that is too deep.
 */
#include "core/nMetaFile.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/FileAccess.h"
#include "core/Log.h"
#include "core/NmlText.h"

namespace {

using TagNode = nList<nMetaTag*>::Node;

// Files being read on this thread, outermost first: "#include" refuses a
// file that is already open (a cycle) and nesting beyond the depth limit.
thread_local std::vector<std::string> t_openFiles;

// The scope pushes on construction and pops on destruction, so the stack is unwound on every
// return from Load after the push, including a parse failure.
struct OpenFileScope
{
    explicit OpenFileScope(const char* path) { t_openFiles.emplace_back(path); }
    ~OpenFileScope() { t_openFiles.pop_back(); }
};

} // namespace

// Binary values are written escaped unless SetBinaryEncoding changes it.
nMetaFile::nMetaFile() : m_binaryEncoding(EncodingEscaped) {}

nMetaFile::~nMetaFile() { Clear(); }

void nMetaFile::Clear()
{
    // Clears the path as well as the tags, unlike DeleteRoots.
    DeleteMetaTagList(m_roots);
    m_path.Clear();
}

nMetaTag* nMetaFile::AddRoot(nMetaTag* tag)
{
    if (!tag)
        return nullptr;
    // If linking fails, null is returned without deleting the tag, so the caller still owns it.
    if (!m_roots.InsertAfter(tag, nullptr))
        return nullptr;
    return tag;
}

namespace {
// Takes ownership of a freshly allocated tag. A null from the nothrow allocation passes straight
// through, and a tag the list refuses is deleted here.
nMetaTag* AdoptRoot(nMetaFile& file, nMetaTag* tag)
{
    if (!tag)
        return nullptr;
    if (!file.AddRoot(tag))
    {
        delete tag;
        return nullptr;
    }
    return tag;
}
} // namespace

nMetaTag* nMetaFile::AddRoot(const char* name) { return AdoptRoot(*this, new (std::nothrow) nMetaTag(name)); }
nMetaTag* nMetaFile::AddRoot(const char* name, bool value) { return AdoptRoot(*this, new (std::nothrow) nMetaTag(name, value)); }
nMetaTag* nMetaFile::AddRoot(const char* name, int value) { return AdoptRoot(*this, new (std::nothrow) nMetaTag(name, value)); }
nMetaTag* nMetaFile::AddRoot(const char* name, float value) { return AdoptRoot(*this, new (std::nothrow) nMetaTag(name, value)); }
nMetaTag* nMetaFile::AddRoot(const char* name, const char* text) { return AdoptRoot(*this, new (std::nothrow) nMetaTag(name, text)); }
nMetaTag* nMetaFile::AddRoot(const char* name, const void* data, int size)
{
    return AdoptRoot(*this, new (std::nothrow) nMetaTag(name, data, size));
}

bool nMetaFile::RemoveRoot(nMetaTag* tag)
{
    if (!tag)
        return false;
    TagNode* node = m_roots.Find(tag);
    if (!node)
        return false;
    m_roots.RemoveNode(node); // a plain list: the tag itself lives on
    return true;
}

void nMetaFile::CopyRootsFrom(const nMetaFile& source)
{
    if (&source == this)
        return; // would destroy what it is about to copy
    // Existing roots are destroyed first. Each source root is deep-copied with Clone; a null clone
    // is skipped, and a clone that cannot be linked is deleted.
    DeleteMetaTagList(m_roots);
    for (TagNode* node = source.m_roots.GetHead(); node; node = node->next)
    {
        if (!node->value)
            continue;
        nMetaTag* copy = node->value->Clone();
        if (copy && !m_roots.InsertAfter(copy, nullptr))
            delete copy;
    }
}

nMetaFile* nMetaFile::Clone() const
{
    nMetaFile* copy = new (std::nothrow) nMetaFile();
    if (!copy)
        return nullptr;
    // The path is copied only when it is non-empty.
    if (!m_path.IsTextEmpty())
        copy->m_path = m_path;
    copy->m_binaryEncoding = m_binaryEncoding;
    copy->CopyRootsFrom(*this);
    return copy;
}

nMetaTag* nMetaFile::GetTag(const char* path, nTagReport report) const { return nMetaTag::LookupPath(m_roots, path, report); }

// ---------------------------------------------------------------------------
// Reading

bool nMetaFile::Parse(const char* text, int length, nMetaFile& file)
{
    // Roots are dropped before the input is checked, so any failure leaves the document without
    // roots. The path is not touched.
    file.DeleteRoots();
    if (!text || length < 0)
        return false;
    const char* cursor = text;
    const char* end = text + length;
    // The first tag is the header. It is parsed into a local and never becomes a root.
    nMetaTag header;
    if (!nMetaTag::Parse(header, cursor, end))
    {
        Bv::Log::Error() << "Invalid metafile.\n";
        return false;
    }
    if (header.GetName() != "Version" && header.GetName() != "NML")
    {
        Bv::Log::Error() << "Unknown metafile variant.\n";
        return false;
    }
    const nVariant& version = header.GetValue();
    // A newer version only warns and parsing goes on: a float header of 1.0 passes silently, 1.5
    // warns, an int 2 warns, and a header of any other type warns.
    if (version.GetType() == nVariant::TypeFloat)
    {
        float value = 0.0f;
        version.GetFloat(value);
        if (value > 1.0f)
            Bv::Log::Warning() << "Newer version NML header found (" << value << ">" << 1 << ").\n";
    }
    else if (version.GetType() == nVariant::TypeInt)
    {
        int value = 0;
        version.GetInt(value);
        if (value > 1)
            Bv::Log::Warning() << "Newer version NML header found (" << value << ">" << 1 << ").\n";
    }
    else
    {
        Bv::Log::Warning() << "Unknown NML header version identification method.\n";
    }
    // Skipping after each tag lets the loop end cleanly on trailing blanks or comments instead of
    // trying to parse an empty root.
    cursor = SkipBlanksAndComments(cursor, end);
    while (cursor < end)
    {
        // The root is linked before it is parsed, so a failure returns false with the roots parsed
        // so far, and this partly filled one, still in the document.
        nMetaTag* root = file.AddRoot(new (std::nothrow) nMetaTag());
        if (!root)
            return false;
        if (!nMetaTag::Parse(*root, cursor, end))
            return false;
        cursor = SkipBlanksAndComments(cursor, end);
    }
    return true;
}

void nMetaFile::DeleteRoots() { DeleteMetaTagList(m_roots); }

bool nMetaFile::Load(const char* path, nMetaFile& file, bool reportMissing)
{
    if (!path)
        return false;
    std::unique_ptr<char[]> text;
    int64_t size = 0;
    // Even a missing or unreadable file empties the document.
    file.DeleteRoots();
    if (!Bv::FileAccess::LoadWholeFile(path, text, size, reportMissing))
        return false;
    // Parse takes an int length, so a file over 0x7fffffff bytes is refused rather than truncated
    // by the cast.
    if (size > 0x7fffffff)
    {
        Bv::Log::Error() << "NML file '" << path << "' is too large.\n";
        return false;
    }
    // The path is pushed only around Parse, so an "#include" met while this file is parsed sees it
    // as open.
    OpenFileScope scope(path);
    if (!Parse(text.get(), int(size), file))
        return false;
    // The path is recorded only after a successful parse.
    file.m_path = path;
    return true;
}

bool nMetaFile::IncludeInto(nMetaTag& tag, const char* path)
{
    // Depth is the count of files already open, so with 16 open a further include is refused.
    // Paths are compared as exact strings, so two spellings of one file are not matched.
    bool refused = int(t_openFiles.size()) >= kMaxIncludeDepth;
    for (const std::string& open : t_openFiles)
    {
        if (open == path)
            refused = true;
    }
    // A local document, so anything left in it is destroyed on return.
    nMetaFile included;
    if (refused || !Load(path, included, true))
    {
        Bv::Log::Error() << "Failed to include external metafile '" << path << "'.\n";
        return false;
    }
    // Each root is detached before AddChild, so the destructor of included cannot delete a moved
    // tag. Roots move in list order from the head, and one that AddChild refuses is deleted here.
    while (TagNode* node = included.m_roots.GetHead())
    {
        nMetaTag* root = node->value;
        included.m_roots.RemoveNode(node);
        if (!root)
            continue;
        if (!tag.AddChild(root))
        {
            Bv::Log::Error() << "Could not relink root tag from included metafile.\n";
            delete root;
        }
    }
    // Returns true even if some roots could not be relinked.
    return true;
}

nMetaFile* nMetaFile::CreateFromFile(const char* path)
{
    nMetaFile* file = new (std::nothrow) nMetaFile();
    if (!file)
    {
        Bv::Log::Error() << "Failed to allocate file.\n";
        return nullptr;
    }
    if (!Load(path, *file, true))
    {
        delete file;
        return nullptr;
    }
    return file;
}

bool nMetaFile::IsNMLFile(const char* path)
{
    // Only the first bytes are compared, with no whitespace skipped: "<Version=" needs all 9
    // bytes, while "<NML=" needs the first 5.
    Bv::FileAccess* access = Bv::FileAccess::GetCurrent();
    Bv::FileAccess::Handle handle = access->Open(path, Bv::FileAccess::ModeRead);
    if (!handle)
        return false;
    // The buffer is zeroed so a short read cannot compare stale bytes.
    char head[9] = {};
    const int64_t got = access->Read(handle, head, 9);
    access->Close(handle);
    if (got >= 9 && std::memcmp(head, "<Version=", 9) == 0)
        return true;
    return got >= 5 && std::memcmp(head, "<NML=", 5) == 0;
}

// ---------------------------------------------------------------------------
// Writing

bool nMetaFile::Write(std::string& out, const nMetaFile& file)
{
    // The header is always written as Version 1.0, whatever header was read.
    out.append("<Version=1.0>\n");
    for (TagNode* node = file.m_roots.GetHead(); node; node = node->next)
    {
        // Null root entries are skipped. The first tag that fails aborts, leaving the text
        // appended so far in out.
        if (node->value && !nMetaTag::Write(out, *node->value, file.m_binaryEncoding, 0))
            return false;
    }
    return true;
}

bool nMetaFile::Save(const char* path, const nMetaFile& file)
{
    if (!path)
        return false;
    // The whole text is built first: a tree that cannot be written leaves
    // any existing file untouched instead of truncating it.
    std::string text;
    if (!Write(text, file))
        return false;
    Bv::FileAccess* access = Bv::FileAccess::GetCurrent();
    Bv::FileAccess::Handle handle = access->Open(path, Bv::FileAccess::ModeWrite);
    if (!handle)
    {
        Bv::Log::Error() << "Failed to open nml output '" << path << "'.\n";
        return false;
    }
    // Succeeds only when every byte is written. A short write returns false without a log line,
    // unlike a failed open.
    const int64_t written = access->Write(handle, text.data(), int64_t(text.size()));
    access->Close(handle);
    return written == int64_t(text.size());
}

#include "platform/io/CFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Log.h"

namespace Bv {
namespace IO {

namespace {

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
    {
        if (FoldAscii(*a) != FoldAscii(*b))
            return false;
    }
    return *a == *b;
}

std::string Join(const std::string& base, const std::string& rest)
{
    if (base.empty())
        return rest.empty() ? std::string(".") : rest;
    if (rest.empty())
        return base;
    if (base.back() == '/')
        return base + rest;
    return base + "/" + rest;
}

void SplitComponents(const std::string& text, std::vector<std::string>& parts)
{
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.emplace_back(text, start, end - start);
        start = end + 1;
    }
}

// The entry of folder whose name equals name ignoring ASCII case; the
// smallest such name when several do, so the choice never depends on the
// order the system lists them in.
bool FindFolded(const std::string& folder, const std::string& name, std::string& found)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    bool any = false;
    while (dirent* entry = readdir(dir))
    {
        if (!EqualsIgnoringCase(entry->d_name, name.c_str()))
            continue;
        if (!any || std::strcmp(entry->d_name, found.c_str()) < 0)
            found = entry->d_name;
        any = true;
    }
    closedir(dir);
    return any;
}

// Walks the components from base, taking each exact name when it exists and
// a case-folded match otherwise.
bool ResolveComponents(const std::string& base, const std::string& rest, std::string& native)
{
    std::string exact = Join(base, rest);
    struct stat info;
    if (stat(exact.c_str(), &info) == 0)
    {
        native = exact;
        return true;
    }
    std::vector<std::string> parts;
    SplitComponents(rest, parts);
    std::string current = base;
    for (const std::string& part : parts)
    {
        std::string candidate = Join(current, part);
        if (lstat(candidate.c_str(), &info) != 0)
        {
            std::string folded;
            if (!FindFolded(current, part, folded))
                return false;
            candidate = Join(current, folded);
        }
        current = candidate;
    }
    if (stat(current.c_str(), &info) != 0)
        return false;
    native = current;
    return true;
}

std::atomic<uint32_t> g_tempCounter{0};
std::atomic<CFile::SyncFunction> g_sync{&::fsync};

// Makes the rename itself survive a power cut; the new content is safe
// already, so a failure here does not fail the save.
void SyncFolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)g_sync.load()(fd);
    ::close(fd);
}

constexpr int kNotRegular = -2;

// The descriptor of a regular file opened for reading; -1 when it cannot be
// opened, kNotRegular (with a line) when it is something else. Opened
// without blocking first: a FIFO or a device would otherwise hold the open
// until a writer or the hardware answers, and with it whatever thread (and
// quit) is waiting on the load.
int OpenRegularForRead(const std::string& native, const char* path, struct stat& info)
{
    const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &info) != 0)
    {
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode))
    {
        // Folders are probed as paths often enough to stay quiet.
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        if (!folder)
            Log::Warning() << "Failed to open '" << path << "': not a regular file.\n";
        return kNotRegular;
    }
    // Reads of a regular file never block; the flag goes only so the
    // stream behaves as one opened the ordinary way.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

CFile::SyncFunction CFile::SetSyncFunction(SyncFunction sync)
{
    return g_sync.exchange(sync ? sync : &::fsync);
}

CFile::CFile(const char* root)
{
    SetRoot(root);
}

void CFile::SetRoot(const char* folder)
{
    m_root = folder;
    m_rootText = folder ? folder : "";
    for (char& c : m_rootText)
    {
        if (c == '\\')
            c = '/';
    }
    while (m_rootText.size() > 1 && m_rootText.back() == '/')
        m_rootText.pop_back();
}

bool CFile::Split(const char* path, std::string& base, std::string& rest) const
{
    std::string text = path ? path : "";
    for (char& c : text)
    {
        if (c == '\\')
            c = '/';
    }
    std::vector<std::string> parts;
    SplitComponents(text, parts);
    std::vector<std::string> kept;
    bool rooted = !m_rootText.empty();
    for (std::string& part : parts)
    {
        if (part == ".")
            continue;
        if (part == ".." && rooted)
        {
            // Climbing above the root would leave the folder this driver serves.
            if (kept.empty())
                return false;
            kept.pop_back();
            continue;
        }
        kept.push_back(std::move(part));
    }
    rest.clear();
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (i)
            rest += '/';
        rest += kept[i];
    }
    if (rooted)
        base = m_rootText;
    else
        base = (!text.empty() && text[0] == '/') ? "/" : "";
    return true;
}

bool CFile::ResolveExisting(const char* path, std::string& native) const
{
    std::string base, rest;
    if (!path || !Split(path, base, rest))
        return false;
    return ResolveComponents(base, rest, native);
}

bool CFile::ResolveForWrite(const char* path, std::string& native) const
{
    std::string base, rest;
    if (!path || !Split(path, base, rest) || rest.empty())
        return false;
    size_t slash = rest.rfind('/');
    std::string folderRest = slash == std::string::npos ? std::string() : rest.substr(0, slash);
    std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    if (name == "..")
        return false;
    std::string folder = base;
    if (!folderRest.empty() && !ResolveComponents(base, folderRest, folder))
        return false;
    struct stat info;
    if (!folder.empty() && (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
        return false;
    std::string candidate = folder.empty() ? name : Join(folder, name);
    if (lstat(candidate.c_str(), &info) != 0)
    {
        std::string folded;
        if (FindFolded(folder, name, folded))
            candidate = folder.empty() ? folded : Join(folder, folded);
    }
    native = candidate;
    return true;
}

nString& CFile::ToNativePath(nString& out, const char* path)
{
    std::string native;
    if (ResolveExisting(path, native))
    {
        out = native.c_str();
        return out;
    }
    std::string base, rest;
    if (!Split(path, base, rest))
    {
        out.Clear();
        return out;
    }
    if (base.empty())
        out = path; // no root: the path as it was given
    else
        out = Join(base, rest).c_str();
    return out;
}

nString& CFile::FromNativePath(nString& out, const char* nativePath)
{
    std::string text = nativePath ? nativePath : "";
    for (char& c : text)
    {
        if (c == '\\')
            c = '/';
    }
    size_t length = m_rootText.size();
    bool under = length > 0 && text.size() >= length;
    for (size_t i = 0; under && i < length; ++i)
        under = FoldAscii(text[i]) == FoldAscii(m_rootText[i]);
    // A root "/data" must not claim "/database": only whole folder names match.
    if (under && text.size() > length && m_rootText.back() != '/' && text[length] != '/')
        under = false;
    if (under)
        out = text.c_str() + length;
    else
        out = nativePath;
    return out;
}

Handle* CFile::Open(const char* path, OpenMode mode)
{
    if (!path)
        return nullptr;
    if (mode == OpenRead)
    {
        // The exact name is tried by opening it straight away, which saves a
        // stat on the common path; when that fails the full resolution runs
        // as it always did (case-folded names included).
        std::string base, rest;
        if (!Split(path, base, rest))
            return nullptr;
        const std::string exact = Join(base, rest);
        struct stat info;
        int fd = OpenRegularForRead(exact, path, info);
        if (fd == kNotRegular)
            return nullptr;
        if (fd < 0)
        {
            std::string native;
            if (!ResolveComponents(base, rest, native))
                return nullptr;
            fd = OpenRegularForRead(native, path, info);
            if (fd < 0)
                return nullptr;
        }
        FILE* stream = fdopen(fd, "rb");
        if (!stream)
        {
            ::close(fd);
            return nullptr;
        }
        CFileHandle* handle = new CFileHandle(this);
        handle->AdoptStream(stream);
        handle->m_openSize = info.st_size;
        return handle;
    }

    std::string target;
    if (!ResolveForWrite(path, target))
        return nullptr;
    struct stat info;
    bool exists = stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode))
        return nullptr;
    // Write beside the target, so the final rename stays on one file system.
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temp = target + ".~" + std::to_string(getpid()) + "-" + std::to_string(g_tempCounter.fetch_add(1));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return nullptr;
    }
    if (fd < 0)
        return nullptr;
    if (exists)
        (void)fchmod(fd, info.st_mode & 07777);
    FILE* stream = fdopen(fd, "wb");
    if (!stream)
    {
        ::close(fd);
        ::unlink(temp.c_str());
        return nullptr;
    }
    CFileHandle* handle = new CFileHandle(this);
    handle->AdoptStream(stream);
    handle->m_writing = true;
    handle->m_target = std::move(target);
    handle->m_temp = std::move(temp);
    return handle;
}

bool CFileHandle::Finish()
{
    if (!m_stream)
        return m_committed;
    if (!m_writing)
    {
        m_stream.reset();
        m_committed = true;
        return true;
    }
    // Closed by hand: a failing close means the bytes may not have landed.
    FILE* stream = m_stream.release();
    bool ok = !m_failed && std::fflush(stream) == 0 && !std::ferror(stream);
    // Renaming before the bytes are on the disk could leave, after a power
    // cut, the target naming an empty file and the old content gone.
    ok = ok && g_sync.load()(fileno(stream)) == 0;
    ok = (std::fclose(stream) == 0) && ok;
    if (ok && std::rename(m_temp.c_str(), m_target.c_str()) == 0)
    {
        SyncFolderOf(m_target);
        m_committed = true;
        return true;
    }
    ::unlink(m_temp.c_str());
    return false;
}

void CFileHandle::AdoptStream(FILE* stream)
{
    // Our own buffer: otherwise the first read or write asks the system for
    // the block size (one more call per file) and allocates one.
    m_stream.reset(stream);
    std::setvbuf(stream, m_buffer, _IOFBF, sizeof(m_buffer));
}

int32_t CFileHandle::GetSize()
{
    // A read handle asks the descriptor: one fstat instead of four seeks.
    // Written data may still sit in the stream's buffer, so write handles
    // keep the seek-based answer, which flushes it.
    if (!m_stream || m_writing || !GetDriver())
        return Handle::GetSize();
    const int64_t openSize = m_openSize;
    m_openSize = -1;
    if (openSize >= 0)
        return openSize > INT32_MAX ? -1 : int32_t(openSize);
    struct stat info;
    if (fstat(fileno(m_stream.get()), &info) != 0)
        return Handle::GetSize();
    return info.st_size > INT32_MAX ? -1 : int32_t(info.st_size);
}

CFileHandle::~CFileHandle()
{
    Finish();
}

void CFile::Close(Handle* handle)
{
    if (handle)
        static_cast<CFileHandle*>(handle)->Finish();
}

bool CFile::Delete(const char* path)
{
    std::string native;
    if (!ResolveExisting(path, native))
        return false;
    struct stat info;
    if (stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return ::unlink(native.c_str()) == 0;
}

int32_t CFile::Tell(Handle* handle)
{
    FILE* stream = handle ? static_cast<CFileHandle*>(handle)->Use() : nullptr;
    if (!stream)
        return -1;
    off_t position = ftello(stream);
    // Beyond what the i32 interface can express there is no usable position.
    return (position < 0 || position > INT32_MAX) ? -1 : int32_t(position);
}

int32_t CFile::Seek(Handle* handle, int32_t offset, SeekOrigin origin)
{
    FILE* stream = handle ? static_cast<CFileHandle*>(handle)->Use() : nullptr;
    if (!stream)
        return -1;
    int whence;
    switch (origin)
    {
    case SeekSet: whence = SEEK_SET; break;
    case SeekCurrent: whence = SEEK_CUR; break;
    case SeekEnd: whence = SEEK_END; break;
    default: return -1;
    }
    return fseeko(stream, off_t(offset), whence) == 0 ? 0 : -1;
}

int32_t CFile::Read(Handle* handle, void* buffer, int32_t size)
{
    FILE* stream = handle ? static_cast<CFileHandle*>(handle)->Use() : nullptr;
    if (!stream || !buffer || size <= 0)
        return 0;
    return int32_t(std::fread(buffer, 1, size_t(size), stream));
}

int32_t CFile::Write(Handle* handle, const void* data, int32_t size)
{
    CFileHandle* file = static_cast<CFileHandle*>(handle);
    FILE* stream = file ? file->Use() : nullptr;
    if (!stream || !data || size <= 0)
        return 0;
    size_t written = std::fwrite(data, 1, size_t(size), stream);
    if (written != size_t(size))
        file->m_failed = true;
    return int32_t(written);
}

} // namespace IO
} // namespace Bv

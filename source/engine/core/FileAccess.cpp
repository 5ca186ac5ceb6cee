/*
 * Supplies the POSIX default behind the FileAccess interface, used whenever no other
 * implementation is installed, plus a whole-file loader that goes through whichever implementation
 * is current. Handles carry the descriptor plus one, so null always means failure. LoadWholeFile
 * opens the file and asks for its size. If the size is known it reads it in one call; otherwise it
 * grows a buffer until Read returns zero. Either way it adds an uncounted zero terminator and
 * closes the file on every path after a successful open.
 */
#include "core/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>

#include "core/Log.h"

namespace Bv {
namespace {

// Plain POSIX files, used until the file system installs its own access.
class PosixFileAccess final : public FileAccess
{
public:
    Handle Open(const char* path, Mode mode) override
    {
        if (!path || !*path)
            return nullptr;
        // Write mode creates the file with mode 0644 (minus the umask) and truncates it. O_CLOEXEC
        // keeps the descriptor out of programs started with exec.
        const int flags = (mode == ModeWrite) ? (O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC);
        const int fd = ::open(path, flags, 0644);
        if (fd < 0)
            return nullptr;
        // Store fd + 1 so that descriptor 0 is not mistaken for failure.
        return reinterpret_cast<Handle>(static_cast<intptr_t>(fd) + 1);
    }

    int64_t Read(Handle file, void* buffer, int64_t size) override
    {
        const int fd = Fd(file);
        int64_t done = 0;
        // read may return fewer bytes than asked, so it loops. EINTR retries, and end of file
        // stops early, so a short count means the file ended rather than an error.
        while (done < size)
        {
            const ssize_t got = ::read(fd, static_cast<char*>(buffer) + done, size_t(size - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }

    int64_t Write(Handle file, const void* data, int64_t size) override
    {
        const int fd = Fd(file);
        int64_t done = 0;
        while (done < size)
        {
            const ssize_t put = ::write(fd, static_cast<const char*>(data) + done, size_t(size - done));
            if (put < 0 && errno == EINTR)
                continue;
            // A zero return from write counts as failure, so the loop cannot spin forever without
            // progress.
            if (put <= 0)
                return -1;
            done += put;
        }
        return done;
    }

    int64_t GetSize(Handle file) override
    {
        struct stat info;
        // Only regular files report a size. Pipes and devices give -1, which sends LoadWholeFile
        // down its chunked path.
        if (::fstat(Fd(file), &info) != 0 || !S_ISREG(info.st_mode))
            return -1;
        return int64_t(info.st_size);
    }

    void Close(Handle file) override
    {
        if (file)
            ::close(Fd(file));
    }

private:
    // Reverses the plus-one encoding; a null handle becomes -1, which POSIX calls reject with
    // EBADF.
    static int Fd(Handle file) { return int(reinterpret_cast<intptr_t>(file) - 1); }
};

PosixFileAccess g_posixAccess;
std::atomic<FileAccess*> g_current{nullptr};

} // namespace

FileAccess* FileAccess::GetCurrent()
{
    FileAccess* access = g_current.load(std::memory_order_acquire);
    // Acquire pairs with the release store in SetCurrent, so an implementation's setup is visible
    // before it is used.
    return access ? access : &g_posixAccess;
}

void FileAccess::SetCurrent(FileAccess* access) { g_current.store(access, std::memory_order_release); }

bool FileAccess::LoadWholeFile(const char* path, std::unique_ptr<char[]>& data, int64_t& size, bool report)
{
    data.reset();
    size = 0;
    FileAccess* access = GetCurrent();
    Handle file = access->Open(path, ModeRead);
    if (!file)
    {
        if (report)
            Log::Warning() << "Failed to open '" << (path ? path : "") << "'.\n";
        return false;
    }
    const int64_t expected = access->GetSize(file);
    if (expected >= 0)
    {
        // One extra byte holds the terminator: a 10-byte file allocates 11 bytes and sets data[10]
        // to zero.
        data.reset(new (std::nothrow) char[size_t(expected) + 1]);
        if (!data)
        {
            Log::Warning() << "Failed to allocate memory to load '" << path << "'.\n";
            access->Close(file);
            return false;
        }
        const int64_t got = access->Read(file, data.get(), expected);
        access->Close(file);
        // A short read, such as from a file that shrank after GetSize, fails the load and frees
        // the buffer.
        if (got != expected)
        {
            data.reset();
            return false;
        }
        data[size_t(expected)] = 0;
        size = expected;
        return true;
    }
    // Size unknown (a pipe, a network stream): read in growing chunks.
    int64_t capacity = 0, used = 0;
    std::unique_ptr<char[]> buffer;
    for (;;)
    {
        // One byte always stays spare for the terminator. The first buffer is 65536 bytes and each
        // read asks for at most capacity - used - 1, so the buffer doubles to 131072 once used
        // reaches 65535.
        if (used + 1 >= capacity)
        {
            const int64_t grown = capacity ? capacity * 2 : 65536;
            std::unique_ptr<char[]> bigger(new (std::nothrow) char[size_t(grown)]);
            if (!bigger)
            {
                Log::Warning() << "Failed to allocate memory to load '" << path << "'.\n";
                access->Close(file);
                return false;
            }
            if (used)
                std::copy(buffer.get(), buffer.get() + used, bigger.get());
            buffer = std::move(bigger);
            capacity = grown;
        }
        const int64_t got = access->Read(file, buffer.get() + used, capacity - used - 1);
        if (got < 0)
        {
            access->Close(file);
            return false;
        }
        if (got == 0)
            break;
        used += got;
    }
    access->Close(file);
    buffer[size_t(used)] = 0;
    data = std::move(buffer);
    size = used;
    return true;
}

} // namespace Bv

#include "script/api/FileBindings.h"

#include <memory>
#include <string>

#include <sqstdblob.h>

#include "core/nArray.h"
#include "platform/Platform.h"
#include "platform/io/FileSystem.h"
#include "platform/io/Handle.h"
#include "script/NativeFunction.h"
#include "script/nSquirrelVM.h"

namespace {

using Bv::IO::FileSystem;
using Bv::IO::Handle;

FileSystem* Files()
{
    return Bv::Platform::Get()->GetFileSystem();
}

// The path fills the text as an argument, whatever it holds.
NativeFailure FailWithPath(const char* before, const char* path)
{
    return NativeFailure{std::string(before) + path + "'."};
}

NativeFailure FailedToOpen(const char* path)
{
    return FailWithPath("Failed to open file '", path);
}

// The file runs with the root table as its environment. Compile and run-time
// errors go to the VM's hooks and still count as run; a file that includes
// itself stops at the VM's bound on nested entries.
NativeResult<void> Include(NativeCallContext& ctx, const char* path)
{
    nSquirrelVM* vm = nSquirrelVM::FromSquirrel(ctx.GetVM());
    nArray<char> text;
    if (!vm || !Files()->LoadFile(text, path, true) || text.GetCount() == 0)
        return FailWithPath("Failed to include script '", path);
    vm->ExecuteBuffer(text.GetData(), int32_t(text.GetCount()), nullptr, path);
    return {};
}

bool FileExists(const char* path)
{
    return Files()->Exists(path);
}

NativeResult<NativePushed> FileReadAsBlob(NativeCallContext& ctx, const char* path)
{
    std::unique_ptr<Handle> handle(Files()->Open(path, Bv::IO::OpenRead));
    if (!handle)
        return FailedToOpen(path);
    const int32_t size = handle->GetSize();
    HSQUIRRELVM vm = ctx.GetVM();
    const SQInteger top = sq_gettop(vm);
    SQUserPointer buffer = size >= 0 ? sqstd_createblob(vm, size) : nullptr;
    if (sq_gettop(vm) != top + 1 || (!buffer && size > 0))
    {
        sq_settop(vm, top);
        return NativeFail("Failed to create allocate blob memory.");
    }
    // A short read would hand out a blob with bytes the file never held.
    if (size > 0 && handle->Read(buffer, size) != size)
    {
        sq_settop(vm, top);
        return FailedToOpen(path);
    }
    return NativePushed{1};
}

// Every byte written and the new content stored in place of the old, or the
// old file kept whole.
bool WriteWhole(const char* path, const void* data, uint64_t size, bool& opened)
{
    std::unique_ptr<Handle> handle(Files()->Open(path, Bv::IO::OpenWrite));
    opened = handle != nullptr;
    if (!handle)
        return false;
    const bool written = FileSystem::WriteAll(*handle, data, size);
    return handle->Commit() && written;
}

NativeResult<void> FileWriteFromBlob(const char* path, NativeArg blob)
{
    SQUserPointer data = nullptr;
    if (SQ_FAILED(sqstd_getblob(blob.vm, blob.index, &data)))
        return NativeFail("Invalid blob argument.");
    const SQInteger size = sqstd_getblobsize(blob.vm, blob.index);
    bool opened = false;
    if (!WriteWhole(path, data, uint64_t(size < 0 ? 0 : size), opened))
        return opened ? FailWithPath("An error occurred while writing blob to file '", path) : FailedToOpen(path);
    return {};
}

NativeResult<void> FileWriteFromString(const char* path, NativeArg text)
{
    const SQChar* bytes = nullptr;
    sq_getstring(text.vm, text.index, &bytes);
    const SQInteger size = sq_getsize(text.vm, text.index);
    bool opened = false;
    if (!WriteWhole(path, bytes, uint64_t(size < 0 ? 0 : size), opened))
        return opened ? FailWithPath("An error occurred while writing string to file '", path) : FailedToOpen(path);
    return {};
}

const NativeFunctionRow kNatives[] = {
    Native<Include>("Include", ".s"),
    Native<Include>("Import", ".s"),
    Native<FileExists>("FileExists", ".s"),
    Native<FileReadAsBlob>("FileReadAsBlob", ".s"),
    Native<FileWriteFromBlob>("FileWriteFromBlob", ".s."),
    Native<FileWriteFromString>("FileWriteFromString", ".ss"),
};

} // namespace

void RegisterFileBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kNatives);
}

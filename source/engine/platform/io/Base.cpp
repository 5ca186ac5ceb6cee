/*
 * Supplies the default path conversions, which just copy the path, and LoadFile, which opens a
 * file on this driver, reads all of it into out and deletes the handle.
 */
#include "platform/io/Base.h"

#include "platform/io/Handle.h"

namespace Bv {
namespace IO {

nString& Base::ToNativePath(nString& out, const char* path)
{
    out = path;
    return out;
}

nString& Base::FromNativePath(nString& out, const char* nativePath)
{
    out = nativePath;
    return out;
}

bool Base::LoadFile(const char* path, nArray<char>& out)
{
    Handle* handle = Open(path, OpenRead);
    if (!handle)
        return false;
    int32_t size = handle->GetSize();
    bool ok = size >= 0 && out.Resize(uint32_t(size));
    if (ok && size > 0)
        ok = handle->Read(out.GetData(), size) == size;
    // Deleting the handle is what closes it, since its destructor calls the driver's Close.
    delete handle;
    return ok;
}

} // namespace IO
} // namespace Bv

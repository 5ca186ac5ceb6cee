/*
 * Each operation is forwarded to the driver that created the handle, passing the handle so the
 * driver finds its own state. The driver is held through a weak use for one call, and every
 * operation answers 0 once the driver is gone.
 */
#include "platform/io/Handle.h"

#include <cstring>

#include "platform/io/Base.h"

namespace Bv {
namespace IO {

Handle::Handle(Base* driver) : m_driver(driver), m_watch(driver)
{
}

Handle::~Handle() = default;

Base* Handle::GetDriver() const
{
    return m_watch.IsAlive() ? m_driver : nullptr;
}

nWeakUse<Base> Handle::UseDriver() const
{
    return nWeakUse<Base>(m_watch);
}

bool Handle::IsDriverAlive() const
{
    return m_driver && m_watch.IsAlive();
}

int32_t Handle::GetSize()
{
    nWeakUse<Base> driver = UseDriver();
    if (!driver)
        return 0;
    // Saves the position, seeks to the end to read the size, then seeks back. With position 40 in
    // a 100-byte file it reads 40, then 100, returns 100 and leaves the position at 40. A negative
    // position from the driver is restored as 0.
    int32_t here = driver->Tell(this);
    driver->Seek(this, 0, SeekEnd);
    int32_t size = driver->Tell(this);
    driver->Seek(this, here < 0 ? 0 : here, SeekSet);
    return size;
}

int32_t Handle::Seek(int32_t offset, SeekOrigin origin)
{
    nWeakUse<Base> driver = UseDriver();
    return driver ? driver->Seek(this, offset, origin) : 0;
}

int32_t Handle::Tell()
{
    nWeakUse<Base> driver = UseDriver();
    return driver ? driver->Tell(this) : 0;
}

int32_t Handle::Rewind()
{
    return Seek(0, SeekSet);
}

int32_t Handle::Read(void* buffer, int32_t size)
{
    nWeakUse<Base> driver = UseDriver();
    return driver ? driver->Read(this, buffer, size) : 0;
}

int32_t Handle::Write(const void* data, int32_t size)
{
    nWeakUse<Base> driver = UseDriver();
    return driver ? driver->Write(this, data, size) : 0;
}

Handle& Handle::WriteText(const char* text)
{
    if (text)
    {
        size_t length = std::strlen(text);
        // Texts beyond 2 GiB go out in pieces the i32 interface can carry.
        while (length > 0)
        {
            int32_t piece = length > 0x40000000u ? 0x40000000 : int32_t(length);
            if (Write(text, piece) != piece)
                break;
            text += piece;
            length -= size_t(piece);
        }
    }
    return *this;
}

bool Handle::IsAtEnd()
{
    if (!GetDriver())
        return true;
    // Both sides compare unsigned, so a negative position such as -1 counts as past any size.
    return uint32_t(Tell()) >= uint32_t(GetSize());
}

} // namespace IO
} // namespace Bv

#pragma once

#include <cstdint>

#include "core/nWatchedObject.h"
#include "core/nWeakPtr.h"
#include "platform/io/Base.h"

namespace Bv {
namespace IO {


// An open file, created by a driver and owned by the caller. It watches its
// driver weakly: once the driver is destroyed every operation returns 0 and
// destroying the handle closes nothing.
class Handle : public nWatchedObject
{
public:
    explicit Handle(Base* driver);
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    // 0 when the driver is gone; otherwise the end position found by seeking
    // there and back.
    virtual int32_t GetSize();
    virtual ~Handle();
    // Completes what was written; false when it could not be stored. Drivers
    // that write through at once have nothing pending.
    virtual bool Commit() { return true; }

    int32_t Seek(int32_t offset, SeekOrigin origin);
    int32_t Tell();
    int32_t Rewind();
    int32_t Read(void* buffer, int32_t size);
    int32_t Write(const void* data, int32_t size);
    // Writes the text without its terminating zero; a null text writes
    // nothing. Returns the handle so writes can be chained.
    Handle& WriteText(const char* text);
    // True when the driver is gone or the position is at or past the size.
    bool IsAtEnd();

    // The driver that created the handle while it exists, else null. Only
    // for looking at: to call the driver, hold it with UseDriver.
    Base* GetDriver() const;
    // The driver kept alive for one use (another thread may unmount it and
    // drop its last reference meanwhile); empty once it is gone.
    nWeakUse<Base> UseDriver() const;
    bool IsDriverAlive() const;

private:
    Base* m_driver; // weak: the opening driver, valid only while m_watch says it lives
    nWeakPtr<Base> m_watch;
};

} // namespace IO
} // namespace Bv

#pragma once

#include <cstdint>
#include <string>

namespace Bv {
namespace Http {

// Receives the outcome of a script VM's HTTP requests, on the main thread.
class Handler
{
public:
    // response is the body received, or null when the request kept none.
    virtual void OnRequestComplete(int32_t id, const std::string* response) = 0;
    virtual void OnRequestError(int32_t id) = 0;
    virtual ~Handler() = default;
};

} // namespace Http
} // namespace Bv

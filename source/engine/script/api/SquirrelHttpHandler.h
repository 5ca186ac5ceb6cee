#pragma once

#include <cstdint>
#include <string>

#include "script/HttpHandler.h"

class nSquirrelVM;

// Reports a VM's HTTP results to its scripts: "OnHttpRequestComplete" (id,
// text or null) and "OnHttpRequestError" (id), looked up in the root table
// when the report comes; a missing function loses the report.
class SquirrelHttpHandler : public Bv::Http::Handler
{
public:
    // vm owns this handler.
    explicit SquirrelHttpHandler(nSquirrelVM* vm) : m_vm(vm) {}

    void OnRequestComplete(int32_t id, const std::string* response) override;
    void OnRequestError(int32_t id) override;

private:
    nSquirrelVM* m_vm; // borrowed: the VM that holds this handler
};

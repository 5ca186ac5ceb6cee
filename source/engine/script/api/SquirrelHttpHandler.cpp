/*
 * Turns HTTP results into calls of script functions on the VM that owns the handler: BeginCall
 * finds the function, the request id and any response text are pushed, then Call runs it.
 */
#include "script/api/SquirrelHttpHandler.h"

#include "script/base/nScriptValue.h"
#include "script/nSquirrelVM.h"

void SquirrelHttpHandler::OnRequestComplete(int32_t id, const std::string* response)
{
    if (!m_vm->BeginCall("OnHttpRequestComplete", nullptr, nullptr))
        return;
    m_vm->PushArg(nScriptValue(int(id)));
    if (response)
        m_vm->PushStringArg(response->data(), response->size());
    else
        m_vm->PushNullArg();
    m_vm->Call(nullptr);
}

void SquirrelHttpHandler::OnRequestError(int32_t id)
{
    if (!m_vm->BeginCall("OnHttpRequestError", nullptr, nullptr))
        return;
    m_vm->PushArg(nScriptValue(int(id)));
    m_vm->Call(nullptr);
}

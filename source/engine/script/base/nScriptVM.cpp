#include "script/base/nScriptVM.h"

nScriptVM::~nScriptVM()
{
    delete m_hooks;
}

void nScriptVM::SetEventHooks(EventHookTable* table, bool debugging)
{
    if (table != m_hooks)
        delete m_hooks;
    m_hooks = table;
    m_debugging = debugging;
    OnHooksChanged(debugging);
}

void nScriptVM::Kill(const char* reason)
{
    if (m_hooks)
        m_hooks->OnVMKilled(reason ? reason : "");
    m_state = StateKilled;
}

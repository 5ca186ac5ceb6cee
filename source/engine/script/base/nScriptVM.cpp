/*
 * Shared base behaviour for every runtime: files are read through the platform file system and
 * handed to ExecuteBuffer, the hook table is installed and owned here, and Kill reports through it
 * before marking the VM killed.
 */
#include "script/base/nScriptVM.h"

#include "core/nArray.h"
#include "platform/Platform.h"
#include "platform/io/FileSystem.h"

nScriptVM::~nScriptVM() = default;

void nScriptVM::GetCallStack(nList<CallStackEntry*>& out)
{
    while (nList<CallStackEntry*>::Node* node = out.GetHead())
    {
        delete node->GetValue();
        out.RemoveNode(node);
    }
}

void nScriptVM::SetEventHooks(EventHookTable* table, bool debugging)
{
    m_hooks = table;
    m_debugging = debugging;
    OnHooksChanged(debugging);
}

bool nScriptVM::ExecuteFile(const char* path, nScriptObject* environment)
{
    nArray<char> text;
    if (!path || !Bv::Platform::Get()->GetFileSystem()->LoadFile(text, path, true))
        return false;
    // An empty file runs as an empty script.
    return ExecuteBuffer(text.GetCount() ? text.GetData() : "", int32_t(text.GetCount()), environment, path);
}

void nScriptVM::Kill(const char* reason)
{
    // A null reason reaches the hooks as an empty string.
    if (m_hooks)
        m_hooks->OnVMKilled(reason ? reason : "");
    m_state = StateKilled;
}

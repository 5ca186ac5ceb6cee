#pragma once

class nScriptVM;

// A handle of one script value, made by a VM. The concrete handle keeps the
// value alive inside the VM until it is deleted, so every handle must be
// deleted while its VM is still open.
class nScriptObject
{
public:
    explicit nScriptObject(nScriptVM* vm) : m_vm(vm) {}
    virtual ~nScriptObject() = default;
    nScriptObject(const nScriptObject&) = delete;
    nScriptObject& operator=(const nScriptObject&) = delete;

    // The VM that made the handle (not retained).
    nScriptVM* GetVM() const { return m_vm; }

private:
    nScriptVM* m_vm; // borrowed: the VM that made the handle (not retained)
};

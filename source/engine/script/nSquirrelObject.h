#pragma once

#include <squirrel.h>

#include "script/base/nScriptObject.h"

class nSquirrelVM;

// A script-object handle of the Squirrel VM: holds one strong reference on
// a reference-counted value while it lives. Deleting it after its VM closed
// releases nothing (the value went with the VM).
class nSquirrelObject : public nScriptObject
{
public:
    // Takes a strong reference on the value.
    nSquirrelObject(nSquirrelVM* vm, const HSQOBJECT& object);
    ~nSquirrelObject() override;

    const HSQOBJECT& GetSquirrelObject() const { return m_object; }

private:
    HSQOBJECT m_object;
    // The Squirrel VM the reference was taken in; a reopened VM is another.
    HSQUIRRELVM m_squirrel;
};

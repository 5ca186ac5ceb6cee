#include "script/nSquirrelObject.h"

#include "script/nSquirrelVM.h"

nSquirrelObject::nSquirrelObject(nSquirrelVM* vm, const HSQOBJECT& object)
    : nScriptObject(vm), m_object(object), m_squirrel(vm ? vm->GetSquirrelVM() : nullptr)
{
    if (m_squirrel)
        sq_addref(m_squirrel, &m_object);
}

nSquirrelObject::~nSquirrelObject()
{
    // A handle that outlived its Squirrel VM has nothing left to release.
    nSquirrelVM* vm = static_cast<nSquirrelVM*>(GetVM());
    if (m_squirrel && vm && vm->GetSquirrelVM() == m_squirrel)
        sq_release(m_squirrel, &m_object);
}

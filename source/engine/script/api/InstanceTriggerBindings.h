#pragma once

#include <squirrel.h>

// "InstanceGetItemList", registered in the instance item list's slot, right
// after the Scene natives.
void RegisterInstanceBindings(HSQUIRRELVM vm);
// "TriggerGetItemList" and "TriggerTestItem", registered in the trigger
// queries' slot, right after the Project natives.
void RegisterTriggerBindings(HSQUIRRELVM vm);

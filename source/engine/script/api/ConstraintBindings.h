#pragma once

#include <squirrel.h>

// The Constraint natives: point constraints between scene items, their
// pivots, items and switch; the registration's slot for constraints.
void RegisterConstraintBindings(HSQUIRRELVM vm);

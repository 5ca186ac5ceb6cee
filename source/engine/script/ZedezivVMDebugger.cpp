/*
 * Holds the defaulted destructor of the engine VM's debugger, defined out of line.
 */
#include "script/ZedezivVMDebugger.h"

ZedezivVMDebugger::~ZedezivVMDebugger() = default;

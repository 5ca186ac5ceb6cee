#pragma once

#include <squirrel.h>

// "__Assert", "Pow", "Mod", "AbsMod", the object tests, "ShellExecute",
// "FileRename", "FileDelete", "_Sleep" and the validity aliases.
void RegisterCoreNatives(HSQUIRRELVM vm);

// The shell command's exit status: -1 when it could not run or was killed.
// Its output goes to the log as it arrives.
int RunShellCommand(const char* commandLine);

#pragma once

// Installs the script API's classes and native families into the runtime's
// registration, so every VM opened afterwards carries them. Call once at
// start-up, before any VM opens; calling it again changes nothing.
void InstallScriptApi();

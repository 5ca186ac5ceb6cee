#pragma once

namespace Bv {
class Log;
}

// "1.4.7": the banner and the editor handshake print it.
const char* GetVersionString();
// The banner, then the platform and core memory-layout reports.
void PrintBanner();
// Sizes of the basic and container types of this build.
void LogPlatformMemoryLayout();
// Sizes of the maths, scene and resource types of this build.
void DumpCoreMemoryLayout();

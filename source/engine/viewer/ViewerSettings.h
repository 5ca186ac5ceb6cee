#pragma once

#include <cstdint>

#include "core/nAutoList.h"
#include "core/nList.h"
#include "core/nMetaFile.h"
#include "core/nStack.h"
#include "core/nString.h"
#include "core/nVariant.h"
#include "viewer/CommandLineOption.h"

namespace Bv {

// Every setting of a run: what the command line (or the bootstrap file that
// replaces it) and the engine configuration say, and the switches the editor
// flips while a session runs. The option table fills it; the viewer reads it.
struct ViewerSettings
{
    enum SessionType : int32_t
    {
        SessionNone = 0,
        SessionScene = 1,
        SessionProject = 2,
    };
    enum DataSource : int32_t
    {
        DataSourceNone = 0,
        DataSourceFolder = 1,
        DataSourceArchive = 2,
    };

    ViewerSettings() = default;
    ViewerSettings(const ViewerSettings&) = delete;
    ViewerSettings& operator=(const ViewerSettings&) = delete;

    // Applies the option table's row named by arguments[index], moving index
    // past its values.
    OptionMatch ApplyOption(nStack<nString>& arguments, uint32_t& index);
    // The usage text of every option of the table, in its order.
    static void GetUsageText(nString& out);
    // Takes the named version's bootstrap script from the version list;
    // nothing changes when the list or the version is missing.
    void LoadVersionBootstrapScript(const char* name);
    // Loads the engine configuration into configTags and reads the display
    // keys from it; false when the file does not load.
    bool ReadEngineConfig(const char* path);

    nAutoList<nVariant*> defines; // in command-line order
    nList<nString> includes;
    nMetaFile configTags;
    DataSource dataSourceKind = DataSourceNone;
    SessionType sessionType = SessionNone;
    nString rendererId;
    nString mixerId;
    nString basePath = "./";
    nString inputPath = "scene.nms";
    nString configPath;
    nString raytraceFolder;
    nString bootstrapScript;
    int32_t raytraceWidth = -1;
    int32_t raytraceHeight = -1;
    int32_t raytraceGridSize = 4;
    int32_t timeToLive = 0;
    bool ignoreEscape = false;
    bool ignoreBootstrap = false;
    bool ignoreMissing = false;
    bool showProfiler = false;
    bool showMemoryProfiler = false;
    bool debugPhysics = false;
    bool remoteMode = false;
    int32_t remotePort = 999;
    bool toolMode = false;
    bool safeMode = false;
    bool fullscreen = false;
    int32_t width = 800;
    int32_t height = 600;
    float aspectRatio = 1.0f;
};

// Largest side of a raytraced frame. A 4K UHD frame fits; its traced and
// resampled float buffers take some 600 MB, where 8192 x 8192 took 3 GB and
// over a minute for one frame.
constexpr int32_t kMaxRaytraceSide = 4096;

// Parses a positive size or count; logs a warning naming the option and
// returns false for anything else (0, negatives, text), leaving out as it
// was. -1 passes when allowDisplaySize is set (raytrace sizes). A value
// above maximum becomes maximum, with a warning.
bool ParsePositiveSetting(const char* option, const nString& value, int32_t& out, bool allowDisplaySize,
                          int32_t maximum = INT32_MAX);
bool AcceptPositiveSetting(const char* option, int32_t value, const char* text, int32_t& out, bool allowDisplaySize,
                           int32_t maximum = INT32_MAX);

} // namespace Bv

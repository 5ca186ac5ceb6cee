/*
 * Holds the viewer's run settings and fills them from three sources: the table of command-line
 * options, the versions file that maps a version name to a bootstrap script, and the engine
 * configuration file. Each table entry pairs an option name and argument count with its error
 * texts, a handler that writes into the settings, and its usage line, so ApplyOption and
 * GetUsageText both read the one table. Numeric sizes from the command line and from the
 * configuration both pass through AcceptPositiveSetting, which clamps or rejects them. Some
 * handlers act at once instead of storing anything: mounts go straight to DataSourceMount and the
 * log mask straight to the global log.
 */
#include "viewer/ViewerSettings.h"

#include "core/Log.h"
#include "core/nMakeShared.h"
#include "core/TextUtils.h"
#include "core/nMetaTag.h"
#include "platform/io/Archive.h"
#include "platform/io/CFile.h"
#include "raytracer/nRaytracerSettings.h"
#include "viewer/DataSourceMount.h"

namespace Bv {

// Validates a size before storing it; text is only quoted in the warnings, and the result says
// whether out now holds an accepted value.
bool AcceptPositiveSetting(const char* option, int32_t value, const char* text, int32_t& out, bool allowDisplaySize,
                           int32_t maximum)
{
    // Clamping comes before the sign test, so any value above maximum is stored as maximum and
    // counts as accepted: with maximum 100, an input of 250 stores 100 and returns true.
    if (value > maximum)
    {
        Log::Warning() << option << ": value '" << text << "' too large, using " << maximum << ".\n";
        out = maximum;
        return true;
    }
    // -1 passes only where allowDisplaySize is set, as for the raytracer sizes; zero and other
    // negatives fall through, so "-w 0" keeps the previous width and returns false.
    if (value > 0 || (allowDisplaySize && value == -1))
    {
        out = value;
        return true;
    }
    Log::Warning() << option << ": invalid value '" << text << "', keeping " << out << ".\n";
    return false;
}

// Converts with ParseInt but passes the typed text along, so the warning quotes what the user
// wrote; a null text is quoted as empty.
bool ParsePositiveSetting(const char* option, const nString& value, int32_t& out, bool allowDisplaySize,
                          int32_t maximum)
{
    return AcceptPositiveSetting(option, ParseInt(value), value.GetText() ? value.GetText() : "", out, allowDisplaySize,
                                 maximum);
}

namespace {

using Option = CommandLineOption<ViewerSettings>;

// Shared by all flag options; its result is the handler's success, which setting a flag never
// fails.
bool SetFlag(bool& field)
{
    field = true;
    return true;
}

// Takes ownership of define: the list keeps it on success, and on failure it is deleted here, so
// the -D handlers that allocated it need no cleanup of their own.
bool AddDefine(ViewerSettings& settings, nVariant* define)
{
    if (settings.defines.InsertAfter(define, nullptr))
        return true;
    delete define;
    Log::Error() << "Failed to allocate define structure.\n";
    return false;
}

// Every option of the viewer, in the order of the usage text.
const Option kOptions[] = {
    {nullptr, 0, nullptr, nullptr, nullptr, "Basic usage:\n\n"},
    {"-P", 0, nullptr, nullptr,
     [](ViewerSettings& v, const nString&, const nString&) { v.sessionType = ViewerSettings::SessionProject; return true; },
     "-P                 : Execute a project (default: execute scene).\n"},
    {"-C", 1, "-C: Missing configuration file path.\n", nullptr,
     [](ViewerSettings& v, const nString& path, const nString&) { v.configPath = path; return true; },
     "-C <config path>   : Configuration file path.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "Data source (default: -f ./):\n\n"},
    {"-f", 1, "-f: Missing root path.\n", nullptr,
     [](ViewerSettings& v, const nString& path, const nString&) {
         // -f and -A write the same two fields, so whichever of them comes last on the command
         // line decides the data source.
         v.basePath = path;
         v.dataSourceKind = ViewerSettings::DataSourceFolder;
         return true;
     },
     "-f <base path>     : Input data from the file system.\n"},
    {"-A", 1, "-A: Missing archive path.\n", nullptr,
     [](ViewerSettings& v, const nString& path, const nString&) {
         v.basePath = path;
         v.dataSourceKind = ViewerSettings::DataSourceArchive;
         return true;
     },
     "-A <archive path>  : Input data from an archive.\n"},
    {"-version", 1, "-version: Missing version name.\n", nullptr,
     [](ViewerSettings& v, const nString& name, const nString&) {
         // The versions file is read right away while options are parsed; an unknown name or an
         // unreadable file leaves bootstrapScript as it was, and the option still succeeds.
         v.LoadVersionBootstrapScript(name.GetText());
         return true;
     },
     "-version <name>    : Run a specific project version.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "Resource path:\n\n"},
    {"-CC", 1, "-CC: Missing core path.\n", nullptr,
     [](ViewerSettings&, const nString& path, const nString&) {
         // The core directory is mounted twice, once under "@core/" and once with no mount point
         // (the same call -S uses to add a search path); nothing is stored in the settings.
         DataSourceMount::MountNew(nMakeShared<IO::CFile>(path.GetText()), "@core/");
         DataSourceMount::MountNew(nMakeShared<IO::CFile>(path.GetText()), nullptr);
         return true;
     },
     "-CC <path>         : Mount a file system directory as core.\n"},
    {"-MD", 2, "-MD: Missing directory path.\n", "-MD: Missing mount point.\n",
     [](ViewerSettings&, const nString& path, const nString& prefix) {
         DataSourceMount::MountNew(nMakeShared<IO::CFile>(path.GetText()), prefix.GetText());
         return true;
     },
     "-MD <path> <mount> : Mount a file system directory.\n"},
    {"-S", 1, "-S: Missing search path.\n", nullptr,
     [](ViewerSettings&, const nString& path, const nString&) {
         DataSourceMount::MountNew(nMakeShared<IO::CFile>(path.GetText()), nullptr);
         return true;
     },
     "-S <path>          : Add search path.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "Data output (default: -r egl -m al):\n\n"},
    {"-r", 1, "-r: Missing renderer id.\n", nullptr,
     [](ViewerSettings& v, const nString& id, const nString&) { v.rendererId = id; return true; },
     "-r <ID>            : Output renderer ('list' for details).\n"},
    {"-m", 1, "-m: Missing mixer id.\n", nullptr,
     [](ViewerSettings& v, const nString& id, const nString&) { v.mixerId = id; return true; },
     "-m <ID>            : Output audio mixer ('list' for details).\n"},
    {"-w", 1, "-w: Missing width value.\n", nullptr,
     [](ViewerSettings& v, const nString& value, const nString&) {
         // The parse result is dropped and the handler reports success, so a bad width only warns
         // and keeps the previous value; -1 is refused here because allowDisplaySize is false.
         ParsePositiveSetting("-w", value, v.width, false);
         return true;
     },
     "-w <Width>         : Display width in pixels.\n"},
    {"-h", 1, "-h: Missing height value.\n", nullptr,
     [](ViewerSettings& v, const nString& value, const nString&) {
         ParsePositiveSetting("-h", value, v.height, false);
         return true;
     },
     "-h <Height>        : Display height in pixels.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "Script interface:\n\n"},
    {"-I", 1, "-I: Missing include path.\n", nullptr,
     [](ViewerSettings& v, const nString& path, const nString&) {
         // An include that cannot be stored fails the option, unlike the size options, which never
         // fail.
         if (v.includes.InsertAfter(path, nullptr))
             return true;
         Log::Error() << "Failed to allocate include structure.\n";
         return false;
     },
     "-I <include>       : Include a script.\n"},
    {"-Ds", 2, "-Ds: Incomplete key-value pair. (eg. -Ds my_var \"String Value\")\n", nullptr,
     [](ViewerSettings& v, const nString& name, const nString& text) {
         // Each define is a fresh named variant whose ownership passes to AddDefine.
         nVariant* define = new nVariant();
         define->SetNamedString(name.GetText(), text.GetText());
         return AddDefine(v, define);
     },
     "-Ds <var> <string> : Define and initialize a variable.\n"},
    {"-Di", 2, "-Di: Incomplete key-value pair. (eg. -Di my_var 5)\n", nullptr,
     [](ViewerSettings& v, const nString& name, const nString& text) {
         nVariant* define = new nVariant();
         // The value text goes through ParseInt with no further check, so the stored integer is
         // whatever ParseInt makes of it.
         define->SetNamedInt(name.GetText(), ParseInt(text));
         return AddDefine(v, define);
     },
     "-Di <var> <int>    : Define and initialize a variable.\n"},
    {"-Df", 2, "-Df: Incomplete key-value pair. (eg. -Df my_var 5.5)\n", nullptr,
     [](ViewerSettings& v, const nString& name, const nString& text) {
         nVariant* define = new nVariant();
         define->SetNamedFloat(name.GetText(), ParseFloat(text.GetText()));
         return AddDefine(v, define);
     },
     "-Df <var> <float>  : Define and initialize a variable.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "Raytracer interface (scene view only):\n\n"},
    {"-R", 1, "-R: Missing raytracer output path.\n", nullptr,
     [](ViewerSettings& v, const nString& path, const nString&) { v.raytraceFolder = path; return true; },
     "-R <path>          : Raytrace each frame to a directory.\n"},
    {"-Rw", 1, "-Rw: Missing raytracer frame width.\n", nullptr,
     [](ViewerSettings& v, const nString& value, const nString&) {
         // Raytraced frame sides accept -1 and are capped at kMaxRaytraceSide; a larger value is
         // clamped with a warning, not refused.
         ParsePositiveSetting("-Rw", value, v.raytraceWidth, true, kMaxRaytraceSide);
         return true;
     },
     "-Rw <int>          : Specify the raytracer frame width.\n"},
    {"-Rh", 1, "-Rh: Missing raytracer frame height.\n", nullptr,
     [](ViewerSettings& v, const nString& value, const nString&) {
         ParsePositiveSetting("-Rh", value, v.raytraceHeight, true, kMaxRaytraceSide);
         return true;
     },
     "-Rh <int>          : Specify the raytracer frame height.\n"},
    {"-Raa", 1, "-Raa: Missing raytracer AA grid size.\n", nullptr,
     [](ViewerSettings& v, const nString& value, const nString&) {
         // Past the raytracer's own limit the grid would be clamped with a
         // line every frame.
         ParsePositiveSetting("-Raa", value, v.raytraceGridSize, false,
                              int32_t(nRaytracerSettings::kMaxAntialiasGrid));
         return true;
     },
     "-Raa <int>         : Specify the raytracer AA grid size (default: 4).\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "Program flags:\n\n"},
    {"-remote", 0, nullptr, nullptr,
     [](ViewerSettings& v, const nString&, const nString&) { return SetFlag(v.remoteMode); },
     "-remote            : Start the viewer in remote mode (listens on port 999).\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {"-ignore_esc", 0, nullptr, nullptr,
     [](ViewerSettings& v, const nString&, const nString&) { return SetFlag(v.ignoreEscape); },
     "-ignore_esc        : Do not exit when escape is pressed.\n"},
    {"-ignore_missing", 0, nullptr, nullptr,
     [](ViewerSettings& v, const nString&, const nString&) { return SetFlag(v.ignoreMissing); },
     "-ignore_missing    : Do not exit on missing resource.\n"},
    {"-ignore_bootstrap", 0, nullptr, nullptr,
     [](ViewerSettings& v, const nString&, const nString&) { return SetFlag(v.ignoreBootstrap); },
     "-ignore_bootstrap  : Ignore the bootstrap file.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {"-tool_mode", 0, nullptr, nullptr,
     [](ViewerSettings& v, const nString&, const nString&) { return SetFlag(v.toolMode); },
     "-tool_mode         : Execute as if ran in the editor.\n"},
    {"-safe_mode", 0, nullptr, nullptr,
     [](ViewerSettings& v, const nString&, const nString&) { return SetFlag(v.safeMode); },
     "-safe_mode         : Enable renderer/mixer safe-mode.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {"-fallback_disk_fs", 0, nullptr, nullptr,
     [](ViewerSettings&, const nString&, const nString&) {
         // A CFile made without a path is mounted with no mount point, the same way -S adds a
         // search path.
         DataSourceMount::MountNew(nMakeShared<IO::CFile>(), nullptr);
         return true;
     },
     "-fallback_disk_fs  : Enable disk file system fallback.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {"-enable_profiler", 0, nullptr, nullptr,
     [](ViewerSettings& v, const nString&, const nString&) { return SetFlag(v.showProfiler); },
     "-enable_profiler   : Enable on-screen performance profiler.\n"},
    {"-memory_profiler", 0, nullptr, nullptr,
     [](ViewerSettings& v, const nString&, const nString&) { return SetFlag(v.showMemoryProfiler); },
     "-memory_profiler   : Enable on-screen memory profiler.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
    {"-log_level", 1, "-log_level: Missing mask.\n", nullptr,
     [](ViewerSettings&, const nString& letters, const nString&) {
         // The mask takes effect on the global log as soon as the option is read and is not kept
         // in the settings.
         Log::Out().SetLevelMask(Log::MaskFromLetters(letters.GetText()));
         return true;
     },
     "-log_level <mask>  : Set the engine log level mask (eg. -log_level !S*).\n"
     "                     n: None\n"
     "                     s: Standard\n"
     "                     H: Header\n"
     "                     *: Warning\n"
     "                     !: Error\n"
     "                     S: Script\n"
     "                     a: All (default)\n"},
    {"-time_live", 1, "-time_live: Missing mask.\n", nullptr,
     [](ViewerSettings& v, const nString& seconds, const nString&) {
         // Taken as ParseInt returns it, with no range check, unlike the size options.
         v.timeToLive = ParseInt(seconds);
         return true;
     },
     "-time_live <sec>   : Set runtime time-to-live in seconds.\n"},
};

} // namespace

OptionMatch ViewerSettings::ApplyOption(nStack<nString>& arguments, uint32_t& index)
{
    // Hands the option table and this object to the shared parser; index is passed by reference so
    // the parser can move it past the arguments an option uses.
    return ApplyCommandLineOption(kOptions, *this, arguments, index);
}

void ViewerSettings::GetUsageText(nString& out)
{
    // Only options this viewer really has, and renderers that exist.
    out = "";
    // The text is cleared above, so a second call does not repeat it; entries without an option
    // name supply the headings and blank lines, so the text follows table order exactly.
    for (const Option& option : kOptions)
        out.Append(option.usage);
}

void ViewerSettings::LoadVersionBootstrapScript(const char* name)
{
    nMetaFile versions;
    // Nothing changes when the versions file does not load, has no Versions tag, or no name is
    // given.
    if (!nMetaFile::Load("@root/.reserved/versions.rls", versions, true))
        return;
    nMetaTag* root = versions.GetTag("Versions");
    if (!root || !name)
        return;
    // The first child whose Name string equals name and that has a BootstrapScript string wins. A
    // match without a script does not end the search: with two children named "beta", the first
    // lacking BootstrapScript, the second one's script is taken.
    for (nMetaTag* child : root->GetChildren())
    {
        if (!child)
            continue;
        nMetaTag* versionName = child->GetTypedTag("Name", nVariant::TypeString);
        // Children whose Name is missing or not a string are skipped.
        if (!versionName || nString(versionName->GetValue().GetText()) != name)
            continue;
        nMetaTag* script = child->GetTypedTag("BootstrapScript", nVariant::TypeString);
        if (!script)
            continue;
        bootstrapScript = script->GetValue().GetText();
        return;
    }
}

// Loads the whole file into configTags, then copies out the few values the viewer reads itself;
// the result is false only when the file does not load.
bool ViewerSettings::ReadEngineConfig(const char* path)
{
    if (!nMetaFile::Load(path, configTags, true))
        return false;
    // Each tag is read only when its type matches exactly, so a Width written as a float or a
    // Fullscreen written as an int is silently ignored and the setting keeps its value.
    if (nMetaTag* tag = configTags.GetTag("Fullscreen"); tag && tag->GetType() == nVariant::TypeBool)
        tag->GetValue().GetBool(fullscreen);
    if (nMetaTag* tag = configTags.GetTag("Width"); tag && tag->GetType() == nVariant::TypeInt)
    {
        int32_t value = 0;
        tag->GetValue().GetInt(value);
        // Config sizes follow the command-line rule, with no -1 and the parameter's default
        // maximum; a rejected value warns but the file still counts as read. The number is
        // formatted back into text only for that warning.
        AcceptPositiveSetting("Width", value, nString::Format("%d", value).GetText(), width, false);
    }
    if (nMetaTag* tag = configTags.GetTag("Height"); tag && tag->GetType() == nVariant::TypeInt)
    {
        int32_t value = 0;
        tag->GetValue().GetInt(value);
        AcceptPositiveSetting("Height", value, nString::Format("%d", value).GetText(), height, false);
    }
    if (nMetaTag* tag = configTags.GetTag("AspectRatio"); tag && tag->GetType() == nVariant::TypeFloat)
        tag->GetValue().GetFloat(aspectRatio);
    return true;
}

} // namespace Bv

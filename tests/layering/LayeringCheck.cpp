#include "LayeringCheck.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

// Folders and the library each belongs to; a subfolder that is a library of
// its own comes before its parent.
const std::pair<const char*, const char*> kFolders[] = {
    {"core/", "core"},
    {"platform/", "platform"},
    {"resources/", "resources"},
    {"video/egl_renderer/", "egl_renderer"},
    {"video/testing/", "video_testing"},
    {"video/", "video"},
    {"physics/", "physics"},
    {"script/base/", "script_base"},
    {"script/api/", "script_api"},
    {"script/", "script"},
    {"scene/", "scene"},
    {"ui/", "ui"},
    {"audio/", "audio"},
    {"raytracer/", "raytracer"},
    {"viewer/", "viewer"},
};

// The links of the graph: each library and the ones right below it.
//   core <- platform <- resources <- video <- egl_renderer
//   video <- physics, script_base <- scene <- ui, script <- script_api
//   resources <- audio <- script_api (the Mixer natives);  scene <- raytracer;
//   ui, raytracer <- script_api (interface and raytracer natives);
//   video <- video_testing (the recording renderers), which no engine
//   library links: only tests, benches and fuzz targets do
//   the viewer links them all but video_testing
const std::map<std::string, std::vector<std::string>> kLinks = {
    {"core", {}},
    {"platform", {"core"}},
    {"resources", {"platform"}},
    {"video", {"resources"}},
    {"egl_renderer", {"video"}},
    {"video_testing", {"video"}},
    {"physics", {"video"}},
    {"script_base", {"video"}},
    {"scene", {"physics", "script_base"}},
    {"ui", {"scene"}},
    {"script", {"scene"}},
    {"script_api", {"script", "audio", "ui", "raytracer"}},
    {"audio", {"resources"}},
    {"raytracer", {"scene"}},
    {"viewer", {"egl_renderer", "ui", "script_api", "audio", "raytracer"}},
};

void Reach(const std::string& library, std::set<std::string>& seen)
{
    auto links = kLinks.find(library);
    if (links == kLinks.end())
        return;
    for (const std::string& lower : links->second)
        if (seen.insert(lower).second)
            Reach(lower, seen);
}

bool IsSource(const fs::path& path)
{
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".c" || ext == ".inl";
}

bool Escapes(const fs::path& relative)
{
    return relative.empty() || *relative.begin() == "..";
}

// Where an include lands, relative to the root: beside the including file
// when such a file exists there, else from the root when it names one of the
// graph's folders (a folder that does not exist yet still counts); "" for a
// header from outside the engine.
std::string Resolve(const fs::path& root, const fs::path& fileDir, const std::string& include)
{
    if (include.empty() || include[0] == '/')
        return "";
    const fs::path beside = (fileDir / include).lexically_normal();
    if (!Escapes(beside) && fs::is_regular_file(root / beside))
        return beside.generic_string();
    const fs::path fromRoot = fs::path(include).lexically_normal();
    if (Escapes(fromRoot))
        return "";
    const std::string name = fromRoot.generic_string();
    if (fs::is_regular_file(root / fromRoot) || !LayeringCheck::LibraryOf(name).empty())
        return name;
    return "";
}

} // namespace

std::string LayeringViolation::Describe() const
{
    if (line == 0)
        return file + ": the file is in no library of the graph";
    return file + ":" + std::to_string(line) + ": " + from + " may not include \"" + include + "\" (" +
           (to.empty() ? std::string("in no library of the graph") : to) + ")";
}

std::string LayeringCheck::LibraryOf(const std::string& relativePath)
{
    for (const auto& folder : kFolders)
        if (relativePath.rfind(folder.first, 0) == 0)
            return folder.second;
    return "";
}

bool LayeringCheck::Allows(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty() || !kLinks.count(from) || !kLinks.count(to))
        return false;
    if (from == to)
        return true;
    std::set<std::string> below;
    Reach(from, below);
    return below.count(to) != 0;
}

std::vector<std::string> LayeringCheck::Libraries()
{
    std::vector<std::string> names;
    for (const auto& link : kLinks)
        names.push_back(link.first);
    return names;
}

std::string LayeringCheck::QuotedInclude(const std::string& line)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return "";
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line[at] != '"')
        return "";
    const size_t end = line.find('"', at + 1);
    if (end == std::string::npos)
        return "";
    return line.substr(at + 1, end - at - 1);
}

LayeringReport LayeringCheck::Check(const fs::path& engineRoot)
{
    LayeringReport report;
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(engineRoot, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file() && IsSource(it->path()))
            files.push_back(it->path().lexically_relative(engineRoot));
    // Sorted, so reports read the same on every machine.
    std::sort(files.begin(), files.end());

    for (const fs::path& file : files)
    {
        ++report.files;
        const std::string name = file.generic_string();
        const std::string from = LibraryOf(name);
        if (from.empty())
        {
            report.violations.push_back({name, 0, "", "", ""});
            continue;
        }
        std::ifstream in(engineRoot / file);
        std::string text;
        for (int line = 1; std::getline(in, text); ++line)
        {
            const std::string target = Resolve(engineRoot, file.parent_path(), QuotedInclude(text));
            if (target.empty())
                continue;
            ++report.includes;
            const std::string to = LibraryOf(target);
            if (!Allows(from, to))
                report.violations.push_back({name, line, QuotedInclude(text), from, to});
        }
    }
    return report;
}

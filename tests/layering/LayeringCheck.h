#pragma once
// Reads every #include under the engine's source folder and reports the ones
// the library graph does not allow. Every library sees the whole include root,
// so without this check nothing stops a lower library from reaching up.

#include <filesystem>
#include <string>
#include <vector>

struct LayeringViolation
{
    std::string file; // relative to the engine root, with '/' separators
    int line;
    std::string include;
    std::string from; // the including file's library
    std::string to;   // the included file's library, or "" for a file in no library

    // "core/Bad.h:3: core may not include "video/nRenderer.h" (video)"
    std::string Describe() const;
};

struct LayeringReport
{
    int files = 0;
    int includes = 0; // quoted includes that resolved into the engine tree
    std::vector<LayeringViolation> violations;
};

class LayeringCheck
{
public:
    // The library a path under the engine root belongs to ("core", "video",
    // "egl_renderer", "script_base"...), or "" when the graph names none.
    static std::string LibraryOf(const std::string& relativePath);
    // Whether a file of library from may include a header of library to:
    // the same library, or one below it along the graph's links.
    static bool Allows(const std::string& from, const std::string& to);
    // The libraries the graph knows, for tests.
    static std::vector<std::string> Libraries();
    // The quoted name of an #include line, however spaced, or "" for any
    // other line (angle brackets name system and package headers, never ours).
    static std::string QuotedInclude(const std::string& line);

    // Every .h, .hpp, .cpp, .c and .inl file below engineRoot. Folders of
    // libraries that do not exist yet are simply not there to read.
    static LayeringReport Check(const std::filesystem::path& engineRoot);
};

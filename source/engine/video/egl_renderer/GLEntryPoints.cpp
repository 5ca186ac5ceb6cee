/*
 * Resolves each function of ZZ_GL_ENTRY_POINTS into the shared GLEntryPoints table through a
 * replaceable resolver, trying the second name when the first is not found. Required names still
 * missing are collected into an error text. A successful load is remembered until
 * SetGLProcResolver resets it, and it connects GLDebugMessage to the driver's debug output when
 * that entry exists.
 */
#include "video/egl_renderer/GLEntryPoints.h"

#include <SDL.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "video/egl_renderer/GLCheck.h"

nGLEntryPoints GLEntryPoints;

namespace {

struct EntryRow
{
    size_t offset;
    const char* first;
    const char* second;
    bool required;
};

// There is one row per entry, in list order, holding the byte offset of its member, so a single
// loop can fill every typed member.
const EntryRow kEntryRows[] = {
#define ZZ_GL_ENTRY_ROW(member, type, first, second, required) {offsetof(nGLEntryPoints, member), first, second, required},
    ZZ_GL_ENTRY_POINTS(ZZ_GL_ENTRY_ROW)
#undef ZZ_GL_ENTRY_ROW
};

void* SDLResolver(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

nGLProcResolver s_resolver = SDLResolver;
bool s_loaded = false;

// Stores what the resolver found into the entry's typed pointer.
void StoreEntry(const EntryRow& row, void* function)
{
    static_assert(sizeof(void*) == sizeof(PFNGLACTIVETEXTUREARBPROC));
    // The address is copied as bytes into the member at the row's offset, which is why every
    // listed type must have the size of void*.
    std::memcpy(reinterpret_cast<char*>(&GLEntryPoints) + row.offset, &function, sizeof(function));
}

} // namespace

void SetGLProcResolver(nGLProcResolver resolver)
{
    s_resolver = resolver ? resolver : SDLResolver;
    s_loaded = false;
}

bool LoadGLEntryPoints(nString& errorText)
{
    if (s_loaded)
        return true;
    std::vector<const char*> missing;
    for (const EntryRow& row : kEntryRows)
    {
        void* function = s_resolver(row.first);
        if (!function && row.second)
            function = s_resolver(row.second);
        // The entry is stored even when null, so a reload clears an entry that an earlier resolver
        // had found.
        StoreEntry(row, function);
        if (!function && row.required)
            missing.push_back(row.first);
    }
    if (!missing.empty())
    {
        errorText = "Insufficient OpenGL support, the following entry points could not be found:\n\n";
        for (const char* name : missing)
            errorText += nString::Format("- %s\n", name);
        return false;
    }
    // The callback is installed only after every required entry was found.
    if (GLEntryPoints.DebugMessageCallback)
        GLEntryPoints.DebugMessageCallback(GLDebugMessage, nullptr);
    s_loaded = true;
    return true;
}

void GLAPIENTRY GLDebugMessage(GLenum, GLenum, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*)
{
    if (!message)
        return;
    Bv::Log& log = GLLog();
    if (severity == GL_DEBUG_SEVERITY_HIGH_ARB)
        Bv::Log::Error(log);
    else if (severity == GL_DEBUG_SEVERITY_MEDIUM_ARB)
        Bv::Log::Warning(log);
    log << message;
    // Drivers end their messages without a line feed; the line must still
    // end here or the next report would run on behind it.
    size_t length = std::strlen(message);
    // An empty message also gets the line feed.
    if (length == 0 || message[length - 1] != '\n')
        log << "\n";
}

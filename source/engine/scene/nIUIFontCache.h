#pragma once

class nSharedObject;

// A project's interface fonts by alias; the user interface implements it.
// Fonts travel as the shared objects scripts reference.
class nIUIFontCache
{
public:
    virtual ~nIUIFontCache() = default;
    // Loads the font under the alias, or under the file name without folder
    // and extension when alias is null; null (with the loader's log line)
    // when the file is not a font.
    virtual nSharedObject* LoadFont(const char* path, const char* alias) = 0;
    // Removes every alias of that name.
    virtual void DeleteAlias(const char* alias) = 0;
    // The font under the alias, or null.
    virtual nSharedObject* FindFont(const char* alias) const = 0;
};

#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/nSharedObject.h"

// One FreeType library instance, shared by the font cache and every font
// opened through it: a face must not outlive its library, and widgets and
// scripts may keep fonts after the cache is gone, so the last holder closes it.
class nFreeTypeLibrary : public nSharedObject
{
public:
    // A new library with no reference taken, or null with
    // "[!] Freetype initialization failed." logged.
    static nFreeTypeLibrary* Create();
    ~nFreeTypeLibrary() override;

    FT_Library Get() const { return m_library; }

private:
    explicit nFreeTypeLibrary(FT_Library library) : m_library(library) {}

    FT_Library m_library;
};

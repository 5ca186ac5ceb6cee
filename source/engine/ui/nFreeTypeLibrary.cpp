/*
 * Wraps one FreeType library handle: Create initialises it or logs and returns null, and the
 * destructor releases it.
 */
#include "ui/nFreeTypeLibrary.h"

#include "core/Log.h"

nFreeTypeLibrary* nFreeTypeLibrary::Create()
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0 || library == nullptr)
    {
        Bv::Log::Error() << "Freetype initialization failed.\n";
        return nullptr;
    }
    return new nFreeTypeLibrary(library);
}

nFreeTypeLibrary::~nFreeTypeLibrary()
{
    FT_Done_FreeType(m_library);
}

/*
 * Keeps a project's alias-to-font records and opens font files through one FreeType library, which
 * is created when first needed. LoadFont looks for a record whose font came from the same path and
 * reuses that file, or opens a new one. It then wraps the file in a fresh nTextFontEx and files it
 * under the alias, replacing any record of that name. Look-ups and deletions compare names
 * exactly, scanning the records in order.
 */
#include "ui/nUIFontCache.h"

#include <string>

#include "core/Log.h"

nUIFontCache::~nUIFontCache()
{
    // Aliases first: fonts still held elsewhere keep the library alive.
    aliases.clear();
}

bool nUIFontCache::Init()
{
    // Created only when missing, so repeated calls keep the same library and the fonts already
    // opened through it.
    if (!library.IsValid())
        library = nFreeTypeLibrary::Create();
    return library.IsValid();
}

nTextFontEx* nUIFontCache::LoadFont(const char* path, const char* alias)
{
    if (path == nullptr || *path == 0 || !Init())
        return nullptr;

    nTextFont* font = nullptr;
    for (const std::unique_ptr<nTextFontAlias>& record : aliases)
    {
        if (record->font->GetFont()->GetPath() == path)
        {
            font = record->font->GetFont();
            break;
        }
    }
    // Held across the alias replacement below, which may drop the last
    // other reference to a reused file.
    nSharedPtr<nTextFont> held(font ? font : nTextFont::Open(library.Get(), path));
    if (!held.IsValid())
        return nullptr;

    nString name;
    if (alias != nullptr)
        name = alias;
    else
    {
        // The path is copied before stripping in place, so "fonts/Title.ttf" gives the alias
        // "Title" and the caller's string is untouched.
        std::string stripped(path);
        StripDirectory(stripped.data());
        StripExtension(stripped.data());
        name = stripped.c_str();
    }

    nSharedPtr<nTextFontEx> created(new nTextFontEx(held.Get()));
    // Removed before the push, so the new record is the only one with this name and FindFont's
    // first match finds it.
    DeleteAlias(name.GetText());
    aliases.push_back(std::make_unique<nTextFontAlias>(nTextFontAlias{name, created}));
    Bv::Log::Out() << "Created a new font alias from '" << path << "' to '" << name << "'.\n";
    return created.Get();
}

nTextFontEx* nUIFontCache::FindFont(const char* alias) const
{
    if (alias == nullptr)
        return nullptr;
    for (const std::unique_ptr<nTextFontAlias>& record : aliases)
        if (record->name == alias)
            return record->font.Get();
    return nullptr;
}

void nUIFontCache::DeleteAlias(const char* name)
{
    if (name == nullptr)
        return;
    std::erase_if(aliases, [name](const std::unique_ptr<nTextFontAlias>& record) { return record->name == name; });
}

#pragma once

#include <memory>
#include <vector>

#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "ui/nFreeTypeLibrary.h"
#include "ui/nTextFont.h"

struct nTextFontAlias
{
    nString name;
    nSharedPtr<nTextFontEx> font;
};

// Maps alias names to fonts for one project.
class nUIFontCache : public nSharedObject
{
public:
    nUIFontCache() = default;
    ~nUIFontCache() override;

    // Creates the FreeType library when missing.
    bool Init();
    // Loads a font under the alias, or under the file name without folder
    // and extension when alias is null; an alias of that name is replaced.
    // Fonts opened from the same path share their file.
    nTextFontEx* LoadFont(const char* path, const char* alias);
    // Exact, case-sensitive look-up.
    nTextFontEx* FindFont(const char* alias) const;
    void DeleteAlias(const char* name);

    int GetAliasCount() const { return int(aliases.size()); }
    nFreeTypeLibrary* GetLibrary() const { return library.Get(); }

private:
    nSharedPtr<nFreeTypeLibrary> library;
    std::vector<std::unique_ptr<nTextFontAlias>> aliases;
};

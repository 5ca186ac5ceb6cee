// The project file's "Environment" form.

#include <new>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "scene/nProject.h"

using Bv::Log;

namespace {

// Only string-typed tags are read; on failure out keeps its value, and a null string becomes empty
// text.
bool ReadText(const nMetaTag& tag, nString& out)
{
    const char* text = nullptr;
    if (tag.GetType() != nVariant::TypeString || !tag.GetValue().GetString(text))
        return false;
    out = text ? text : "";
    return true;
}

} // namespace

bool nProject::FromMetaTag(const nMetaTag& tag)
{
    if (tag.GetName() != "Environment")
    {
        Log::Error() << "Could not parse environment, incorrect root tag (" << tag.GetName() << ").\n";
        return false;
    }
    // Name, search paths, script path, class and includes are cleared first, so they hold only
    // what this tag gives; authors, description and notice keep earlier values unless the tag sets
    // them.
    name = "";
    searchPaths.Clear();
    SetScriptPath("");
    SetClassName("");
    includes.Clear();
    Log::Out() << "Parsing NML environment...\n";
    for (const nMetaTag* child : tag.GetChildren())
    {
        if (!child)
            continue;
        const nString& key = child->GetName();
        if (key == "Name")
            ReadText(*child, name);
        else if (key == "Authors")
            ReadText(*child, authors);
        else if (key == "Description")
            ReadText(*child, description);
        else if (key == "Copyright" || key == "Company")
            ReadText(*child, notice);
        else if (key == "Include")
        {
            for (const nMetaTag* uri : child->GetChildren())
            {
                nString path;
                // Only "URI" children count; appending at the tail keeps the file's order.
                if (uri && uri->GetName() == "URI" && ReadText(*uri, path))
                    includes.InsertAfter(path, includes.GetTail());
            }
        }
        else if (key == "SearchPaths")
        {
            for (const nMetaTag* entry : child->GetChildren())
            {
                nString path;
                // Search paths accept a child of any name, unlike includes.
                if (entry && ReadText(*entry, path))
                    searchPaths.InsertAfter(path, searchPaths.GetTail());
            }
        }
        else if (key == "ScriptUnit")
            nScriptUnit::FromMetaTag(*child);
    }
    // Once the root name matches, the result is true whatever the children held.
    return true;
}

nMetaTag* nProject::ToMetaTag() const
{
    // The caller owns the returned tree; notice is always written back as "Company".
    auto* root = new (std::nothrow) nMetaTag("Environment");
    if (!root)
    {
        Log::Error() << "Could not create environment root tag to serialize.\n";
        return nullptr;
    }
    auto text = [](const nString& value) { return value.GetText() ? value.GetText() : ""; };
    root->AddChild("Name", text(name));
    root->AddChild("Authors", text(authors));
    root->AddChild("Description", text(description));
    root->AddChild("Company", text(notice));
    if (nMetaTag* unit = nScriptUnit::ToMetaTag())
        root->AddChild(unit);
    // Include and SearchPaths are written even when empty; if either tag cannot be added, its
    // entries are skipped.
    nMetaTag* include = root->AddChild("Include");
    for (const nString& path : includes)
    {
        if (include)
            include->AddChild("URI", text(path));
    }
    nMetaTag* paths = root->AddChild("SearchPaths");
    for (const nString& path : searchPaths)
    {
        if (paths)
            paths->AddChild("Path", text(path));
    }
    return root;
}

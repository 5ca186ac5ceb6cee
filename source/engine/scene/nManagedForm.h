#pragma once

#include "core/nAutoPtr.h"
#include "core/nMetaTag.h"
#include "scene/nItemForm.h"

class nMItem;

// The "MItem" form, the managed part of every managed kind. A
// "ScriptedObject" form read into an item without script units is kept as
// read and written back unchanged, so a scene saved again loses nothing.
class nManagedForm
{
public:
    bool Read(nMItem& item, const nMetaTag* tag);
    // Null (logged) when the root cannot be made.
    nMetaTag* Write(nMItem& item) const;

    enum ChildResult
    {
        ChildUnknown,
        ChildRead,
        ChildFailed,
    };

    // The whole form of a kind: root name checked (error line otherwise),
    // "MItem" read here, every other child handed to readChild (returning a
    // ChildResult), the unknown ones reported in kind. False when the root,
    // the managed part or a kind child fails.
    template <class ReadChild>
    bool ReadKind(nMItem& item, const nMetaTag* tag, const char* const* roots, const char* message,
                  const char* kind, ReadChild readChild);
    // A root of that name holding "MItem"; null (message logged as an
    // error) when it cannot be made.
    nMetaTag* WriteKind(nMItem& item, const char* root, const char* message) const;

    // roots: a list ended by null.
    static bool RootMatches(const nMetaTag* tag, const char* const* roots);
    static void ReportRootMismatch(const nMetaTag* tag, const char* message);

private:

    nAutoPtr<nMetaTag> m_scriptedObject;
};

template <class ReadChild>
bool nManagedForm::ReadKind(nMItem& item, const nMetaTag* tag, const char* const* roots, const char* message,
                            const char* kind, ReadChild readChild)
{
    if (!RootMatches(tag, roots))
    {
        ReportRootMismatch(tag, message);
        return false;
    }
    bool ok = true;
    for (const nMetaTag* child : tag->GetChildren())
    {
        if (!child)
            continue;
        if (child->GetName() == "MItem")
            ok = Read(item, child) && ok;
        else
        {
            const ChildResult result = readChild(*child);
            if (result == ChildUnknown)
                nItemForm::ReportUnknown(*child, kind);
            else if (result == ChildFailed)
                ok = false;
        }
    }
    return ok;
}

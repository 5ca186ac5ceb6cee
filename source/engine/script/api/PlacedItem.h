#pragma once

#include "scene/nMItem.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"

class nItem;

// The family reader of every native that moves an item: an Item reference
// and its placed part. Constraints are members without a part: their
// references reach these natives too, so the missing part is an error
// rather than a null dereference.
struct PlacedItem
{
    // Borrowed from the script's reference for the call.
    nMItem* owner = nullptr;
    nItem* part = nullptr;

    static constexpr NativeParam kParam{NativeParam::Kind::Reference, objectTypeItem, nullptr, NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, PlacedItem& out)
    {
        if (!NativeArgTraits<nMItem&>::Read(ctx, arg, out.owner))
            return false;
        out.part = out.owner->GetItem();
        if (!out.part)
        {
            ctx.ThrowError(NativeTexts::kItemHasNoTransform);
            return false;
        }
        return true;
    }
};

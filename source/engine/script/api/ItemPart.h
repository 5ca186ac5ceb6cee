#pragma once

#include <type_traits>

#include "scene/nMItem.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"

// The family reader of the kind natives: a reference of an item kind and the
// part of class Part its managed item holds (the placed part, or the managed
// item itself when Part is one), else the Refusal text. The engine only makes
// references of a kind for items of that kind; the cast keeps a mislabelled
// one from reaching the wrong class.
template <int32_t Type, typename Part, const char* const& Refusal>
struct ItemPart
{
    // Borrowed from the script's reference for the call.
    nMItem* owner = nullptr;
    Part* part = nullptr;

    Part* operator->() const { return part; }

    static constexpr NativeParam kParam{NativeParam::Kind::Reference, Type, nullptr, NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, ItemPart& out)
    {
        NativeRef<Type> ref;
        if (!NativeArgTraits<NativeRef<Type>>::Read(ctx, arg, ref))
            return false;
        out.owner = ref.object;
        if constexpr (std::is_base_of_v<nMItem, Part>)
            out.part = dynamic_cast<Part*>(ref.object);
        else
            out.part = dynamic_cast<Part*>(ref->GetItem());
        if (!out.part)
        {
            ctx.ThrowError(Refusal);
            return false;
        }
        return true;
    }
};

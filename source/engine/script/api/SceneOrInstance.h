#pragma once

#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/nCObject.h"

class nGroup;

// The family reader of the natives that work on a scene or on what an
// instance item brought in: a Scene3d reference, or an Item reference to an
// instance (never both). An Instance reference, as any other kind, is
// refused: scripts pass the Item reference of an instance.
struct SceneOrInstance
{
    // Borrowed from the script's reference for the call.
    nScene* scene = nullptr;
    nMItem* instance = nullptr;

    // The instance's group: null for a scene, and for an instance whose
    // template was not loaded.
    nGroup* GetGroup() const { return instance ? instance->GetInstancedGroup() : nullptr; }

    static constexpr NativeParam kParam{NativeParam::Kind::SceneOrInstance, objectTypeScene3d, nullptr,
                                        NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, SceneOrInstance& out)
    {
        if (!ctx.HasArg(arg))
            return false;
        HSQUIRRELVM vm = ctx.GetVM();
        const SQInteger index = SQInteger(arg) + 1;
        int32_t type = objectTypeUndefined;
        void* object = nullptr;
        if (!GetNativeReferenceType(vm, index, &type) || !GetNativeReference(vm, index, objectTypeUndefined, &object))
        {
            ctx.ThrowError(NativeTexts::kInvalidSceneOrInstance);
            return false;
        }
        if (type == objectTypeScene3d)
        {
            out.scene = NativeObjectOf<objectTypeScene3d>(object);
        }
        else if (type == objectTypeItem)
        {
            nMItem* item = NativeObjectOf<objectTypeItem>(object);
            if (item && item->GetItemType() != nMItem::ItemTypeInstance)
            {
                ctx.ThrowError(NativeTexts::kExpectedSceneOrInstance);
                return false;
            }
            out.instance = item;
        }
        else
        {
            ctx.ThrowError(NativeTexts::kExpectedSceneOrInstance);
            return false;
        }
        if (!out.scene && !out.instance)
        {
            ctx.ThrowError(NativeTexts::kNullSceneOrInstance);
            return false;
        }
        return true;
    }
};

/*
 * Sets up a scene on a ScriptHarness VM holding three PlainItems and one item of each other kind.
 * Each item is bound to a root-table name as an item-typed reference. g_null binds a reference to
 * no item, and g_asCamera binds the camera typed as a camera. The scene is kept alive by the
 * reference taken in the constructor and released in the destructor.
 */
#pragma once
// Items of every kind in a real scene of a script harness, bound to
// root-table names ("g_a", "g_camera"...), and script helpers that print a
// vector as "x,y,z,w" (V), its first three components (P) and a box (B).

#include <gtest/gtest.h>
#include <squirrel.h>

#include "PlainItem.h"
#include "ScriptHarness.h"
#include "scene/nInstance.h"
#include "scene/nMCamera.h"
#include "scene/nMConstraint.h"
#include "scene/nMEmitter.h"
#include "scene/nMLight.h"
#include "scene/nMObject.h"
#include "scene/nMTrigger.h"
#include "scene/nScene.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"

namespace zztest {

struct ItemStage
{
    ItemStage()
    {
        scene = new nScene(h.vm);
        // Held until the destructor's Release, so the items stay valid for every test using the
        // stage.
        scene->AddRef();
        a = Add(new PlainItem("a"), "g_a");
        b = Add(new PlainItem("b"), "g_b");
        c = Add(new PlainItem("c"), "g_c");
        camera = Add(new nMCamera, "g_camera");
        object = Add(new nMObject, "g_object");
        constraint = Add(new nMConstraint, "g_constraint");
        light = Add(new nMLight, "g_light");
        trigger = Add(new nMTrigger, "g_trigger");
        emitter = Add(new nMEmitter, "g_emitter");
        instance = Add(new nInstance, "g_instance");
        // A reference to no item, for tests of the null case.
        Bind("g_null", nullptr, objectTypeItem);
        // The same camera as g_camera, but carrying the camera type rather than the plain item
        // type.
        Bind("g_asCamera", camera, objectTypeCamera);
        h.Run("function V(v) { return v.x + \",\" + v.y + \",\" + v.z + \",\" + v.w; }\n"
              "function P(v) { return v.x + \",\" + v.y + \",\" + v.z; }\n"
              "function B(m) { return P(m.min) + \"|\" + P(m.max); }\n");
    }
    ~ItemStage() { nSharedObject::Release(scene); }
    ItemStage(const ItemStage&) = delete;
    ItemStage& operator=(const ItemStage&) = delete;

    // Returns the item with its own type, so the members keep typed pointers.
    template <typename T>
    T* Add(T* item, const char* name)
    {
        scene->AddItem(item, false);
        Bind(name, item, objectTypeItem);
        return item;
    }
    void Bind(const char* name, nMItem* item, int32_t type)
    {
        HSQUIRRELVM v = h.Sq();
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        // A failed push ends Bind through the assertion, so the slot is never created.
        ASSERT_TRUE(PushItemReference(v, item, type));
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }

    // Declared first: built before the constructor body uses h.vm, and destroyed after the
    // destructor has released the scene.
    ScriptHarness h;
    nScene* scene = nullptr;
    PlainItem* a = nullptr;
    PlainItem* b = nullptr;
    PlainItem* c = nullptr;
    nMCamera* camera = nullptr;
    nMObject* object = nullptr;
    nMConstraint* constraint = nullptr;
    nMLight* light = nullptr;
    nMTrigger* trigger = nullptr;
    nMEmitter* emitter = nullptr;
    nInstance* instance = nullptr;
};

} // namespace zztest

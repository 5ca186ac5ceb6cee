#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/ScriptHarness.h"
#include "core/nSharedObject.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/nCObject.h"
#include "script/base/ObjectType.h"

using zztest::ScriptHarness;

namespace {

class Tracked : public nSharedObject
{
public:
    explicit Tracked(bool* gone = nullptr) : m_gone(gone) {}
    ~Tracked() override
    {
        if (m_gone)
            *m_gone = true;
    }

private:
    bool* m_gone;
};

// Stores a new reference in a root-table slot.
void StoreReference(HSQUIRRELVM v, const char* slot, void* object, int32_t type, bool managed)
{
    sq_pushroottable(v);
    sq_pushstring(v, slot, -1);
    ASSERT_TRUE(PushNativeReference(v, object, type, managed));
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

// "ItemId(ref)": the low bits of the item's address, through the toolkit.
SQInteger ItemId(HSQUIRRELVM v)
{
    NativeCallContext ctx(v);
    void* item = nullptr;
    if (!ctx.Ref(1, objectTypeItem, item))
        return ctx.Fail();
    return ctx.ReturnInt(int64_t(reinterpret_cast<uintptr_t>(item) & 0xFFFF));
}

std::vector<int32_t> s_deletedAtDepth;
ZedezivVM* s_vm = nullptr;

void RecordingDeleter(void* object)
{
    s_deletedAtDepth.push_back(s_vm ? s_vm->GetEntryDepth() : -1);
    delete static_cast<Tracked*>(object);
}

} // namespace

TEST(NativeReference, LifetimeRulePerObjectType)
{
    struct Case
    {
        int32_t type;
        bool managed;
        bool holdsCount;
        bool warns;
    };
    const Case cases[] = {
        {objectTypePicture, false, true, false},       {objectTypeGeometry, false, true, false},
        {objectTypeMaterial, false, true, false},      {objectTypeInputDevice, false, true, false},
        {objectTypeAutomationSource, false, true, false}, {objectTypeSound, false, true, false},
        {objectTypeTexture, false, true, false},       {objectTypeParticleModel, false, true, false},
        {objectTypeItem, false, false, false},         {objectTypeScene3d, false, false, false},
        {objectTypeScene3d, true, true, false},        {objectTypeGroup, true, true, false},
        {objectTypeScene2d, true, true, false},        {objectTypeItem, true, false, true},
        {objectTypeWindow, true, false, true},         {objectTypePicture, true, true, true},
    };
    for (const Case& c : cases)
    {
        ScriptHarness h;
        bool gone = false;
        Tracked* object = new Tracked(&gone);
        object->AddRef();
        StoreReference(h.Sq(), "r", object, c.type, c.managed);
        EXPECT_EQ(object->GetRefCount(), c.holdsCount ? 2 : 1) << ObjectTypeName(c.type) << " " << c.managed;
        EXPECT_TRUE(h.Run("r <- null;"));
        EXPECT_EQ(object->GetRefCount(), 1) << ObjectTypeName(c.type) << " " << c.managed;
        const std::string warning = std::string("[!] Type ") + ObjectTypeName(c.type) + " should not be managed by the VM.\n";
        EXPECT_EQ(h.log.Has(warning), c.warns) << ObjectTypeName(c.type);
        EXPECT_FALSE(gone);
        object->Release();
        EXPECT_TRUE(gone);
    }
}

TEST(NativeReference, CountedReferenceKeepsTheObjectAliveUntilTheScriptLetsGo)
{
    ScriptHarness h;
    bool gone = false;
    Tracked* picture = new Tracked(&gone);
    picture->AddRef();
    StoreReference(h.Sq(), "pic", picture, objectTypePicture, false);
    picture->Release(); // every engine owner let go
    EXPECT_FALSE(gone);
    EXPECT_TRUE(h.Run("pic <- null;"));
    EXPECT_TRUE(gone);
}

TEST(NativeReference, ManagedDeletionWaitsForTheOutermostScriptEntry)
{
    ScriptHarness h;
    s_vm = h.vm;
    s_deletedAtDepth.clear();
    // Cursors are shared objects whose managed references delete them.
    const nManagedDeleter installed = GetManagedDeleter(objectTypeUICursor);
    InstallManagedDeleter(objectTypeUICursor, RecordingDeleter);
    bool gone = false;
    StoreReference(h.Sq(), "rt", new Tracked(&gone), objectTypeUICursor, true);
    ASSERT_TRUE(h.Run("function drop() { rt = null; return 1; }"));
    EXPECT_EQ(h.Eval("drop()"), "1");
    // Dropped inside a script, deleted only when the next entry begins or
    // the outermost one ends, never inside the release hook.
    EXPECT_TRUE(h.Run("local x = 1;"));
    EXPECT_TRUE(gone);
    EXPECT_EQ(s_deletedAtDepth, std::vector<int32_t>({0}));
    InstallManagedDeleter(objectTypeUICursor, installed);
    s_vm = nullptr;
}

TEST(NativeReference, InvalidationTurnsEveryReferenceIntoADeletedOne)
{
    ScriptHarness h;
    RegisterNativeFunction(h.Sq(), ItemId, "ItemId", ".x");
    // The registration's typed null references count too.
    const uint32_t registered = h.vm->GetReferenceCount();
    int item = 0;
    int other = 0;
    StoreReference(h.Sq(), "a", &item, objectTypeItem, false);
    StoreReference(h.Sq(), "b", &item, objectTypeItem, false);
    StoreReference(h.Sq(), "c", &item, objectTypeObject, false);
    StoreReference(h.Sq(), "d", &other, objectTypeItem, false);
    EXPECT_EQ(h.Eval("ObjectIsSame(a, b) && ObjectIsSame(a, c) && !ObjectIsSame(a, d)"), "true");
    EXPECT_EQ(h.vm->GetReferenceCount(), registered + 4u);
    EXPECT_EQ(h.vm->InvalidateObject(&item), 3);
    EXPECT_EQ(h.vm->InvalidateObject(&item), 0);
    EXPECT_EQ(h.vm->GetReferenceCount(), registered + 1u);
    EXPECT_EQ(h.Eval("a.type()"), "1");
    EXPECT_EQ(h.Eval("a.isValid()"), "false");
    EXPECT_EQ(h.Eval("ItemId(a)"), "error: Native reference to 'Item' expected, got 'Deleted'");
    EXPECT_EQ(h.Eval("ItemId(d) == " + std::to_string(reinterpret_cast<uintptr_t>(&other) & 0xFFFF)), "true");
}

TEST(NativeReference, ScriptMadeReferencesAndForeignValues)
{
    ScriptHarness h;
    RegisterNativeFunction(h.Sq(), ItemId, "ItemId", ".x");
    struct Case
    {
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        {"CObject().type()", "0"},
        {"CObject().isNull()", "true"},
        {"CObject().isValid()", "false"},
        {"CObject()._SCypeof()", "CObject"},
        {"ItemId(CObject())", "error: Native reference to 'Item' expected, got 'Undefined'"},
        {"ItemId(MinMax())", "error: invalid type tag"},
        {"ObjectIsValid(MinMax())", "error: invalid type tag"},
        {"CObject.isValid.call(MinMax())", "error: Invalid instance type"},
        {"CObject.type.call(CObject.constructor)", "error: Invalid instance type"},
        {"ObjectIsSame(CObject(), CObject())", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.Eval(c.expression), c.result) << c.expression;
    // A null object pushed by the engine reads as null to a native.
    StoreReference(h.Sq(), "nothing", nullptr, objectTypeItem, false);
    EXPECT_EQ(h.Eval("ItemId(nothing)"), "error: Object is null");
    EXPECT_EQ(h.Eval("nothing.isNull()"), "true");
}

TEST(NativeReference, CloseReleasesWhatDestructorsAddAndDrop)
{
    bool pictureGone = false;
    Tracked* picture = new Tracked(&pictureGone);
    picture->AddRef();
    struct Adder
    {
        static Tracked*& Picture()
        {
            static Tracked* picture = nullptr;
            return picture;
        }
        // Deleting this object publishes a new reference, as a scene
        // publishing "g_scene" from its destructor would.
        static void Delete(void* object)
        {
            delete static_cast<Tracked*>(object);
            if (s_vm)
                s_vm->SetSlot("late", nScriptValue(Picture(), objectTypePicture), nullptr);
        }
    };
    Adder::Picture() = picture;
    const nManagedDeleter installed = GetManagedDeleter(objectTypeUICursor);
    InstallManagedDeleter(objectTypeUICursor, Adder::Delete);
    {
        ScriptHarness h;
        s_vm = h.vm;
        bool gone = false;
        StoreReference(h.Sq(), "rt", new Tracked(&gone), objectTypeUICursor, true);
        StoreReference(h.Sq(), "pic", picture, objectTypePicture, false);
        EXPECT_EQ(picture->GetRefCount(), 2);
        h.vm->Close();
        EXPECT_TRUE(gone);
        EXPECT_EQ(h.vm->GetReferenceCount(), 0u);
        s_vm = nullptr;
    }
    InstallManagedDeleter(objectTypeUICursor, installed);
    EXPECT_EQ(picture->GetRefCount(), 1);
    picture->Release();
    EXPECT_TRUE(pictureGone);
}

TEST(NativeReference, CloseSurvivesReleasesThatFreeOtherReferences)
{
    // Dying, this object drops the script's only hold on a reference that
    // Close has not reached yet.
    struct Dropper : Tracked
    {
        ~Dropper() override
        {
            if (s_vm)
                s_vm->SetSlot("second", nScriptValue(0), nullptr);
        }
    };
    ScriptHarness h;
    s_vm = h.vm;
    int item = 0;
    Dropper* first = new Dropper;
    StoreReference(h.Sq(), "first", first, objectTypePicture, false);
    StoreReference(h.Sq(), "second", &item, objectTypeItem, false);
    h.vm->Close();
    EXPECT_EQ(h.vm->GetReferenceCount(), 0u);
    s_vm = nullptr;
}

TEST(NativeReference, ReferencesMadeInsideCoroutinesBelongToTheirVM)
{
    ScriptHarness h;
    struct Maker
    {
        static SQInteger Make(HSQUIRRELVM v)
        {
            static int object = 0;
            NativeCallContext ctx(v);
            return ctx.ReturnRef(&object, objectTypeItem);
        }
    };
    RegisterNativeFunction(h.Sq(), Maker::Make, "MakeItem", ".");
    const uint32_t registered = h.vm->GetReferenceCount();
    ASSERT_TRUE(h.Run("kept <- null; local t = newthread(function() { kept = MakeItem(); suspend(0); }); t.call();"));
    EXPECT_EQ(h.vm->GetReferenceCount(), registered + 1u);
    EXPECT_EQ(h.Eval("kept.type()"), "26");
}

TEST(NativeReference, UserPointerValuesBecomeUnmanagedReferences)
{
    ScriptHarness h;
    int item = 0;
    ASSERT_TRUE(h.Run("function keep(r) { held <- r; return r.type(); }"));
    ASSERT_TRUE(h.vm->BeginCall("keep", nullptr, nullptr));
    h.vm->PushArg(nScriptValue(&item, objectTypeItem));
    nScriptValue result;
    ASSERT_TRUE(h.vm->Call(&result));
    int type = 0;
    result.GetVariant().GetInt(type);
    EXPECT_EQ(type, objectTypeItem);
    EXPECT_EQ(h.vm->InvalidateObject(&item), 1);
}

/*
 * Checks how native references behave in the engine's Squirrel VM: which object types make a
 * script reference hold a count, and when managed objects are deleted. It also checks how
 * InvalidateObject finds every reference to a dying address through the VM's index, as well as the
 * CObject class and its constructor, Close, coroutines and several VMs holding one object. Tracked
 * reports its own destruction through a flag, while StoreReference and the list native ListOf make
 * references the way natives do. The VM's reference count and the number InvalidateObject returns
 * show what each step left behind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/ScriptHarness.h"
#include "core/nSharedObject.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/NativeFunction.h"
#include "script/ZedezivVM.h"
#include "script/nSquirrelVM.h"
#include "script/nCObject.h"
#include "script/base/ObjectType.h"

using zztest::ScriptHarness;

namespace {

class Tracked : public nSharedObject
{
public:
    // Sets *gone on destruction, so a test learns when the last count went. A null pointer means
    // no report.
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
    // ASSERT_TRUE in a void helper returns only from the helper; the calling test carries on.
    ASSERT_TRUE(PushNativeReference(v, object, type, managed));
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

// "ItemId(ref)": the low bits of the item's address, through the toolkit.
SQInteger ItemId(HSQUIRRELVM v)
{
    NativeCallContext ctx(v);
    void* item = nullptr;
    // Ref fails when argument 1 is not a live Item reference, including a deleted one, and Fail
    // returns that error to the script.
    if (!ctx.Ref(1, objectTypeItem, item))
        return ctx.Fail();
    // Keeps the low 16 bits: an address ending in 0x12345678 gives 0x5678. The invalidation test
    // applies the same mask when it compares.
    return ctx.ReturnInt(int64_t(reinterpret_cast<uintptr_t>(item) & 0xFFFF));
}

// Each deleter call appends the VM's entry depth at that moment, or -1 when no VM is set.
std::vector<int32_t> s_deletedAtDepth;
ZedezivVM* s_vm = nullptr;

void RecordingDeleter(void* object)
{
    s_deletedAtDepth.push_back(s_vm ? s_vm->GetEntryDepth() : -1);
    delete static_cast<Tracked*>(object);
}

// An API of one family, bringing cursors the deleter deletes.
struct CursorDeletedBy
{
    explicit CursorDeletedBy(nManagedDeleter deleter)
        : kinds{{objectTypeUICursor, deleter, nullptr}}, families{{nullptr, kinds}}, api{{}, nullptr, nullptr, families}
    {
    }
    CursorDeletedBy(const CursorDeletedBy&) = delete;
    CursorDeletedBy& operator=(const CursorDeletedBy&) = delete;

    nKindHooks kinds[1];
    nScriptFamily families[1];
    nScriptApi api;
};

} // namespace

// For each type and managed flag, checks whether the script's reference adds to the object's count
// and whether a managed reference draws a warning. In every row, dropping the reference brings the
// count back to 1 and never deletes the object; only the test's own Release does.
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
        // The test's own count, so the expected count is 2 with a counting reference and 1
        // without.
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
    // The script's reference is now the only count left, so the object survives until the slot is
    // cleared.
    picture->Release(); // every engine owner let go
    EXPECT_FALSE(gone);
    EXPECT_TRUE(h.Run("pic <- null;"));
    EXPECT_TRUE(gone);
}

TEST(NativeReference, ManagedDeletionWaitsForTheOutermostScriptEntry)
{
    // Cursors are shared objects whose managed references delete them.
    const CursorDeletedBy recording(RecordingDeleter);
    // The api is declared before the harness, so it is destroyed after it.
    ScriptHarness h(recording.api);
    s_vm = h.vm;
    s_deletedAtDepth.clear();
    bool gone = false;
    StoreReference(h.Sq(), "rt", new Tracked(&gone), objectTypeUICursor, true);
    ASSERT_TRUE(h.Run("function drop() { rt = null; return 1; }"));
    EXPECT_EQ(h.Eval("drop()"), "1");
    // Dropped inside a script, deleted only when the next entry begins or
    // the outermost one ends, never inside the release hook.
    EXPECT_TRUE(h.Run("local x = 1;"));
    EXPECT_TRUE(gone);
    // RecordingDeleter logs the entry depth at each deletion. A single entry of 0 shows one
    // deletion, made outside any script call.
    EXPECT_EQ(s_deletedAtDepth, std::vector<int32_t>({0}));
    s_vm = nullptr;
}

// a and b are Item references and c is an Object reference to the same int, while d refers to
// another. Invalidation works by address whatever the type, so it finds 3, turns them into deleted
// references and removes them from the VM's count: 4 extra becomes 1, for d. A second call finds
// nothing.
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

// Script-made CObjects are null references. A value of another class fails the type-tag check, and
// two null references count as the same.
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

// The constructor reached through "call" attaches a record only to a
// "CObject" without one: any other value raises its error and stays as it
// was, with no record made for it (the count of the VM's references says
// so, and the sanitizers would see one lost).
TEST(NativeReference, TheConstructorRefusesEveryValueButANewCObject)
{
    ScriptHarness h;
    const std::string notCObject = "error: CObject constructor called on a value that is not a CObject";
    const std::string alreadyMade = "error: CObject constructor called on a reference already made";
    struct Case
    {
        const char* make;  // statements that store the value as "target"
        const char* call;
        std::string error;
        const char* check; // the value still works as before
        const char* result;
    };
    const Case cases[] = {
        {"target <- Vector(1.0, 2.0, 3.0);", "CObject.constructor.call(target)", notCObject,
         "(function() { target.x = 12345.0; return target.x + \",\" + target.y + \",\" + target.z; })()", "12345,2,3"},
        {"target <- NewPicture(4, 4);", "CObject.constructor.call(target)", alreadyMade,
         "(function() { PictureFill(target, Vector(1.0, 0.0, 0.0, 1.0)); return target.type() + \" \" + "
         "PictureGetRect(target).ex + \" \" + PictureGetPixel(target, 1, 1).x; })()",
         "24 4 1"},
        {"target <- CObject();", "CObject.constructor.call(target)", alreadyMade,
         "target.type() + \" \" + target.isNull()", "0 true"},
        {"class Derived extends CObject {} target <- Derived();", "CObject.constructor.call(target)", alreadyMade,
         "(target instanceof Derived) + \" \" + target.type() + \" \" + target.isNull()", "true 0 true"},
        {"target <- MinMax();", "CObject.constructor.call(target)", notCObject, "(target instanceof MinMax) + \"\"",
         "true"},
        {"target <- {a = 1};", "CObject.constructor.call(target)", notCObject, "target.a + \" \" + target.len()",
         "1 1"},
        {"target <- CObject;", "CObject.constructor.call(target)", notCObject, "target().type()", "0"},
        {"target <- 7;", "CObject.constructor.call(target)", notCObject, "target", "7"},
    };
    // The fourth case leaves class "Derived" in the root table, where the loop after this one uses
    // it.
    for (const Case& c : cases)
    {
        const uint32_t before = h.vm->GetReferenceCount();
        ASSERT_TRUE(h.Run(c.make)) << c.make;
        const uint32_t made = h.vm->GetReferenceCount();
        // The refused call must leave the VM's reference count where making the value left it.
        EXPECT_EQ(h.Eval(c.call), c.error) << c.make;
        EXPECT_EQ(h.vm->GetReferenceCount(), made) << c.make;
        EXPECT_EQ(h.Eval(c.check), c.result) << c.make;
        ASSERT_TRUE(h.Run("target <- null;"));
        // Clearing target returns the count to its value before the case, so nothing was kept for
        // it.
        EXPECT_EQ(h.vm->GetReferenceCount(), before) << c.make;
    }
    // An instance made without its constructor, of the class or of one
    // derived from it, is a new CObject all the same.
    for (const char* made : {"CObject.instance()", "Derived.instance()"})
        EXPECT_EQ(h.Eval(std::string("(function() { local r = ") + made +
                         "; CObject.constructor.call(r); return r.type() + \" \" + r.isNull(); })()"),
                  "0 true")
            << made;
}

// Deleting the cursor during Close publishes "late", a new counted Picture reference. Close must
// release it too, so afterwards the VM holds none and the picture is back to the test's single
// count.
TEST(NativeReference, CloseReleasesWhatDestructorsAddAndDrop)
{
    bool pictureGone = false;
    Tracked* picture = new Tracked(&pictureGone);
    picture->AddRef();
    struct Adder
    {
        // A function-local static, because the capture-less Delete can reach the picture only
        // through it.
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
    {
        // Declared before the harness so the api outlives it. The inner block destroys the harness
        // before the picture's count is checked.
        const CursorDeletedBy adding(Adder::Delete);
        ScriptHarness h(adding.api);
        s_vm = h.vm;
        bool gone = false;
        StoreReference(h.Sq(), "rt", new Tracked(&gone), objectTypeUICursor, true);
        StoreReference(h.Sq(), "pic", picture, objectTypePicture, false);
        // One count from the test and one from "pic".
        EXPECT_EQ(picture->GetRefCount(), 2);
        h.vm->Close();
        EXPECT_TRUE(gone);
        EXPECT_EQ(h.vm->GetReferenceCount(), 0u);
        s_vm = nullptr;
    }
    EXPECT_EQ(picture->GetRefCount(), 1);
    picture->Release();
    EXPECT_TRUE(pictureGone);
}

// Close releases "first", a counted Picture with no other owner, so Dropper's destructor runs in
// the middle of Close and clears "second". That frees a reference Close has not yet reached, and
// the count must still end at 0.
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

// A reference pushed by a native running inside a coroutine is counted by the main VM. It is still
// reachable through "kept" after the coroutine suspends.
TEST(NativeReference, ReferencesMadeInsideCoroutinesBelongToTheirVM)
{
    ScriptHarness h;
    struct Maker
    {
        static SQInteger Make(HSQUIRRELVM v)
        {
            static int object = 0;
            NativeCallContext ctx(v);
            return native_detail::ReferencePush::One(ctx, &object, objectTypeItem);
        }
    };
    RegisterNativeFunction(h.Sq(), Maker::Make, "MakeItem", ".");
    const uint32_t registered = h.vm->GetReferenceCount();
    ASSERT_TRUE(h.Run("kept <- null; local t = newthread(function() { kept = MakeItem(); suspend(0); }); t.call();"));
    EXPECT_EQ(h.vm->GetReferenceCount(), registered + 1u);
    EXPECT_EQ(h.Eval("kept.type()"), "26");
}

// A pointer-and-type nScriptValue passed as a call argument arrives as an unmanaged reference. The
// script keeps it in "held", so invalidation finds exactly one.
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

namespace {

// Addresses for list natives: only their identity matters.
int s_listed[3000];

// "ListOf(n)": references to the first n listed addresses, built as list
// natives build theirs.
SQInteger ListOf(HSQUIRRELVM v)
{
    // Argument 1 is the call's environment, so the count is argument 2. ListOf(n) refers to
    // s_listed[0] through s_listed[n-1], and no test here asks for more than 3000.
    SQInteger count = 0;
    sq_getinteger(v, 2, &count);
    NativeReferenceArray array(v);
    for (SQInteger i = 0; i < count; ++i)
    {
        // On a failed append, the partial array is dropped before the error is raised.
        if (!array.Append(&s_listed[i], objectTypeItem))
        {
            array.Drop();
            return sq_throwerror(v, "could not list");
        }
    }
    // Finish leaves the array on the stack, so returning 1 hands it to the script.
    array.Finish();
    return 1;
}

// Invalidating an address nothing refers to: what it leaves indexed is
// then found without it.
void IndexEverything(ZedezivVM* vm)
{
    // Nothing refers to this static's address, so the call returns 0.
    static int nothing = 0;
    EXPECT_EQ(vm->InvalidateObject(&nothing), 0);
}

} // namespace

// a and b make six references, and invalidating s_listed[0] finds a[0] and b[0]. c then adds
// three, and s_listed[1] finds a[1], b[1] and c[1]. Dropping a and b releases a[2] and b[2], so
// s_listed[2] finds only c[2]. c[0], made after the first invalidation, is the one extra reference
// still counted.
TEST(NativeReference, ListedReferencesAreFoundWhenTheirObjectDies)
{
    ScriptHarness h;
    RegisterNativeFunction(h.Sq(), ListOf, "ListOf", ".i");
    const uint32_t registered = h.vm->GetReferenceCount();
    ASSERT_TRUE(h.Run("a <- ListOf(3); b <- ListOf(3);"));
    EXPECT_EQ(h.vm->GetReferenceCount(), registered + 6u);
    EXPECT_EQ(h.vm->InvalidateObject(&s_listed[0]), 2);
    EXPECT_EQ(h.Eval("a[0].type() == 1 && b[0].type() == 1 && a[1].type() == 26"), "true");
    // Pushed after the first invalidation, before the next one.
    ASSERT_TRUE(h.Run("c <- ListOf(3);"));
    EXPECT_EQ(h.vm->InvalidateObject(&s_listed[1]), 3);
    ASSERT_TRUE(h.Run("a <- null; b <- null;"));
    EXPECT_EQ(h.vm->InvalidateObject(&s_listed[2]), 1);
    EXPECT_EQ(h.vm->GetReferenceCount(), registered + 1u);
    // Dropped before anything died: nothing left to find.
    ASSERT_TRUE(h.Run("c <- null; ListOf(3).len();"));
    EXPECT_EQ(h.vm->InvalidateObject(&s_listed[0]), 0);
    EXPECT_EQ(h.vm->GetReferenceCount(), registered);
}

// Four references to one address; some are dropped, with or without an index pass in between.
// Invalidation must find exactly the rest, 4 minus the dropped ones, and a second call finds none.
TEST(NativeReference, EveryReleaseOrderLeavesTheOtherReferencesFound)
{
    struct Case
    {
        const char* dropped; // script statements dropping some of r0..r3
        bool indexedFirst;   // an invalidation ran between push and drop
        int32_t found;
    };
    const Case cases[] = {
        {"", false, 4},
        {"r0 = null;", false, 3},
        {"r0 = null;", true, 3},
        {"r3 = null;", true, 3},
        {"r1 = null; r2 = null;", true, 2},
        {"r3 = null; r0 = null;", true, 2},
        {"r0 = null; r1 = null; r2 = null;", true, 1},
        {"r3 = null; r2 = null; r1 = null; r0 = null;", true, 0},
        {"r3 = null; r2 = null; r1 = null; r0 = null;", false, 0},
    };
    for (const Case& c : cases)
    {
        ScriptHarness h;
        int item = 0;
        for (const char* slot : {"r0", "r1", "r2", "r3"})
            StoreReference(h.Sq(), slot, &item, objectTypeItem, false);
        if (c.indexedFirst)
            IndexEverything(h.vm);
        ASSERT_TRUE(h.Run(c.dropped));
        EXPECT_EQ(h.vm->InvalidateObject(&item), c.found) << c.dropped << " " << c.indexedFirst;
        EXPECT_EQ(h.vm->InvalidateObject(&item), 0) << c.dropped;
    }
}

// Odd addresses keep kept[i] and gain again[i], so they have two references. Even ones lost
// kept[i] and keep only again[i]. InvalidateObject must therefore return 2 and 1 in turn across
// all 3000.
TEST(NativeReference, ManyAddressesStayFoundAsTheIndexGrows)
{
    ScriptHarness h;
    RegisterNativeFunction(h.Sq(), ListOf, "ListOf", ".i");
    ASSERT_TRUE(h.Run("kept <- ListOf(3000);"));
    IndexEverything(h.vm);
    // Every other address loses its reference, then all of them gain one:
    // vacant and held slots alike are taken again.
    ASSERT_TRUE(h.Run("for (local i = 0; i < 3000; i += 2) kept[i] = null; again <- ListOf(3000);"));
    IndexEverything(h.vm);
    int32_t mismatches = 0;
    for (int i = 0; i < 3000; ++i)
        mismatches += h.vm->InvalidateObject(&s_listed[i]) == (i % 2 ? 2 : 1) ? 0 : 1;
    EXPECT_EQ(mismatches, 0);
    // kept[1] and again[0] were turned into deleted references by the loop above.
    EXPECT_EQ(h.Eval("kept[1].type() == 1 && again[0].type() == 1"), "true");
}

// crowd also refers to s_listed[0] through s_listed[7], the first of its 3000 addresses. Once
// crowd and newer are dropped, only older's reference to each of the 8 remains. So s_listed[0]
// finds 1, and after older goes the other seven find 0.
TEST(NativeReference, AnAddressKeepsItsSlotThroughAGrowingIndex)
{
    ScriptHarness h;
    RegisterNativeFunction(h.Sq(), ListOf, "ListOf", ".i");
    // Two references on each of 8 addresses, both indexed; then enough
    // other addresses to move every slot; then the newer one goes first.
    ASSERT_TRUE(h.Run("older <- ListOf(8); newer <- ListOf(8);"));
    IndexEverything(h.vm);
    ASSERT_TRUE(h.Run("crowd <- ListOf(3000);"));
    IndexEverything(h.vm);
    ASSERT_TRUE(h.Run("crowd = null; newer = null;"));
    EXPECT_EQ(h.vm->InvalidateObject(&s_listed[0]), 1);
    ASSERT_TRUE(h.Run("older = null;"));
    int32_t left = 0;
    for (int i = 1; i < 8; ++i)
        left += h.vm->InvalidateObject(&s_listed[i]);
    EXPECT_EQ(left, 0);
    // A fresh reference to an address whose references were all gone is found again.
    ASSERT_TRUE(h.Run("older <- ListOf(8);"));
    EXPECT_EQ(h.vm->InvalidateObject(&s_listed[7]), 1);
}

// Registering the bindings again declares "CObject" anew. References made afterwards, including
// those in lists, are instances of the new class. Invalidation still finds both stored references
// (2) because the list temporaries are gone.
TEST(NativeReference, ReferencesAreInstancesOfTheClassDeclaredLast)
{
    ScriptHarness h;
    RegisterNativeFunction(h.Sq(), ListOf, "ListOf", ".i");
    StoreReference(h.Sq(), "first", &s_listed[0], objectTypeItem, false);
    EXPECT_EQ(h.Eval("first instanceof CObject && ListOf(1)[0] instanceof CObject"), "true");
    // Declaring the bindings again declares "CObject" again.
    h.vm->RegisterEngineBindings();
    RegisterNativeFunction(h.Sq(), ListOf, "ListOf", ".i");
    StoreReference(h.Sq(), "second", &s_listed[0], objectTypeItem, false);
    EXPECT_EQ(h.Eval("second instanceof CObject && ListOf(1)[0] instanceof CObject"), "true");
    EXPECT_EQ(h.vm->InvalidateObject(&s_listed[0]), 2);
}

// Close drops every reference the VM holds, and Open starts a new count. References made after
// reopening are counted and invalidated as before.
TEST(NativeReference, ReferencesWorkAfterTheVMReopens)
{
    ScriptHarness h;
    RegisterNativeFunction(h.Sq(), ListOf, "ListOf", ".i");
    ASSERT_TRUE(h.Run("kept <- ListOf(300);"));
    h.vm->Close();
    EXPECT_EQ(h.vm->GetReferenceCount(), 0u);
    ASSERT_TRUE(h.vm->Open());
    const uint32_t registered = h.vm->GetReferenceCount();
    RegisterNativeFunction(h.Sq(), ListOf, "ListOf", ".i");
    ASSERT_TRUE(h.Run("kept <- ListOf(300);"));
    EXPECT_EQ(h.vm->GetReferenceCount(), registered + 300u);
    EXPECT_EQ(h.vm->InvalidateObject(&s_listed[299]), 1);
    EXPECT_EQ(h.Eval("kept[299].isValid()"), "false");
}

// A plain nSquirrelVM with only the CObject class declared can still push references, read their
// type and build a reference array. Both the reference and the two-entry array stay on the stack
// until settop restores it.
TEST(NativeReference, AVMWithoutBookkeepingStillMakesAndFreesReferences)
{
    nSquirrelVM vm;
    ASSERT_TRUE(vm.Open());
    HSQUIRRELVM v = vm.GetSquirrelVM();
    ASSERT_TRUE(DeclareNativeClass(v, g_cobjectClass));
    const SQInteger top = sq_gettop(v);
    ASSERT_TRUE(PushNativeReference(v, &s_listed[0], objectTypeItem, false));
    int32_t type = 0;
    EXPECT_TRUE(GetNativeReferenceType(v, -1, &type));
    EXPECT_EQ(type, objectTypeItem);
    NativeReferenceArray array(v);
    EXPECT_TRUE(array.Append(&s_listed[1], objectTypeItem));
    EXPECT_TRUE(array.Append(&s_listed[2], objectTypeCamera));
    array.Finish();
    EXPECT_EQ(sq_getsize(v, -1), 2);
    EXPECT_EQ(sq_gettop(v), top + 2);
    sq_settop(v, top);
    vm.Close();
}

// FromSquirrel finds the engine VM from its main thread and from one of its coroutines. A plain
// nSquirrelVM is found through its own class but not as an engine VM, and null gives null.
TEST(NativeReference, OnlyTheEngineVMIsFoundFromItsSquirrelVM)
{
    ScriptHarness engine;
    nSquirrelVM plain;
    ASSERT_TRUE(plain.Open());
    ASSERT_TRUE(engine.Run("worker <- newthread(function() { suspend(0); });"));
    HSQUIRRELVM thread = nullptr;
    sq_pushroottable(engine.Sq());
    sq_pushstring(engine.Sq(), "worker", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(engine.Sq(), -2)));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getthread(engine.Sq(), -1, &thread)));
    sq_pop(engine.Sq(), 2);
    EXPECT_EQ(ZedezivVM::FromSquirrel(engine.Sq()), engine.vm);
    EXPECT_EQ(ZedezivVM::FromSquirrel(thread), engine.vm);
    // Opened by the runtime's own class, yet no engine VM.
    EXPECT_EQ(nSquirrelVM::FromSquirrel(plain.GetSquirrelVM()), &plain);
    EXPECT_EQ(ZedezivVM::FromSquirrel(plain.GetSquirrelVM()), nullptr);
    EXPECT_EQ(ZedezivVM::FromSquirrel(nullptr), nullptr);
    plain.Close();
}

// Several VMs may hold one object: its death reaches each of them, and none
// that has closed (and gone) since, whatever the order they opened in.
TEST(NativeReference, ADeathReachesEveryOpenVMHoldingTheObject)
{
    struct Case
    {
        const char* name;
        std::vector<bool> closedFirst; // per VM in opening order: closed and deleted before the death
    };
    const Case cases[] = {
        {"two open", {false, false}},
        {"first of three gone", {true, false, false}},
        {"middle of three gone", {false, true, false}},
        {"last of three gone", {false, false, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool gone = false;
        Tracked* window = new Tracked(&gone);
        window->AddRef();
        std::vector<std::unique_ptr<ScriptHarness>> vms;
        // Each VM gets the window in "w" and a copy in "copy", so each holds two script
        // references.
        for (size_t i = 0; i < c.closedFirst.size(); ++i)
        {
            vms.push_back(std::make_unique<ScriptHarness>(false));
            StoreReference(vms.back()->Sq(), "w", window, objectTypeWindow, false);
            ASSERT_TRUE(vms.back()->Run("copy <- w;"));
        }
        // VMs marked closedFirst are deleted before the window dies, so its death must not reach
        // them.
        for (size_t i = 0; i < vms.size(); ++i)
        {
            if (c.closedFirst[i])
                vms[i].reset();
        }
        // Release drops the test's only count. "gone" being true shows that no VM's unmanaged
        // Window reference held a count.
        window->Release();
        ASSERT_TRUE(gone);
        for (size_t i = 0; i < vms.size(); ++i)
        {
            // Deleted VMs are skipped. Each remaining VM must see both slots as deleted and
            // invalid.
            if (!vms[i])
                continue;
            for (const char* slot : {"w", "copy"})
            {
                EXPECT_EQ(vms[i]->Eval(std::string(slot) + ".type()"), std::to_string(objectTypeDeleted)) << i << slot;
                EXPECT_EQ(vms[i]->Eval(std::string(slot) + ".isValid()"), "false") << i << slot;
            }
        }
    }
}

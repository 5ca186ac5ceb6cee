/*
 * Tests how script units are read from and written to meta tags, how a unit is set up against the
 * script VM, and how scene and item events reach the units of their owner. Helpers build unit tag
 * text, parse it through nMetaTag and load it into an Owner, which holds a scene or item scripted
 * object whose owner pointer is the address of a local nSharedObject. Script-side results are read
 * from the script's calls array, joined and cleared after each check. A table of natives lets a
 * script callback remove, add or clear units, delete the owner or raise a nested event while an
 * event is being delivered. They all act through the file-level pointer s_units, which a test must
 * set before raising events and clear or hand back afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "../support/ScriptHarness.h"
#include "core/nMetaTag.h"
#include "core/nSharedObject.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/ScriptEvents.h"
#include "script/base/ObjectType.h"
#include "script/nCachedScriptUnit.h"

using zztest::ScriptHarness;

namespace {

// Parses the whole string into a fresh tag. A parse failure is recorded as a test failure quoting
// the text, but the tag is still returned so the test goes on and reports its own checks too.
std::unique_ptr<nMetaTag> ParseTag(const std::string& text)
{
    auto tag = std::make_unique<nMetaTag>();
    const char* cursor = text.c_str();
    EXPECT_TRUE(nMetaTag::Parse(*tag, cursor, text.c_str() + text.size())) << text;
    return tag;
}

// A null tag gives empty text, so a ToMetaTag call that produced nothing can be compared against
// "" just like one that did.
std::string WriteTag(const nMetaTag* tag)
{
    std::string out;
    if (tag)
        nMetaTag::Write(out, *tag, 0, 0);
    return out;
}

// Builds the text of one unit with path @test/units.nut, the given class and a ParmList whose
// first Parm sets tag to the given text. The parms text is inserted as is after that Parm and
// before the ParmList closes, so it must carry the same tab indentation. For example, UnitTag("A",
// "Recorder") gives a unit whose only parameter is tag = "A".
std::string UnitTag(const std::string& tag, const std::string& klass, const std::string& parms = "")
{
    return "<ScriptUnit=\n\t<ScriptPath=\"@test/units.nut\">\n\t<Class=\"" + klass + "\">\n\t<ParmList=\n\t\t<Parm=\n\t\t\t<Id=\"tag\">\n\t\t\t<Value=\"" +
           tag + "\">\n\t\t>\n" + parms + "\t>\n>\n";
}

// Units of a scene (or an item) read from NML and set up.
struct Owner
{
    // Either way the owner pointer is the address of storage, so owner references made by the
    // units lead to the storage object. The scene path casts through nSharedObject first, so the
    // pointer is that of the nSharedObject part of storage.
    explicit Owner(ScriptHarness& h, bool item = false)
    {
        if (item)
            units = new nMItemScriptedObject(h.vm, reinterpret_cast<nMItem*>(&storage));
        else
            units = new nSceneScriptedObject(h.vm, reinterpret_cast<nScene*>(static_cast<nSharedObject*>(&storage)));
    }
    // Deleting units here means a test whose native already deleted the owner must first set units
    // to null, or Owner would delete it a second time.
    ~Owner() { delete units; }
    void Read(const std::string& body)
    {
        // The body is wrapped in a ScriptedObject root, since FromMetaTag refuses any other root
        // tag.
        auto tag = ParseTag("<ScriptedObject=\n" + body + ">\n");
        EXPECT_TRUE(units->FromMetaTag(*tag));
    }
    // Stands in for the owner: scene references carry an nSharedObject,
    // which a reference marks to hear of its death.
    struct Stand : nSharedObject
    {
    } storage;
    nScriptedObject* units = nullptr;
};

// Clearing after the join makes each check see only the calls made since the previous one. An
// empty array reduces to null, which Eval gives back as "null".
std::string Calls(ScriptHarness& h)
{
    std::string result = h.Eval("calls.reduce(@(a, b) a + \" | \" + b)");
    h.Run("calls.clear();");
    return result;
}

// The natives get no owner argument, so they act on this pointer. Each test sets it before raising
// events, and DeleteOwner resets it to null.
nScriptedObject* s_units = nullptr;

// Natives a callback uses to change its owner's units mid-event.
SQInteger RemoveUnit(HSQUIRRELVM v)
{
    // Removes the unit at the 0-based position given by the script, counting in the order
    // GetScriptUnits yields them. It returns false when the index is past the end, and fails the
    // call when argument 1 is not an integer.
    NativeCallContext ctx(v);
    int32_t index = 0;
    if (!ctx.I32(1, index))
        return ctx.Fail();
    int32_t i = 0;
    for (nScriptUnit* unit : s_units->GetScriptUnits())
    {
        if (i++ == index)
            return ctx.ReturnBool(s_units->RemoveScriptUnit(unit));
    }
    return ctx.ReturnBool(false);
}

SQInteger AddUnit(HSQUIRRELVM v)
{
    NativeCallContext ctx(v);
    const char* tag = nullptr;
    if (!ctx.String(1, tag))
        return ctx.Fail();
    // Appends a new Recorder unit whose tag is the given string and sets it up at once, so it can
    // take part in the next event; the script gets Setup's result.
    nScriptUnit* unit = s_units->AddScriptUnit(s_units->CreateScriptUnit());
    unit->SetScriptPath("@test/units.nut");
    unit->SetClassName("Recorder");
    nVariant value(tag);
    unit->AddParameter("tag", value);
    return ctx.ReturnBool(unit->Setup());
}

SQInteger ClearUnits(HSQUIRRELVM)
{
    s_units->ClearScriptUnits();
    return 0;
}

// Deletes the scripted object from inside one of its own events. Nulling s_units makes the test's
// later raise and its hand-back to Owner see null.
SQInteger DeleteOwner(HSQUIRRELVM)
{
    delete s_units;
    s_units = nullptr;
    return 0;
}

SQInteger RaiseUpdate(HSQUIRRELVM)
{
    // Raising Update from inside an Update callback nests one event delivery inside another; it is
    // used to reach the nesting limit.
    RaiseSceneScriptEvent(s_units, nSceneScriptEvent::Update);
    return 0;
}

// In each mask the leading "." accepts any this value; "i" asks for an integer argument and "s"
// for a string.
const NativeFunctionRow kUnitNatives[] = {
    {"RemoveUnit", ".i", RemoveUnit}, {"AddUnit", ".s", AddUnit},       {"ClearUnits", ".", ClearUnits},
    {"DeleteOwner", ".", DeleteOwner}, {"RaiseUpdate", ".", RaiseUpdate},
};

} // namespace

TEST(ScriptUnitForm, ReadsAndWritesTheUnitTag)
{
    struct Case
    {
        const char* input;
        const char* output;
        const char* logLine;
    };
    // Each case gives the input, the text written back, and the one expected log line, or null
    // when nothing may be logged. The old Script key is read as a path and written back as
    // ScriptPath with an @core/ prefix. A Parm written as P is accepted like Parm, and 1.5 is
    // written back with six decimals. Cases that log still read as true but write back empty text.
    const Case cases[] = {
        {"<ScriptUnit=\n\t<Script=\"builtin/a.nut\">\n\t<Class=\"A\">\n>\n",
         "<ScriptUnit=\n\t<ScriptPath=\"@core/builtin/a.nut\">\n\t<Class=\"A\">\n>\n", nullptr},
        {"<ScriptUnit=\n\t<ScriptPath=\"builtin/a.nut\">\n>\n", "<ScriptUnit=\n\t<ScriptPath=\"builtin/a.nut\">\n>\n", nullptr},
        {"<ScriptUnit=\n\t<ParmList=\n\t\t<P=\n\t\t\t<Id=\"f\">\n\t\t\t<Value=1.5>\n\t\t>\n\t\t<Parm=\n\t\t\t<Id=\"b\">\n\t\t\t<Value=True>\n\t\t>\n\t\t<Parm=\n\t\t\t<Id=\"i\">\n\t\t\t<Value=-3>\n\t\t>\n\t\t<Parm=\n\t\t\t<Id=\"s\">\n\t\t\t<Value=\"x\">\n\t\t>\n\t>\n>\n",
         "<ScriptUnit=\n\t<ParmList=\n\t\t<Parm=\n\t\t\t<Id=\"f\">\n\t\t\t<Value=1.500000>\n\t\t>\n\t\t<Parm=\n\t\t\t<Id=\"b\">\n\t\t\t<Value=True>\n\t\t>\n\t\t<Parm=\n\t\t\t<Id=\"i\">\n\t\t\t<Value=-3>\n\t\t>\n\t\t<Parm=\n\t\t\t<Id=\"s\">\n\t\t\t<Value=\"x\">\n\t\t>\n\t>\n>\n",
         nullptr},
        {"<ScriptUnit=\n\t<ParmList=\n\t\t<Parm=\n\t\t\t<Id=\"x\">\n\t\t>\n\t>\n>\n", "", "[*] Incomplete script parameter declaration ignored.\n"},
        {"<ScriptUnit=\n\t<ParmList=\n\t\t<Parm=\n\t\t\t<Id=\"x\">\n\t\t\t<Value=\n\t\t\t\t<Deep=1>\n\t\t\t>\n\t\t>\n\t>\n>\n", "",
         "[*] parameter 'x' type is invalid.\n"},
        {"<ScriptUnit=\n\t<Other=1>\n>\n", "", "[*] Unknown tag 'Other' in <ScriptUnit>.\n"},
    };
    for (const Case& c : cases)
    {
        CapturedLog log;
        nScriptUnit unit(nullptr, nullptr, -1);
        auto tag = ParseTag(c.input);
        EXPECT_TRUE(unit.FromMetaTag(*tag)) << c.input;
        std::unique_ptr<nMetaTag> written(unit.ToMetaTag());
        EXPECT_EQ(WriteTag(written.get()), c.output) << c.input;
        if (c.logLine)
            EXPECT_EQ(log.All(), c.logLine);
        else
            EXPECT_TRUE(log.lines.empty()) << log.All();
    }
}

TEST(ScriptUnitForm, WrongRootsAndRepeatedReads)
{
    CapturedLog log;
    nScriptUnit unit(nullptr, nullptr, -1);
    // A wrong root fails the read and logs the tag name it found.
    EXPECT_FALSE(unit.FromMetaTag(*ParseTag("<Unit=1>\n")));
    EXPECT_EQ(log.All(), "[!] Could not parse script unit, incorrect root tag (Unit).\n");
    const auto tag = ParseTag("<ScriptUnit=\n\t<Class=\"A\">\n\t<ParmList=\n\t\t<Parm=\n\t\t\t<Id=\"n\">\n\t\t\t<Value=1>\n\t\t>\n\t>\n>\n");
    // Reading the same one-parameter tag twice leaves two parameters, so a read appends to the
    // parameters already present instead of replacing them.
    unit.FromMetaTag(*tag);
    unit.FromMetaTag(*tag);
    EXPECT_EQ(unit.GetParameters().GetCount(), 2u);
    nSceneScriptedObject units(nullptr, nullptr);
    // A scripted object with no units writes no tag at all.
    EXPECT_EQ(units.ToMetaTag(), nullptr);
    EXPECT_FALSE(units.FromMetaTag(*ParseTag("<Object=1>\n")));
    EXPECT_TRUE(log.Has("[!] Could not parse scripted object, incorrect root tag (Object).\n"));
}

TEST(ScriptUnitSetup, OutcomesOfSettingUp)
{
    struct Case
    {
        const char* path;
        const char* klass;
        bool result;
        bool instance;
        int32_t state;
    };
    // A missing file or missing class fails with no instance. An empty class name succeeds but
    // makes no instance. A class that fails while being created also kills the VM and reports the
    // failed call by class name.
    const Case cases[] = {
        {"@test/units.nut", "Recorder", true, true, nScriptVM::StateNormal},
        {"@test/absent.nut", "Recorder", false, false, nScriptVM::StateNormal},
        {"@test/units.nut", "NoSuchClass", false, false, nScriptVM::StateNormal},
        {"@test/units.nut", "", true, false, nScriptVM::StateNormal},
        {"@test/units.nut", "Broken", false, false, nScriptVM::StateKilled},
    };
    for (const Case& c : cases)
    {
        ScriptHarness h;
        int owner = 0;
        nSceneScriptUnit unit(h.vm, reinterpret_cast<nScene*>(&owner));
        unit.SetScriptPath(c.path);
        unit.SetClassName(c.klass);
        unit.AddParameter("tag", nVariant("t"));
        unit.AddParameter("scale", nVariant(2.5f));
        // A parameter the class does not declare does not stop the Recorder case from succeeding.
        unit.AddParameter("undeclared", nVariant(1));
        EXPECT_EQ(unit.Setup(), c.result) << c.klass;
        EXPECT_EQ(unit.GetInstance() != nullptr, c.instance) << c.klass;
        EXPECT_EQ(h.vm->GetState(), c.state) << c.klass;
        if (c.state == nScriptVM::StateKilled)
        {
            EXPECT_EQ(h.events.back(), std::string("killed Function call to '") + c.klass + "' failed.");
        }
        if (c.instance)
        {
            nScriptValue tag;
            // The tag parameter was copied into the instance's tag slot during Setup.
            ASSERT_TRUE(h.vm->GetSlot("tag", tag, unit.GetInstance()));
            EXPECT_STREQ(tag.GetVariant().GetText(), "t");
            // Only methods the class defines are cached: Update is for Recorder, RenderUIDone is
            // not.
            EXPECT_NE(unit.GetCachedMethod(nSceneScriptUnit::CachedUpdate), nullptr);
            EXPECT_EQ(unit.GetCachedMethod(nSceneScriptUnit::CachedRenderUIDone), nullptr);
        }
    }
}

TEST(ScriptEvents, SceneAndItemEventsReachTheirUnitsInOrder)
{
    ScriptHarness h;
    int other = 0;
    // Makes other's address known to scripts as an item, and the item events below pass that same
    // address.
    h.vm->SetSlot("g_other", nScriptValue(&other, objectTypeItem), nullptr);
    Owner scene(h);
    scene.Read(UnitTag("A", "Recorder") + UnitTag("", "Quiet") + UnitTag("B", "Recorder"));
    Owner item(h, true);
    item.Read(UnitTag("I", "Recorder"));
    // Reading and setting up the units calls no recorded method.
    EXPECT_EQ(Calls(h), "null");
    RaiseSceneScriptEvent(scene.units, nSceneScriptEvent::Setup);
    RaiseSceneScriptEvent(scene.units, nSceneScriptEvent::Update);
    RaiseSceneScriptEvent(scene.units, nSceneScriptEvent::PhysicStep, true);
    RaiseSceneScriptEvent(scene.units, nSceneScriptEvent::RenderUIDone);
    // Calls follow unit order, the Quiet unit adds none, and RenderUIDone reaches no unit because
    // Recorder does not define it.
    EXPECT_EQ(Calls(h), "A.OnSetup 9 | B.OnSetup 9 | A.OnUpdate 9 | B.OnUpdate 9 | A.OnPhysicStep true | B.OnPhysicStep true");
    RaiseItemScriptEvent(item.units, nItemScriptEvent::Update);
    RaiseItemScriptEvent(item.units, nItemScriptEvent::Activate, nullptr, false);
    RaiseItemScriptEvent(item.units, nItemScriptEvent::EnterTrigger, reinterpret_cast<nMItem*>(&other));
    RaiseItemScriptEvent(item.units, nItemScriptEvent::ItemEnter, reinterpret_cast<nMItem*>(&other));
    RaiseItemScriptEvent(item.units, nItemScriptEvent::Trigger, reinterpret_cast<nMItem*>(&other));
    RaiseItemScriptEvent(item.units, nItemScriptEvent::Delete);
    EXPECT_EQ(Calls(h), "I.OnUpdate 26 | I.OnActivate false | I.OnEnterTrigger true | I.OnItemEnter true | "
                        "I.OnTrigger 26 | I.OnDelete");
    // Two contact points, the first at x 1.5 and the second with normal z -1; both values show in
    // OnCollisionEx's output.
    nScriptContact contact{};
    contact.count = 2;
    contact.points[0] = nVector{1.5f, 0, 0, 0};
    contact.normals[1] = nVector{0, 0, -1, 0};
    RaiseItemCollision(item.units, true, reinterpret_cast<nMItem*>(&other), contact);
    RaiseItemCollision(item.units, false, reinterpret_cast<nMItem*>(&other), contact);
    EXPECT_EQ(Calls(h), "I.OnCollisionEx 2 2 2 1.5 -1 true true | I.OnCollision true");
    // Each unit keeps one owner reference across events; it dies with the
    // owner like every other.
    EXPECT_EQ(h.vm->InvalidateObject(&item.storage), 1);
    RaiseItemScriptEvent(item.units, nItemScriptEvent::Update);
    EXPECT_EQ(Calls(h), "I.OnUpdate 1");
    // The scripted objects write back what they read.
    std::unique_ptr<nMetaTag> written(item.units->ToMetaTag());
    // The expected text is the unit tag with one more tab before every line. The lambda adds a tab
    // at the start of the text and after each newline, matching how the unit sits inside
    // ScriptedObject.
    EXPECT_EQ(WriteTag(written.get()), "<ScriptedObject=\n" +
                                           [] {
                                               std::string unit = UnitTag("I", "Recorder");
                                               std::string indented;
                                               for (char ch : unit)
                                               {
                                                   if (indented.empty() || indented.back() == '\n')
                                                       indented += '\t';
                                                   indented += ch;
                                               }
                                               return indented;
                                           }() + ">\n");
}

TEST(ScriptEvents, CallbacksChangingTheirOwnersUnits)
{
    struct Case
    {
        const char* hook;
        const char* first;
        const char* second;
    };
    // The hook runs for each unit during Update, with the unit as its argument. The first column
    // is the output of the event in which it acts, the second that of the next event with the hook
    // removed. Removing B while A runs skips B at once, while removing A itself still lets B and C
    // run. Clearing stops every later unit, and D added during B is first called in the next
    // event. Deleting the owner stops delivery.
    const Case cases[] = {
        {"function(unit) { if (unit.tag == \"A\") RemoveUnit(1); }", "A.OnUpdate 9 | C.OnUpdate 9",
         "A.OnUpdate 9 | C.OnUpdate 9"},
        {"function(unit) { if (unit.tag == \"A\") RemoveUnit(0); }", "A.OnUpdate 9 | B.OnUpdate 9 | C.OnUpdate 9",
         "B.OnUpdate 9 | C.OnUpdate 9"},
        {"function(unit) { if (unit.tag == \"A\") ClearUnits(); }", "A.OnUpdate 9", "null"},
        {"function(unit) { if (unit.tag == \"B\") AddUnit(\"D\"); }",
         "A.OnUpdate 9 | B.OnUpdate 9 | C.OnUpdate 9", "A.OnUpdate 9 | B.OnUpdate 9 | C.OnUpdate 9 | D.OnUpdate 9"},
        {"function(unit) { if (unit.tag == \"A\") DeleteOwner(); }", "A.OnUpdate 9", "null"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hook);
        ScriptHarness h;
        // Each case builds a new VM, so the natives are registered again each time.
        RegisterNatives(h.Sq(), kUnitNatives);
        Owner scene(h);
        scene.Read(UnitTag("A", "Recorder") + UnitTag("B", "Recorder") + UnitTag("C", "Recorder"));
        s_units = scene.units;
        ASSERT_TRUE(h.Run(std::string("hook <- ") + c.hook + ";"));
        RaiseSceneScriptEvent(s_units, nSceneScriptEvent::Update);
        EXPECT_EQ(Calls(h), c.first);
        h.Run("hook <- null;");
        // After DeleteOwner this raises on null, which records nothing, as the "null" result
        // shows.
        RaiseSceneScriptEvent(s_units, nSceneScriptEvent::Update);
        EXPECT_EQ(Calls(h), c.second);
        // None of these changes made during an event leaves the VM in an error state.
        EXPECT_EQ(h.vm->GetState(), nScriptVM::StateNormal);
        scene.units = s_units; // null when the owner was deleted
    }
}

TEST(ScriptEvents, AScriptErrorStopsEveryLaterCallback)
{
    ScriptHarness h;
    Owner scene(h);
    // A Failing unit sits between two Recorders. In the first event A runs and F fails, B is
    // skipped, and the second event calls nothing at all, with a single exception report.
    scene.Read(UnitTag("A", "Recorder") + UnitTag("F", "Failing") + UnitTag("B", "Recorder"));
    RaiseSceneScriptEvent(scene.units, nSceneScriptEvent::Update);
    RaiseSceneScriptEvent(scene.units, nSceneScriptEvent::Update);
    EXPECT_EQ(Calls(h), "A.OnUpdate 9 | F.fails");
    EXPECT_EQ(h.events, std::vector<std::string>({"exception update failed"}));
}

TEST(ScriptEvents, EventsNestedWithoutEndEndAsOneScriptError)
{
    ScriptHarness h;
    RegisterNatives(h.Sq(), kUnitNatives);
    Owner scene(h);
    scene.Read(UnitTag("A", "Recorder"));
    s_units = scene.units;
    ASSERT_TRUE(h.Run("hook <- function(unit) { RaiseUpdate(); };"));
    RaiseSceneScriptEvent(s_units, nSceneScriptEvent::Update);
    EXPECT_EQ(h.vm->GetState(), nScriptVM::StateException);
    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_EQ(h.events[0], "exception Script calls nested too deeply");
    // 32 entry levels: the outermost event's own and 31 nested callbacks.
    EXPECT_EQ(h.Eval("calls.len()"), "31");
    // Cleared so no later test sees a pointer to this owner, which is destroyed at the end of the
    // scope.
    s_units = nullptr;
}

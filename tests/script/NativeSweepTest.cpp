// Every native the engine registers, called from script with each of its
// reference parameters wrong in turn: of another kind, null, deleted; and
// each letter of its typemask held against the letters its parameter's
// reader takes. Driven only by the parameter metadata the adapter records on
// the row and by the row's typemask, so a new native is swept the day it is
// registered.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../support/NativeTestSupport.h"
#include "core/nSharedObject.h"
#include "core/nWatchedObject.h"
#include "scene/nScene.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/NativeFunction.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"

using zztest::NativeWorld;

namespace {

// A row as registered, its texts copied: hand-written registrations pass
// rows that do not outlive the call.
struct SeenRow
{
    std::string name;
    std::string typemask;
    const NativeSignatureInfo* signature = nullptr;
};

SeenRow Seen(const NativeFunctionRow& row)
{
    return {row.name ? row.name : "", row.typemask ? row.typemask : "", row.signature};
}

// Every native registered into the VM it is given to; a later registration
// of a name replaces the earlier, as in the root table.
class RowRecorder : public NativeRegistrationObserver
{
public:
    void OnFunction(const NativeFunctionRow& row) override
    {
        const auto [at, added] = m_index.emplace(row.name, rows.size());
        if (added)
            rows.push_back(Seen(row));
        else
            rows[at->second] = Seen(row);
    }
    void OnClass(const NativeClassDescriptor&) override {}
    void OnConstant(const NativeConstantRow&) override {}
    void OnNullReference(const NativeNullReferenceRow&) override {}

    std::vector<SeenRow> rows;

private:
    std::map<std::string, size_t> m_index;
};

// Addresses that references of any kind may carry without an object behind
// them: counted and shared kinds touch an nSharedObject as the reference is
// made, watched kinds an nWatchedObject, the others nothing.
class DummyStands
{
public:
    DummyStands() { m_shared.AddRef(); } // never brought to zero by a reference
    void* For(int32_t type)
    {
        switch (ReferenceDeath(type))
        {
        case nReferenceDeath::Counted:
        case nReferenceDeath::SharedDeath: return &m_shared;
        case nReferenceDeath::WatchedDeath: return static_cast<nWatchedObject*>(&m_watched);
        default: return m_plain;
        }
    }

private:
    struct Watched : nWatchedObject
    {};
    nSharedObject m_shared;
    Watched m_watched;
    alignas(16) unsigned char m_plain[64] = {};
};

// The kind the wrong-kind case passes: never a parameter's, so a native
// that accepts several kinds of one family is still asked about a stranger.
int32_t OtherKind(int32_t type)
{
    return type == objectTypeEngine ? objectTypeScriptVM : objectTypeEngine;
}

const char* kArgSlot = "sweep_arg";
const char* kNullSlot = "sweep_nullref";

struct SweepReport
{
    std::vector<std::string> failures;
    int calls = 0;
};

class Sweeper
{
public:
    Sweeper(NativeWorld& world, SweepReport& report) : m_world(world), m_report(report)
    {
        // The default of an "x" value without a class.
        zztest::BindPushed(world.h, kNullSlot, PushNativeReference(world.h.Sq(), nullptr, objectTypeUndefined, false));
    }

    // No reference is left on the dummies as they go.
    ~Sweeper()
    {
        sq_pushnull(m_world.h.Sq());
        zztest::BindPushed(m_world.h, kArgSlot, true);
    }
    Sweeper(const Sweeper&) = delete;
    Sweeper& operator=(const Sweeper&) = delete;

    void Row(const SeenRow& row)
    {
        if (!row.signature)
            return;
        const std::vector<std::string> entries = zztest::TypemaskEntries(row.typemask);
        const NativeParam* params = row.signature->params;
        const uint32_t count = row.signature->count;
        if (entries.size() != count + 1)
        {
            Fail(row, -1,
                 "typemask has " + std::to_string(entries.size()) + " entries for " + std::to_string(count) +
                     " parameters");
            return;
        }
        // The VM lets through only what the typemask names: a letter the
        // reader never takes is a row that refuses every such value.
        bool complete = Letters(row, entries);
        // Every reference needs the world's object while another is wrong.
        for (uint32_t k = 0; k < count; ++k)
        {
            if (IsReference(params[k]) && !HasLive(params[k].objectType))
            {
                Fail(row, int(k),
                     std::string("add a live ") + ObjectTypeName(params[k].objectType) + " to NativeWorld");
                complete = false;
            }
        }
        std::vector<std::string> valid;
        for (uint32_t i = 0; i < count; ++i)
        {
            std::string problem;
            valid.push_back(Valid(params[i], entries[i + 1], problem));
            if (!problem.empty())
            {
                Fail(row, int(i), problem);
                complete = false;
            }
        }
        for (uint32_t k = 0; complete && k < count; ++k)
        {
            if (IsReference(params[k]))
                Parameter(row, valid, k);
        }
    }

private:
    bool Letters(const SeenRow& row, const std::vector<std::string>& entries)
    {
        bool fit = true;
        for (uint32_t i = 0; i < row.signature->count; ++i)
        {
            const char* taken = row.signature->params[i].letters;
            std::string shown; // the entry as written, its letters joined by '|'
            for (const char letter : entries[i + 1])
                shown += (shown.empty() ? "" : "|") + std::string(1, letter);
            for (const char letter : entries[i + 1])
            {
                if (letter == '.' || (taken && std::strchr(taken, letter)))
                    continue;
                Fail(row, int(i),
                     "typemask entry '" + shown + "' lets '" + letter + "' through, which the reader " +
                         (taken ? "does not take (\"" + std::string(taken) + "\")" : "states no letters for"));
                fit = false;
            }
        }
        return fit;
    }

    static bool IsReference(const NativeParam& p)
    {
        return p.kind == NativeParam::Kind::Reference || p.kind == NativeParam::Kind::NullableReference ||
               p.kind == NativeParam::Kind::SceneOrInstance;
    }

    // A parameter of kind Undefined takes a reference of any kind.
    bool HasLive(int32_t type) const
    {
        return type == objectTypeUndefined ? !m_world.stands.empty() : m_world.Has(type);
    }
    std::string LiveSlot(int32_t type) const
    {
        return zztest::WorldSlot(type == objectTypeUndefined ? m_world.stands.begin()->first : type);
    }

    // Parameter k wrong in each way, the others valid. A parameter of any
    // kind has no other kind to refuse, and reads a deleted reference as one
    // without an object.
    void Parameter(const SeenRow& row, const std::vector<std::string>& valid, uint32_t k)
    {
        const NativeParam& p = row.signature->params[k];
        if (p.kind == NativeParam::Kind::SceneOrInstance)
        {
            // One text for every kind but the two it takes, the deleted one
            // among them.
            const int32_t other = OtherKind(p.objectType);
            Check(row, valid, k, "another kind", m_dummies.For(other), other, "Expected scene or instance.");
            Check(row, valid, k, "null", nullptr, objectTypeScene3d, "Scene/instance object is null.");
            Check(row, valid, k, "null item", nullptr, objectTypeItem, "Scene/instance object is null.");
            Check(row, valid, k, "deleted", m_dummies.For(objectTypeScene3d), objectTypeScene3d,
                  "Expected scene or instance.", true);
            return;
        }
        if (p.objectType == objectTypeUndefined)
        {
            if (p.kind == NativeParam::Kind::Reference)
            {
                Check(row, valid, k, "null", nullptr, objectTypeItem, "Object is null");
                Check(row, valid, k, "deleted", m_dummies.For(objectTypeItem), objectTypeItem, "Object is null", true);
            }
            return;
        }
        const std::string expected = ObjectTypeName(p.objectType);
        const int32_t other = OtherKind(p.objectType);
        Check(row, valid, k, "another kind", m_dummies.For(other), other,
              "Native reference to '" + expected + "' expected, got '" + ObjectTypeName(other) + "'");
        if (p.kind == NativeParam::Kind::Reference)
            Check(row, valid, k, "null", nullptr, p.objectType, "Object is null");
        void* dummy = m_dummies.For(p.objectType);
        Check(row, valid, k, "deleted", dummy, p.objectType,
              "Native reference to '" + expected + "' expected, got 'Deleted'", true);
    }

    void Check(const SeenRow& row, const std::vector<std::string>& valid, uint32_t k, const char* what, void* address,
               int32_t type, const std::string& text, bool invalidate = false)
    {
        if (!zztest::BindPushed(m_world.h, kArgSlot, PushNativeReference(m_world.h.Sq(), address, type, false)))
            return;
        if (invalidate)
            m_world.h.vm->InvalidateObject(address);
        std::string call = row.name + "(";
        for (uint32_t i = 0; i < valid.size(); ++i)
            call += (i > 0 ? ", " : "") + (i == k ? std::string(kArgSlot) : valid[i]);
        call += ")";
        ++m_report.calls;
        const std::string result = m_world.h.Eval(call);
        if (result != "error: " + text)
            Fail(row, int(k),
                 std::string(what) + ": " + call + " gave \"" + result + "\", not \"error: " + text + "\"");
    }

    // A value the parameter reads: the world's object for references, a
    // default of the typemask entry's first letter otherwise.
    std::string Valid(const NativeParam& p, const std::string& entry, std::string& problem)
    {
        if (IsReference(p))
            return LiveSlot(p.objectType);
        switch (entry[0])
        {
        case 'i': return "0";
        case 'f':
        case 'n': return "0.0";
        case 'b': return "false";
        case 's': return "\"\"";
        case 'a': return "[]";
        case 't': return "{}";
        case 'c': return "function() {}";
        case '.':
        case 'o': return "null";
        case 'x': return p.className ? std::string(p.className) + "()" : kNullSlot;
        default: problem = "no default for the typemask entry '" + entry + "'"; return "null";
        }
    }

    void Fail(const SeenRow& row, int k, const std::string& text)
    {
        m_report.failures.push_back(row.name + " parameter " + std::to_string(k) + ": " + text);
    }

    NativeWorld& m_world;
    SweepReport& m_report;
    DummyStands m_dummies;
};

SweepReport Sweep(NativeWorld& world, const std::vector<SeenRow>& rows)
{
    SweepReport report;
    Sweeper sweeper(world, report);
    for (const SeenRow& row : rows)
        sweeper.Row(row);
    return report;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

TEST(NativeSweep, EveryReferenceParameterRefusesAnotherKindNullAndDeleted)
{
    RowRecorder recorder;
    NativeWorld world(&recorder);
    ASSERT_FALSE(recorder.rows.empty());
    const uint32_t items = world.scene->GetItemCount();
    const SweepReport report = Sweep(world, recorder.rows);
    EXPECT_TRUE(report.failures.empty()) << report.failures.size() << " failures:\n" << Lines(report.failures);
    EXPECT_GT(report.calls, 0);
    // The world is untouched by the refused calls.
    EXPECT_EQ(world.h.Eval("SceneGetName(w_Scene3d)"), "null");
    EXPECT_EQ(world.scene->GetItemCount(), items);
}

TEST(NativeSweep, EveryRegisteredNativeIsMadeByTheAdapter)
{
    RowRecorder recorder;
    zztest::ScriptHarness h(zztest::SuiteScriptApi(), true, &recorder);
    std::vector<std::string> unsigned_;
    for (const SeenRow& row : recorder.rows)
    {
        if (!row.signature)
            unsigned_.push_back(row.name);
    }
    EXPECT_TRUE(unsigned_.empty()) << unsigned_.size() << " natives without a signature:\n" << Lines(unsigned_);
}

// Hand-made rows whose signatures say one thing while their functions do
// another: the sweep names each fault.
SQInteger ReadsNothing(HSQUIRRELVM)
{
    return 0;
}

int32_t TakesScene(nScene&)
{
    return 1;
}

int32_t TakesItem(NativeRef<objectTypeItem>)
{
    return 1;
}

int32_t TakesOptionalScene(nScene*)
{
    return 1;
}

// Every kind of value before the scene: each default is read.
int32_t TakesValuesThenScene(int32_t, uint32_t, int64_t, float, bool, const char*, nVector, tVector2<float>,
                             nScriptRect, NativeUnread, NativeArg, nScene&)
{
    return 1;
}

// Every kind of the world, each valid while a later one is wrong.
int32_t TakesTheWorld(nProject&, nProjectSceneInstance&, nProjectLayer&, nResourceFactories&, nRenderer&, Bv::Clock&,
                      NativeRef<objectTypeItem>, nScene*)
{
    return 1;
}

// A reference of any kind, with an object or also without.
SQInteger TakesAnyObject(HSQUIRRELVM vm)
{
    void* object = nullptr;
    return NativeCallContext(vm).Ref(1, objectTypeUndefined, object) ? 0 : SQ_ERROR;
}
SQInteger TakesAnyReference(HSQUIRRELVM vm)
{
    void* object = nullptr;
    return NativeCallContext(vm).RefOrNull(1, objectTypeUndefined, object) ? 0 : SQ_ERROR;
}

// The audio kinds, read as their natives read them.
SQInteger TakesMixerAndSound(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    void* mixer = nullptr;
    void* sound = nullptr;
    if (!ctx.Ref(1, objectTypeMixer, mixer) || !ctx.Ref(2, objectTypeSound, sound))
        return SQ_ERROR;
    return 0;
}

constexpr NativeParam kMixerAndSound[] = {{NativeParam::Kind::Reference, objectTypeMixer, nullptr, "x"},
                                          {NativeParam::Kind::Reference, objectTypeSound, nullptr, "x"},
                                          {}};
constexpr NativeSignatureInfo kMixerAndSoundInfo{kMixerAndSound, 2};
constexpr NativeParam kAnyObjectThenScene[] = {{NativeParam::Kind::Reference, objectTypeUndefined, nullptr, "x"},
                                               {NativeParam::Kind::Reference, objectTypeScene3d, nullptr, "x"},
                                               {}};
constexpr NativeSignatureInfo kAnyObjectInfo{kAnyObjectThenScene, 1};
constexpr NativeSignatureInfo kAnyObjectThenSceneInfo{kAnyObjectThenScene, 2};
constexpr NativeParam kAnyReference[] = {{NativeParam::Kind::NullableReference, objectTypeUndefined, nullptr, "x"}, {}};
constexpr NativeSignatureInfo kAnyReferenceInfo{kAnyReference, 1};
constexpr NativeParam kClaimsScene[] = {{NativeParam::Kind::Reference, objectTypeScene3d, nullptr, "x"}, {}};
constexpr NativeSignatureInfo kClaimsSceneInfo{kClaimsScene, 1};
constexpr NativeParam kClaimsSceneAfterInt[] = {
    {NativeParam::Kind::Value, 0, nullptr, "ip"}, {NativeParam::Kind::Reference, objectTypeScene3d, nullptr, "x"}, {}};
constexpr NativeSignatureInfo kClaimsSceneAfterIntInfo{kClaimsSceneAfterInt, 2};
constexpr NativeParam kClaimsEditorPlugin[] = {{NativeParam::Kind::Reference, objectTypeEditorPlugin, nullptr, "x"}, {}};
constexpr NativeSignatureInfo kClaimsEditorPluginInfo{kClaimsEditorPlugin, 1};
constexpr NativeParam kClaimsEditorPluginThenScene[] = {{NativeParam::Kind::Reference, objectTypeEditorPlugin, nullptr, "x"},
                                                 {NativeParam::Kind::Reference, objectTypeScene3d, nullptr, "x"},
                                                 {}};
constexpr NativeSignatureInfo kClaimsEditorPluginThenSceneInfo{kClaimsEditorPluginThenScene, 2};
constexpr NativeParam kSceneWithoutLetters[] = {{NativeParam::Kind::Reference, objectTypeScene3d, nullptr}, {}};
constexpr NativeSignatureInfo kSceneWithoutLettersInfo{kSceneWithoutLetters, 1};

// The adapter's own rows hold the same check at compile time: each of the
// rows refused below would not build as Native<F>(name, typemask).
template <auto F>
constexpr bool LettersFit(const char* typemask)
{
    using Table = typename native_detail::Thunk<F, 1>::Table;
    return native_detail::TypemaskLettersFit(typemask, Table::kParams, Table::kCount, 1);
}
static_assert(LettersFit<TakesScene>(".x") && LettersFit<TakesScene>(".") && LettersFit<TakesOptionalScene>(".x"));
static_assert(!LettersFit<TakesScene>(".s"), "a string entry for a scene reference");
static_assert(!LettersFit<TakesScene>(".x|o"), "script null is no reference to null");
static_assert(LettersFit<TakesValuesThenScene>(".iinfbsxxx.ax"));
static_assert(LettersFit<TakesValuesThenScene>(".n|bn|bbnbsxxx|tox"), "integers read bools, rectangles tables");
static_assert(!LettersFit<TakesValuesThenScene>(".iinbbsxxx.ax"), "a float read from a bool-only entry");
static_assert(!LettersFit<TakesValuesThenScene>(".iinfisxxx.ax"), "a bool read from an integer-only entry");
static_assert(!LettersFit<TakesValuesThenScene>(".iinfbixxx.ax"), "a string read from an integer entry");
static_assert(!LettersFit<TakesValuesThenScene>(".iinfbsxsx.ax"), "a UV read from a string entry");
static_assert(!LettersFit<TakesValuesThenScene>(".iinfbsxxa.ax"), "a rectangle read from an array entry");

TEST(NativeSweep, CatchesRowsThatDoNotCheckWhatTheyClaim)
{
    struct FaultCase
    {
        NativeFunctionRow row;
        std::vector<std::string> failures;
    };
    const std::vector<FaultCase> cases = {
        // Honest rows: nothing to report.
        {Native<TakesScene>("SweepTakesScene", ".x"), {}},
        {Native<TakesOptionalScene>("SweepTakesOptionalScene", ".x"), {}},
        {Native<TakesValuesThenScene>("SweepTakesValuesThenScene", ".iinfbsxxx.ax"), {}},
        {Native<TakesTheWorld>("SweepTakesTheWorld", ".xxxxxxxx"), {}},
        {{"SweepTakesMixerAndSound", ".xx", TakesMixerAndSound, &kMixerAndSoundInfo}, {}},
        {{"SweepTakesAnyObject", ".x", TakesAnyObject, &kAnyObjectInfo}, {}},
        {{"SweepTakesAnyReference", ".x", TakesAnyReference, &kAnyReferenceInfo}, {}},
        // Claims an object of any kind but lets null through.
        {{"SweepAnyLetsNullThrough", ".x", TakesAnyReference, &kAnyObjectInfo},
         {"SweepAnyLetsNullThrough parameter 0: null: SweepAnyLetsNullThrough(sweep_arg) gave \"null\", not "
          "\"error: Object is null\"",
          "SweepAnyLetsNullThrough parameter 0: deleted: SweepAnyLetsNullThrough(sweep_arg) gave \"null\", not "
          "\"error: Object is null\""}},
        // Any kind before a scene: it is given one of the world's objects.
        {{"SweepAnyThenSceneReadsNothing", ".xx", TakesAnyObject, &kAnyObjectThenSceneInfo},
         {"SweepAnyThenSceneReadsNothing parameter 1: another kind: SweepAnyThenSceneReadsNothing(w_Project, "
          "sweep_arg) gave \"null\", not \"error: Native reference to 'Scene3d' expected, got 'Engine'\"",
          "SweepAnyThenSceneReadsNothing parameter 1: null: SweepAnyThenSceneReadsNothing(w_Project, sweep_arg) "
          "gave \"null\", not \"error: Object is null\"",
          "SweepAnyThenSceneReadsNothing parameter 1: deleted: SweepAnyThenSceneReadsNothing(w_Project, sweep_arg) "
          "gave \"null\", not \"error: Native reference to 'Scene3d' expected, got 'Deleted'\""}},
        // Claims a scene but reads nothing: every case runs the native.
        {{"SweepReadsNothing", ".x", ReadsNothing, &kClaimsSceneInfo},
         {"SweepReadsNothing parameter 0: another kind: SweepReadsNothing(sweep_arg) gave \"null\", not "
          "\"error: Native reference to 'Scene3d' expected, got 'Engine'\"",
          "SweepReadsNothing parameter 0: null: SweepReadsNothing(sweep_arg) gave \"null\", not \"error: Object is "
          "null\"",
          "SweepReadsNothing parameter 0: deleted: SweepReadsNothing(sweep_arg) gave \"null\", not \"error: Native "
          "reference to 'Scene3d' expected, got 'Deleted'\""}},
        // Claims a scene but reads an item.
        {{"SweepReadsItem", ".x", NativeFunctionOf<TakesItem>, &kClaimsSceneInfo},
         {"SweepReadsItem parameter 0: another kind: SweepReadsItem(sweep_arg) gave \"error: Native reference to "
          "'Item' expected, got 'Engine'\", not \"error: Native reference to 'Scene3d' expected, got 'Engine'\"",
          "SweepReadsItem parameter 0: null: SweepReadsItem(sweep_arg) gave \"error: Native reference to 'Item' "
          "expected, got 'Scene3d'\", not \"error: Object is null\"",
          "SweepReadsItem parameter 0: deleted: SweepReadsItem(sweep_arg) gave \"error: Native reference to 'Item' "
          "expected, got 'Deleted'\", not \"error: Native reference to 'Scene3d' expected, got 'Deleted'\""}},
        // Claims a non-null scene but lets null through.
        {{"SweepLetsNullThrough", ".x", NativeFunctionOf<TakesOptionalScene>, &kClaimsSceneInfo},
         {"SweepLetsNullThrough parameter 0: null: SweepLetsNullThrough(sweep_arg) gave \"1\", not \"error: Object "
          "is null\""}},
        // The scene comes second: the integer before it gets its default.
        {{"SweepSecondReadsNothing", ".ix", ReadsNothing, &kClaimsSceneAfterIntInfo},
         {"SweepSecondReadsNothing parameter 1: another kind: SweepSecondReadsNothing(0, sweep_arg) gave \"null\", "
          "not \"error: Native reference to 'Scene3d' expected, got 'Engine'\"",
          "SweepSecondReadsNothing parameter 1: null: SweepSecondReadsNothing(0, sweep_arg) gave \"null\", not "
          "\"error: Object is null\"",
          "SweepSecondReadsNothing parameter 1: deleted: SweepSecondReadsNothing(0, sweep_arg) gave \"null\", not "
          "\"error: Native reference to 'Scene3d' expected, got 'Deleted'\""}},
        // A kind the world lacks is named, and a value without a default.
        {{"SweepTakesEditorPlugin", ".x", ReadsNothing, &kClaimsEditorPluginInfo},
         {"SweepTakesEditorPlugin parameter 0: add a live EditorPlugin to NativeWorld"}},
        {{"SweepTakesEditorPluginThenScene", ".xx", ReadsNothing, &kClaimsEditorPluginThenSceneInfo},
         {"SweepTakesEditorPluginThenScene parameter 0: add a live EditorPlugin to NativeWorld"}},
        {{"SweepTakesAPointer", ".px", ReadsNothing, &kClaimsSceneAfterIntInfo},
         {"SweepTakesAPointer parameter 0: no default for the typemask entry 'p'"}},
        // A letter the parameter's reader never takes, or a reader that
        // states none: the VM would let only refused values through.
        {{"SweepStringForScene", ".s", NativeFunctionOf<TakesScene>, &kClaimsSceneInfo},
         {"SweepStringForScene parameter 0: typemask entry 's' lets 's' through, which the reader does not take "
          "(\"x\")"}},
        {{"SweepNumberOrSceneAfterInt", ".i|sn|x", ReadsNothing, &kClaimsSceneAfterIntInfo},
         {"SweepNumberOrSceneAfterInt parameter 0: typemask entry 'i|s' lets 's' through, which the reader does not "
          "take (\"ip\")",
          "SweepNumberOrSceneAfterInt parameter 1: typemask entry 'n|x' lets 'n' through, which the reader does not "
          "take (\"x\")"}},
        {{"SweepSceneWithoutLetters", ".x", NativeFunctionOf<TakesScene>, &kSceneWithoutLettersInfo},
         {"SweepSceneWithoutLetters parameter 0: typemask entry 'x' lets 'x' through, which the reader states no "
          "letters for"}},
        // A typemask that disagrees with the signature.
        {{"SweepMaskTooShort", ".", ReadsNothing, &kClaimsSceneInfo},
         {"SweepMaskTooShort parameter -1: typemask has 1 entries for 1 parameters"}},
    };
    NativeWorld world;
    for (const FaultCase& c : cases)
    {
        RegisterNativeRow(world.h.Sq(), c.row);
        EXPECT_EQ(Sweep(world, {Seen(c.row)}).failures, c.failures) << c.row.name;
    }
}

} // namespace

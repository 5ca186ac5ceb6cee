/*
 * Opens a script VM with a Recorder watching it, so that every native function, class, constant
 * and null reference it registers becomes one text line. Those lines are compared, without regard
 * to order, against the reviewed manifest file, and so are the groups of names that share one
 * function pointer. The test then checks four more things. Each name stands for one distinct
 * registration. Every root-table key beyond a plain VM's library was seen by the recorder. Each
 * native's closure parameter count equals its typemask's entry count. Only two names may appear
 * twice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/ScriptHarness.h"
#include "script/NativeBinding.h"
#include "script/NativeFunction.h"
#include "script/base/ObjectType.h"

namespace {

// Gives 0 for a null typemask, so a row without one still gets a count column; otherwise it defers
// to the library's own entry counter.
int TypemaskEntries(const char* mask)
{
    return mask ? native_detail::TypemaskEntries(mask) : 0;
}

class Recorder : public NativeRegistrationObserver
{
public:
    // Lines carry no alias: which rows share a function is kept apart, as
    // groups of names, so neither depends on the registration order.
    void OnFunction(const NativeFunctionRow& row) override
    {
        const std::string line = std::string("native ") + row.name + " " + row.typemask + " " +
                                 std::to_string(TypemaskEntries(row.typemask));
        lines.push_back(line);
        natives.push_back(row.name);
        // Collects names by function pointer; SharedGroups later turns these lists into sorted
        // groups for comparison with the manifest.
        namesOf[row.native].push_back(row.name);
        // The address goes only into the registered set. Two rows with the same name but different
        // functions therefore count as two things, while the listing itself carries no addresses.
        Record(row.name, line + " @" + std::to_string(reinterpret_cast<uintptr_t>(row.native)));
    }
    void OnClass(const NativeClassDescriptor& d) override
    {
        // The head is "class Name", or "class Name : Base" when a base name is set.
        const std::string head = std::string("class ") + d.name + (d.baseName ? std::string(" : ") + d.baseName : "");
        lines.push_back(head);
        std::string whole = head;
        // Walks the method array up to its first entry with a null name; a null array yields no
        // method lines.
        for (const NativeMethod* m = d.methods; m && m->name; ++m)
        {
            lines.push_back(std::string("  method ") + m->name + " " + std::to_string(m->paramCheck) + " " +
                            (m->typemask ? m->typemask : "-"));
            // Holds the head and every method line, so a class registered again with any different
            // method counts as a second thing under its name.
            whole += "\n" + lines.back();
        }
        Record(d.name, whole);
    }
    void OnConstant(const NativeConstantRow& row) override
    {
        // The tick frequency is the platform's own.
        const std::string value = std::string(row.name) == "SystemClockFrequency"
                                      ? "<platform>"
                                      : (row.kind == NativeConstantRow::Kind::Float ? std::to_string(row.real)
                                                                                    : std::to_string(row.integer));
        lines.push_back(std::string("constant ") + row.name + " = " + value);
        Record(row.name, lines.back());
    }
    void OnNullReference(const NativeNullReferenceRow& row) override
    {
        lines.push_back(std::string("null ") + row.name + " " + ObjectTypeName(row.objectType));
        Record(row.name, lines.back());
    }

    // Maps each function pointer to the names of all rows that used it, in registration order.
    std::map<SQFUNCTION, std::vector<std::string>> namesOf;
    // Every distinct thing registered under each name.
    std::map<std::string, std::set<std::string>> registered;
    // Every listing line, in registration order.
    std::vector<std::string> lines;
    // One entry per native row, duplicates kept, for the per-name count at the end of the test.
    std::vector<std::string> natives;
    // Every name recorded, of any kind; the root-table scan checks keys against it.
    std::set<std::string> names;

private:
    // Shared by all four callbacks, so a constant and a function with the same name also count as
    // different things.
    void Record(const std::string& name, const std::string& what)
    {
        registered[name].insert(what);
        names.insert(name);
    }
};

// A listing compared without its order: method lines take their class's
// line as a prefix so they stay with it once sorted.
std::multiset<std::string> OrderBlind(const std::vector<std::string>& lines)
{
    std::multiset<std::string> sorted;
    std::string owner;
    for (const std::string& line : lines)
    {
        // A class line becomes the owner for the method lines that follow it.
        if (line.rfind("class ", 0) == 0)
            owner = line;
        // A method line "  method f 2 -" under "class A" is stored as "class A |  method f 2 -".
        // Identical methods of two classes therefore stay distinct and still sort next to their
        // class.
        sorted.insert(line.rfind("  ", 0) == 0 ? owner + " |" + line : line);
    }
    return sorted;
}

// Names sharing one function, as sorted groups; a lone row is left out.
std::multiset<std::string> SharedGroups(const std::map<std::string, std::vector<std::string>>& byKey)
{
    std::multiset<std::string> groups;
    // The pair is taken by value, so sorting the names leaves the caller's map untouched.
    for (auto [key, names] : byKey)
    {
        if (names.size() < 2)
            continue;
        std::sort(names.begin(), names.end());
        std::string group;
        for (const std::string& name : names)
            group += (group.empty() ? "" : " ") + name;
        groups.insert(group);
    }
    return groups;
}

struct Manifest
{
    std::vector<std::string> lines;
    std::multiset<std::string> groups;
};

// The reviewed file marks a row on an already listed function with
// "= <first name>"; a name listed twice without a mark is the same function.
Manifest ReadManifest(const char* path)
{
    Manifest manifest;
    std::map<std::string, std::vector<std::string>> byFirst;
    std::ifstream file(path);
    std::string line;
    // If the file cannot be opened, no line is read; the test then fails on the empty-manifest
    // assertion.
    while (std::getline(file, line))
    {
        if (line.rfind("native ", 0) == 0)
        {
            std::istringstream fields(line.substr(7));
            std::string name, mask, count, equals, first;
            // Fields after the name are the mask, the count, and optionally "=" and a first name.
            // Missing fields stay empty.
            fields >> name >> mask >> count >> equals >> first;
            // "native g .x 1 = f" is filed under f; an unmarked row is filed under its own name,
            // so a repeated unmarked name joins its earlier entry.
            byFirst[equals == "=" ? first : name].push_back(name);
            // Rewritten without the mark so the line matches the recorder's format exactly.
            line = "native " + name + " " + mask + " " + count;
        }
        manifest.lines.push_back(line);
    }
    manifest.groups = SharedGroups(byFirst);
    return manifest;
}

// What one listing has and the other lacks, one line each.
std::string Missing(const std::multiset<std::string>& from, const std::multiset<std::string>& in)
{
    std::vector<std::string> missing;
    // Both multisets are sorted, as set_difference needs, and copies are counted: a line twice in
    // from but once in in is reported once.
    std::set_difference(from.begin(), from.end(), in.begin(), in.end(), std::back_inserter(missing));
    std::string text;
    for (const std::string& line : missing)
        text += "  " + line + "\n";
    return text;
}

std::set<std::string> RootKeys(HSQUIRRELVM v)
{
    std::set<std::string> keys;
    // The root table and a null iterator are pushed; each sq_next pushes a key and a value, which
    // the loop pops.
    sq_pushroottable(v);
    sq_pushnull(v);
    while (SQ_SUCCEEDED(sq_next(v, -2)))
    {
        const SQChar* key = nullptr;
        // Keys that are not strings are skipped.
        if (SQ_SUCCEEDED(sq_getstring(v, -2, &key)))
            keys.insert(key);
        sq_pop(v, 2);
    }
    // Removes the iterator and the root table.
    sq_pop(v, 2);
    return keys;
}

} // namespace

TEST(RegistrationManifest, MatchesTheReviewedListAndNothingBypassesTheTables)
{
    Recorder recorder;
    ZedezivVM* vm = new ZedezivVM;
    vm->AddRef();
    // The observer is set before Open so every registration is seen, and cleared right after so
    // the VM keeps no pointer to the local recorder.
    vm->SetRegistrationObserver(&recorder);
    ASSERT_TRUE(vm->Open(zztest::SuiteScriptApi()));
    vm->SetRegistrationObserver(nullptr);

    const Manifest manifest = ReadManifest(ZZ_TEST_DATA_DIR "/script/registrations.txt");
    ASSERT_FALSE(manifest.lines.empty());
    const std::multiset<std::string> expected = OrderBlind(manifest.lines);
    const std::multiset<std::string> actual = OrderBlind(recorder.lines);
    EXPECT_TRUE(actual == expected) << "registrations changed; review the manifest.\nregistered but not listed:\n"
                                << Missing(actual, expected) << "listed but not registered:\n"
                                << Missing(expected, actual);
    // Pointer keys are turned into decimal text so that SharedGroups, which takes string keys, can
    // group them.
    std::map<std::string, std::vector<std::string>> byNative;
    for (const auto& [native, names] : recorder.namesOf)
        byNative[std::to_string(reinterpret_cast<uintptr_t>(native))] = names;
    const std::multiset<std::string> groups = SharedGroups(byNative);
    EXPECT_TRUE(groups == manifest.groups) << "rows sharing one function changed.\nregistered but not listed:\n"
                                       << Missing(groups, manifest.groups) << "listed but not registered:\n"
                                       << Missing(manifest.groups, groups);
    // A later registration of a name replaces an earlier one; the same thing
    // each time keeps what scripts see independent of the order.
    for (const auto& [name, things] : recorder.registered)
        EXPECT_EQ(things.size(), 1u) << name << " is registered as different things";

    // Every native in the root table requires as many parameters as its
    // typemask has entries.
    HSQUIRRELVM v = vm->GetSquirrelVM();
    // A second VM opened with no script API gives the base library's root keys, which are exempt
    // from the recorder check.
    nSquirrelVM plain;
    ASSERT_TRUE(plain.Open());
    const std::set<std::string> library = RootKeys(plain.GetSquirrelVM());
    for (const std::string& key : RootKeys(v))
    {
        if (library.count(key))
            continue;
        EXPECT_TRUE(recorder.names.count(key)) << key << " was registered outside the tables";
    }
    for (const std::string& line : recorder.lines)
    {
        if (line.rfind("native ", 0) != 0)
            continue;
        std::istringstream fields(line.substr(7));
        std::string name, mask;
        int count = 0;
        fields >> name >> mask >> count;
        sq_pushroottable(v);
        sq_pushstring(v, name.c_str(), -1);
        // If a name was registered twice, this looks up whichever registration is in the root
        // table now.
        ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2))) << name;
        SQUnsignedInteger params = 0;
        SQUnsignedInteger free = 0;
        ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosureinfo(v, -1, &params, &free))) << name;
        // Nonzero-count natives must declare exactly that many parameters; a mismatch is reported
        // under the name.
        EXPECT_EQ(SQInteger(params), count) << name;
        // Pops the looked-up value and the root table.
        sq_pop(v, 2);
    }
    // Only these two names are registered twice, with one native.
    std::map<std::string, int> seen;
    for (const std::string& name : recorder.natives)
        ++seen[name];
    for (const auto& [name, times] : seen)
    {
        if (name == "GroupSetup" || name == "PlatformGetDeviceName")
            EXPECT_LE(times, 2) << name;
        else
            EXPECT_EQ(times, 1) << name;
    }
    // The VM is closed before its reference is released.
    vm->Close();
    vm->Release();
}

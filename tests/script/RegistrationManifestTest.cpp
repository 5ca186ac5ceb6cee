#include <gtest/gtest.h>

#include <fstream>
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

int TypemaskEntries(const char* mask)
{
    return mask ? native_detail::TypemaskEntries(mask) : 0;
}

class Recorder : public NativeRegistrationObserver
{
public:
    // An alias names the first row registered on its function, so a row
    // pointed at another native's function shows as a changed line.
    void OnFunction(const NativeFunctionRow& row) override
    {
        std::string line = std::string("native ") + row.name + " " + row.typemask + " " +
                           std::to_string(TypemaskEntries(row.typemask));
        const auto [first, added] = firstNameOf.emplace(row.native, row.name);
        if (!added && first->second != row.name)
            line += " = " + first->second;
        lines.push_back(line);
        natives.push_back(row.name);
        names.insert(row.name);
    }
    void OnClass(const NativeClassDescriptor& d) override
    {
        lines.push_back(std::string("class ") + d.name + (d.baseName ? std::string(" : ") + d.baseName : ""));
        for (const NativeMethod* m = d.methods; m && m->name; ++m)
            lines.push_back(std::string("  method ") + m->name + " " + std::to_string(m->paramCheck) + " " +
                            (m->typemask ? m->typemask : "-"));
        names.insert(d.name);
    }
    void OnConstant(const NativeConstantRow& row) override
    {
        // The tick frequency is the platform's own.
        const std::string value = std::string(row.name) == "SystemClockFrequency"
                                      ? "<platform>"
                                      : (row.kind == NativeConstantRow::Kind::Float ? std::to_string(row.real)
                                                                                    : std::to_string(row.integer));
        lines.push_back(std::string("constant ") + row.name + " = " + value);
        names.insert(row.name);
    }
    void OnNullReference(const NativeNullReferenceRow& row) override
    {
        lines.push_back(std::string("null ") + row.name + " " + ObjectTypeName(row.objectType));
        names.insert(row.name);
    }

    std::map<SQFUNCTION, std::string> firstNameOf;
    std::vector<std::string> lines;
    std::vector<std::string> natives;
    std::set<std::string> names;
};

std::set<std::string> RootKeys(HSQUIRRELVM v)
{
    std::set<std::string> keys;
    sq_pushroottable(v);
    sq_pushnull(v);
    while (SQ_SUCCEEDED(sq_next(v, -2)))
    {
        const SQChar* key = nullptr;
        if (SQ_SUCCEEDED(sq_getstring(v, -2, &key)))
            keys.insert(key);
        sq_pop(v, 2);
    }
    sq_pop(v, 2);
    return keys;
}

} // namespace

TEST(RegistrationManifest, MatchesTheReviewedListAndNothingBypassesTheTables)
{
    Recorder recorder;
    InstallRegistrationObserver(&recorder);
    ZedezivVM* vm = new ZedezivVM;
    vm->AddRef();
    ASSERT_TRUE(vm->Open());
    InstallRegistrationObserver(nullptr);

    std::ostringstream dump;
    for (const std::string& line : recorder.lines)
        dump << line << "\n";
    std::ifstream file(ZZ_TEST_DATA_DIR "/script/registrations.txt");
    std::stringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(dump.str(), expected.str()) << "registrations changed; review and extend the manifest:\n" << dump.str();

    // Every native in the root table requires as many parameters as its
    // typemask has entries.
    HSQUIRRELVM v = vm->GetSquirrelVM();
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
        ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2))) << name;
        SQUnsignedInteger params = 0;
        SQUnsignedInteger free = 0;
        ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosureinfo(v, -1, &params, &free))) << name;
        EXPECT_EQ(SQInteger(params), count) << name;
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
    vm->Close();
    vm->Release();
}

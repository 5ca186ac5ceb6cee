#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../support/ScriptHarness.h"
#include "script/ScriptMemory.h"

using zztest::ScriptHarness;

namespace {

// Death tests read the child's standard error.
class StderrLog : public Bv::Log
{
public:
    void Output(const char* line, int8_t) override { std::fputs(line, stderr); }
};

struct SizeCase
{
    const char* statement;
    const char* error;
};

// Sizes a script names outright: refused as a script error before the
// runtime allocates anything; sizes in range still work as before.
TEST(ScriptMemory, SizesNamedByScriptsAreCheckedAgainstTheCeiling)
{
    const SizeCase cases[] = {
        {"array(-1)", "array: size -1 is negative"},
        {"array(-2147483648)", "array: size -2147483648 is negative"},
        {"array(2147483647)", "array: size 2147483647 passes the script memory ceiling"},
        {"array(-1.5)", "array: size -2 is negative"},
        {"array(1e30)", "array: size 1000000015047466219876688855040 passes the script memory ceiling"},
        {"[].resize(-1)", "resize: size -1 is negative"},
        {"[].resize(1 << 30)", "resize: size 1073741824 passes the script memory ceiling"},
        {"[].resize(1 << 62, 0)", "resize: size 4611686018427387904 passes the script memory ceiling"},
        {"blob(-3)", "blob: size -3 is negative"},
        {"blob(1 << 40)", "blob: size 1099511627776 passes the script memory ceiling"},
        {"blob(4).resize(-1)", "resize: size -1 is negative"},
        {"blob(4).resize(1 << 40)", "resize: size 1099511627776 passes the script memory ceiling"},
    };
    ScriptHarness script(false);
    for (const SizeCase& c : cases)
    {
        const std::string result = script.Eval(c.statement);
        EXPECT_EQ(result.rfind(std::string("error: ") + c.error, 0), 0u) << c.statement << " -> " << result;
    }
    EXPECT_EQ(script.Eval("array(3).len()"), "3");
    EXPECT_EQ(script.Eval("array(2, 7)[1]"), "7");
    EXPECT_EQ(script.Eval("array(2.9).len()"), "2");
    EXPECT_EQ(script.Eval("(function() { local a = [1]; a.resize(4, 9); return a[3]; })()"), "9");
    EXPECT_EQ(script.Eval("(function() { local a = [1, 2, 3]; a.resize(1); return a.len(); })()"), "1");
    EXPECT_EQ(script.Eval("blob(16).len()"), "16");
    EXPECT_EQ(script.Eval("blob().len()"), "0");
    EXPECT_EQ(script.Eval("(function() { local b = blob(8); b.resize(2); return b.len(); })()"), "2");
    // Wrong types keep the standard natives' own checks.
    EXPECT_EQ(script.Eval("array(\"3\")").rfind("error: parameter 1 has an invalid type", 0), 0u);
}

// A refused size is an uncaught script error like any other: one report,
// the VM in its exception state, the session's usual path from there.
TEST(ScriptMemory, ARefusedSizeIsAnOrdinaryScriptException)
{
    ScriptHarness script(false);
    EXPECT_FALSE(script.Run("local a = array(-1);"));
    EXPECT_EQ(script.vm->GetState(), nScriptVM::StateException);
    ASSERT_EQ(script.events.size(), 1u);
    EXPECT_EQ(script.events[0], "exception array: size -1 is negative");
}

TEST(ScriptMemory, TheCeilingIsPerVMAndCountsWhatScriptsHold)
{
    ScriptHarness first(false);
    ScriptHarness second(false);
    const int32_t account = first.vm->GetMemoryAccount();
    ASSERT_NE(account, ScriptMemory::kNoAccount);
    EXPECT_NE(account, second.vm->GetMemoryAccount());
    const uint64_t before = ScriptMemory::GetUsed(account);
    const uint64_t otherBefore = ScriptMemory::GetUsed(second.vm->GetMemoryAccount());
    ASSERT_TRUE(first.Run("g_kept <- array(100000, 1);"));
    EXPECT_GE(ScriptMemory::GetUsed(account), before + 1600000);
    EXPECT_EQ(ScriptMemory::GetUsed(second.vm->GetMemoryAccount()), otherBefore);
    ASSERT_TRUE(first.Run("g_kept <- null;"));
    EXPECT_LT(ScriptMemory::GetUsed(account), before + 1600000);

    // A lowered ceiling refuses what the default takes.
    first.vm->SetMemoryCeiling(ScriptMemory::GetUsed(account) + (1 << 20));
    EXPECT_EQ(first.Eval("array(50000).len()"), "50000");
    EXPECT_EQ(first.Eval("array(100000)").rfind("error: array: size 100000 passes the script memory ceiling", 0), 0u);
    EXPECT_EQ(second.Eval("array(100000).len()"), "100000");
}

TEST(ScriptMemory, AClosedVMLeavesNoAccountBehind)
{
    int32_t account = ScriptMemory::kNoAccount;
    uint64_t fresh = 0;
    {
        ScriptHarness script(false);
        account = script.vm->GetMemoryAccount();
        fresh = ScriptMemory::GetUsed(account);
        ASSERT_TRUE(script.Run("g_kept <- array(1000, 1);"));
        EXPECT_GT(ScriptMemory::GetUsed(account), fresh + 16000);
    }
    ScriptHarness again(false);
    // The slot is taken afresh, its count started from nothing.
    EXPECT_EQ(again.vm->GetMemoryAccount(), account);
    EXPECT_LT(ScriptMemory::GetUsed(account), fresh + 16000);
}

// A store replaced by one of another size (a refilled texture): the bytes it
// held make room in its own account, move out of another VM's, and are never
// taken from a closed or reopened account that did not charge them.
TEST(ScriptMemory, RechargesReplaceWhatTheReceiptHeld)
{
    const int32_t a = ScriptMemory::OpenAccount(100, nullptr);
    const int32_t b = ScriptMemory::OpenAccount(100, nullptr);
    ASSERT_NE(a, ScriptMemory::kNoAccount);
    ASSERT_NE(b, ScriptMemory::kNoAccount);
    struct Step
    {
        int32_t account;
        uint64_t bytes;
        bool fits;
        uint64_t receiptBytes, usedA, usedB;
    };
    const Step steps[] = {
        {a, 60, true, 60, 60, 0},
        {a, 100, true, 100, 100, 0},
        {a, 101, false, 100, 100, 0},
        {a, 30, true, 30, 30, 0},
        {b, 90, true, 90, 0, 90},
        {a, 101, false, 90, 0, 90},
        {b, 20, true, 20, 0, 20},
    };
    ScriptMemory::Receipt receipt;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "account " << (step.account == a ? "a" : "b") << ", " << step.bytes);
        EXPECT_EQ(ScriptMemory::TryRecharge(step.account, step.bytes, receipt), step.fits);
        EXPECT_EQ(receipt.bytes, step.receiptBytes);
        EXPECT_EQ(ScriptMemory::GetUsed(a), step.usedA);
        EXPECT_EQ(ScriptMemory::GetUsed(b), step.usedB);
    }
    // b closes and its slot opens again for another VM: the old receipt
    // debits nothing there.
    ScriptMemory::CloseAccount(b);
    const int32_t reopened = ScriptMemory::OpenAccount(100, nullptr);
    ASSERT_EQ(reopened, b);
    ScriptMemory::Receipt other;
    ASSERT_TRUE(ScriptMemory::TryCharge(ScriptMemory::HandleOf(reopened), 50, other));
    EXPECT_TRUE(ScriptMemory::TryRecharge(reopened, 10, receipt));
    EXPECT_EQ(ScriptMemory::GetUsed(reopened), 60u);
    ScriptMemory::Refund(receipt);
    ScriptMemory::Refund(other);
    EXPECT_EQ(ScriptMemory::GetUsed(reopened), 0u);
    ScriptMemory::CloseAccount(reopened);
    ScriptMemory::CloseAccount(a);
}

// A handle charges the account it was taken from while that stays open;
// once it closes and its slot opens again for another VM, a charge through
// the old handle counts nowhere (as for a VM with no account): it neither
// lands on the newcomer nor is refused by its ceiling.
TEST(ScriptMemory, AHandleChargesItsOwnAccountAndNoLaterOneInItsSlot)
{
    const int32_t a = ScriptMemory::OpenAccount(100, nullptr);
    ASSERT_NE(a, ScriptMemory::kNoAccount);
    const ScriptMemory::Handle handle = ScriptMemory::HandleOf(a);
    struct Step
    {
        uint64_t bytes;
        bool fits;
        uint64_t receiptBytes, used;
    };
    const Step open[] = {{40, true, 40, 40}, {61, false, 0, 40}, {60, true, 60, 100}};
    std::vector<ScriptMemory::Receipt> receipts;
    for (const Step& step : open)
    {
        SCOPED_TRACE(step.bytes);
        ScriptMemory::Receipt receipt;
        EXPECT_EQ(ScriptMemory::TryCharge(handle, step.bytes, receipt), step.fits);
        EXPECT_EQ(receipt.bytes, step.receiptBytes);
        EXPECT_EQ(ScriptMemory::GetUsed(a), step.used);
        receipts.push_back(receipt);
    }
    ScriptMemory::Refund(receipts[0]);
    EXPECT_EQ(ScriptMemory::GetUsed(a), 60u);

    ScriptMemory::CloseAccount(a);
    const int32_t b = ScriptMemory::OpenAccount(100, nullptr);
    ASSERT_EQ(b, a);
    ScriptMemory::Receipt mine;
    ASSERT_TRUE(ScriptMemory::TryCharge(ScriptMemory::HandleOf(b), 30, mine));
    for (const uint64_t bytes : {uint64_t(50), uint64_t(1000)})
    {
        SCOPED_TRACE(bytes);
        ScriptMemory::Receipt late;
        EXPECT_TRUE(ScriptMemory::TryCharge(handle, bytes, late));
        EXPECT_EQ(late.bytes, 0u);
        ScriptMemory::Refund(late);
        EXPECT_EQ(ScriptMemory::GetUsed(b), 30u);
    }
    // Neither a closed account nor none at all gives a handle that charges.
    ScriptMemory::CloseAccount(b);
    for (const int32_t account : {b, ScriptMemory::kNoAccount})
    {
        ScriptMemory::Receipt none;
        EXPECT_TRUE(ScriptMemory::TryCharge(ScriptMemory::HandleOf(account), 10, none));
        EXPECT_EQ(none.bytes, 0u);
    }
}

// Growth the runtime makes itself (string concatenation, pushes) cannot be
// unwound from inside its allocation: the process ends with the line.
TEST(ScriptMemoryDeathTest, RunawayGrowthEndsTheProcessWithItsLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* runaways[] = {
        "local s = \"x\"; for (local i = 0; i < 40; ++i) s += s;",
        "local a = []; while (true) a.push(\"0123456789\" + a.len());",
    };
    for (const char* runaway : runaways)
    {
        EXPECT_EXIT(
            {
                ScriptHarness script(false);
                StderrLog log;
                Bv::Log::SetCurrent(&log);
                script.vm->SetMemoryCeiling(ScriptMemory::GetUsed(script.vm->GetMemoryAccount()) + (8 << 20));
                script.Run(runaway);
            },
            testing::ExitedWithCode(1),
            "\\[!\\] Script memory ceiling of [0-9]+ bytes reached .* in 'test' line 1: the script cannot be stopped")
            << runaway;
    }
}

} // namespace

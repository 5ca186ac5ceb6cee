/*
 * The script services are checked through their natives, each on a fresh harness. MD5 and SHA1 are
 * checked against known digests, and against the harness's error texts for bad arguments.
 * ClockReset is checked by running three clocks through one fake time history: one reset from
 * script, one reset directly, one only restarted. The first two must match and the restarted one
 * must differ. SoundGetDuration and ClockReset are checked for their type-tag errors. Shared
 * engine objects are bound into the root table, and the VM is closed before the test drops its own
 * references.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/ScriptHarness.h"
#include "audio/nNullMixer.h"
#include "audio/nSound.h"
#include "core/Clock.h"
#include "core/TimeSource.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"

namespace {

// Binds an engine object to a root-table name.
void SetReference(zztest::ScriptHarness& h, const char* name, nSharedObject* object, int32_t type)
{
    // The stack holds root, name and reference; sq_newslot at -3 stores the pair and pops both, so
    // popping the root leaves the stack as found.
    HSQUIRRELVM v = h.Sq();
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    ASSERT_TRUE(PushSharedReference(v, object, type, false));
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

TEST(DigestNatives, StandardVectorsInLowerCase)
{
    zztest::ScriptHarness h;
    const std::vector<std::pair<std::string, std::string>> md5 = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : md5)
        EXPECT_EQ(h.Eval("MD5(\"" + text + "\")"), digest) << text;
    const std::vector<std::pair<std::string, std::string>> sha1 = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const auto& [text, digest] : sha1)
        EXPECT_EQ(h.Eval("SHA1(\"" + text + "\")"), digest) << text;
    // A million "a", the third FIPS 180-1 vector, built by the script.
    EXPECT_EQ(h.Eval("(function() { local s = \"aaaaaaaaaa\"; for (local i = 0; i < 5; ++i) "
                     "s = s + s + s + s + s + s + s + s + s + s; return SHA1(s); })()"),
              "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // Hashing stops at the first zero byte.
    EXPECT_EQ(h.Eval("MD5(\"abc\\x00def\")"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(h.Eval("SHA1(\"abc\\x00def\")"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(h.Eval("MD5(1)"), "error: parameter 1 has an invalid type 'integer' ; expected: 'string'");
    EXPECT_EQ(h.Eval("SHA1()"), "error: wrong number of parameters");
}

TEST(ClockResetNative, NextUpdateMeasuresFromTheResetAndTheTotalStays)
{
    // The harness brings the platform up first: it installs its own time
    // source, which the fake then replaces for this test.
    zztest::ScriptHarness h;
    Bv::TimeSource::Fake time;
    // The destructor puts the old time source back even when an ASSERT returns early.
    struct Restore
    {
        Bv::TimeSource::Provider* previous;
        ~Restore() { Bv::TimeSource::Install(previous); }
    } restore{Bv::TimeSource::Install(&time)};
    {
        // Three clocks with one history: the script resets the first, the
        // second is reset directly, the third only restarted.
        Bv::Clock* clock = new Bv::Clock;
        // Heap-made and referenced, since the script holds it as a shared object.
        clock->AddRef();
        Bv::Clock reset, started;
        for (Bv::Clock* c : {clock, &reset, &started})
        {
            // Scale 2 on all three, then 100 ticks give each a total of 200.
            c->SetScale(2.0f);
            c->Update();
        }
        time.AdvanceTicks(100);
        for (Bv::Clock* c : {clock, &reset, &started})
            c->Update();
        ASSERT_EQ(clock->GetTotalTicks(), 200);
        SetReference(h, "clk", clock, objectTypeClock);

        // These 500 ticks pass before the resets and must not be counted.
        time.AdvanceTicks(500);
        EXPECT_EQ(h.Eval("ClockReset(clk)"), "null");
        reset.Reset();
        started.Start();
        EXPECT_EQ(clock->GetTotalTicks(), 200);
        time.AdvanceTicks(30);
        for (Bv::Clock* c : {clock, &reset, &started})
            c->Update();
        // Measured from the reset, scale kept: 30 ticks at 2x, not 530.
        EXPECT_EQ(clock->GetTotalTicks(), 260);
        EXPECT_EQ(clock->GetScale(), 2.0f);
        // The window of deltas was emptied too.
        EXPECT_EQ(clock->GetDeltaTicks(), reset.GetDeltaTicks());
        // A restart alone keeps the old window of deltas, so its delta differs.
        EXPECT_NE(clock->GetDeltaTicks(), started.GetDeltaTicks());

        EXPECT_EQ(h.Eval("ClockReset(NullClock)"), "error: the index 'NullClock' does not exist");
        EXPECT_EQ(h.Eval("ClockReset(Vector())"), "error: invalid type tag");
        EXPECT_EQ(h.Eval("ClockReset(1)"), "error: parameter 1 has an invalid type 'integer' ; expected: 'instance'");
        // The VM goes first so the script's references are gone before the last Release.
        h.vm->Close();
        clock->Release();
    }
}

TEST(SoundDurationNative, AnswersMinusOneForASound)
{
    zztest::ScriptHarness h;
    nNullMixer mixer;
    nSound* sound = new nSound(&mixer, "tone.wav", nullptr);
    sound->AddRef();
    Bv::Clock* clock = new Bv::Clock;
    clock->AddRef();
    SetReference(h, "snd", sound, objectTypeSound);
    SetReference(h, "clk", clock, objectTypeClock);
    HSQUIRRELVM v = h.Sq();
    sq_pushroottable(v);
    sq_pushstring(v, "nosound", -1);
    // A null Sound reference, so the "Object is null" error can be reached.
    ASSERT_TRUE(PushNativeReference(v, nullptr, objectTypeSound, false));
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);

    // A sound answers the integer -1, not a float.
    EXPECT_EQ(h.Eval("SoundGetDuration(snd)"), "-1");
    EXPECT_EQ(h.Eval("typeof SoundGetDuration(snd)"), "integer");
    EXPECT_EQ(h.Eval("SoundGetDuration(clk)"), "error: Native reference to 'Sound' expected, got 'Clock'");
    EXPECT_EQ(h.Eval("SoundGetDuration(nosound)"), "error: Object is null");
    EXPECT_EQ(h.Eval("ClockReset(snd)"), "error: Native reference to 'Clock' expected, got 'Sound'");
    h.vm->Close();
    sound->Release();
    clock->Release();
}

} // namespace

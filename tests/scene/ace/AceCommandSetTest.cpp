/*
 * Runs compiled command lists on fake items, sprites and 2D scenes, and checks how each command
 * moves its field over time. Each test compiles text through the item set or the UI set into a
 * fake unit, calls Update with fixed step lengths, and reads the fake's public fields after each
 * step. The tests fix three timing rules. A command moves its value by slice/remaining of the way
 * that is left. When a group ends within a step, the next group starts only at the following step.
 * When show or hide ends before its duration, its group needs one more step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../support/CapturedLog.h"
#include "AceFakes.h"

namespace {

// When Compile returns a negative count, the ASSERT fails only this helper and not the calling
// test. The message carries the list text and whatever the set logged while compiling.
void Compile(nACEManager* set, nACEUnit& unit, const char* text)
{
    CapturedLog log;
    ASSERT_GE(set->Compile(&unit, text), 0) << text << "\n" << log.All();
}

void ExpectVector(const nVector& v, float x, float y, float z, const char* what)
{
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
    // w is checked for exactly 1, because the moves write 1 there even when the start vector had w
    // 0.
    EXPECT_EQ(v.w, 1.0f) << what;
}

TEST(AceItemSet, ToPositionLandsOnItsTargetWhenItsTimeIsUp)
{
    FakeAceItem item;
    // w starts at 0, so the final equality shows that the move also sets w to 1.
    item.position = nVector(0, 0, 0, 0);
    Compile(GetItemACEManager(), item, "toposition 2, 1, 2, 3;");
    // Each step covers 0.25, 1/3, 0.5 and all of the way left.
    const float x[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (float expected : x)
    {
        item.Update(0.5f);
        ExpectVector(item.position, expected, 2 * expected, 3 * expected, "toposition");
    }
    EXPECT_EQ(item.position, nVector(1, 2, 3, 1));
    // The target is reached on the fourth step, but the group end still takes a fifth step before
    // the list is over.
    EXPECT_FALSE(item.IsDone());
    item.Update(0.5f);
    EXPECT_TRUE(item.IsDone());
    // There is one position write per step, and position never counts as a rotation change.
    EXPECT_EQ(item.localChanges, 4);
    EXPECT_EQ(item.rotationChanges, 0);
}

// One case for MovesEndOnTheirValues. It holds the list text, the step length and the number of
// steps to run, a member pointer to the fake's field, and the value that field must end on.
struct ItemMove
{
    const char* text;
    float dt;
    int steps;
    nVector FakeAceItem::*field;
    nVector expected;
};

// Each moved field ends where its command says, exactly; the start values are
// the fake's (position and offset 0, scale 1, angles 0).
const ItemMove kMoves[] = {
    {"toposition 1, -4, 5, 0.5;", 0.3f, 4, &FakeAceItem::position, nVector(-4, 5, 0.5f)},
    {"offsetposition 2, 2, 4, 6;", 0.5f, 4, &FakeAceItem::position, nVector(2, 4, 6)},
    {"offsetposition 1, 1, 0, 0; offsetposition 1, 1, 0, 0;", 0.25f, 8, &FakeAceItem::position, nVector(2, 0, 0)},
    {"tooffset 1.5, 0.5, -1, 7;", 0.5f, 3, &FakeAceItem::offset, nVector(0.5f, -1, 7)},
    {"toscale 1, 2, 3, 4;", 0.1f, 10, &FakeAceItem::scale, nVector(2, 3, 4)},
    {"toscale 1, 2, 2, 2 + toposition 2, 1, 1, 1;", 1.0f, 2, &FakeAceItem::scale, nVector(2, 2, 2)},
    {"toscale 1, 2, 2, 2 + toposition 2, 1, 1, 1;", 1.0f, 2, &FakeAceItem::position, nVector(1, 1, 1)},
    {"torotation 1, 90, -180, 45;", 0.25f, 4, &FakeAceItem::rotation,
     nVector(nACECommand::Radians(90), nACECommand::Radians(-180), nACECommand::Radians(45))},
    // A large step still lands on the target, never past it.
    {"toposition 1, 3, 3, 3;", 100.0f, 1, &FakeAceItem::position, nVector(3, 3, 3)},
};

TEST(AceItemSet, MovesEndOnTheirValues)
{
    for (const ItemMove& c : kMoves)
    {
        FakeAceItem item;
        Compile(GetItemACEManager(), item, c.text);
        // Step counts allow for group boundaries. Two offsetposition groups take four 0.25 s steps
        // each, and the second starts only after the first ends, so there are eight steps.
        // toposition with 0.3 s steps covers 0.9 s in three steps, so it needs a fourth.
        for (int i = 0; i < c.steps; ++i)
            item.Update(c.dt);
        // Reading through the member pointer lets one loop check position, offset, scale and
        // rotation.
        const nVector& got = item.*c.field;
        EXPECT_NEAR(got.x, c.expected.x, 1e-5f) << c.text;
        EXPECT_NEAR(got.y, c.expected.y, 1e-5f) << c.text;
        EXPECT_NEAR(got.z, c.expected.z, 1e-5f) << c.text;
        EXPECT_EQ(got.w, 1.0f) << c.text;
    }
}

TEST(AceItemSet, RotationIsGivenInDegreesAndMarksTheRotation)
{
    FakeAceItem item;
    Compile(GetItemACEManager(), item, "torotation 1, 90, 0, 0;");
    item.Update(0.5f);
    // 90 degrees over 1 s gives a quarter turn, pi/4 in radians, after each half-second step.
    EXPECT_FLOAT_EQ(item.rotation.x, float(M_PI) / 4);
    item.Update(0.5f);
    EXPECT_FLOAT_EQ(item.rotation.x, float(M_PI) / 2);
    EXPECT_EQ(item.rotation.y, 0.0f);
    // The rotation setter bumps both counters, so two steps give two of each.
    EXPECT_EQ(item.rotationChanges, 2);
    EXPECT_EQ(item.localChanges, 2);
}

TEST(AceItemSet, AlphaFadesLinearlyAndStaysWithinBounds)
{
    struct Case
    {
        const char* text;
        float start;
        std::vector<float> steps; // after each 0.25 s step
    };
    // Each step is taken toward the unclamped target, and only the result is clamped to [0, 1].
    // From 0.5 toward 2, the first quarter gives 0.5 + 0.25 * 1.5 = 0.875, and the next third
    // would give 1.25, which is held at 1. Toward -3 from 0.2, the first step gives -0.6, which is
    // held at 0.
    const Case cases[] = {
        {"toalpha 1, 0;", 1.0f, {0.75f, 0.5f, 0.25f, 0.0f}},
        {"toalpha 1, 2;", 0.5f, {0.875f, 1.0f, 1.0f, 1.0f}},
        {"toalpha 1, -3;", 0.2f, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        FakeAceItem item;
        item.opacity = c.start;
        Compile(GetItemACEManager(), item, c.text);
        for (float expected : c.steps)
        {
            item.Update(0.25f);
            EXPECT_FLOAT_EQ(item.opacity, expected) << c.text;
        }
        EXPECT_EQ(item.localChanges, 0) << "opacity leaves the matrices alone";
    }
}

TEST(AceItemSet, SideBySideCommandsShareTheirGroup)
{
    FakeAceItem item;
    // Group one holds toalpha (1 s) and toscale (2 s) and lasts until the longer one ends.
    // toposition sits in group two.
    Compile(GetItemACEManager(), item, "toalpha 1, 0 + toscale 2, 3, 3, 3; toposition 1, 1, 0, 0;");
    item.Update(0.5f);
    item.Update(0.5f);
    EXPECT_EQ(item.opacity, 0.0f);
    // After 1 s toscale is half way: 1 + 0.25 * 2 = 1.5, then 1.5 + (1/3) * 1.5 = 2.
    ExpectVector(item.scale, 2, 2, 2, "scale halfway");
    item.Update(0.5f);
    item.Update(0.5f);
    ExpectVector(item.scale, 3, 3, 3, "scale");
    // The next group starts only at the following step.
    ExpectVector(item.position, 0, 0, 0, "position before its group");
    item.Update(0.5f);
    // Step five is toposition's first, covering 0.5 of its 1 s.
    ExpectVector(item.position, 0.5f, 0, 0, "position");
}

TEST(AceItemSet, FourGroupsBlinkForEver)
{
    FakeAceItem item;
    // loop and next with 0 s compile to a millisecond, so even with 10 s steps each of the four
    // groups fills exactly one step.
    Compile(GetItemACEManager(), item, "loop 0; toalpha 1, 0; toalpha 1, 1; next 0;");
    std::vector<float> seen;
    for (int i = 0; i < 40; ++i)
    {
        item.Update(10.0f);
        seen.push_back(item.opacity);
    }
    for (int i = 0; i < 40; ++i)
    {
        // loop, fade out, fade in, jump: one group per step however long.
        const float expected = (i % 4 == 1) ? 0.0f : 1.0f;
        EXPECT_EQ(seen[i], expected) << i;
    }
    // next jumps back to the loop entry, so the list never runs out.
    EXPECT_FALSE(item.IsDone());
}

TEST(AceItemSet, AListWithAnInfiniteNumberNeverMovesTheItem)
{
    CapturedLog log;
    FakeAceItem item;
    // 1e999 in the second command overflows a float. Compile therefore rejects the whole list, and
    // even the valid first toposition never runs.
    EXPECT_EQ(GetItemACEManager()->Compile(&item, "toposition 1, 1, 2, 3; toposition 1, 1e999, 0, 0;"), -1);
    for (int i = 0; i < 4; ++i)
        item.Update(1.0f);
    EXPECT_EQ(item.position, nVector(0, 0, 0));
    // A failed compile leaves the unit done from the start.
    EXPECT_TRUE(item.IsDone());
}

TEST(AceItemSet, ExecuteLeavesOtherCodesToTheUnit)
{
    FakeAceItem item;
    nACECommand command;
    command.remaining = 1.0f;
    command.duration = 1.0f;
    // Negative codes are the list control codes, and 6 and 100 lie outside the item set's codes 0
    // to 5. The item executor must decline each one and leave the item untouched.
    for (int code : {-4, -3, -2, -1, 6, 100})
    {
        command.code = code;
        EXPECT_FALSE(nItemACEManager::Execute(item, command, 0.5f)) << code;
    }
    EXPECT_EQ(item.localChanges, 0);
    EXPECT_EQ(item.opacity, 1.0f);
}

TEST(AceUISet, SpriteCommandsMoveTheSprite)
{
    FakeSprite sprite;
    // All four commands share one 1 s group, so after 0.5 s each is half way. 180 degrees gives
    // pi/2 radians, and alpha going from 1 toward 0.5 gives 0.75.
    Compile(GetUIACEManager(), sprite, "toposition 1, 10, -20 + toscale 1, 2, 4 + toangle 1, 180 + toalpha 1, 0.5;");
    sprite.Update(0.5f);
    EXPECT_FLOAT_EQ(sprite.position.u, 5.0f);
    EXPECT_FLOAT_EQ(sprite.position.v, -10.0f);
    EXPECT_FLOAT_EQ(sprite.scale.u, 1.5f);
    EXPECT_FLOAT_EQ(sprite.scale.v, 2.5f);
    EXPECT_FLOAT_EQ(sprite.angle, float(M_PI) / 2);
    EXPECT_FLOAT_EQ(sprite.opacity, 0.75f);
    sprite.Update(0.5f);
    EXPECT_EQ(sprite.position, tVector2<float>(10.0f, -20.0f));
    EXPECT_EQ(sprite.scale, tVector2<float>(2.0f, 4.0f));
    EXPECT_FLOAT_EQ(sprite.angle, float(M_PI));
    EXPECT_EQ(sprite.opacity, 0.5f);
    // The third step only ends the group.
    sprite.Update(0.5f);
    EXPECT_TRUE(sprite.IsDone());
}

TEST(AceUISet, ShowAndHideActAtOnceAndEndTheirCommand)
{
    FakeSprite sprite;
    Compile(GetUIACEManager(), sprite, "hide 5; toalpha 1, 0; show 5;");
    sprite.Update(0.1f);
    // hide acts in its first step and ends at once, rather than after its 5 s.
    EXPECT_FALSE(sprite.visible);
    // The step was shorter than the command, so its group ends at the next
    // step, not five seconds later.
    sprite.Update(0.1f);
    EXPECT_EQ(sprite.opacity, 1.0f);
    // toalpha runs only from the third step, and 0.5 of its 1 s takes opacity from 1 to 0.5.
    sprite.Update(0.5f);
    EXPECT_FLOAT_EQ(sprite.opacity, 0.5f);
    sprite.Update(0.5f);
    EXPECT_EQ(sprite.opacity, 0.0f);
    sprite.Update(0.1f);
    EXPECT_TRUE(sprite.visible);
    // show also acts in the step it starts. Its group end then takes one step and the end of the
    // list another.
    sprite.Update(0.1f);
    EXPECT_FALSE(sprite.IsDone());
    sprite.Update(0.1f);
    EXPECT_TRUE(sprite.IsDone());
}

TEST(AceUISet, OnlyTheSceneActsOnTheGlobalFade)
{
    FakeUIScene scene;
    FakeSprite sprite;
    // The sprite starts hidden, so the effect of show can be seen.
    sprite.visible = false;
    // The same text runs on a scene and on a sprite. The sprite executor declines globalfade and
    // the scene executor declines show, so each fake hands a different command to its base unit.
    const char* text = "globalfade 1, 1; show 5; globalfade 1, -2;";
    Compile(GetUIACEManager(), scene, text);
    Compile(GetUIACEManager(), sprite, text);
    // Sprite: two steps of fade it lets pass, "show" and the step its group
    // ends at, two more steps of fade, the end.
    for (int i = 0; i < 7; ++i)
    {
        scene.Update(0.5f);
        sprite.Update(0.5f);
    }
    EXPECT_TRUE(sprite.visible);
    // globalfade never reaches the sprite's own opacity.
    EXPECT_EQ(sprite.opacity, 1.0f);
    EXPECT_TRUE(sprite.IsDone());
    // Scene: the fade in, then "show" takes its five seconds.
    EXPECT_EQ(scene.fade, 1.0f);
    // show is not a scene command, so the scene waits out the full 5 s, ten steps of 0.5 s, and
    // fade stays at 1 through step twelve.
    for (int i = 7; i < 12; ++i)
        scene.Update(0.5f);
    EXPECT_EQ(scene.fade, 1.0f);
    // Step thirteen gives 1 + 0.5 * (-2 - 1) = -0.5, which is clamped to 0.
    scene.Update(0.5f);
    EXPECT_FLOAT_EQ(scene.fade, 0.0f) << "the way to -2 is cut at 0";
    scene.Update(0.5f);
    EXPECT_FALSE(scene.IsDone());
    // Step fifteen ends the list.
    scene.Update(0.5f);
    EXPECT_TRUE(scene.IsDone());
}

} // namespace

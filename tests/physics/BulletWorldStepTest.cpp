/*
 * Checks that the Bullet world advances in fixed sub-steps. Each table case sets a fixed step and
 * feeds frame lengths to Step. It then checks the sub-steps each frame ran, the time left in the
 * accumulator, and the listener's "+-" pair and fixed length for every sub-step. Two smaller tests
 * cover the world's defaults, an unopened world, and a scene stepped with no listener.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "PhysicsTestSupport.h"
#include "../support/TestNumbers.h"

namespace {

// Writes down every tick as "+" (before) or "-" (after), with the step.
class RecordingListener : public nIPhysicWorld
{
public:
    // Called once before and once after each sub-step, so ticks keeps their order and steps gets
    // two entries per sub-step.
    void OnStep(float step, bool before) override
    {
        ticks += before ? "+" : "-";
        steps.push_back(step);
    }
    std::string ticks;
    std::vector<float> steps;
};

struct StepCase
{
    const char* name;
    float fixedStep;
    std::vector<float> frames;
    std::vector<int> subSteps; // per frame
    float accumulator;         // after the last frame
};

const float kInf = std::numeric_limits<float>::infinity();

// Per the cases, the accumulator is simulated time still ahead of the frames. For example, 0.25 s
// at a 0.1 s step runs 3 sub-steps, simulates 0.3 s and leaves 0.05 s. A 0.2 s frame at 1/60 would
// need 12 sub-steps but runs 4 and leaves 0, so the excess is dropped.
const StepCase kCases[] = {
    {"one frame of the fixed step", 1.0f / 60.0f, {1.0f / 60.0f}, {1}, 0.0f},
    {"short frames run ahead", 1.0f / 60.0f, {0.01f, 0.01f}, {1, 1}, 2.0f / 60.0f - 0.02f},
    {"a long frame costs four sub-steps", 1.0f / 60.0f, {0.2f}, {4}, 0.0f},
    {"no time, no sub-step", 1.0f / 60.0f, {0.0f}, {0}, 0.0f},
    {"two and a half steps", 0.1f, {0.25f}, {3}, 0.05f},
    {"a negative frame counts as none", 1.0f / 60.0f, {-1.0f, 1.0f / 60.0f}, {0, 1}, 0.0f},
    {"NaN does not freeze the accumulator", 1.0f / 60.0f, {kNaN, 1.0f / 60.0f}, {0, 1}, 0.0f},
    {"an infinite frame counts as none", 1.0f / 60.0f, {kInf, 0.01f}, {0, 1}, 1.0f / 60.0f - 0.01f},
    {"a zero fixed step runs nothing", 0.0f, {0.1f, 0.1f}, {0, 0}, 0.0f},
    {"a negative fixed step runs nothing", -0.01f, {0.1f}, {0}, 0.0f},
    {"a NaN fixed step runs nothing", kNaN, {0.1f}, {0}, 0.0f},
};

TEST(BulletWorldStep, SubStepsAndAccumulatorFollowTheFrames)
{
    for (const StepCase& c : kCases)
    {
        // A fresh world per case, so the sub-step count and the accumulator start from zero.
        nBulletWorld world;
        ASSERT_TRUE(world.Open());
        RecordingListener listener;
        world.tickListener = &listener;
        world.fixedStep = c.fixedStep;
        for (size_t i = 0; i < c.frames.size(); ++i)
        {
            // GetSubStepCount is cumulative, so the count for one frame is the difference around
            // Step.
            const uint64_t before = world.GetSubStepCount();
            world.Step(c.frames[i]);
            EXPECT_EQ(int(world.GetSubStepCount() - before), c.subSteps[i]) << c.name << ", frame " << i;
        }
        // The tolerance absorbs float rounding in sums such as 2/60 - 0.02.
        EXPECT_NEAR(world.accumulator, c.accumulator, 1e-5f) << c.name;
        EXPECT_GE(world.accumulator, 0.0f) << c.name;
        // Each sub-step is told before and after, in that order, with its length.
        std::string expected;
        for (uint64_t i = 0; i < world.GetSubStepCount(); ++i)
            expected += "+-";
        EXPECT_EQ(listener.ticks, expected) << c.name;
        for (float step : listener.steps)
            EXPECT_FLOAT_EQ(step, c.fixedStep) << c.name;
    }
}

TEST(BulletWorldStep, DefaultsAndStepTime)
{
    nBulletWorld world;
    EXPECT_FLOAT_EQ(world.fixedStep, 1.0f / 60.0f);
    EXPECT_EQ(world.gravity, nVector(0.0f, -9.8f, 0.0f, 1.0f));
    EXPECT_EQ(world.tickListener, nullptr);
    // Not open: stepping consumes nothing and simulates nothing.
    world.Step(0.1f);
    EXPECT_EQ(world.GetSubStepCount(), 0u);
    ASSERT_TRUE(world.Open());
    world.Step(0.1f);
    // 0.1 s at 1/60 would be six sub-steps; four matches the per-frame cap seen in the table.
    EXPECT_EQ(world.GetSubStepCount(), 4u);
    EXPECT_GT(world.stepTime.TotalNanoseconds(), 0);
}

TEST(BulletWorldStep, WithoutListenerStepsQuietly)
{
    // No tickListener is set here, so stepping must work with the default null listener while the
    // box falls.
    PhysicsScene scene;
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1));
    auto box = scene.Add(desc, At(0, 10, 0));
    scene.Run(30);
    EXPECT_LT(PhysicsScene::Where(box).y, 10.0f);
}

} // namespace

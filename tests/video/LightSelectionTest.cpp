// Light selection for the renderer: lights in view by priority, range, cone
// and sphere, and lights by weighted distance, with limits.

#include <cmath>
#include <limits>

#include "GPUTestSupport.h"

namespace {

using namespace gputest;

// A scriptable light. Its x position, range and priority come from the constructor, and tests
// change world, parameters, frustum and active directly. updates counts UpdateLight calls, so a
// test can see that selection refreshed the light.
class Light : public nIRenderLight
{
public:
    Light(const char* lightName, nLightType type, float x, float range = 0.0f, float priority = 1.0f)
        : name(lightName), priorityValue(priority)
    {
        parameters.type = type;
        parameters.range = range;
        parameters.clipDistance = 0.0f;
        world = nMatrix4::FromPosition(nVector(x, 0.0f, 0.0f));
    }
    const nLightParameters& GetLightParameters() const override { return parameters; }
    void UpdateLight() override { ++updates; }
    const nMatrix4& GetWorldMatrix() const override { return world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return world; }
    const nFrustum& GetFrustum() const override { return frustum; }
    bool IsLightActive() const override { return active; }
    float GetPriority() const override { return priorityValue; }
    nLightRenderData* GetRenderData() const override { return nullptr; }

    std::string name;
    nLightParameters parameters;
    nMatrix4 world;
    nFrustum frustum;
    bool active = true;
    float priorityValue;
    int updates = 0;
};

// Joins the selected lights' names with single spaces. The cast holds because every light these
// tests add is a Light.
std::string Names(const nRenderLightList& list)
{
    std::string out;
    for (nIRenderLight* light : list)
        out += (out.empty() ? "" : " ") + static_cast<Light*>(light)->name;
    return out;
}

// The camera at the origin looking down +z, 90 degrees wide, out to 100.
nFrustum ViewFrustum()
{
    nFrustum frustum;
    frustum.SetPerspective(nullptr, 1.5707964f, 0.1f, 100.0f, 1.0f, 1.0f);
    return frustum;
}

class SelectionTest : public ::testing::Test
{
protected:
    // held owns each light and environment.lights only points at it. The table tests therefore
    // clear both together, so no dangling pointer stays in the environment.
    Light* Add(const char* name, nLightType type, float x, float range = 0.0f, float priority = 1.0f)
    {
        held.push_back(std::make_unique<Light>(name, type, x, range, priority));
        environment.lights.push_back(held.back().get());
        return held.back().get();
    }
    // limit defaults to 0, which the priority test shows means no limit: InView() returns all five
    // lights.
    std::string InView(uint32_t limit = 0)
    {
        nRenderLightList out;
        environment.LightsInView(nVector(0, 0, 0), frustum, out, limit);
        return Names(out);
    }
    std::string ByDistance(const nVector& point, uint32_t limit = 0)
    {
        nRenderLightList out;
        environment.LightsByDistance(point, out, limit);
        return Names(out);
    }

    CapturedLog log;
    TestEnvironment environment;
    nFrustum frustum = ViewFrustum();
    std::vector<std::unique_ptr<Light>> held;
};

TEST_F(SelectionTest, NoLightsSelectNothingQuietly)
{
    EXPECT_EQ(InView(), "");
    EXPECT_EQ(ByDistance(nVector(0, 0, 0)), "");
    EXPECT_TRUE(log.lines.empty());
}

// b has the highest priority (2.0), then d (1.0), then a, c and e (0.5) in the order they were
// added. So the order is by descending priority and stable among equals, and a limit keeps the
// first entries of that order.
TEST_F(SelectionTest, InViewOrdersByPriorityKeepingSceneOrderAmongEquals)
{
    Add("a", nLightType::Parallel, 0, 0, 0.5f);
    Add("b", nLightType::Parallel, 0, 0, 2.0f);
    Add("c", nLightType::Parallel, 0, 0, 0.5f);
    Add("d", nLightType::Parallel, 0, 0, 1.0f);
    Add("e", nLightType::Parallel, 0, 0, 0.5f);
    EXPECT_EQ(InView(), "b d a c e");
    EXPECT_EQ(InView(2), "b d");
    EXPECT_EQ(InView(1), "b");
}

struct InViewCase
{
    const char* name;
    nLightType type;
    float x;
    float z;
    float range;
    float clip;
    bool active;
    bool taken;
};

// A light with range 0 is taken wherever it stands. Otherwise a point light's sphere must touch
// the view: at z -20 with range 5 it ends at z -15, behind the camera, while at z -2 it reaches z
// 3, inside. A parallel light with range 10 and clip 5 is taken at 14.5 but not at exactly 15, so
// the cut lies at 15, the sum of the two, and equality fails.
TEST_F(SelectionTest, InViewTestsActivityRangeAndShape)
{
    const InViewCase cases[] = {
        {"range 0 anywhere", nLightType::Point, 5000, -5000, 0, 0, true, true},
        {"inactive", nLightType::Point, 0, 10, 0, 0, false, false},
        {"point ahead", nLightType::Point, 0, 20, 5, 300, true, true},
        {"point behind, sphere outside", nLightType::Point, 0, -20, 5, 300, true, false},
        {"point behind, sphere reaching in", nLightType::Point, 0, -2, 5, 300, true, true},
        {"parallel beyond range and clip", nLightType::Parallel, 0, 50, 10, 5, true, false},
        {"parallel just inside range and clip", nLightType::Parallel, 0, 14.5f, 10, 5, true, true},
        {"distance equal to range and clip", nLightType::Parallel, 0, 15, 10, 5, true, false},
        {"none type with range", nLightType::None, 0, 5, 10, 5, true, true},
    };
    for (const InViewCase& c : cases)
    {
        // Both containers are cleared, so each case sees exactly one light.
        environment.lights.clear();
        held.clear();
        Light* light = Add(c.name, c.type, 0, c.range);
        light->world = nMatrix4::FromPosition(nVector(c.x, 0, c.z));
        light->parameters.clipDistance = c.clip;
        light->active = c.active;
        EXPECT_EQ(InView(), c.taken ? c.name : "") << c.name;
        // Every active light with a range must have been updated at least once, whether it was
        // taken or not. Inactive lights and lights with range 0 are not checked.
        if (c.active && c.range != 0.0f)
        {
            EXPECT_GE(light->updates, 1) << c.name;
        }
    }
}

// The ahead frustum starts at z 10 and looks down +z into the view. The behind light sits at z
// -30, turned by pi about y, so its frustum reaches from about z -30 toward -40, entirely behind
// the camera. Both have range 50, so only the frustum test separates them.
TEST_F(SelectionTest, SpotLightsAreTakenUnlessTheirFrustumIsOutside)
{
    Light* ahead = Add("ahead", nLightType::Spot, 0, 50);
    const nMatrix4 forward = nMatrix4::FromPosition(nVector(0, 0, 10));
    ahead->frustum.SetPerspective(&forward, 0.5f, 0.1f, 20.0f, 1.0f, 1.0f);
    Light* behind = Add("behind", nLightType::Spot, 0, 50);
    behind->world = nMatrix4::FromPosition(nVector(0, 0, -30));
    const nMatrix4 back = nMatrix4::ComposeEuler(nVector(0, 0, -30), nVector(0, 3.14159265f, 0), nVector(1, 1, 1));
    behind->frustum.SetPerspective(&back, 0.5f, 0.1f, 10.0f, 1.0f, 1.0f);
    EXPECT_EQ(InView(), "ahead");
}

struct DistanceCase
{
    const char* name;
    std::vector<std::tuple<const char*, float, float>> lights; // name, x, priority
    nVector point;
    uint32_t limit;
    const char* expected;
};

// Lights are sorted ascending by squared distance times (1 - priority), with priority clamped to
// [0, 1] and NaN counted as 0. Example: near at 5 with priority 0 weighs 25, while far at 10 with
// priority 0.9 weighs 100 × 0.1 = 10, so far comes first. From point 8, a at -10 weighs 324 and b
// at 10 weighs 4.
TEST_F(SelectionTest, ByDistanceWeighsDistanceByPriority)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const DistanceCase cases[] = {
        {"nearest first", {{"far", 30, 0}, {"near", 5, 0}, {"mid", 10, 0}}, nVector(0, 0, 0), 0, "near mid far"},
        {"limit", {{"far", 30, 0}, {"near", 5, 0}, {"mid", 10, 0}}, nVector(0, 0, 0), 2, "near mid"},
        {"priority pulls a far light in", {{"near", 5, 0}, {"far", 10, 0.9f}}, nVector(0, 0, 0), 0, "far near"},
        // Above 1 the weight would turn negative and send the light first
        // by the largest distance; clamped, both weigh 0.
        {"priority above one", {{"near", 5, 1}, {"far", 100, 3}}, nVector(0, 0, 0), 0, "near far"},
        {"negative priority counts as none", {{"far", 10, -4}, {"near", 5, 0}}, nVector(0, 0, 0), 0, "near far"},
        {"NaN priority counts as none", {{"far", 10, nan}, {"near", 5, 0}}, nVector(0, 0, 0), 0, "near far"},
        {"from another point", {{"a", -10, 0}, {"b", 10, 0}}, nVector(8, 0, 0), 0, "b a"},
    };
    for (const DistanceCase& c : cases)
    {
        environment.lights.clear();
        held.clear();
        for (const auto& [name, x, priority] : c.lights)
            Add(name, nLightType::Point, x, 0, priority);
        EXPECT_EQ(ByDistance(c.point, c.limit), c.expected) << c.name;
    }
}

// off is nearer but inactive, and it is left out of the result entirely rather than sorted last.
TEST_F(SelectionTest, ByDistanceLeavesInactiveLightsOut)
{
    Add("on", nLightType::Point, 10);
    Add("off", nLightType::Point, 1)->active = false;
    EXPECT_EQ(ByDistance(nVector(0, 0, 0)), "on");
}

// 300 lights with x = (i*7919)%211 - 100, from -100 to 110, and priorities cycling 0, 0.25, 0.5,
// 0.75. The output must be non-decreasing in the same key the selection uses.
TEST_F(SelectionTest, ByDistanceSortsManyLightsLikeAStableModelOfTheKeys)
{
    for (int i = 0; i < 300; ++i)
    {
        Add("light", nLightType::Point, float((i * 7919) % 211) - 100.0f, 0, float(i % 4) * 0.25f);
    }
    nRenderLightList out;
    environment.LightsByDistance(nVector(0, 0, 0), out, 0);
    ASSERT_EQ(out.GetCount(), 300u);
    // Every key is at least 0, so the first light always passes against -1.
    float previous = -1.0f;
    for (nIRenderLight* light : out)
    {
        const float x = light->GetPosition().x;
        const float key = x * x * (1.0f - light->GetPriority());
        EXPECT_GE(key, previous);
        previous = key;
    }
}

} // namespace

/*
 * Tests the camera script natives, including argument checks with their exact error texts, lens
 * setters and getters, field-of-view clamping, depth-of-field registry keys, culling and screen
 * and world conversions. CameraStage puts a camera, an object, a light and a plain item in a real
 * scene, binds them as script globals, and opens a recording renderer at 800 x 600 whose size the
 * conversions read. Culling reads the frustum computed when the camera was last applied as the
 * renderer's view. Tests that expect a setter to move the frustum therefore call ApplyCameraAsView
 * after it. Script helpers round and format the returned vectors, so expected texts stay short.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "../../support/ScriptHarness.h"
#include "core/nRegistry.h"
#include "scene/nMCamera.h"
#include "scene/nMLight.h"
#include "scene/nMObject.h"
#include "scene/nScene.h"
#include "script/base/ObjectType.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nRenderData.h"

using zztest::PlainItem;
using zztest::ScriptHarness;

namespace {

// A loaded geometry as far as bounds go.
class BoxGeometry : public nRenderGeometry
{
public:
    // Only the bounds are set; culling reads them through the object's render data.
    BoxGeometry(const nVector& min, const nVector& max)
    {
        boundsMin = min;
        boundsMax = max;
    }
    // Setup reports success without building anything.
    bool Setup(nRenderResourceFactory*, const nGeometry&) override { return true; }
};

// Counts what a registry announces.
class RegistryMessages : public nRegistryListener
{
public:
    // Messages are kept in arrival order so a test can compare whole batches.
    int OnRegistryMessage(nRegistryMessage message, nRegistry*, void*) override
    {
        seen.push_back(int(message));
        return 0;
    }
    std::vector<int> seen;
};

// A camera, a second item, an object and a light in a real scene, and a
// recording renderer whose output size is the viewport the conversions read.
struct CameraStage
{
    CameraStage()
    {
        scene = new nScene(h.vm);
        // The stage's count on the scene is given back in the destructor.
        scene->AddRef();
        camera = Add(new nMCamera, "g_cam", objectTypeCamera);
        object = Add(new nMObject, "g_obj", objectTypeObject);
        light = Add(new nMLight, "g_light", objectTypeLight);
        // A plain item is bound under the Camera type so the check that the item really is a
        // camera can be hit.
        plain = Add(new PlainItem("plain"), "g_plainAsCamera", objectTypeCamera);
        zztest::BindReference<objectTypeCamera>(h, "g_nullCam", nullptr);
        zztest::BindReference<objectTypeRenderer>(h, "g_r", &renderer);
        // The 800 x 600 size gives the 4:3 ratio the screen conversions use.
        renderer.Open(800, 600, 32, false, nullptr);
        // R rounds half away from zero to 4 decimals: 0.60583 * 10000 + 0.5 truncates to 6058,
        // giving 0.6058. V joins four rounded components with commas. S prints x and y unrounded
        // with a space, for sscanf.
        h.Run("function R(f) { return (f * 10000 + (f < 0 ? -0.5 : 0.5)).tointeger() / 10000.0; }\n"
              "function V(v) { return R(v.x) + \",\" + R(v.y) + \",\" + R(v.z) + \",\" + R(v.w); }\n"
              "function S(v) { return v.x + \" \" + v.y; }\n");
    }
    ~CameraStage()
    {
        // The renderer member is destroyed after this body, so its view is cleared before the
        // scene can free the camera.
        renderer.SetViewItem(nullptr);
        nSharedObject::Release(scene);
    }

    template <typename T>
    T* Add(T* item, const char* name, int32_t type)
    {
        // Each item joins the scene before its reference is made.
        scene->AddItem(item, false);
        HSQUIRRELVM v = h.Sq();
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        EXPECT_TRUE(PushItemReference(v, item, type));
        // Index -3 is the root table, under the name and the reference pushed above it. The pop
        // then removes the root table.
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
        return item;
    }

    // The camera as the renderer's view, its frustum recomputed.
    void ApplyCameraAsView()
    {
        // The renderer takes the camera as an nCamera view; ApplyView recomputes the frustum that
        // culling reads.
        renderer.SetViewItem(static_cast<nCamera*>(camera));
        renderer.ApplyView();
    }

    ScriptHarness h;
    nScene* scene = nullptr;
    nMCamera* camera = nullptr;
    nMObject* object = nullptr;
    nMLight* light = nullptr;
    PlainItem* plain = nullptr;
    nRecordingRenderer renderer;
};

TEST(CameraNatives, ArgumentsAreCheckedInOrderWithExactTexts)
{
    CameraStage s;
    // The camera argument is checked first, then each other argument left to right: a renderer
    // given as Object fails before the third argument is looked at.
    zztest::RunCases(s.h, {
        {"CameraGetFov(g_light)", "error: Native reference to 'Camera' expected, got 'Light'"},
        {"CameraGetFov(g_nullCam)", "error: Object is null"},
        {"CameraGetFov(Vector())", "error: invalid type tag"},
        {"CameraGetFov(g_cam, 1)", "error: wrong number of parameters"},
        {"CameraSetFov(g_cam, \"1\")", "error: parameter 2 has an invalid type 'string' ; expected: 'integer|float'"},
        // A Camera reference must hold a camera.
        {"CameraGetFov(g_plainAsCamera)", "error: Item is not a camera."},
        // The camera before the other arguments, then left to right.
        {"CameraWorldToScreen(g_light, g_obj, Matrix4())", "error: Native reference to 'Camera' expected, got 'Light'"},
        {"CameraWorldToScreen(g_cam, g_obj, Matrix4())",
         "error: Native reference to 'Renderer' expected, got 'Object'"},
        {"CameraWorldToScreen(g_cam, g_r, Matrix4())", "error: Invalid instance type"},
        {"CameraCullPosition(g_cam, Matrix4())", "error: Invalid instance type"},
        {"CameraCullObject(g_cam, g_light)", "error: Native reference to 'Object' expected, got 'Light'"},
        {"CameraScreenToWorld(g_cam, g_cam, 0.5, 0.5)",
         "error: Native reference to 'Renderer' expected, got 'Camera'"},
        // An Item reference of the camera is not a Camera reference.
        {"CameraGetFov(CameraGetItem(g_cam))", "error: Native reference to 'Camera' expected, got 'Item'"},
        {"V(ItemGetPosition(CameraGetItem(g_cam)))", "0,0,0,1"},
        {"VisibilityOutside + \" \" + VisibilityClipped + \" \" + VisibilityInside", "0 2 1"},
    });
    // The rejected string fov leaves the default zoom.
    EXPECT_FLOAT_EQ(s.camera->GetZoomFactor(), nCamera::kDefaultZoom) << "a failed call changes nothing";
}

TEST(CameraNatives, TheItemOfACameraIsTheSameMember)
{
    CameraStage s;
    EXPECT_EQ(s.h.Eval("ItemSetPosition(CameraGetItem(g_cam), Vector(1, 2, 3))"), "null");
    const nVector p = s.camera->GetItem()->GetPosition();
    EXPECT_EQ(nVector(p.x, p.y, p.z, 1.0f), nVector(1, 2, 3, 1));
}

TEST(CameraNatives, LensFieldsAreStoredAsGiven)
{
    CameraStage s;
    // The default aspect ratio reads -1. The setters store zero, negative and reversed values
    // without clamping.
    zztest::RunCases(s.h, {
        {"R(CameraGetFov(g_cam))", "0.6058"},
        {"CameraGetAspectRatio(g_cam)", "-1"},
        {"CameraSetAspectRatio(g_cam, 1.5)", "null"},
        {"CameraGetAspectRatio(g_cam)", "1.5"},
        {"CameraSetAspectRatio(g_cam, 0)", "null"},
        {"CameraGetAspectRatio(g_cam)", "0"},
        {"CameraSetAspectRatio(g_cam, -3)", "null"},
        {"CameraGetAspectRatio(g_cam)", "-3"},
        {"CameraSetAspectRatioRefAxis(g_cam, false)", "null"},
        {"CameraSetClipping(g_cam, 5, 2)", "null"},
    });
    EXPECT_FALSE(s.camera->GetFitToYAxis());
    EXPECT_FLOAT_EQ(s.camera->GetNearDistance(), 5.0f);
    EXPECT_FLOAT_EQ(s.camera->GetFarDistance(), 2.0f);
    // The integer 0x100000000 arrives as the float 4294967296.
    EXPECT_EQ(s.h.Eval("CameraSetClipping(g_cam, -1, 0x100000000)"), "null");
    EXPECT_FLOAT_EQ(s.camera->GetNearDistance(), -1.0f);
    EXPECT_FLOAT_EQ(s.camera->GetFarDistance(), 4294967296.0f);
    EXPECT_EQ(s.h.Eval("CameraSetAspectRatioRefAxis(g_cam, true)"), "null");
    EXPECT_TRUE(s.camera->GetFitToYAxis());
}

// The zoom is 1 / tan(fov / 2), so fov 1 gives 1 / tan(0.5). Zero, negative and minus infinity
// clamp to the smallest fov, read back as 0.0087. The zoom floor of 0.1 caps the fov at 2 * atan(1
// / 0.1) = 2.9423, which 2.95, 3.2 and infinity reach. A NaN fov leaves the zoom it had.
TEST(CameraNatives, FieldOfViewIsClampedAndNaNChangesNothing)
{
    struct Case
    {
        const char* fov;
        float zoom;
        const char* readBack;
    };
    const float halfDegreeZoom = 1.0f / std::tan(0.008726646f * 0.5f);
    const std::vector<Case> cases = {
        {"1.0", 1.0f / std::tan(0.5f), "1"},
        {"1", 1.0f / std::tan(0.5f), "1"},
        {"0", halfDegreeZoom, "0.0087"},
        {"-2", halfDegreeZoom, "0.0087"},
        {"-1.0 / 0.0", halfDegreeZoom, "0.0087"},
        // The zoom's floor of 0.1 is reached past about 168.6 degrees.
        {"3.2", 0.1f, "2.9423"},
        {"2.95", 0.1f, "2.9423"},
        {"1.0 / 0.0", 0.1f, "2.9423"},
    };
    for (const Case& c : cases)
    {
        // A fresh stage per case starts each fov from the default zoom.
        CameraStage s;
        EXPECT_EQ(s.h.Eval(std::string("CameraSetFov(g_cam, ") + c.fov + ")"), "null") << c.fov;
        EXPECT_NEAR(s.camera->GetZoomFactor(), c.zoom, c.zoom * 1e-5f) << c.fov;
        EXPECT_EQ(s.h.Eval("R(CameraGetFov(g_cam))"), c.readBack) << c.fov;
    }
    CameraStage s;
    EXPECT_EQ(s.h.Eval("CameraSetFov(g_cam, 1.0)"), "null");
    const float before = s.camera->GetZoomFactor();
    EXPECT_EQ(s.h.Eval("CameraSetFov(g_cam, 0.0 / 0.0)"), "null");
    EXPECT_EQ(s.camera->GetZoomFactor(), before) << "a NaN field of view must leave the zoom";
    EXPECT_EQ(s.h.Eval("R(CameraGetFov(g_cam))"), "1");
}

TEST(CameraNatives, DepthOfFieldKeysLandInTheCameraRegistryAsOneBatchEach)
{
    CameraStage s;
    RegistryMessages messages;
    // The registry is read through nCamera::GetRegistry and watched for both setters.
    nRegistry& registry = *s.camera->nCamera::GetRegistry();
    registry.AddListener(&messages);
    zztest::RunCases(s.h, {
        {"CameraSetFocalDistance(g_cam, 12.5)", "null"},
        {"CameraSetFStop(g_cam, 2)", "null"},
    });
    EXPECT_FLOAT_EQ(registry.GetFloat("PostProcess:Dof:FDist", -1.0f), 12.5f);
    EXPECT_FLOAT_EQ(registry.GetFloat("PostProcess:Dof:FStop", -1.0f), 2.0f);
    // Each setter writes one key and closes its own batch, so the two calls give two KeySet and
    // BatchComplete pairs.
    EXPECT_EQ(messages.seen, (std::vector<int>{nRegistryMessageKeySet, nRegistryMessageBatchComplete,
                                               nRegistryMessageKeySet, nRegistryMessageBatchComplete}));
    registry.RemoveListener(&messages);
}

// Before any apply the frustum culls nothing: even a point behind the camera or far off-axis reads
// 1, which is VisibilityInside in the constants checked above.
TEST(CameraNatives, ACameraNeverAppliedCullsEverythingInside)
{
    CameraStage s;
    s.object->SetGeometry(new BoxGeometry(nVector(-1, -1, -1, 1), nVector(1, 1, 1, 1)));
    s.object->GetItem()->SetPosition(nVector(0, 0, -100, 1));
    zztest::RunCases(s.h, {
        {"CameraCullPosition(g_cam, Vector(0, 0, -100))", "1"},
        {"CameraCullPosition(g_cam, Vector(1e30, 0, 5))", "1"},
        {"CameraCullObject(g_cam, g_obj)", "1"},
    });
}

// The camera sits at the origin looking along +z. At depth 10 the half-height is 10 * tan(0.6058 /
// 2), about 3.12. A unit box at y 3.1 (2.1 to 4.1) therefore crosses the top plane and reads 2,
// clipped. A point at z 0.05 lies before the near plane at 0.1 and is outside.
TEST(CameraNatives, CullingFollowsTheLastAppliedView)
{
    CameraStage s;
    s.object->SetGeometry(new BoxGeometry(nVector(-1, -1, -1, 1), nVector(1, 1, 1, 1)));
    s.ApplyCameraAsView();
    struct Case
    {
        nVector at;
        const char* expected;
    };
    // Near 0.1, far 50000, a vertical field of 0.6058 on an 800 x 600 view.
    const std::vector<Case> boxes = {
        {nVector(0, 0, 10, 1), "1"},
        {nVector(0, 0, -10, 1), "0"},
        {nVector(0, 0, 0, 1), "2"},       // around the camera: crosses the near plane
        {nVector(0, 3.1f, 10, 1), "2"},   // on the top plane
        {nVector(0, 30, 10, 1), "0"},     // above it
        {nVector(0, 0, 50000, 1), "2"},   // on the far plane
        {nVector(0, 0, 60000, 1), "0"},
    };
    for (const Case& c : boxes)
    {
        s.object->GetItem()->SetPosition(c.at);
        EXPECT_EQ(s.h.Eval("CameraCullObject(g_cam, g_obj)"), c.expected) << c.at.y << " " << c.at.z;
    }
    zztest::RunCases(s.h, {
        {"CameraCullPosition(g_cam, Vector(0, 0, 10))", "1"},
        {"CameraCullPosition(g_cam, Vector(0, 0, -10))", "0"},
        {"CameraCullPosition(g_cam, Vector(0, 30, 10))", "0"},
        {"CameraCullPosition(g_cam, Vector(0, 0, 0.05))", "0"},
    });
    // No render data: outside, without an error.
    s.object->SetGeometry(nullptr);
    s.object->GetItem()->SetPosition(nVector(0, 0, 10, 1));
    EXPECT_EQ(s.h.Eval("CameraCullObject(g_cam, g_obj)"), "0");
    // The setters alone do not move the frustum.
    EXPECT_EQ(s.h.Eval("CameraSetClipping(g_cam, 20, 30)"), "null");
    EXPECT_EQ(s.h.Eval("CameraCullPosition(g_cam, Vector(0, 0, 10))"), "1");
    s.ApplyCameraAsView();
    EXPECT_EQ(s.h.Eval("CameraCullPosition(g_cam, Vector(0, 0, 10))"), "0");
    EXPECT_EQ(s.h.Eval("CameraCullPosition(g_cam, Vector(0, 0, 25))"), "1");
}

// The camera is at (1, 2, 3). A point 10 ahead maps to the screen centre; a point at the camera or
// behind it gives -1 in every component. At depth 3.2 the half-height is about one unit. On the Y
// axis, x is divided by 4:3: one unit right is 0.75 half-widths, so 0.5 + 0.375 = 0.875. One unit
// up reaches the top, y 0.
TEST(CameraNatives, WorldToScreenUsesTheViewportRatioOnly)
{
    CameraStage s;
    s.camera->GetItem()->SetPosition(nVector(1, 2, 3, 1));
    zztest::RunCases(s.h, {
        {"V(CameraWorldToScreen(g_cam, g_r, Vector(1, 2, 13)))", "0.5,0.5,0,1"},
        {"V(CameraWorldToScreen(g_cam, g_r, Vector(1, 2, 3)))", "-1,-1,-1,-1"},
        {"V(CameraWorldToScreen(g_cam, g_r, Vector(1, 2, -7)))", "-1,-1,-1,-1"},
        // One unit right at depth 3.2 is one half-width before the ratio 4:3.
        {"V(CameraWorldToScreen(g_cam, g_r, Vector(2, 2, 6.2)))", "0.875,0.5,0,1"},
        {"V(CameraWorldToScreen(g_cam, g_r, Vector(1, 3, 6.2)))", "0.5,0,0,1"},
        {"V(CameraScreenToWorld(g_cam, g_r, 0.5, 0.5))", "1,2,4,1"},
        {"V(CameraScreenToWorldPlane(g_cam, g_r, 0.5, 0.5, 10))", "1,2,13,1"},
    });
    // The camera's own aspect and orthographic lens play no part.
    s.camera->SetAspect(3.0f);
    s.camera->SetOrthographic(true);
    EXPECT_EQ(s.h.Eval("V(CameraWorldToScreen(g_cam, g_r, Vector(2, 2, 6.2)))"), "0.875,0.5,0,1");
    // Fitting the X axis divides the other coordinate.
    s.camera->SetFitToYAxis(false);
    EXPECT_EQ(s.h.Eval("V(CameraWorldToScreen(g_cam, g_r, Vector(2, 2, 6.2)))"), "1,0.5,0,1");
    EXPECT_EQ(s.h.Eval("V(CameraWorldToScreen(g_cam, g_r, Vector(1, 3, 6.2)))"), "0.5,0.125,0,1");
}

// Screen to a plane and back gives the screen point again, for seeded points
// and depths, both reference axes, landscape, portrait and empty viewports,
// from a turned and moved camera.
TEST(CameraNatives, ScreenToWorldPlaneAndBackIsTheSamePoint)
{
    struct View
    {
        uint32_t width, height;
    };
    const View views[] = {{800, 600}, {600, 800}, {0, 0}};
    // A fixed seed makes the sampled points the same on every run.
    std::mt19937 random(44);
    std::uniform_real_distribution<float> screen(0.02f, 0.98f), depth(0.25f, 400.0f);
    for (const View& view : views)
    {
        for (const bool onY : {true, false})
        {
            CameraStage s;
            // The {0, 0} viewport is included, so the round trip must also hold with no size.
            s.renderer.Resize(view.width, view.height);
            s.camera->GetItem()->SetPosition(nVector(-4, 7, 2, 1));
            s.camera->GetItem()->SetRotation(nVector(0.3f, -1.1f, 0.7f, 1));
            // These setup results are not checked; only the round trip is.
            s.h.Eval(std::string("CameraSetAspectRatioRefAxis(g_cam, ") + (onY ? "true" : "false") + ")");
            s.h.Eval("CameraSetFov(g_cam, 1.2)");
            for (int i = 0; i < 12; ++i)
            {
                const float x = screen(random), y = screen(random), d = depth(random);
                char expression[200];
                std::snprintf(expression, sizeof expression,
                              "S(CameraWorldToScreen(g_cam, g_r, CameraScreenToWorldPlane(g_cam, g_r, %.7g, %.7g, "
                              "%.7g)))",
                              double(x), double(y), double(d));
                float bx = -9.0f, by = -9.0f;
                const std::string back = s.h.Eval(expression);
                // S prints two numbers; anything else, such as an error text, fails here.
                ASSERT_EQ(std::sscanf(back.c_str(), "%f %f", &bx, &by), 2) << back;
                const std::string where = std::to_string(view.width) + "x" + std::to_string(view.height) +
                                          (onY ? " y-axis " : " x-axis ") + expression;
                // A tolerance of 2e-4 allows for float error through both conversions and depths
                // up to 400.
                EXPECT_NEAR(bx, x, 2e-4f) << where;
                EXPECT_NEAR(by, y, 2e-4f) << where;
            }
        }
    }
}

// Clipping in any order or sign, zooms at the floor and an empty viewport
// give finite projections, frusta and conversions.
TEST(CameraNatives, DegenerateLensesStayFinite)
{
    struct Case
    {
        const char* setup;
        uint32_t width, height;
    };
    // Clipping planes that are equal, reversed, zero or negative, the widest fov, zero or infinite
    // aspect, and empty or portrait viewports must all stay finite.
    const std::vector<Case> cases = {
        {"CameraSetClipping(g_cam, 10, 10)", 800, 600},
        {"CameraSetClipping(g_cam, 10, 2)", 800, 600},
        {"CameraSetClipping(g_cam, 0, 100)", 800, 600},
        {"CameraSetClipping(g_cam, -5, 100)", 800, 600},
        {"CameraSetClipping(g_cam, 0, 0)", 0, 0},
        {"CameraSetFov(g_cam, 3.14)", 0, 0},
        {"CameraSetAspectRatio(g_cam, 0)", 0, 0},
        {"CameraSetAspectRatio(g_cam, 1.0 / 0.0)", 600, 800},
        {"CameraSetAspectRatioRefAxis(g_cam, false)", 0, 0},
    };
    auto finite = [](const nVector& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
    };
    for (const Case& c : cases)
    {
        CameraStage s;
        s.renderer.Resize(c.width, c.height);
        EXPECT_EQ(s.h.Eval(c.setup), "null");
        // The camera is applied so the frustum is rebuilt from the degenerate lens.
        s.ApplyCameraAsView();
        const float viewport[4] = {0.0f, 0.0f, float(c.width), float(c.height)};
        nMatrix4 projection;
        s.camera->ComputeProjectionMatrix(viewport, projection);
        for (float e : projection.m)
            EXPECT_TRUE(std::isfinite(e)) << c.setup;
        for (const nPlane& plane : s.camera->GetFrustum().planes)
            EXPECT_TRUE(finite(plane.normal) && std::isfinite(plane.d)) << c.setup;
        // The v.x == v.x checks reject NaN. The point straight ahead still maps to the centre, and
        // culling returns one of the three visibility values.
        zztest::RunCases(s.h, {
            {"(function(v) { return v.x == v.x && v.y == v.y && v.z == v.z && v.x < 1e30 && "
             "v.x > -1e30 && v.y < 1e30 && v.y > -1e30; })(CameraScreenToWorldPlane(g_cam, g_r, 0.3, 0.6, 5))",
             "true"},
            {"V(CameraWorldToScreen(g_cam, g_r, Vector(0, 0, 5)))", "0.5,0.5,0,1"},
            {"CameraCullPosition(g_cam, Vector(0, 0, 5)) <= 2", "true"},
        });
    }
}

TEST(CameraNatives, ADeletedCameraIsRefusedByName)
{
    CameraStage s;
    s.h.Run("g_item <- CameraGetItem(g_cam);");
    // Deleting the camera from the scene makes both its Camera reference and the Item reference
    // taken from it read as Deleted.
    ASSERT_TRUE(s.scene->DeleteItem(s.camera));
    zztest::RunCases(s.h, {
        {"CameraGetFov(g_cam)", "error: Native reference to 'Camera' expected, got 'Deleted'"},
        {"CameraSetFov(g_cam, 1)", "error: Native reference to 'Camera' expected, got 'Deleted'"},
        {"ItemGetPosition(g_item)", "error: Native reference to 'Item' expected, got 'Deleted'"},
    });
}

} // namespace

/*
 * Tests the script natives of the renderer against a renderer that records each call as a line of
 * text. RendererStage opens a 1280 x 720 recorder and builds a scene that holds a camera and a
 * plain item. It adds a resource factories object and a 64 x 64 texture, and binds all of them,
 * along with null texture and picture references, to script names. Trace clears the record, runs
 * statements and returns the lines they produced, so each test compares a native's effect line for
 * line. VertexRecorder adds a line per vertex to immediate draws and can run a callback inside
 * RenderList, which lets a test call natives while a list is being drawn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../../support/InstalledFileAccess.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "../../support/ScriptHarness.h"
#include "core/nRegistry.h"
#include "platform/Platform.h"
#include "platform/io/FileSystemAccess.h"
#include "resources/nPicture.h"
#include "scene/nMCamera.h"
#include "scene/nScene.h"
#include "script/base/ObjectType.h"
#include "video/nRasterFont.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nResourceFactories.h"

using zztest::ScriptHarness;

namespace {

// "%g" gives the shortest text for the value, so 1.0 prints as "1", 0.5 as "0.5" and 1280 as
// "1280"; that is the form the expected lines use.
std::string Num(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// Joins x, y, z and w with commas, so a point at (1, 2, 3) with w = 1 reads "1,2,3,1".
std::string Vec(const nVector& v)
{
    return Num(v.x) + "," + Num(v.y) + "," + Num(v.z) + "," + Num(v.w);
}

std::string Col(const nColor& c)
{
    return Num(c.r) + "," + Num(c.g) + "," + Num(c.b) + "," + Num(c.a);
}

// The recording renderer, with the vertices of immediate draws written
// down too, and a list walk that runs a script function as the scene's user
// drawing does.
class VertexRecorder : public nRecordingRenderer
{
public:
    // The base records the call's header first. Then one line follows for each of the two
    // endpoints of each line, with "-" in place of the colour when none is given.
    void DrawLines(uint32_t lineCount, const nVector* positions, const nColor* colors, int32_t blendMode,
                   uint32_t flags, nRenderShader* shader) override
    {
        nRecordingRenderer::DrawLines(lineCount, positions, colors, blendMode, flags, shader);
        for (uint32_t i = 0; i < lineCount * 2; ++i)
            Record("  " + Vec(positions[i]) + " " + (colors ? Col(colors[i]) : "-"));
    }
    // One line per vertex, three per triangle, read straight from positions by their order;
    // indices are not used. A UV pair is added only when UVs are given.
    void DrawTriangles(uint32_t triangleCount, const nVector* positions, const uint16_t* indices,
                       const nColor* colors, const tVector2<float>* uvs, nRenderTexture* texture, int32_t blendMode,
                       uint32_t flags, nRenderShader* shader) override
    {
        nRecordingRenderer::DrawTriangles(triangleCount, positions, indices, colors, uvs, texture, blendMode, flags,
                                          shader);
        for (uint32_t i = 0; i < triangleCount * 3; ++i)
            Record("  " + Vec(positions[i]) + " " + (colors ? Col(colors[i]) : "-") +
                   (uvs ? " " + Num(uvs[i].u) + "," + Num(uvs[i].v) : ""));
    }
    // The base is not called here, so a clipping plane shows up only as this one line with both
    // vectors.
    void SetClippingPlane(const nVector& a, const nVector& b) override
    {
        Record("SetClippingPlane " + Vec(a) + " " + Vec(b));
    }
    // The callback runs after the base has recorded the list, with drawingList set around it. The
    // queue test relies on this to call natives while a list is being drawn.
    void RenderList() override
    {
        nRecordingRenderer::RenderList();
        if (!duringList)
            return;
        drawingList = true;
        duringList();
        drawingList = false;
    }

    // Empty by default, in which case RenderList records exactly what the base does.
    std::function<void()> duringList;
};

// Counts the batches the registry's listeners are told of.
class BatchCounter : public nRegistryListener
{
public:
    // Only batch-complete messages are counted; every message gets 0 back.
    int OnRegistryMessage(nRegistryMessage message, nRegistry*, void*) override
    {
        if (message == nRegistryMessageBatchComplete)
            ++batches;
        return 0;
    }
    int batches = 0;
};

// A 1280 x 720 recording renderer as "r", a camera of a real scene as
// "cam", a plain item as "item", textures and pictures, bound to names.
struct RendererStage
{
    // The renderer is opened at 1280 x 720, and natives that take fractions scale by that size.
    // The camera and item are added to the scene, which the stage holds by its own count. The
    // texture is uploaded as 64 x 64 with no pixels, so it has a size without content.
    RendererStage()
    {
        // Descriptions are read through the installed file system.
        fileAccess.emplace(zztest::kPlatformMounts);
        renderer.Open(1280, 720, 32, false, nullptr);
        scene = new nScene(h.vm);
        scene->AddRef();
        camera = new nMCamera;
        scene->AddItem(camera, false);
        item = new zztest::PlainItem("plain");
        scene->AddItem(item, false);
        factories = new nResourceFactories;
        factories->AddRef();
        texture = renderer.NewTexture("t64");
        texture->AddRef();
        texture->Upload(nullptr, 64, 64, 0, 0, 0);
        zztest::BindReference<objectTypeRenderer>(h, "r", &renderer);
        zztest::BindReference<objectTypeItem>(h, "cam", camera);
        zztest::BindReference<objectTypeItem>(h, "item", item);
        zztest::BindReference<objectTypeTexture>(h, "t", texture);
        zztest::BindReference<objectTypeTexture>(h, "tnull", nullptr);
        zztest::BindReference<objectTypePicture>(h, "pnull", nullptr);
        zztest::BindReference<objectTypeResourceFactories>(h, "f", factories);
        // V() prints a Vector as the same comma-joined text Vec() gives. The product overflows to
        // infinity, and infinity minus itself gives a NaN, so scripts can pass both non-finite
        // values.
        h.Run("function V(v) { return v.x + \",\" + v.y + \",\" + v.z + \",\" + v.w; }\n"
              "inf <- 1e38 * 1e38; nan <- inf - inf;\n");
        // Clearing last keeps setup calls out of the first Trace.
        renderer.ClearCalls();
    }
    ~RendererStage()
    {
        // The scene is released before the VM closes and before the textures are released.
        nSharedObject::Release(scene);
        h.vm->Close();
        // Drops any output texture a test left on the renderer before the stage releases its
        // texture.
        renderer.SetOutputTexture(nullptr);
        nSharedObject::Release(texture);
        nSharedObject::Release(factories);
        fileAccess.reset();
    }
    RendererStage(const RendererStage&) = delete;
    RendererStage& operator=(const RendererStage&) = delete;
    // Held in an optional so it can be installed at the start of the constructor body and reset
    // explicitly as the destructor's last step.
    std::optional<zztest::InstalledFileAccess> fileAccess;

    // The calls recorded by running the statements.
    std::vector<std::string> Trace(const std::string& statements)
    {
        // Earlier calls are cleared first, so the result holds only what these statements caused.
        renderer.ClearCalls();
        EXPECT_TRUE(h.Run(statements)) << statements;
        return renderer.GetCalls();
    }

    ScriptHarness h;
    VertexRecorder renderer;
    nScene* scene = nullptr;
    nMCamera* camera = nullptr;
    zztest::PlainItem* item = nullptr;
    nResourceFactories* factories = nullptr;
    nRenderTexture* texture = nullptr;
};

using Lines = std::vector<std::string>;

TEST(RendererNatives, MatrixNativesReachTheRendererInOrder)
{
    RendererStage s;
    // Each setter reaches the renderer once and in script order.
    EXPECT_EQ(s.Trace("RendererSetWorldMatrix(r, Matrix4()); RendererSetViewMatrix(r, Matrix4());"
                      "RendererSetProjectionMatrix(r, Matrix4());"),
              (Lines{"SetWorldMatrix", "SetViewMatrix", "SetProjectionMatrix"}));
    // The identity setters for world and view record the "with inverse" form; projection does not.
    EXPECT_EQ(s.Trace("RendererSetIdentityWorldMatrix(r); RendererSetIdentityViewMatrix(r);"
                      "RendererSetIdentityProjectionMatrix(r);"),
              (Lines{"SetWorldMatrix with inverse", "SetViewMatrix with inverse", "SetProjectionMatrix"}));
    // Resetting all three sends view first, then world, then projection.
    EXPECT_EQ(s.Trace("RendererSetAllMatricesToIdentity(r);"),
              (Lines{"SetViewMatrix with inverse", "SetWorldMatrix with inverse", "SetProjectionMatrix"}));
    zztest::RunCases(s.h, {
        {"RendererSetWorldMatrix(r, Vector())", "error: Invalid instance type"},
        {"RendererSetViewMatrix(r, Matrix3())", "error: Invalid instance type"},
        {"RendererSetProjectionMatrix(r, Vector())", "error: Invalid instance type"},
        {"RendererSetWorldMatrix(item, Matrix4())", "error: Native reference to 'Renderer' expected, got 'Item'"},
    });
}

TEST(RendererNatives, CrossesAndTrianglesResetTheWorldLinesDoNot)
{
    RendererStage s;
    // A cross at (1, 2, 3) is three lines two units long, along x, y and z. For x the ends are (0,
    // 2, 3) and (2, 2, 3). The given w of 7 becomes 1, the colour is white, and the world matrix
    // is reset before drawing.
    EXPECT_EQ(s.Trace("RendererDrawCross(r, Vector(1, 2, 3, 7));"),
              (Lines{"SetWorldMatrix with inverse",
                     "DrawLines 1 blend=0 flags=0", "  0,2,3,1 1,1,1,1", "  2,2,3,1 1,1,1,1",
                     "DrawLines 1 blend=0 flags=0", "  1,1,3,1 1,1,1,1", "  1,3,3,1 1,1,1,1",
                     "DrawLines 1 blend=0 flags=0", "  1,2,2,1 1,1,1,1", "  1,2,4,1 1,1,1,1"}));
    // Colours of crosses and lines are opaque; positions get w = 1.
    const Lines colored = s.Trace("RendererDrawCrossColored(r, Vector(0, 0, 0), Vector(1, 0, 0, 0.2));");
    // One world reset plus three lines of three records each: 1 + 3 x 3 = 10.
    ASSERT_EQ(colored.size(), 10u);
    EXPECT_EQ(colored[1], "DrawLines 1 blend=0 flags=0");
    // The first end is one unit left of the origin, and the colour's alpha of 0.2 is replaced by
    // 1.
    EXPECT_EQ(colored[2], "  -1,0,0,1 1,0,0,1");
    // No world matrix reset is recorded for a line, unlike a cross or a triangle.
    EXPECT_EQ(s.Trace("RendererDrawLine(r, Vector(1, 2, 3, 0), Vector(4, 5, 6, 9));"),
              (Lines{"DrawLines 1 blend=0 flags=0", "  1,2,3,1 1,1,1,1", "  4,5,6,1 1,1,1,1"}));
    EXPECT_EQ(s.Trace("RendererDrawLineColored(r, Vector(), Vector(1, 1, 1), Vector(0, 0.5, 1, 0.2));"),
              (Lines{"DrawLines 1 blend=0 flags=0", "  0,0,0,1 0,0.5,1,1", "  1,1,1,1 0,0.5,1,1"}));
    // Triangles keep every component as given, blend and flags included
    // (7 and -1 are the renderer's to treat as unblended).
    EXPECT_EQ(s.Trace("RendererDrawTriangle(r, Vector(0, 0, 0, 2), Vector(1, 0, 0), Vector(0, 1, 0),"
                      "Vector(1, 0, 0, 0.5), Vector(0, 1, 0, 0.25), Vector(0, 0, 1, 0), 7, MaterialRenderDoubleSided);"),
              (Lines{"SetWorldMatrix with inverse", "DrawTriangles 1 texture=none blend=7 flags=16",
                     "  0,0,0,2 1,0,0,0.5", "  1,0,0,1 0,1,0,0.25", "  0,1,0,1 0,0,1,0"}));
    // The texture is recorded by its name "t64", each vertex carries its UV, and
    // MaterialRenderNoZTest is recorded as flags=1024.
    EXPECT_EQ(s.Trace("RendererDrawTriangleTextured(r, Vector(), Vector(1, 0, 0), Vector(0, 1, 0), t,"
                      "UV(0, 0), UV(1, 0), UV(0.5, 1), Vector(1, 1, 1), Vector(1, 1, 1), Vector(1, 1, 1), -1,"
                      "MaterialRenderNoZTest);"),
              (Lines{"SetWorldMatrix with inverse", "DrawTriangles 1 texture=t64 blend=-1 flags=1024",
                     "  0,0,0,1 1,1,1,1 0,0", "  1,0,0,1 1,1,1,1 1,0", "  0,1,0,1 1,1,1,1 0.5,1"}));
}

TEST(RendererNatives, ImmediateDrawsRefuseOtherClassesBeforeDrawing)
{
    RendererStage s;
    const std::string tri = "Vector(), Vector(), Vector()";
    // Each call has one argument of a wrong class or kind, and each must fail before anything is
    // drawn.
    const std::pair<std::string, std::string> cases[] = {
        {"RendererDrawCross(r, UV(0, 0))", "error: Invalid instance type"},
        {"RendererDrawCrossColored(r, Vector(), Matrix4())", "error: Invalid instance type"},
        {"RendererDrawLine(r, Vector(), UV(0, 0))", "error: Invalid instance type"},
        {"RendererDrawLineColored(r, Vector(), Vector(), UV(0, 0))", "error: Invalid instance type"},
        {"RendererSetClippingPlane(r, Vector(), UV(0, 0))", "error: Invalid instance type"},
        // The triangles keep the VM's own text.
        {"RendererDrawTriangle(r, Vector(), UV(0, 0), Vector(), " + tri + ", 0, 0)", "error: invalid type tag"},
        {"RendererDrawTriangle(r, " + tri + ", Vector(), Vector(), Matrix4(), 0, 0)", "error: invalid type tag"},
        {"RendererDrawTriangleTextured(r, " + tri + ", t, UV(0, 0), Vector(), UV(0, 0), " + tri + ", 0, 0)",
         "error: invalid type tag"},
        {"RendererDrawTriangleTextured(r, " + tri + ", tnull, UV(0, 0), UV(0, 0), UV(0, 0), " + tri + ", 0, 0)",
         "error: Object is null"},
        {"RendererDrawTriangleTextured(r, " + tri + ", r, UV(0, 0), UV(0, 0), UV(0, 0), " + tri + ", 0, 0)",
         "error: Native reference to 'Texture' expected, got 'Renderer'"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(s.h.Eval(expression), expected) << expression;
    // None of the refused calls left a record.
    EXPECT_TRUE(s.renderer.GetCalls().empty());
    // Both plane vectors are recorded with w = 1, whatever w was given (0 and 5 here). Clearing
    // the plane adds no line in this recorder.
    EXPECT_EQ(s.Trace("RendererSetClippingPlane(r, Vector(1, 2, 3, 0), Vector(0, 1, 0, 5)); "
                      "RendererClearClippingPlane(r);"),
              (Lines{"SetClippingPlane 1,2,3,1 0,1,0,1"}));
}

TEST(RendererNatives, FractionsScaleByTheOutputAndNonFiniteOnesPassNothing)
{
    RendererStage s;
    // Fractions are scaled by the 1280 x 720 output: x by 1280 and y by 720. So 0.25, 0.5, 0.75, 1
    // become 320 360 960 720. Values above 1 are not clamped: a height of 2 becomes 1440.
    EXPECT_EQ(s.Trace("RendererSetClipping(r, 0, 0, 1, 1); RendererSetViewport(r, 0.25, 0.5, 0.75, 1);"
                      "RendererSetClipping(r, 0, 0, 0.5, 2);"),
              (Lines{"SetClipping 0 0 1280 720", "SetViewport 320 360 960 720", "SetClipping 0 0 640 1440"}));
    // A NaN or infinite argument drops the whole call, so nothing is recorded.
    EXPECT_EQ(s.Trace("RendererSetClipping(r, nan, 0, 1, 1); RendererSetViewport(r, 0, 0, inf, 1);"
                      "RendererSetViewport(r, 0, -inf, 1, 1);"),
              Lines{});
    zztest::RunCases(s.h, {
        {"RendererSetViewport(r, 0, 0, 0.5, 0.5)", "null"},
        // The output, not the viewport last given.
        {"V(RendererGetViewport(r))", "0,0,1280,720"},
    });
    // Three channels give a recorded alpha of 1, with flags=3.
    EXPECT_EQ(s.Trace("RendererClearFrame(r, 0.25, 0.5, 1);"), (Lines{"ClearFrame 0.25 0.5 1 1 flags=3"}));
}

TEST(RendererNatives, QueueRendersOrEmptiesExceptWhileAListIsDrawn)
{
    RendererStage s;
    // A renderable that draws nothing, only there to give the queue one entry.
    struct Still : nRenderable
    {
        void GetBounds(nMinMax&) override {}
        int Submit(nIViewItem*, nIViewItem*, nPrimitiveStack&, bool, bool) override { return 0; }
    } a;
    s.renderer.AddToQueue(&a);
    // Rendering the queue wraps the list in BeginDrawList and EndDrawList and draws the one entry.
    EXPECT_EQ(s.Trace("RendererRenderQueue(r);"), (Lines{"BeginDrawList", "RenderList queue=1", "EndDrawList"}));
    // Resetting records no call but leaves the queue empty.
    EXPECT_EQ(s.Trace("RendererRenderQueueReset(r);"), Lines{});
    EXPECT_EQ(s.renderer.GetQueue().GetCount(), 0u);

    // The scene's user drawing runs inside RenderList: calling either there
    // would recurse or empty the queue under the walk.
    s.renderer.AddToQueue(&a);
    ASSERT_TRUE(s.h.Run("function UserDraw() { RendererRenderQueue(r); RendererRenderQueueReset(r); }"));
    s.renderer.duringList = [&] { EXPECT_EQ(s.h.Eval("UserDraw()"), "null"); };
    EXPECT_EQ(s.Trace("RendererRenderQueue(r);"), (Lines{"BeginDrawList", "RenderList queue=1", "EndDrawList"}));
    // The nested reset was refused, so the entry queued before the walk is still there.
    EXPECT_EQ(s.renderer.GetQueue().GetCount(), 1u);
    EXPECT_EQ(s.h.log.Count("[!] Cannot call 'RendererRenderQueue' while the renderer is drawing."), 1);
    EXPECT_EQ(s.h.log.Count("[!] Cannot call 'RendererRenderQueueReset' while the renderer is drawing."), 1);
    s.renderer.duringList = nullptr;
    // The queue is emptied because "a" is a local that is destroyed before the renderer.
    s.renderer.ResetQueue();
}

TEST(RendererNatives, RegistryKeysRoundTripByKindAndEndTheirBatch)
{
    RendererStage s;
    BatchCounter counter;
    s.renderer.GetRegistry().AddListener(&counter);
    // A trailing ';' on a key reads the same as the key without it. Integers, floats and strings
    // each come back as their own type. 0x1FFFFFFFF keeps its low 32 bits, 0xFFFFFFFF, which reads
    // back as the signed -1.
    zztest::RunCases(s.h, {
        {"RendererRegistrySetKey(r, \"ShadowMapping:Enable\", true)", "null"},
        {"RendererRegistryGetKey(r, \"ShadowMapping:Enable\")", "true"},
        {"RendererRegistryGetKey(r, \"ShadowMapping:Enable;\")", "true"},
        {"RendererRegistrySetKey(r, \"ShadowMapping:Size;\", 2048)", "null"},
        {"RendererRegistryGetKey(r, \"ShadowMapping:Size\")", "2048"},
        {"typeof RendererRegistryGetKey(r, \"ShadowMapping:Size\")", "integer"},
        {"RendererRegistrySetKey(r, \"PostProcess:Bloom:Strength\", 0.5)", "null"},
        {"typeof RendererRegistryGetKey(r, \"PostProcess:Bloom:Strength;\")", "float"},
        {"RendererRegistryGetKey(r, \"PostProcess:Bloom:Strength\")", "0.5"},
        {"RendererRegistrySetKey(r, \"Technique\", \"Deferred\")", "null"},
        {"RendererRegistryGetKey(r, \"Technique\")", "Deferred"},
        // Script integers keep their low 32 bits.
        {"RendererRegistrySetKey(r, \"A:B\", 0x1FFFFFFFF)", "null"},
        {"RendererRegistryGetKey(r, \"A:B\")", "-1"},
        {"RendererRegistryGetKey(r, \"Never:Set\")", "error: Registry key does not exists"},
        // An intermediate node has no value.
        {"RendererRegistryGetKey(r, \"PostProcess\")", "error: Cannot return this key variant"},
    });
    // Five successful sets, each ending one batch; gets send none.
    EXPECT_EQ(counter.batches, 5);
    // A failed lookup does not put the key's name in the log.
    EXPECT_FALSE(s.h.log.Has("Never:Set"));

    // A value of another kind is refused before anything is stored: the
    // setting in force stays and no batch is sent.
    for (const char* value : {"null", "{}", "[1]", "Vector()", "print"})
    {
        EXPECT_EQ(s.h.Eval(std::string("RendererRegistrySetKey(r, \"PostProcess:Bloom:Strength\", ") + value + ")"),
                  "error: Binding internal error (argument)")
            << value;
        EXPECT_EQ(s.h.Eval("RendererRegistryGetKey(r, \"PostProcess:Bloom:Strength\")"), "0.5") << value;
    }
    EXPECT_EQ(s.h.Eval("RendererRegistrySetKey(r, \"Fresh:Key\", null)"), "error: Binding internal error (argument)");
    EXPECT_EQ(s.h.Eval("RendererRegistryGetKey(r, \"Fresh:Key\")"), "error: Registry key does not exists");
    EXPECT_EQ(counter.batches, 5);
    s.renderer.GetRegistry().RemoveListener(&counter);
}

TEST(RendererNatives, StatisticsObsoleteWordsAndAspect)
{
    RendererStage s;
    nRendererStatistics& st = s.renderer.GetStatistics();
    // Triangles are set to 0xFFFFFFFF and read back unsigned as 4294967295, unlike the registry's
    // integers.
    st.renderablesDrawn = 7;
    st.listsDrawn = 3;
    st.trianglesDrawn = 0xFFFFFFFFu;
    zztest::RunCases(s.h, {
        {"RendererGetStatistics(r).renderable_drawn", "7"},
        {"RendererGetStatistics(r).list_drawn", "3"},
        {"RendererGetStatistics(r).triangle_drawn", "4294967295"},
        {"RendererGetStatistics(r).len()", "3"},
        {"RendererResetStatistics(r)", "null"},
        {"(function() { local t = RendererGetStatistics(r); return t.renderable_drawn + t.list_drawn + "
         "t.triangle_drawn; })()",
         "0"},
        {"RendererGetControlWord(r, 5)", "false"},
        {"RendererGetControlFlag(r, 5)", "false"},
        {"RendererSetControlWord(r, 5, true)", "null"},
        {"RendererSetControlFlag(r, 5, true)", "null"},
        {"RendererSetSystemWord(r, 1, true)", "null"},
        {"RendererGetSystemWord(r, 1)", "false"},
        {"RendererGetControlWord(item, 5)", "error: Native reference to 'Renderer' expected, got 'Item'"},
        {"RendererGetGlobalAspectRatio(r)", "1"},
        {"RendererSetGlobalAspectRatio(r, 1.5)", "1"},
        {"RendererSetGlobalAspectRatio(r, 2)", "1.5"},
        {"RendererGetGlobalAspectRatio(r)", "2"},
    });
    // Six calls to the word and flag natives succeed, and each logs the obsolete line once. The
    // call on "item" is refused by kind, so it adds no seventh line.
    EXPECT_EQ(s.h.log.Count("[*] Obsolete function, please use the renderer registry."), 6);
    // Of all these calls, only the statistics reset reaches the renderer as a recorded call.
    EXPECT_EQ(s.renderer.GetCalls(), (Lines{"ResetStatistics"}));
}

TEST(RendererNatives, ViewItemIsACameraWhoseMatrixIsItsPlacement)
{
    RendererStage s;
    // With no view item, reading the view matrix fails. A plain item is refused as a camera, and a
    // reference of another kind is refused before that check.
    zztest::RunCases(s.h, {
        {"RendererGetViewMatrix(r)", "error: No view item."},
        {"RendererSetViewItemAndApplyView(r, item)", "error: Item is not a camera"},
        {"RendererSetViewItemAndApplyView(r, f)", "error: Native reference to 'Item' expected, got 'ResourceFactories'"},
    });
    EXPECT_EQ(s.renderer.GetViewItem(), nullptr);
    // The camera is placed at z = -10, and its view matrix reports that position.
    s.camera->GetItem()->SetPosition(nVector(0.0f, 0.0f, -10.0f));
    EXPECT_EQ(s.Trace("RendererSetViewItemAndApplyView(r, cam);")[0], "ApplyView");
    // The view item is the camera's inner item seen as a view item, not the camera object itself.
    EXPECT_EQ(s.renderer.GetViewItem(), dynamic_cast<nIViewItem*>(s.camera->GetItem()));
    EXPECT_EQ(s.h.Eval("V(RendererGetViewMatrix(r).GetPosition())"), "0,0,-10,1");
    // A camera that dies leaves no view item behind.
    s.scene->DeleteItem(s.camera);
    // The pointer is cleared so nothing uses the camera after deleting it.
    s.camera = nullptr;
    EXPECT_EQ(s.h.Eval("RendererGetViewMatrix(r)"), "error: No view item.");
}

// A texture that keeps what it was given.
class KeepingTexture : public nRenderTexture
{
public:
    void SetShadowCompare() override {}
    // Records the size and flags, copies the pixels and takes the new size. Later updates compare
    // against this size.
    bool Upload(const void* pixels, uint32_t w, uint32_t h, int32_t, int32_t, uint32_t flags) override
    {
        calls.push_back("Upload " + std::to_string(w) + "x" + std::to_string(h) + " flags=" + std::to_string(flags));
        Keep(pixels, w, h);
        width = w;
        height = h;
        return true;
    }
    void Free() override {}
    uint32_t GetWidth() const override { return width; }
    uint32_t GetHeight() const override { return height; }
    // Records the size and offset and copies the pixels, but leaves the stored size unchanged.
    void UpdateRect(const void* pixels, uint32_t w, uint32_t h, uint32_t x, uint32_t y, int32_t) override
    {
        calls.push_back("UpdateRect " + std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(x) +
                        "," + std::to_string(y));
        Keep(pixels, w, h);
    }
    void Resize(uint32_t, uint32_t) override {}
    void SetAnisotropy(uint32_t) override {}
    void SetFiltering(uint32_t) override {}
    void SetWrapping(uint32_t, uint32_t) override {}

    // Copies w x h x 4 bytes, one RGBA pixel each, so the byte count shows what the texture was
    // sent. With zero width or height it copies nothing.
    void Keep(const void* pixels, uint32_t w, uint32_t h)
    {
        const uint8_t* p = static_cast<const uint8_t*>(pixels);
        bytes.assign(p, p + size_t(w) * h * 4);
    }

    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<std::string> calls;
    std::vector<uint8_t> bytes;
};

TEST(RendererNatives, TextureUpdateSendsRGBABytesOfThePictureSize)
{
    RendererStage s;
    KeepingTexture* texture = new KeepingTexture;
    texture->AddRef();
    // A 0 x 0 upload puts the texture at size zero, so the first row has to be a full upload; the
    // call it records is then cleared.
    texture->Upload(nullptr, 0, 0, 0, 0, 0);
    texture->calls.clear();
    zztest::BindReference<objectTypeTexture>(s.h, "kt", texture);

    struct Row
    {
        const nPictureFormat* format;
        uint32_t width;
        const char* call;
    };
    // Red in every layout: the texture always gets R, G, B, A bytes.
    const Row rows[] = {
        {&nPictureFormat::RGBA8, 64, "Upload 64x64 flags=2"},
        {&nPictureFormat::RGBA8, 64, "UpdateRect 64x64 at 0,0"},
        {&nPictureFormat::BGRA8, 128, "Upload 128x64 flags=2"},
        {&nPictureFormat::RGB8, 128, "UpdateRect 128x64 at 0,0"},
        {&nPictureFormat::RGBFloat, 64, "Upload 64x64 flags=2"},
    };
    for (const Row& row : rows)
    {
        nPicture* picture = new nPicture;
        picture->AddRef();
        // The other layouts are filled red as RGBA8 and converted; the float layout is written by
        // hand.
        if (row.format->isFloat)
        {
            // Floats are stored blue, green, red.
            ASSERT_TRUE(picture->Alloc(row.width, 64, *row.format));
            float* f = reinterpret_cast<float*>(picture->GetBuffer());
            for (uint64_t i = 0; i < uint64_t(row.width) * 64; ++i)
                f[i * 3 + 2] = 1.0f;
        }
        else
        {
            ASSERT_TRUE(picture->Alloc(row.width, 64, nPictureFormat::RGBA8));
            picture->FillRect(1.0f, 0.0f, 0.0f, 1.0f, nullptr, false);
            ASSERT_TRUE(picture->Convert(*row.format));
        }
        zztest::BindReference<objectTypePicture>(s.h, "p", picture);
        texture->calls.clear();
        EXPECT_EQ(s.h.Eval("RendererTextureUpdate(kt, p)"), "null") << row.call;
        EXPECT_EQ(texture->calls, (Lines{row.call}));
        ASSERT_EQ(texture->bytes.size(), size_t(row.width) * 64 * 4) << row.call;
        EXPECT_EQ(std::vector<uint8_t>(texture->bytes.begin(), texture->bytes.begin() + 4),
                  (std::vector<uint8_t>{255, 0, 0, 255}))
            << row.call;
        // The caller's picture keeps its own layout.
        EXPECT_EQ(picture->GetFormat(), *row.format);
        // The script's reference is cleared before the picture is released, so it never refers to
        // a freed picture.
        s.h.Run("p <- null;");
        nSharedObject::Release(picture);
    }
    // A picture without pixels sends nothing.
    nPicture* empty = new nPicture;
    zztest::BindReference<objectTypePicture>(s.h, "p", empty);
    texture->calls.clear();
    zztest::RunCases(s.h, {
        {"RendererTextureUpdate(kt, p)", "null"},
        {"RendererTextureUpdate(kt, pnull)", "error: Object is null"},
        {"RendererTextureUpdate(tnull, p)", "error: Object is null"},
        {"RendererTextureUpdate(p, kt)", "error: Native reference to 'Texture' expected, got 'Picture'"},
        {"RendererTextureUpdate(kt, kt)", "error: Native reference to 'Picture' expected, got 'Texture'"},
    });
    // Neither the empty picture nor any refused call reached the texture.
    EXPECT_TRUE(texture->calls.empty());
    s.h.Run("p <- null; kt <- null;");
    nSharedObject::Release(texture);
}

TEST(RendererNatives, OutputTextureIsHeldByTheRenderer)
{
    RendererStage s;
    nRenderTexture* target = s.renderer.NewTexture("target");
    // The texture is given 256 x 128 so the viewport can be seen to follow it.
    target->Upload(nullptr, 256, 128, 0, 0, 1);
    zztest::BindReference<objectTypeTexture>(s.h, "target", target);
    ASSERT_EQ(s.h.Eval("RendererSetOutputTexture(r, target)"), "null");
    // The script's last reference goes: the renderer's count keeps it.
    s.h.Run("target <- null;");
    ASSERT_EQ(s.renderer.GetOutputTexture(), target);
    // With an output texture set, the viewport is the texture's size, not the 1280 x 720 output.
    EXPECT_EQ(s.h.Eval("V(RendererGetViewport(r))"), "0,0,256,128");
    // Setting a null texture clears the output, and the viewport returns to the renderer's own
    // size.
    EXPECT_EQ(s.h.Eval("RendererSetOutputTexture(r, tnull)"), "null");
    EXPECT_EQ(s.renderer.GetOutputTexture(), nullptr);
    EXPECT_EQ(s.h.Eval("V(RendererGetViewport(r))"), "0,0,1280,720");
    EXPECT_EQ(s.h.Eval("RendererSetOutputTexture(r, f)"),
              "error: Native reference to 'Texture' expected, got 'ResourceFactories'");
}

TEST(RendererNatives, RasterFontsLoadWriteAndDieWithTheirLastReference)
{
    RendererStage s;
    // The rows run in order, so "font" must load before its metrics and the writes are read.
    // Writes keep their colour, scale and alignment as given, including 7, which is not one of the
    // alignment constants listed.
    zztest::RunCases(s.h, {
        {"LoadRasterFont(f, \"@test/render/none.nml\", \"page\")", "error: Failed to create raster font."},
        {"LoadRasterFont(r, \"@test/render/font.nml\", \"page\")",
         "error: Native reference to 'ResourceFactories' expected, got 'Renderer'"},
        {"(font <- LoadRasterFont(f, \"@test/render/font.nml\", \"@test/render/page\")) != null", "true"},
        {"RasterFontGetLineHeight(font)", "0.25"},
        {"RasterFontGetBaseline(font)", "0.2"},
        {"RendererWrite(r, font, \"two\\nlines\", 0.5, 0.25, 2, true, WriterAlignMiddle, Vector(1, 0.5, 0, 0.5))",
         "null"},
        {"RendererWrite(r, font, \"x\", 0, 0, 1, false, 7, Vector(1, 1, 1, 1))", "null"},
        {"RendererWrite(r, font, \"x\", 0, 0, 1, false, 0, UV(0, 0))", "error: Invalid instance type"},
        {"[WriterAlignLeft, WriterAlignMiddle, WriterAlignRight, MaterialBlendAdd, MaterialBlendAlpha]"
         ".reduce(@(a, b) a + \" \" + b)",
         "0 1 2 2 1"},
    });
    const Lines calls = s.renderer.GetCalls();
    // Only the last two records are compared: they are the two writes that succeeded.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "Write two\nlines color=1,0.5,0,0.5 scale=2 align=1");
    EXPECT_EQ(calls.back(), "Write x color=1,1,1,1 scale=1 align=7");
    // A second load is a font of its own; dropping the reference deletes it,
    // and references to it read as deleted.
    ASSERT_TRUE(s.h.Run("font2 <- LoadRasterFont(f, \"@test/render/font.nml\", \"p\"); copy <- font;"));
    EXPECT_EQ(s.h.Eval("font2 != font && RasterFontGetLineHeight(font2) == 0.25"), "true");
    ASSERT_TRUE(s.h.Run("font = null;"));
    // Clearing "font" leaves the font alive through "copy", which still reads its line height.
    EXPECT_EQ(s.h.Eval("RasterFontGetLineHeight(copy)"), "0.25");
    ASSERT_TRUE(s.h.Run("copy = null; font2 = null;"));
}

TEST(RendererNatives, GrabsReachTheRenderer)
{
    RendererStage s;
    nPicture* picture = new nPicture(4, 4);
    zztest::BindReference<objectTypePicture>(s.h, "p", picture);
    zztest::RunCases(s.h, {
        // The null renderer leaves the picture alone.
        {"RendererGrabDisplayToPicture(r, p)", "null"},
        {"RendererGrabDisplayToTexture(r, t)", "null"},
        {"RendererGrabDisplayToPicture(r, pnull)", "error: Object is null"},
        {"RendererGrabDisplayToTexture(r, p)", "error: Native reference to 'Texture' expected, got 'Picture'"},
    });
    EXPECT_EQ(picture->GetWidth(), 4u);
    s.h.Run("p <- null;");
}

TEST(RendererNatives, TheVMRefusesWrongKindsAndCountsForEveryRow)
{
    RendererStage s;
    // Every Renderer and RasterFont row plus the first LoadRasterFont row are gathered; the count
    // of 43 catches a row that is added or lost.
    std::vector<zztest::ManifestRow> rows = zztest::ManifestRows("Renderer");
    for (const auto& extra : zztest::ManifestRows("RasterFont"))
        rows.push_back(extra);
    rows.push_back(zztest::ManifestRows("LoadRasterFont").at(0));
    ASSERT_EQ(rows.size(), 43u);
    for (const auto& row : rows)
    {
        // The registry's value takes any kind: the native tells them apart.
        if (row.name == "RendererRegistrySetKey")
            continue;
        zztest::ExpectTypemaskRefusals(s.h, row, zztest::ValidTypemaskArg);
    }
    // Set key is left out of the loop above, so its argument count and key type are checked here
    // by hand. Only the prefix naming parameter 2 is compared.
    EXPECT_EQ(s.h.Eval("RendererRegistrySetKey(r, \"k\", 1, 2)"), "error: wrong number of parameters");
    EXPECT_EQ(s.h.Eval("RendererRegistrySetKey(r, \"k\")"), "error: wrong number of parameters");
    EXPECT_EQ(s.h.Eval("RendererRegistrySetKey(r, 1, 1)").substr(0, 38), "error: parameter 2 has an invalid type");
}

} // namespace

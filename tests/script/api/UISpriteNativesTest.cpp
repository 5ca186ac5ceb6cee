/*
 * Tests the script natives for UI sprites and windows on a UIStage harness. Each test runs script
 * text with h.Run or h.Eval, compares the printed result, and then reads the nUISprite or
 * nUIWindow fields directly. SpriteStage builds one sprite and one window for every test, so each
 * test starts from the same scene. A window is reached through an nUISprite pointer too, so the
 * shared setters are checked under both name prefixes. Refused calls come back from Eval as
 * "error: ..." strings, which lets one RunCases list mix accepted and refused calls in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UINativesStage.h"
#include "ui/nUIEventHandlers.h"
#include "video/testing/nRecordingRenderer.h"

using zztest::UIStage;

namespace {

// A sprite "sp" and a window "win" of the stage's scene.
struct SpriteStage : UIStage
{
    // Builds the sprite at (10.7, 20.2) sized 100x50 and the window at the origin sized 64x32. It
    // then fetches their native pointers from the script slots, so the pointers stay null if the
    // script fails.
    SpriteStage()
    {
        h.Run("sp <- UIAddNamedSprite(ui, \"sprite\", NullTexture, 10.7, 20.2, 100, 50);"
              "win <- UIAddNamedWindow(ui, \"panel\", 0, 0, 64, 32);");
        sprite = Sprite("sp");
        window = Window("win");
    }
    nUISprite* sprite = nullptr;
    nUIWindow* window = nullptr;
};

// Every sprite native and its window twin write and read the same fields.
TEST(UISpriteNatives, SettersAndGettersOfBothNames)
{
    // Both passes run on a fresh stage, so values written under one prefix never leak into the
    // other.
    for (const char* prefix : {"Sprite", "Window"})
    {
        SCOPED_TRACE(prefix);
        SpriteStage s;
        const std::string p = prefix;
        const std::string item = p == "Sprite" ? "sp" : "win";
        nUISprite* target = p == "Sprite" ? s.sprite : s.window;
        ASSERT_NE(target, nullptr);
        // With prefix "Sprite" and no args, call("GetZOrder") evaluates "SpriteGetZOrder(sp)";
        // with args it appends ", " and the arguments after the item.
        auto call = [&](const std::string& name, const std::string& args = "") {
            return s.h.Eval(p + name + "(" + item + (args.empty() ? "" : ", " + args) + ")");
        };
        EXPECT_EQ(call("SetZOrder", "0.25"), "null");
        EXPECT_EQ(target->zOrder, 0.25f);
        EXPECT_EQ(call("GetZOrder"), "0.25");
        EXPECT_EQ(call("SetPosition", "3.5, -4"), "null");
        // V prints four components; only the first two, x and y, are set by this test.
        EXPECT_EQ(s.h.Eval("V(" + p + "GetPosition(" + item + "))"), "3.5,-4,-1,1");
        EXPECT_EQ(call("SetPivot", "1, 2"), "null");
        EXPECT_EQ(s.h.Eval("V(" + p + "GetPivot(" + item + "))"), "1,2,-1,1");
        EXPECT_EQ(call("SetSize", "40, 0"), "null");
        // A zero height is read back as 1, while the width of 40 is kept as given.
        EXPECT_EQ(s.h.Eval("V(" + p + "GetSize(" + item + "))"), "40,1,-1,1");
        EXPECT_EQ(call("SetScale", "2, -1"), "null");
        // A negative scale is stored unchanged, with no clamping to positive values.
        EXPECT_EQ(target->scale.Get(), tVector2<float>(2.0f, -1.0f));
        EXPECT_EQ(call("SetRotation", "1.5"), "null");
        EXPECT_EQ(float(target->angle), 1.5f);
        EXPECT_EQ(call("SetOpacity", "2.5"), "null");
        // Opacity is not clamped: 2.5 reads back as 2.5.
        EXPECT_EQ(call("GetOpacity"), "2.5");
        EXPECT_EQ(call("SetFlip", "true, false"), "null");
        // Each SetFlip call sets one flip flag and clears the other, so only the masked pair is
        // compared.
        EXPECT_EQ(target->flags & (nUISprite::FlagFlipU | nUISprite::FlagFlipV), uint32_t(nUISprite::FlagFlipU));
        EXPECT_EQ(call("SetFlip", "false, true"), "null");
        EXPECT_EQ(target->flags & (nUISprite::FlagFlipU | nUISprite::FlagFlipV), uint32_t(nUISprite::FlagFlipV));
        EXPECT_EQ(call("Show", "false"), "null");
        EXPECT_EQ(call("IsShown"), "false");
        EXPECT_EQ(call("Show", "true"), "null");
        EXPECT_EQ(call("IsShown"), "true");
        // Styles keep the low 32 bits; fractions are truncated.
        EXPECT_EQ(call("SetStyle", "3.9"), "null");
        // 3.9 is truncated, not rounded, to 3.
        EXPECT_EQ(call("GetStyle"), "3");
        EXPECT_EQ(call("AddStyle", "StyleNonSkinned"), "null");
        // 3 | StyleNonSkinned reads 19, so removing 16 below clears that one bit and leaves 3.
        EXPECT_EQ(call("GetStyle"), "19");
        EXPECT_EQ(call("RemoveStyle", "16"), "null");
        EXPECT_EQ(call("GetStyle"), "3");
        EXPECT_EQ(call("SetStyle", "0x100000002"), "null");
        // 0x100000002 keeps only its low 32 bits, leaving 2.
        EXPECT_EQ(target->style, 2u);
        EXPECT_EQ(call("IsCommandListDone"), "true");
        EXPECT_EQ(call("SetCommandList", "\"toalpha 1, 0;\""), "null");
        EXPECT_EQ(call("IsCommandListDone"), "false");
        EXPECT_EQ(call("ResetCommandList"), "null");
        // A reset both marks the list done and empties the stored commands, as the next line
        // checks.
        EXPECT_EQ(call("IsCommandListDone"), "true");
        EXPECT_TRUE(target->GetCommands().IsEmpty());
        EXPECT_EQ(call("RenderSetup", "rf"), "null");
        EXPECT_TRUE(target->IsSetUp());
    }
}

// Covers the natives only a sprite has and the screen rectangle. The screen rectangle truncates
// position toward zero and adds the size, so (10.7, 20.2) with 100x50 gives 10,20,110,70.
TEST(UISpriteNatives, SpriteOnlyFieldsAndTheScreenRectangle)
{
    SpriteStage s;
    ASSERT_TRUE(s.h.Run("SpriteSetUVOrigin(sp, 0.25, 0.5); local m = Matrix3(); m.m01 = 3; SpriteSetTextureMatrix(sp, m);"));
    EXPECT_EQ(s.sprite->uvOrigin, tVector2<float>(0.25f, 0.5f));
    EXPECT_EQ(s.sprite->uvMatrix(0, 1), 3.0f);
    // The cases run in order on one stage, so each position set changes the rectangles read after
    // it.
    zztest::RunCases(s.h, {
        {"SpriteSetTextureMatrix(sp, Vector())", "error: Invalid instance type"},
        {"R(SpriteGetRect(sp))", "0,0,100,50"},
        {"R(SpriteGetScreenRect(sp))", "10,20,110,70"},
        {"SpriteSetPosition(sp, -3.9, nan)", "null"},
        {"R(SpriteGetScreenRect(sp))", "-3,0,97,50"},
        {"SpriteSetPosition(sp, 1e20, -1e20)", "null"},
        {"(function(r) { return r.sx > 2e9 && r.sy < -2e9 && r.ex > 2e9 && r.ey < -2e9; })(SpriteGetScreenRect(sp))",
         "true"},
        {"SpriteGetName(sp)", "error: Sprite is not a window"},
        {"WindowGetName(win)", "panel"},
        {"SpriteGetName(win)", "panel"},
    });
}

// T prints a value's type code and the value, so a null parent still shows which reference type
// came back.
TEST(UISpriteNatives, ParentsAndVisibilityThroughTheChain)
{
    SpriteStage s;
    zztest::RunCases(s.h, {
        {"T(SpriteGetParent(sp))", "15 null"},
        {"SpriteSetParent(sp, win)", "null"},
        {"ObjectIsSame(SpriteGetParent(sp), win)", "true"},
        {"WindowShow(win, false)", "null"},
        {"SpriteIsShown(sp)", "false"},
        {"WindowShow(win, true)", "null"},
        {"SpriteIsShown(sp)", "true"},
        // A loop is refused and the chain kept.
        {"WindowSetParent(win, sp)", "null"},
        {"T(WindowGetParent(win))", "15 null"},
        {"SpriteSetParent(sp, NullWindow)", "null"},
        {"T(SpriteGetParent(sp))", "15 null"},
    });
    // Checks on the native side that the NullWindow call really detached the sprite.
    EXPECT_EQ(s.sprite->GetParent(), nullptr);
}

// Getters of a vector hand back -1 components for a null item, and the command-list query and Show
// quietly succeed. Every other call here is refused with "Object is null".
TEST(UISpriteNatives, NullItemsAnswerAsTheirTableSays)
{
    SpriteStage s;
    zztest::RunCases(s.h, {
        {"V(SpriteGetPosition(NullWindow))", "-1,-1,-1,1"},
        {"V(WindowGetSize(NullWindow))", "-1,-1,-1,1"},
        {"V(SpriteGetPivot(NullWindow))", "-1,-1,-1,1"},
        {"SpriteIsCommandListDone(NullWindow)", "true"},
        {"SpriteShow(NullWindow, false)", "null"},
        {"SpriteGetZOrder(NullWindow)", "error: Object is null"},
        {"SpriteIsShown(NullWindow)", "error: Object is null"},
        {"SpriteSetEventHandler(NullWindow, 1, function(e, t) {})", "error: Object is null"},
        {"WindowGetTitle(NullWindow)", "error: Object is null"},
        {"WindowGetChild(NullWindow, 1)", "error: Object is null"},
    });
}

// Scene-file sprites have no texture holder until a render set-up; a
// window's texture is its own picture's upload target.
TEST(UISpriteNatives, TexturesNeedASetUpAndNeverReplaceAWindowsOwn)
{
    SpriteStage s;
    // The renderer makes the texture that the script binds as "tex".
    nRecordingRenderer textures;
    nSharedPtr<nRenderTexture> texture(textures.NewTexture("art"));
    zztest::BindReference<objectTypeTexture>(s.h, "tex", texture.Get());
    const tVector2<float> at(0.0f, 0.0f);
    // A sprite built directly, with no texture holder, so the script has to set it up before a
    // texture can be given.
    nSharedPtr<nUISprite> loaded(new nUISprite("loaded", &at, nullptr));
    s.ui->AddItem(loaded.Get());
    zztest::BindReference<objectTypeWindow>(s.h, "loaded", loaded.Get());
    zztest::RunCases(s.h, {
        {"SpriteSetTexture(loaded, tex)",
         "error: Sprite not setup, please call SpriteRenderSetup() before changing its texture."},
        {"SpriteRenderSetup(loaded, rfnull)", "null"},
        {"SpriteSetTexture(loaded, tex)", "null"},
    });
    EXPECT_EQ(loaded->GetTexture(), texture.Get());
    // The count is 3: the local nSharedPtr, the script's "tex" slot and the sprite.
    EXPECT_EQ(texture->GetRefCount(), 3); // here, the script's reference and the sprite
    // A set-up with a real render target drops the texture given earlier.
    ASSERT_TRUE(s.h.Run("SpriteRenderSetup(loaded, rf);"));
    EXPECT_EQ(loaded->GetTexture(), nullptr);
    // Only after its render set-up does the window have its own texture, which the cache native
    // returns.
    ASSERT_TRUE(s.h.Run("WindowRenderSetup(win, rf); cache <- WindowGetCacheTexture(win);"));
    nRenderTexture* own = s.window->GetTexture();
    ASSERT_NE(own, nullptr);
    zztest::RunCases(s.h, {
        {"SpriteSetTexture(win, tex)", "error: Cannot change the texture of a window."},
        {"SpriteSetTexture(win, NullTexture)", "error: Cannot change the texture of a window."},
        {"TextureGetWidth(cache) + \"x\" + TextureGetHeight(cache)", "64x32"},
        {"T(WindowGetCacheTexture(UIAddNamedWindow(ui, \"bare\", 0, 0, 8, 8)))", "37 null"},
        {"WindowGetCacheTexture(sp)", "error: Sprite is not a window"},
    });
    // Neither refused SpriteSetTexture call replaced the window's own texture.
    EXPECT_EQ(s.window->GetTexture(), own);
    EXPECT_EQ(s.Object<objectTypeTexture>("cache"), own);
    // Locals declared after the stage are destroyed before it, so the script must drop both
    // textures before the renderer that made them goes.
    ASSERT_TRUE(s.h.Run("tex = null; cache = null;"));
}

// The cursor is pressed at (100, 60), inside the sprite's 10..110 by 20..70 and outside the
// window's 64x32. Only the sprite's handler can run, and the second handler set for the event
// replaces the first.
TEST(UISpriteNatives, HandlersAreSetOncePerEventAndCalledWithTheirContext)
{
    SpriteStage s;
    ASSERT_TRUE(s.h.Run("log <- [];"
                        "SpriteSetEventHandler(sp, EventCursorDown, function(e, t) { ::log.append(\"first\"); });"
                        "SpriteSetEventHandlerWithContext(sp, EventCursorDown, {name = \"ctx\"},"
                        "  function(e, t) { ::log.append(name + \" \" + e + \" \" + ObjectIsSame(t.sprite, ::sp)); });"
                        "c <- UICreateCursor(1); UISetCursorState(ui, c, 100, 60, true);"));
    EXPECT_EQ(s.sprite->handlers.GetCount(), 1);
    // A single entry prints itself; any other count prints the length, so a doubled call shows as
    // "2".
    EXPECT_EQ(s.h.Eval("log.len() == 1 ? log[0] : log.len()"), "ctx 1 true");
}

TEST(UISpriteNatives, WindowsTitleBackgroundAndChildren)
{
    // The window keeps its previous background picture when given a null one.
    SpriteStage s;
    zztest::RunCases(s.h, {
        {"WindowGetTitle(win)", "Window"},
        {"WindowSetTitle(win, \"Hello\")", "null"},
        {"WindowGetTitle(win)", "Hello"},
        {"T(WindowGetBackgroundPicture(win))", "24 null"},
        {"WindowSetBackgroundPicture(win, pic)", "null"},
        {"ObjectIsSame(WindowGetBackgroundPicture(win), pic)", "true"},
        {"WindowSetBackgroundPicture(win, picnull)", "error: Object is null"},
        {"ObjectIsSame(WindowGetBackgroundPicture(win), pic)", "true"},
        {"T(WindowGetChild(win, 1))", "16 null"},
        {"T(WindowGetChild(sp, 1))", "16 null"},
        {"WindowForceLayout(win)", "null"},
        {"WindowInvalidate(win)", "null"},
    });
    // These window-only natives refuse a plain sprite, while WindowGetChild above returns a null
    // child for it.
    for (const char* name : {"WindowSetTitle(sp, \"x\")", "WindowGetTitle(sp)", "WindowGetBackgroundPicture(sp)",
                             "WindowSetBackgroundPicture(sp, picnull)", "WindowSetBackgroundColor(sp, 0)",
                             "WindowInvalidate(sp)", "WindowGetCacheTexture(sp)"})
        EXPECT_EQ(s.h.Eval(name), "error: Sprite is not a window") << name;
    // Red in the lowest byte; a script's negative integer has the same bits.
    for (const char* color : {"0xFF0000FF", "-16776961", "0x7FFFFFFFFF0000FF"})
    {
        // The third value shows that bits above the low 32 are dropped, since its low 32 bits
        // match the first value.
        ASSERT_EQ(s.h.Eval(std::string("WindowSetBackgroundColor(win, ") + color + ")"), "null");
        EXPECT_FLOAT_EQ(s.window->backgroundColor[0], 1.0f) << color;
        EXPECT_EQ(s.window->backgroundColor[1], 0.0f) << color;
        EXPECT_EQ(s.window->backgroundColor[2], 0.0f) << color;
        EXPECT_FLOAT_EQ(s.window->backgroundColor[3], 1.0f) << color;
    }
}

} // namespace

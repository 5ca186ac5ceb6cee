/*
 * Tests the UI scene natives on a UIStage, which binds a scene, resource factories, a font and a
 * picture to root-table names and defines the V, R and T printing helpers. Scripts call the
 * natives, and the test reads the engine objects back through the stage to confirm that setters
 * reached the scene and getters read it. Other tests cover lifetime: references die with the item
 * or scene that made them, locks end when their item dies, cursors live while a script holds them,
 * and a push made during a scene's deletion is refused. Argument kinds and counts are checked
 * against the manifest rows before any native runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UINativesStage.h"
#include "scene/nScene.h"
#include "script/base/nScriptUnit.h"
#include "script/base/nScriptedObject.h"
#include "ui/nTextLayout.h"
#include "ui/nUICursor.h"
#include "ui/nUIWindowSkin.h"

using zztest::ExprCase;
using zztest::UIStage;

namespace {

TEST(UISceneNatives, SettersReachTheSceneAndGettersReadIt)
{
    UIStage s;
    // Resolution arguments are truncated, so 800.7 by 600.2 is stored as 800 by 600.
    zztest::RunCases(s.h, {
        {"V(UIGetInternalResolution(ui))", "1280,960,0,1"},
        {"UISetInternalResolution(ui, 800.7, 600.2)", "null"},
        {"V(UIGetInternalResolution(ui))", "800,600,0,1"},
        {"UISetGlobalFadeEffect(ui, 2.0)", "null"},
    });
    // A fade of 2.0 is clamped to 1.
    EXPECT_EQ(s.ui->fadeColor.a, 1.0f);
    // A negative value and NaN are stored as 0, infinity as 1, and a value inside the range as
    // given.
    const std::vector<std::pair<const char*, float>> fades = {{"-1", 0.0f}, {"0.25", 0.25f}, {"nan", 0.0f}, {"inf", 1.0f}};
    for (const auto& [value, stored] : fades)
    {
        EXPECT_EQ(s.h.Eval(std::string("UISetGlobalFadeEffect(ui, ") + value + ")"), "null");
        EXPECT_EQ(s.ui->fadeColor.a, stored) << value;
    }
    s.ui->fadeColor.a = 0.5f;
    // Colour bytes are scaled into the 0 to 1 range, and alpha keeps the 0.5 set just above.
    EXPECT_EQ(s.h.Eval("UISetGlobalFadeColor(ui, 255, 128, 0)"), "null");
    EXPECT_FLOAT_EQ(s.ui->fadeColor.r, 1.0f);
    // Compared exactly: the stored green must be 128 times this constant.
    EXPECT_EQ(s.ui->fadeColor.g, 128 * 0.003921569f);
    EXPECT_EQ(s.ui->fadeColor.b, 0.0f);
    EXPECT_EQ(s.ui->fadeColor.a, 0.5f);

    // m02 and m12 land in the scene's global matrix at rows 0 and 1 of column 2.
    ASSERT_TRUE(s.h.Run("local m = Matrix3(); m.m02 = 0.25; m.m12 = -4.0; UISetOffsetMatrix(ui, m);"));
    EXPECT_EQ(s.ui->globalMatrix(0, 2), 0.25f);
    EXPECT_EQ(s.ui->globalMatrix(1, 2), -4.0f);
    // A Vector given in place of a Matrix3 is refused and leaves the matrix as it was.
    EXPECT_EQ(s.h.Eval("UISetGlobalMatrix(ui, Vector())"), "error: Invalid instance type");
    EXPECT_EQ(s.ui->globalMatrix(0, 2), 0.25f);
    EXPECT_EQ(s.h.Eval("UIGetUIToScreenMatrix(ui).m00 + \",\" + UIGetScreenToUIMatrix(ui).m11"), "1,1");
}

TEST(UISceneNatives, SpritesAndWindowsAreMadeCentredAndDeleted)
{
    UIStage s;
    // The sprite gets the integer 7 where the windows get string names.
    ASSERT_TRUE(s.h.Run("sp <- UIAddSprite(ui, 7, NullTexture, 1, 2, 100, 50);"
                        "win <- UIAddNamedWindow(ui, \"panel\", 3, 4, 100, 50);"
                        "bmp <- UIAddNamedBitmapWindow(ui, \"art\", pic, 0, 0, 16, 16);"));
    ASSERT_EQ(s.ui->GetItemCount(), 3);
    nUISprite* sprite = s.Sprite("sp");
    ASSERT_NE(sprite, nullptr);
    // The number given to UIAddSprite becomes the sprite's name text.
    EXPECT_STREQ(sprite->GetName().GetText(), "7");
    EXPECT_EQ(sprite->GetItemType(), nUIItem::ItemSprite);
    EXPECT_TRUE(sprite->IsSetUp());
    // NullTexture leaves the sprite without a texture.
    EXPECT_EQ(sprite->GetTexture(), nullptr);
    nUIWindow* window = s.Window("win");
    ASSERT_NE(window, nullptr);
    // A named window still gets the default title text.
    EXPECT_STREQ(window->GetTitle()->GetText().GetText(), "Window");
    EXPECT_EQ(s.Window("bmp")->GetBackgroundPicture(), s.picture);

    // Centring in 1280 by 960 puts the 100 by 50 window at (1280-100)/2 = 590 and (960-50)/2 =
    // 455. The sprite of the same size reports 590+10 and 455-5, which is 600 and 450, its pivot
    // added to the centred origin. Nothing is under the cursor, so both queries give typed
    // references that are null.
    zztest::RunCases(s.h, {
        {"UIWindowCentre(ui, win)", "null"},
        {"V(WindowGetPosition(win))", "590,455,-1,1"},
        {"SpriteSetPivot(sp, 10, -5)", "null"},
        {"UISpriteCentre(ui, sp)", "null"},
        {"V(SpriteGetPosition(sp))", "600,450,-1,1"},
        {"T(UIGetWindowBelowCursor(ui)) + \" \" + T(UIGetSpriteBelowCursor(ui))", "15 null 15 null"},
        {"UILockToSprite(ui, sp)", "null"},
    });
    // UILockToSprite makes the sprite the scene's locked item.
    EXPECT_EQ(s.ui->GetLockedItem(), sprite);
    EXPECT_EQ(s.h.Eval("UIDeleteSprite(ui, sp)"), "null");
    // The lock goes with the item, and references to it die.
    EXPECT_EQ(s.ui->GetLockedItem(), nullptr);
    EXPECT_EQ(s.h.Eval("SpriteGetZOrder(sp)"), "error: Native reference to 'Window' expected, got 'Deleted'");
    // Deleting all items also kills the window reference.
    EXPECT_EQ(s.h.Eval("UIDeleteAllItems(ui)"), "null");
    EXPECT_EQ(s.ui->GetItemCount(), 0);
    EXPECT_EQ(s.h.Eval("WindowGetTitle(win)"), "error: Native reference to 'Window' expected, got 'Deleted'");
}

// A lock on an item of another scene ends when that item dies, even at an
// address a new item takes.
TEST(UISceneNatives, LockIsLostWithTheItemWhereverItDies)
{
    UIStage s;
    // A second scene on the same VM, bound as other; ui locks onto an item in it.
    nSharedPtr<nUIScene> other(new nUIScene(s.h.vm));
    zztest::BindReference<objectTypeScene2d>(s.h, "other", other.Get());
    ASSERT_TRUE(s.h.Run("far <- UIAddNamedSprite(other, \"far\", NullTexture, 0, 0, 8, 8); UILock(ui, far);"));
    EXPECT_NE(s.ui->GetLockedItem(), nullptr);
    // Deleting the item in its own scene clears the lock that ui held.
    other->DeleteAllItems();
    EXPECT_EQ(s.ui->GetLockedItem(), nullptr);
    ASSERT_TRUE(s.h.Run("UIAddNamedSprite(other, \"near\", NullTexture, 0, 0, 8, 8);"));
    EXPECT_EQ(s.ui->GetLockedItem(), nullptr);
    ASSERT_TRUE(s.h.Run("UIUnlock(ui);"));
    // Items are cleared while the VM is still open, as the stage's destructor does for its own
    // scene.
    other->Clear();
}

// A UI scene dying while a script holds it and what was made in it: the
// scene, its sprites and windows, the widgets it holds, one a window carries
// and that one's child all read as dead, and natives refuse them.
TEST(UISceneNatives, EveryReferenceDiesWithTheSceneThatMadeIt)
{
    UIStage s;
    // A raw pointer with one AddRef, so the test decides exactly when the last reference goes.
    nUIScene* other = new nUIScene(s.h.vm);
    other->AddRef();
    zztest::BindReference<objectTypeScene2d>(s.h, "other", other);
    ASSERT_TRUE(s.h.Run("sp <- UIAddNamedSprite(other, \"sp\", NullTexture, 0, 0, 8, 8);"
                        "win <- UIAddNamedWindow(other, \"win\", 0, 0, 50, 50);"
                        "text <- UIAddTextWidget(other, 1, \"t\", font);"
                        "canvas <- UIAddCanvasWidget(other, 2, 8, 8);"
                        "bitmap <- UIAddBitmapWidget(other, 3);"
                        "box <- UIAddContainerWidget(other, 4);"
                        "sizer <- UIAddVerticalSizerWidget(other, 5);"
                        "WindowSetBaseWidget(win, sizer);"
                        "spacer <- SizerAddWidget(sizer, UIAddSpacerWidget(other, 6));"));
    const std::vector<std::pair<std::string, int32_t>> held = {
        {"other", objectTypeScene2d},          {"sp", objectTypeWindow},
        {"win", objectTypeWindow},             {"text", objectTypeTextWidget},
        {"canvas", objectTypeCanvasWidget},    {"bitmap", objectTypeBitmapWidget},
        {"box", objectTypeContainerWidget},    {"sizer", objectTypeSizerWidget},
        {"spacer", objectTypeSpacerWidget},
    };
    // Before the release, each reference reports its own type.
    for (const auto& [slot, type] : held)
        ASSERT_EQ(s.h.Eval(slot + ".type()"), std::to_string(type)) << slot;

    // Releasing the only engine reference destroys the scene, even though scripts still hold
    // references into it.
    other->Release();

    for (const auto& [slot, type] : held)
        EXPECT_EQ(s.h.Eval(slot + ".type()"), std::to_string(objectTypeDeleted)) << slot;
    zztest::RunCases(s.h, {
        {"UIUnlock(other)", "error: Native reference to 'Scene2d' expected, got 'Deleted'"},
        {"SpriteGetZOrder(sp)", "error: Native reference to 'Window' expected, got 'Deleted'"},
        {"WindowGetTitle(win)", "error: Native reference to 'Window' expected, got 'Deleted'"},
        {"SizerSetBorderSize(sizer, 1, 1, 1, 1)", "error: Native reference to 'SizerWidget' expected, got 'Deleted'"},
        {"CanvasWidgetUnlock(canvas)", "error: Native reference to 'CanvasWidget' expected, got 'Deleted'"},
    });
}

TEST(UISceneNatives, NullScenesAndFontsAreRefused)
{
    UIStage s;
    // References bound as null by the stage are refused with the same message. A fresh cursor
    // pushed to a live scene returns null, and a scene without a script unit has no instance to
    // give.
    zztest::RunCases(s.h, {
        {"UIRenderSetup(uinull, rf)", "error: Object is null"},
        {"UIRenderSetup(ui, rfnull)", "error: Object is null"},
        {"UIGetInternalResolution(uinull)", "error: Object is null"},
        {"UIAddSprite(uinull, 1, NullTexture, 0, 0, 1, 1)", "error: Object is null"},
        {"UIAddNamedWindow(uinull, \"w\", 0, 0, 1, 1)", "error: Object is null"},
        {"UIFontSetFallback(font, fontnull)", "error: Object is null"},
        {"UIFontComputeRect(Rect(0, 0, 10, 10), \"a\", fontnull, {})", "error: Object is null"},
        {"UISetCursorState(ui, UICreateCursor(1), 0, 0, false) == null", "true"},
        {"UIGetScriptInstance(ui)", "error: No script unit"},
    });
    // The 3D scene's getter always returns a reference of the printed type; whether it reads as
    // null must agree with GetUIScene.
    nSharedPtr<nScene> scene(new nScene(s.h.vm));
    zztest::BindReference<objectTypeScene3d>(s.h, "w3d", scene.Get());
    EXPECT_EQ(s.h.Eval("SceneGetUI(w3d).type()"), "13");
    EXPECT_EQ(s.h.Eval("SceneGetUI(w3d).isNull()"), scene->GetUIScene() ? "false" : "true");
    // The root-table reference is dropped while scene still holds the object.
    ASSERT_TRUE(s.h.Run("w3d = null;"));
}

TEST(UISceneNatives, SkinIsBuiltFromTheArgumentsAndRefusesOtherScenes)
{
    UIStage s;
    // 0xFF0000FF and -16776961 are the same 32-bit pattern, so both colours store 0xFF0000FF; 3.9
    // truncates to 3.
    ASSERT_TRUE(s.h.Run("ok <- UISetSkin(ui, rf, \"t\", \"l\", \"r\", \"b\", \"tl\", \"tr\", \"bl\", \"br\","
                        " 0xFF0000FF, -16776961, 3.9, 20, 14, \"any font\");"));
    EXPECT_EQ(s.h.Eval("ok"), "true");
    nUIWindowSkin* skin = s.ui->GetSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->backgroundColor, 0xFF0000FFu);
    EXPECT_EQ(skin->titleColor, 0xFF0000FFu);
    EXPECT_EQ(skin->titleTop, 3);
    EXPECT_EQ(skin->titleBottom, 20);
    EXPECT_EQ(skin->titleSize, 14);
    // The font name given does not produce a valid title font.
    EXPECT_FALSE(skin->titleFont.IsValid());
    const std::string rest = ", \"t\", \"l\", \"r\", \"b\", \"tl\", \"tr\", \"bl\", \"br\", 0, 0, 0, 0, 0, \"\")";
    // The first argument must be a live UI scene and the second a live resource factory; anything
    // else in either place is refused with its own message.
    zztest::RunCases(s.h, {
        {("UISetSkin(uinull, rf" + rest).c_str(), "error: Invalid UI"},
        {("UISetSkin(rf, rf" + rest).c_str(), "error: Invalid UI"},
        {("UISetSkin(Vector(), rf" + rest).c_str(), "error: Invalid UI"},
        {("UISetSkin(ui, rfnull" + rest).c_str(), "error: Invalid resource factory."},
        {("UISetSkin(ui, ui" + rest).c_str(), "error: Invalid resource factory."},
    });
    // The refused calls leave the earlier skin in place.
    EXPECT_EQ(s.ui->GetSkin(), skin);
}

TEST(UISceneNatives, FontRectangleFollowsTheLayoutOfItsAttributes)
{
    UIStage s;
    ASSERT_NE(s.font, nullptr);
    nTextParameters params;
    params.font = s.font;
    params.size = 32;
    // The expected rectangle is laid out directly with the stage's font at size 32, and the native
    // must give the same corners.
    const nRect expected = LayoutText(params, "Hello there", nRect(0, 0, 400, 100));
    ASSERT_GT(expected.ex, 0);
    EXPECT_EQ(s.h.Eval("R(UIFontComputeRect(Rect(0, 0, 400, 100), \"Hello there\", font, {size = 32}))"),
              "0,0," + std::to_string(expected.ex) + "," + std::to_string(expected.ey));
    // The default size is smaller; the fallback and offsets reach the font.
    EXPECT_EQ(s.h.Eval("UIFontComputeRect(Rect(0, 0, 400, 100), \"Hello there\", font, {}).ex < " +
                       std::to_string(expected.ex)),
              "true");
    // The offsets are stored on the font as given, and a font is accepted as its own fallback.
    ASSERT_TRUE(s.h.Run("UIFontSetParametersOffset(font, 1.5, 2, -3); UIFontSetFallback(font, font);"));
    EXPECT_EQ(s.font->sizeScale, 1.5f);
    EXPECT_EQ(s.font->trackingOffset, 2.0f);
    EXPECT_EQ(s.font->leadingOffset, -3.0f);
    EXPECT_EQ(s.font->fallback.Get(), s.font);
}

TEST(UISceneNatives, CommandListsRunOnTheScene)
{
    UIStage s;
    EXPECT_EQ(s.h.Eval("UIIsCommandListDone(ui)"), "true");
    // After half a second the fade reads 0.5, halfway, and four more half-second updates finish
    // the list.
    ASSERT_TRUE(s.h.Run("UISetCommandList(ui, \"globalfade 1, 1;\");"));
    EXPECT_EQ(s.h.Eval("UIIsCommandListDone(ui)"), "false");
    // Update is called through nACEUnit so that it steps the command list directly.
    s.ui->nACEUnit::Update(0.5f);
    EXPECT_FLOAT_EQ(s.ui->fadeColor.a, 0.5f);
    for (int step = 0; step < 4; ++step)
        s.ui->nACEUnit::Update(0.5f);
    EXPECT_EQ(s.h.Eval("UIIsCommandListDone(ui)"), "true");
    // A text the compiler refuses leaves the scene finished, no script error.
    EXPECT_EQ(s.h.Eval("UISetCommandList(ui, \"nosuchcommand 1;\")"), "null");
    EXPECT_EQ(s.h.Eval("UIIsCommandListDone(ui)"), "true");
}

// The managed reference holds the cursor: a push holds it too, and the
// cursor goes when the script lets go.
TEST(UISceneNatives, CursorsAreMadeByScriptsAndPushedToTheScene)
{
    UIStage s;
    ASSERT_TRUE(s.h.Run("c <- UICreateCursor(3);"));
    // The cursor object behind the script reference c, read through the stage.
    nUICursor* cursor = s.Object<objectTypeUICursor>("c");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->id, 3);
    EXPECT_EQ(cursor->current.x, 0.0f);
    EXPECT_FALSE(cursor->current.down);
    // A weak pointer sees the cursor die without keeping it alive.
    nWeakPtr<nUICursor> watch(cursor);
    ASSERT_TRUE(s.h.Run("log <- []; sp <- UIAddNamedSprite(ui, \"s\", NullTexture, 10, 10, 50, 50);"
                        "SpriteSetEventHandler(sp, EventCursorDown, function(e, t) { ::log.append(e + \":\" + t.cursor_id); });"
                        "UISetCursorState(ui, c, 20, 20, true);"));
    // The push at 20, 20 falls inside the 50 by 50 sprite at 10, 10 with the button down, so the
    // handler logs the event and cursor id 3.
    EXPECT_EQ(cursor->current.x, 20.0f);
    EXPECT_TRUE(cursor->current.down);
    EXPECT_EQ(s.h.Eval("log.len() == 1 ? log[0] : log.len()"), "1:3");
    // The cursor lives while any script variable refers to it and goes with the last one.
    ASSERT_TRUE(s.h.Run("c2 <- c; c = null;"));
    EXPECT_TRUE(watch.IsAlive());
    ASSERT_TRUE(s.h.Run("c2 = null;"));
    EXPECT_FALSE(watch.IsAlive());
}

// A UI scene whose last reference went runs its "OnDelete" on the way out:
// a cursor pushed from there would hold the scene for its dispatch, taking
// a count on an object already being destroyed and releasing it again. The
// push is refused with its line and changes nothing; the handler goes on.
TEST(UISceneNatives, ACursorPushedWhileTheSceneIsDeletedIsRefused)
{
    UIStage s;
    // The dying scene gets a script unit that must set up, so that its deletion has a script to
    // run.
    nUIScene* dying = new nUIScene(s.h.vm);
    dying->AddRef();
    nScriptedObject* units = dying->GetScriptedObject();
    nScriptUnit* unit = units->AddScriptUnit(units->CreateScriptUnit());
    ASSERT_NE(unit, nullptr);
    unit->SetScriptPath("@test/busy.nut");
    unit->SetClassName("Busy");
    ASSERT_TRUE(unit->Setup());
    // onDelete makes a sprite with a down handler and pushes a cursor onto it. The push must be
    // refused, so "down" never appears and the handler goes on to read the resolution.
    ASSERT_TRUE(s.h.Run("c <- UICreateCursor(1); calls.clear();"
                        "onDelete = function(scene) {"
                        "  local sp = UIAddNamedSprite(scene, \"s\", NullTexture, 0, 0, 50, 50);"
                        "  SpriteSetEventHandler(sp, EventCursorDown, function(e, t) { calls.push(\"down\"); });"
                        "  UISetCursorState(scene, c, 10.0, 10.0, true);"
                        "  calls.push(UIGetInternalResolution(scene).x + \"\"); };"));
    // This is the last reference, so the scene's deletion runs the handler.
    dying->Release();
    EXPECT_EQ(s.h.log.CountLines("[!] Cannot call 'UISetCursorState' while the scene is being deleted.\n"), 1)
        << s.h.log.All();
    // The log holds "delete" and the width 1280, with no "down" from the sprite.
    EXPECT_EQ(s.h.Eval("calls.reduce(@(a, b) a + \" \" + b)"), "delete 1280");
    const nUICursor* cursor = s.Object<objectTypeUICursor>("c");
    ASSERT_NE(cursor, nullptr);
    // The refused push left the cursor in its start state.
    EXPECT_EQ(cursor->current.x, 0.0f);
    EXPECT_FALSE(cursor->current.down);
}

// Positions far outside or not numbers hit nothing, and what was entered
// still hears its leave.
TEST(UISceneNatives, CursorPositionsThatAreNotFiniteHitNothing)
{
    UIStage s;
    // Each handler logs its context's tag followed by the event value.
    ASSERT_TRUE(s.h.Run("log <- []; c <- UICreateCursor(1); sp <- UIAddNamedSprite(ui, \"s\", NullTexture, 0, 0, 50, 50);"
                        "foreach (e in [EventCursorDown, EventCursorUp, EventCursorEnter, EventCursorLeave])"
                        "  SpriteSetEventHandlerWithContext(sp, e, {tag = \"s\"}, function(e, t) { ::log.append(tag + e); });"
                        "UISetCursorState(ui, c, 10, 10, true);"));
    // After each position, the cursor goes back to 10, 10 with the button down.
    for (const char* where : {"nan, nan", "inf, 5", "-inf, -inf", "1e20, 1e20"})
    {
        ASSERT_TRUE(s.h.Run(std::string("UISetCursorState(ui, c, ") + where + ", false);")) << where;
        ASSERT_TRUE(s.h.Run("UISetCursorState(ui, c, 10, 10, true);"));
    }
    // The first push logs two events, each of the four rounds adds the same four, and the final
    // return adds two, which makes eighteen entries.
    EXPECT_EQ(s.h.Eval("log.reduce(@(a, b) a + \" \" + b)"),
              "s1 s4 s3 s5 s1 s4 s3 s5 s1 s4 s3 s5 s1 s4 s3 s5 s1 s4");
}

TEST(UISceneNatives, ArgumentsOfOtherKindsAndCountsAreRefusedBeforeTheNativeRuns)
{
    UIStage s;
    // Each UI row of the manifest is called with wrong kinds and counts; AnyOfLetter fills the
    // other arguments with a value of each letter's kind.
    for (const zztest::ManifestRow& row : zztest::ManifestRows("UI"))
        zztest::ExpectTypemaskRefusals(s.h, row, zztest::AnyOfLetter);
}

} // namespace

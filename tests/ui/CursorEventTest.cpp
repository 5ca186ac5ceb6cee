#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../support/InstalledFileAccess.h"
#include "../support/ScriptHarness.h"
#include "core/nVector.h"
#include "platform/io/FileSystemAccess.h"
#include "script/base/ObjectType.h"
#include "script/base/nScriptValue.h"
#include "ui/nContainerWidget.h"
#include "ui/nUICursor.h"
#include "ui/nUICursorDispatch.h"
#include "ui/nUIScene.h"
#include "ui/nUIWindow.h"
#include "video/testing/nRecordingRenderer.h"
#include "../support/TestNumbers.h"

// Cursor pushes over sprites and windows whose handlers are closures of a
// real script VM; each handler appends "<tag> <event>[ w<widget id>]" to a
// script array, which the tests read back in order.
namespace {


const char* kScript = R"(
log <- [];
names <- ["", "Down", "Hit", "Up", "Enter", "Leave", "Move"];
lastTable <- null;
function makeHandler(tag) {
    return function(e, t) {
        ::log.append(tag + " " + names[e] + (t.widget != null ? " w" + t.id : ""));
        ::lastTable = t;
    }
}
function takeLog() {
    local text = "";
    foreach (i, line in log)
        text += (i ? "|" : "") + line;
    log.clear();
    return text;
}
)";

class CursorEvents;
CursorEvents* g_fixture = nullptr;

class CursorEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_fixture = this;
        ASSERT_TRUE(harness.Run(kScript));
        Native("deleteItem", &CursorEvents::DeleteItemNative);
        Native("dropScene", &CursorEvents::DropSceneNative);
        Native("pushAgain", &CursorEvents::PushAgainNative);
        Native("replaceHandler", &CursorEvents::ReplaceHandlerNative);
        Native("dropBaseWidget", &CursorEvents::DropBaseWidgetNative);
    }
    void TearDown() override
    {
        // Everything holding script handles goes while the VM is open.
        cursor = nullptr;
        scene = nullptr;
        g_fixture = nullptr;
    }

    void Native(const char* name, SQFUNCTION function)
    {
        HSQUIRRELVM v = harness.Sq();
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        sq_newclosure(v, function, 0);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }

    // A closure that logs under the tag; `body` replaces the logging call.
    nScriptObject* Handler(const std::string& tag, const std::string& body = "")
    {
        if (body.empty())
            harness.Run("__handler <- makeHandler(\"" + tag + "\");");
        else
            harness.Run("__handler <- function(e, t) { " + body + " }");
        return harness.vm->GetObject("__handler", nullptr);
    }
    void HandleAll(nUIEventHandlers& record, const std::string& tag)
    {
        for (int32_t event = EventCursorDown; event <= EventCursorMove; ++event)
            record.SetEventHandler(event, Handler(tag), nullptr);
    }

    nUISprite* AddSprite(const std::string& name, float x, float y, float w, float h, float z = 0.5f)
    {
        const tVector2<float> at(x, y), extent(w, h);
        nUISprite* sprite = new nUISprite(name.c_str(), &at, &extent);
        sprite->zOrder = z;
        HandleAll(sprite->handlers, name);
        scene->AddItem(sprite);
        items[name] = sprite;
        return sprite;
    }

    // Pushes a position given in virtual coordinates through the scene's
    // own output mapping.
    void Push(float x, float y, bool down)
    {
        const nVector screen = scene->GetUIToScreen() * nVector(x, y, 1.0f);
        cursor->current.x = screen.x;
        cursor->current.y = screen.y;
        cursor->current.down = down;
        EXPECT_TRUE(scene->SetCursorState(cursor.Get()));
    }
    std::string Log() { return harness.Eval("takeLog()"); }

    struct PushCase
    {
        float x, y;
        bool down;
        const char* events;
    };
    void RunPushes(const std::vector<PushCase>& pushes)
    {
        for (const PushCase& step : pushes)
        {
            Push(step.x, step.y, step.down);
            EXPECT_EQ(Log(), step.events) << "push at (" << step.x << ", " << step.y << ", " << step.down << ")";
        }
    }

    static nUIItem* Item(HSQUIRRELVM v)
    {
        const SQChar* name = nullptr;
        sq_getstring(v, 2, &name);
        auto found = g_fixture->items.find(name ? name : "");
        return found == g_fixture->items.end() ? nullptr : found->second;
    }
    static SQInteger DeleteItemNative(HSQUIRRELVM v)
    {
        if (nUIItem* item = Item(v))
        {
            g_fixture->items.erase(item->GetName().GetText());
            g_fixture->scene->DeleteItem(item);
        }
        return 0;
    }
    static SQInteger DropSceneNative(HSQUIRRELVM)
    {
        g_fixture->items.clear();
        g_fixture->scene = nullptr;
        return 0;
    }
    static SQInteger PushAgainNative(HSQUIRRELVM v)
    {
        sq_pushbool(v, g_fixture->scene->SetCursorState(g_fixture->cursor.Get()) ? SQTrue : SQFalse);
        return 1;
    }
    static SQInteger ReplaceHandlerNative(HSQUIRRELVM v)
    {
        SQInteger event = 0;
        sq_getinteger(v, 3, &event);
        if (nUIItem* item = Item(v))
            item->GetEventHandlers()->SetEventHandler(int32_t(event), g_fixture->Handler("replaced"), nullptr);
        return 0;
    }
    static SQInteger DropBaseWidgetNative(HSQUIRRELVM v)
    {
        if (nUIItem* item = Item(v))
            static_cast<nUIWindow*>(item)->SetBaseWidget(nullptr);
        return 0;
    }

    // The harness reads through the platform's mounts; what was installed
    // before comes back when the test ends.
    zztest::InstalledFileAccess fileAccess{zztest::kPlatformMounts};
    // Declared first, destroyed last.
    zztest::ScriptHarness harness;
    nSharedPtr<nUIScene> scene{new nUIScene(harness.vm)};
    nSharedPtr<nUICursor> cursor{new nUICursor(7)};
    std::map<std::string, nUIItem*> items; // borrowed: the scene holds them
};

TEST_F(CursorEvents, SpritesFollowPressesMovesAndReleases)
{
    AddSprite("a", 10, 10, 100, 100);
    AddSprite("b", 200, 10, 100, 100);
    RunPushes({
        {50, 50, false, "a Enter"},
        {60, 50, false, "a Move"},
        {60, 50, true, "a Down"},
        // Released over another sprite: the pressed one gets Up, no Hit.
        {250, 50, false, "a Up|b Enter|a Leave"},
        {250, 50, true, "b Down"},
        // Released in place: Up, then Hit.
        {250, 50, false, "b Up|b Hit"},
        {500, 500, false, "b Leave"},
        // Pressed over nothing, released over a sprite: no Up
        // reaches what the cursor happens to be over.
        {500, 500, true, ""},
        {50, 50, false, "a Enter"},
        // On the left or top edge is outside.
        {10, 50, false, "a Leave"},
        {50, 10, false, ""},
    });
}

TEST_F(CursorEvents, OverlapsAndTransparentItemsDecideTheTarget)
{
    AddSprite("back", 0, 0, 200, 200, 0.5f);
    nUISprite* same = AddSprite("same", 50, 50, 100, 100, 0.5f);
    nUISprite* near = AddSprite("near", 100, 100, 100, 100, 0.1f);
    Push(75, 75, false);
    EXPECT_EQ(Log(), "same Enter") << "equal ZOrder: the later one wins";
    Push(120, 120, false);
    EXPECT_EQ(Log(), "near Enter|same Leave") << "the smaller ZOrder wins";

    struct Case
    {
        const char* what;
        void (*hide)(nUISprite&);
    };
    const Case cases[] = {
        {"non-sensitive",
         [](nUISprite& s) {
             s.style |= nUISprite::StyleNonSensitive;
         }},
        {"zero opacity",
         [](nUISprite& s) {
             s.opacity = 0.0f;
         }},
        {"too faint to draw",
         [](nUISprite& s) {
             s.opacity = 0.0029f;
         }},
        {"hidden",
         [](nUISprite& s) {
             s.SetVisible(false);
         }},
    };
    for (const Case& c : cases)
    {
        near->style = 0;
        near->opacity = 1.0f;
        near->SetVisible(true);
        Push(121, 121, false);
        Log();
        c.hide(*near);
        Push(122, 122, false);
        EXPECT_EQ(Log(), "same Enter|near Leave") << c.what;
        c.hide(*same);
        Push(123, 123, false);
        EXPECT_EQ(Log(), "back Enter|same Leave") << c.what << " twice";
        same->style = 0;
        same->opacity = 1.0f;
        same->SetVisible(true);
        Push(124, 124, false);
        Log();
    }

    // A hidden parent hides its children from the cursor too, and a faint
    // parent makes them too faint.
    near->style = 0;
    near->opacity = 1.0f;
    near->SetVisible(true);
    nUISprite* parent = AddSprite("parent", 0, 0, 1, 1, 0.9f);
    ASSERT_TRUE(near->SetParent(parent));
    near->position = tVector2<float>(100, 100);
    Push(125, 125, false);
    EXPECT_EQ(Log(), "near Enter|same Leave");
    parent->SetVisible(false);
    Push(126, 126, false);
    EXPECT_EQ(Log(), "same Enter|near Leave");
    parent->SetVisible(true);
    parent->opacity = 0.05f;
    near->opacity = 0.05f;
    Push(127, 127, false);
    EXPECT_EQ(Log(), "same Move") << "0.05 x 0.05 is below what the draw shows";
}

TEST_F(CursorEvents, RotatedFlippedAndNewItemsAreHitWhereTheyAreDrawn)
{
    // Never rendered: the hit test brings the matrices up to date itself.
    nUISprite* turned = AddSprite("turned", 300, 300, 100, 100);
    turned->pivot = tVector2<float>(50, 50);
    turned->angle = kPi / 4; // a diamond reaching 70.7 from its centre
    nUISprite* mirrored = AddSprite("mirrored", 100, 0, 50, 50);
    mirrored->scale = tVector2<float>(-1, 1); // covers x 50..100
    nUISprite* child = AddSprite("child", 10, 10, 20, 20);
    ASSERT_TRUE(child->SetParent(turned));
    child->zOrder = 0.1f;

    RunPushes({
        {300, 235, false, "turned Enter"}, // top tip of the diamond, outside the unturned box
        {255, 255, false, "turned Leave"}, // inside the unturned box, outside the diamond
        {75, 25, false, "mirrored Enter"},
        {125, 25, false, "mirrored Leave"},
    });

    // The child's centre (20, 20) in the turned item's pixels.
    const nVector centre = turned->GetWorldMatrix() * nVector(20, 20, 1);
    Push(centre.x, centre.y, false);
    EXPECT_EQ(Log(), "child Enter");
    // Moving the parent moves the child's area with it, without a render.
    turned->position = tVector2<float>(600, 300);
    Push(centre.x + 300, centre.y, false);
    EXPECT_EQ(Log(), "child Move");

    // A flat item has no area.
    nUISprite* flat = AddSprite("flat", 0, 400, 100, 100, 0.0f);
    flat->scale = tVector2<float>(1, 0);
    Push(50, 400, false);
    EXPECT_EQ(Log(), "child Leave");

    // Placed by its pivot and stretched: x 480..520, y 470..530.
    nUISprite* pivoted = AddSprite("pivoted", 500, 500, 20, 20);
    pivoted->pivot = tVector2<float>(10, 10);
    pivoted->scale = tVector2<float>(2, 3);
    RunPushes({
        {481, 471, false, "pivoted Enter"},
        {519, 529, false, "pivoted Move"},
        {520, 500, false, "pivoted Leave"},
        {479, 500, false, ""},
    });
}

TEST_F(CursorEvents, RenderedMappingMatchesTheDrawing)
{
    nRecordingRenderer renderer;
    renderer.Open(1600, 600, 32, false, nullptr);
    AddSprite("a", 600, 400, 80, 80);
    scene->globalMatrix(1, 2) = 0.25f; // shifts the picture up by an eighth of the output
    scene->Render(&renderer, nullptr);
    // Where the sprite's centre lands on the output, in 0..1, y down.
    const nVector clip = scene->GetDrawingMatrix() * nVector(640, 440, 1);
    const float sx = 0.5f + clip.x / 2, sy = 0.5f - clip.y / 2;
    EXPECT_NEAR(sx, 0.5f, 1e-4f) << "k = 0.5 keeps the centre in the middle";
    EXPECT_LT(sy, 440.0f / 960.0f - 0.1f) << "the offset moved the picture up";
    cursor->current.x = sx;
    cursor->current.y = sy;
    ASSERT_TRUE(scene->SetCursorState(cursor.Get()));
    EXPECT_EQ(Log(), "a Enter");
    EXPECT_NEAR(cursor->current.x, 640.0f, 0.01f);
    EXPECT_NEAR(cursor->current.y, 440.0f, 0.01f);
}

TEST_F(CursorEvents, HandlersReceiveTheCursorTable)
{
    nUISprite* a = AddSprite("a", 100, 100, 100, 100);
    a->scale = tVector2<float>(2, 2);
    Push(120, 130, false);
    Push(140, 170, true);
    EXPECT_EQ(Log(), "a Enter|a Down|a Move");
    const std::pair<const char*, const char*> fields[] = {
        {"lastTable.cursor_id", "7"},
        {"lastTable.x", "140"},
        {"lastTable.y", "170"},
        {"lastTable.dx", "20"},
        {"lastTable.dy", "40"},
        {"lastTable.down", "true"},
        {"lastTable.local_x", "20"},
        {"lastTable.local_y", "35"},
        {"lastTable.local_dx", "10"},
        {"lastTable.local_dy", "20"},
        {"lastTable.widget", "null"},
        {"\"id\" in lastTable", "false"},
        {"ObjectIsValid(lastTable.sprite)", "true"},
        {"ObjectIsSame(lastTable.sprite, lastTable.window)", "true"},
    };
    for (const auto& [expression, value] : fields)
        EXPECT_EQ(harness.Eval(expression), value) << expression;

    // Entering from elsewhere: no local motion.
    AddSprite("b", 300, 100, 50, 50);
    Push(320, 120, true);
    EXPECT_EQ(Log(), "b Enter|a Leave");
    EXPECT_EQ(harness.Eval("lastTable.local_dx"), "0");

    // A script keeping the reference sees it deleted with the sprite.
    harness.Run("kept <- lastTable.sprite;");
    scene->DeleteItem(items["b"]);
    items.erase("b");
    cursor = new nUICursor(8); // the old one held the sprite as well
    EXPECT_EQ(harness.Eval("ObjectIsValid(kept)"), "false");
}

TEST_F(CursorEvents, ScriptReferencesToACursorDieWithIt)
{
    AddSprite("a", 100, 100, 100, 100);
    nSharedPtr<nUICursor> pushed(new nUICursor(9));
    std::swap(cursor, pushed);
    Push(150, 150, false); // the push names the scene's VM to the cursor
    std::swap(cursor, pushed);
    EXPECT_EQ(Log(), "a Enter");
    ASSERT_TRUE(harness.vm->SetSlot("keptCursor",
                                    nScriptValue(static_cast<nSharedObject*>(pushed.Get()), objectTypeUICursor),
                                    nullptr));
    EXPECT_EQ(harness.Eval("ObjectIsValid(keptCursor)"), "true");
    pushed = nullptr;
    EXPECT_EQ(harness.Eval("ObjectIsValid(keptCursor)"), "false");
    // The sprite it held is released with it, and the scene's own cursor
    // still works.
    Push(150, 150, false);
    EXPECT_EQ(Log(), "a Enter");
}

TEST_F(CursorEvents, LockedItemTakesEveryCursor)
{
    nUISprite* a = AddSprite("a", 10, 10, 10, 10);
    AddSprite("b", 100, 100, 100, 100);
    scene->SetLockedItem(a);
    Push(150, 150, false);
    EXPECT_EQ(Log(), "a Enter");
    Push(150, 150, true);
    EXPECT_EQ(Log(), "a Down");
    // Deleting the locked item unlocks the scene.
    scene->DeleteItem(a);
    items.erase("a");
    Push(150, 150, false);
    EXPECT_EQ(Log(), "b Enter") << "the deleted sprite is out of the scene: no Up, Hit or Leave for it";
    EXPECT_EQ(scene->GetLockedItem(), nullptr);
}

// A window 200 x 100 at (100, 100): a background widget over the whole
// client area, a button painted over it, and a container holding a nested
// widget. Ids: base 1, background 2, button 3, container 4, nested 5.
class WindowCursorEvents : public CursorEvents
{
protected:
    void SetUp() override
    {
        CursorEvents::SetUp();
        const tVector2<float> at(100, 100), extent(200, 100);
        window = new nUIWindow("win", &at, &extent);
        HandleAll(window->handlers, "win");
        scene->AddItem(window);
        items["win"] = window;
        nContainerWidget* base = new nContainerWidget(1);
        nWidget* background = new nWidget(2);
        nWidget* button = new nWidget(3);
        nContainerWidget* box = new nContainerWidget(4);
        nWidget* nested = new nWidget(5);
        ASSERT_TRUE(base->AddWidget(background, nRect(0, 0, 200, 100)));
        ASSERT_TRUE(base->AddWidget(button, nRect(10, 10, 60, 40)));
        ASSERT_TRUE(base->AddWidget(box, nRect(100, 10, 190, 90)));
        ASSERT_TRUE(box->AddWidget(nested, nRect(10, 10, 40, 40)));
        window->SetBaseWidget(base);
        window->Paint(); // gives the widgets their rectangles
        widgets = {base, background, button, box, nested};
    }

    nUIWindow* window = nullptr;
    std::vector<nWidget*> widgets; // borrowed: the window's tree holds them
};

TEST_F(WindowCursorEvents, WidgetsBubbleToParentsAndTheWindow)
{
    // Only the nested widget's container and the background handle Down.
    widgets[3]->handlers.SetEventHandler(EventCursorDown, Handler("box"), nullptr);
    widgets[1]->handlers.SetEventHandler(EventCursorDown, Handler("background"), nullptr);
    widgets[2]->handlers.SetEventHandler(EventCursorEnter, Handler("button"), nullptr);
    widgets[2]->handlers.SetEventHandler(EventCursorLeave, Handler("button"), nullptr);
    RunPushes({
        // The button lies on the background, added after it: it is reachable.
        {130, 130, false, "button Enter w3|win Enter w3"},
        // No handler on the button or the base: the window's own runs.
        {130, 130, true, "win Down w3"},
        {130, 130, false, "win Up w3|win Hit w3"},
        // The nested widget has none: its container's runs and names the child.
        {215, 125, false, "button Leave w5"},
        {215, 125, true, "box Down w5"},
        {215, 125, false, "win Up w5|win Hit w5"},
        // The background itself.
        {190, 180, true, "background Down w2"},
    });

    // A script keeping the widget sees it deleted with its tree.
    harness.Run("keptWidget <- lastTable.widget;");
    EXPECT_EQ(harness.Eval("ObjectIsValid(keptWidget)"), "true");
    window->SetBaseWidget(nullptr);
    widgets.clear();
    cursor = new nUICursor(8); // the old one held the widget as well
    EXPECT_EQ(harness.Eval("ObjectIsValid(keptWidget)"), "false");
}

TEST_F(WindowCursorEvents, EnterAndLeaveOncePerWindowUnderTheCursor)
{
    HandleAll(widgets[2]->handlers, "button");
    HandleAll(widgets[4]->handlers, "nested");
    // A second window covering the first one's button, nearer the viewer.
    const tVector2<float> at(100, 100), extent(80, 80);
    nUIWindow* cover = new nUIWindow("cover", &at, &extent);
    cover->zOrder = 0.1f;
    scene->AddItem(cover);
    RunPushes({
        {215, 125, false, "nested Enter w5|win Enter w5"},
        {216, 126, false, "nested Move w5"},
        {130, 130, false, "nested Leave|win Leave"}, // under the cover now: the button is not entered
        {215, 125, false, "nested Enter w5|win Enter w5"},
    });
    cover->SetVisible(false);
    Push(130, 130, false);
    EXPECT_EQ(Log(), "button Enter w3|nested Leave w3");
}

TEST_F(WindowCursorEvents, FlippedAndRotatedWindowsMirrorTheirWidgets)
{
    widgets[2]->handlers.SetEventHandler(EventCursorDown, Handler("button"), nullptr);
    window->flags |= nUISprite::FlagFlipU; // the button shows at x 140..190 of the window
    Push(130, 195, true);                  // the background: the button shows mirrored, far right
    EXPECT_EQ(Log(), "win Down w2|win Enter w2");
    Push(260, 130, false);
    Push(260, 130, true);
    EXPECT_EQ(Log(), "win Up w3|button Down w3");
    Push(260, 130, false);
    Log();

    window->flags &= ~uint32_t(nUISprite::FlagFlipU);
    window->pivot = tVector2<float>(100, 50);
    window->position = tVector2<float>(200, 150);
    window->angle = kPi; // upside down about its centre: the button at x 240..290, y 160..190
    Push(260, 170, true);
    EXPECT_EQ(Log(), "button Down w3|win Move w3");
}

TEST_F(WindowCursorEvents, InsensitiveHandlersPassTheEventOn)
{
    widgets[2]->handlers.SetEventHandler(EventCursorDown, Handler("button"), nullptr);
    widgets[2]->handlers.sensitive = 0;
    Push(130, 130, true);
    EXPECT_EQ(Log(), "win Down w3|win Enter w3");
}

TEST_F(WindowCursorEvents, FailingHandlersAreReported)
{
    // Called with two arguments, it takes none: the call fails, and the
    // failure stops the VM, so nothing after it runs.
    harness.Run("__bad <- function() {}");
    widgets[2]->handlers.SetEventHandler(EventCursorDown, harness.vm->GetObject("__bad", nullptr), nullptr);
    Push(130, 130, true);
    EXPECT_EQ(harness.log.Count("[!] Event handler (1) call failed. The handler parameters should be (event, table)."),
              1);
    EXPECT_EQ(Log(), "");
}

TEST_F(CursorEvents, HandlersMayDeleteTheirTargetsAndTheScene)
{
    AddSprite("a", 0, 0, 100, 100);
    AddSprite("b", 200, 0, 100, 100);

    // Down deletes the sprite: nothing more reaches it, Enter included.
    items["a"]->GetEventHandlers()->SetEventHandler(
        EventCursorDown, Handler("", "::log.append(\"a gone\"); deleteItem(\"a\");"), nullptr);
    Push(50, 50, true);
    EXPECT_EQ(Log(), "a gone");
    Push(50, 50, false);
    EXPECT_EQ(Log(), "") << "no Up or Hit for a sprite that left the scene";

    // A handler replacing its own entry runs to its end; the next event
    // gets the new handler.
    items["b"]->GetEventHandlers()->SetEventHandler(
        EventCursorEnter, Handler("", "replaceHandler(\"b\", 4); ::log.append(\"b first\");"), nullptr);
    Push(250, 50, false);
    Push(50, 50, false);
    Push(250, 50, false);
    EXPECT_EQ(Log(), "b first|b Leave|replaced Enter");

    // Pushing again from a handler is refused with a line.
    items["b"]->GetEventHandlers()->SetEventHandler(EventCursorMove,
                                                    Handler("", "::log.append(\"again \" + pushAgain());"), nullptr);
    Push(251, 50, false);
    EXPECT_EQ(Log(), "again false");
    EXPECT_TRUE(harness.log.Has("[*] Cursor state refused"));

    // The last outside reference to the scene dropped inside a handler.
    items["b"]->GetEventHandlers()->SetEventHandler(EventCursorMove,
                                                    Handler("", "dropScene(); ::log.append(\"dropped\");"), nullptr);
    nUIScene* raw = scene.Get();
    cursor->current.x = 252;
    cursor->current.y = 50;
    EXPECT_TRUE(raw->SetCursorState(cursor.Get()));
    EXPECT_EQ(Log(), "dropped");
    EXPECT_FALSE(scene.IsValid());
}

TEST_F(WindowCursorEvents, WidgetHandlersMayDropTheirTree)
{
    // The button's Down drops the whole tree and fails: the bubbling goes
    // on from what the button's parent is now (none), never into the
    // released tree.
    widgets[2]->handlers.SetEventHandler(
        EventCursorDown, Handler("", "dropBaseWidget(\"win\"); ::log.append(\"dropped\"); throw \"failed\";"), nullptr);
    widgets[0]->handlers.SetEventHandler(EventCursorDown, Handler("base"), nullptr);
    widgets[2]->handlers.SetEventHandler(EventCursorEnter, Handler("button"), nullptr);
    widgets.clear();
    Push(130, 130, true);
    EXPECT_EQ(Log(), "dropped");
    EXPECT_TRUE(harness.log.Has("[!] Event handler (1) call failed."));
    harness.vm->SetState(nScriptVM::StateNormal);
    // The release goes to the window: the pressed widget left its tree.
    Push(130, 130, false);
    EXPECT_EQ(Log(), "win Up|win Hit");

    // The window deleting itself on Up: no Hit follows.
    window->handlers.SetEventHandler(EventCursorUp, Handler("", "deleteItem(\"win\"); ::log.append(\"deleted\");"),
                                     nullptr);
    Push(130, 130, true);
    Push(130, 130, false);
    EXPECT_EQ(Log(), "win Down|deleted");
}

} // namespace

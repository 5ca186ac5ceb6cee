/*
 * Tests the script natives that create, cast, lay out, attach, delete and dispatch to UI widgets,
 * on a UIStage harness. Scripts build the widgets and hold them in named slots; s.Object reads the
 * native widget back so its fields can be checked after each call. New widgets are held by the
 * scene until they are attached to a sizer, a container or a window. Deleting a widget, or
 * clearing the scene, turns the script references into the Deleted type. Several tests press a
 * cursor with UISetCursorState after a window Paint and read a script log to see which handlers
 * ran, in what order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/CapturedLog.h"
#include "UINativesStage.h"
#include "core/nWeakPtr.h"
#include "ui/nContainerWidget.h"
#include "ui/nDrawableWidget.h"
#include "ui/nSizerWidget.h"
#include "ui/nTextWidget.h"

using zztest::UIStage;

namespace {

TEST(UIWidgetNatives, CreatorsMakeEachKindWithItsDefaults)
{
    UIStage s;
    // The 2.9 id is truncated to 2, as the table below expects. UIAddCheckWidget is the one
    // creator here that returns a null reference.
    ASSERT_TRUE(s.h.Run("hs <- UIAddHorizontalSizerWidget(ui, 1); vs <- UIAddVerticalSizerWidget(ui, 2.9);"
                        "co <- UIAddContainerWidget(ui, 3); sp <- UIAddSpacerWidget(ui, 4);"
                        "bm <- UIAddBitmapWidget(ui, 5); cv <- UIAddCanvasWidget(ui, 6, 16, 8);"
                        "tx <- UIAddTextWidget(ui, 7, \"hi\", font); ck <- UIAddCheckWidget(ui, 8, \"a\", \"b\", true);"))
        << (s.h.events.empty() ? "" : s.h.events.back());
    // One row per creator: script slot, expected script type code, native kind and id.
    struct Made
    {
        const char* slot;
        int32_t type;
        nWidget::Kind kind;
        int32_t id;
    };
    // The check widget has no row because its slot holds a null reference.
    const std::vector<Made> made = {
        {"hs", objectTypeSizerWidget, nWidget::KindHSizer, 1},
        {"vs", objectTypeSizerWidget, nWidget::KindVSizer, 2},
        {"co", objectTypeContainerWidget, nWidget::KindContainer, 3},
        {"sp", objectTypeSpacerWidget, nWidget::KindSpacer, 4},
        {"bm", objectTypeBitmapWidget, nWidget::KindBitmap, 5},
        {"cv", objectTypeCanvasWidget, nWidget::KindCanvas, 6},
        {"tx", objectTypeTextWidget, nWidget::KindText, 7},
    };
    for (const Made& m : made)
    {
        SCOPED_TRACE(m.slot);
        EXPECT_EQ(s.h.Eval(std::string(m.slot) + ".type()"), std::to_string(m.type));
        // CastToWidget gives the generic widget reference that s.Object reads as objectTypeWidget.
        ASSERT_TRUE(s.h.Run(std::string("as_widget <- CastToWidget(") + m.slot + ");"));
        nWidget* widget = s.Object<objectTypeWidget>("as_widget");
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->GetKind(), m.kind);
        EXPECT_EQ(widget->GetId(), m.id);
    }
    // With a null scene, the spacer, horizontal sizer and container creators return typed nulls,
    // while the bitmap and canvas creators are refused. A fresh text widget's rectangle is all
    // zeros.
    zztest::RunCases(s.h, {
        {"T(ck)", "23 null"},
        {"WidgetIsHidden(hs)", "false"},
        {"R(WidgetGetRect(tx))", "0,0,0,0"},
        {"ObjectIsSame(CastToWidget(cv), cv)", "true"},
        {"CastToWidget(cv).type()", "16"},
        {"T(UIAddSpacerWidget(uinull, 1))", "19 null"},
        {"T(UIAddHorizontalSizerWidget(uinull, 1))", "17 null"},
        {"T(UIAddContainerWidget(uinull, 1))", "18 null"},
        {"UIAddBitmapWidget(uinull, 1)", "error: Object is null"},
        {"UIAddCanvasWidget(uinull, 1, 2, 2)", "error: Object is null"},
        {"UIAddTextWidget(ui, 1, \"t\", fontnull)", "error: Object is null"},
        {"CanvasWidgetLock(cv).type()", "24"},
    });
    // Each new widget is held by the scene until attached.
    EXPECT_EQ(s.ui->GetHeldWidgetCount(), 7);
}

TEST(UIWidgetNatives, WidgetArgumentsAreTestedByTheirOwnRule)
{
    // txnull ends as the null text reference of a never-made check widget, so it has the text type
    // with no object behind it.
    UIStage s;
    ASSERT_TRUE(s.h.Run("tx <- UIAddTextWidget(ui, 7, \"hi\", font); bm <- UIAddBitmapWidget(ui, 5);"
                        "txnull <- WidgetToText(CastToWidget(tx)); txnull = CheckWidgetGetText(UIAddCheckWidget(ui, 1, \"\", \"\", false));"));
    // Non-widgets are refused as "not a widget" and a null widget as "Widget is null"; the handler
    // setters use "Null widget" for both. WidgetToBitmap accepts only the generic widget type, so
    // a typed bitmap reference is refused before the cast.
    zztest::RunCases(s.h, {
        {"WidgetIsHidden(pic)", "error: Object is not a widget"},
        {"WidgetIsHidden(NullWindow)", "error: Object is not a widget"},
        {"WidgetIsHidden(txnull)", "error: Widget is null"},
        {"WidgetSetEventHandler(pic, 1, function(e, t) {})", "error: Null widget"},
        {"WidgetSetEventHandler(txnull, 1, function(e, t) {})", "error: Null widget"},
        {"WidgetSetEventHandlerWithContext(Vector(), 1, null, function(e, t) {})", "error: Null widget"},
        {"WidgetToBitmap(CastToWidget(tx))", "error: Invalid widget cast."},
        {"WidgetToBitmap(bm)", "error: Native reference to 'Widget' expected, got 'BitmapWidget'"},
        {"ObjectIsSame(WidgetToBitmap(CastToWidget(bm)), bm)", "true"},
        {"WidgetToText(CastToWidget(bm))", "error: Invalid widget cast."},
        {"WidgetToText(CastToWidget(tx)).type()", "21"},
        {"WidgetToCheck(CastToWidget(tx))", "error: Invalid widget cast."},
        {"T(WidgetToCheck(WindowGetChild(UIAddNamedWindow(ui, \"w\", 0, 0, 8, 8), 1)))", "23 null"},
        {"T(WidgetToText(WindowGetChild(UIAddNamedWindow(ui, \"w\", 0, 0, 8, 8), 1)))", "21 null"},
    });
}

// Reads the defaults a new sizer and spacer are given, then checks that each layout setter reaches
// the native fields.
TEST(UIWidgetNatives, LayoutSettersReachTheWidget)
{
    UIStage s;
    ASSERT_TRUE(s.h.Run("hs <- UIAddHorizontalSizerWidget(ui, 1); sp <- UIAddSpacerWidget(ui, 2);"));
    nWidget* sizer = s.Object<objectTypeSizerWidget>("hs");
    nWidget* spacer = s.Object<objectTypeSpacerWidget>("sp");
    ASSERT_TRUE(sizer && spacer);
    EXPECT_EQ(sizer->hAlign, WidgetAlignMiddle);
    EXPECT_EQ(sizer->borderLeft, 2.0f);
    EXPECT_EQ(sizer->weightX, 1.0f);
    EXPECT_EQ(spacer->weightX, 0.5f);
    // 2.9 is truncated to 2. A border set on a null sizer is silently ignored, so the Run still
    // succeeds. The vertical alignment 5.5 ends as WidgetAlignBottom.
    ASSERT_TRUE(s.h.Run("SizerSetBorderSize(hs, 1, 2.9, 3, 4); SizerSetDrawDelimiter(hs, true);"
                        "SizerSetBorderSize(UIAddHorizontalSizerWidget(uinull, 1), 9, 9, 9, 9);"
                        "WidgetSetHAlign(sp, WidgetAlignRight); WidgetSetVAlign(sp, 5.5);"
                        "WidgetSetFormattingSize(sp, 3, 0.25); WidgetSetSensitive(sp, false);"));
    EXPECT_EQ(sizer->borderLeft, 1.0f);
    EXPECT_EQ(sizer->borderTop, 2.0f);
    EXPECT_EQ(sizer->borderRight, 3.0f);
    EXPECT_EQ(sizer->borderBottom, 4.0f);
    EXPECT_EQ(spacer->hAlign, WidgetAlignRight);
    EXPECT_EQ(spacer->vAlign, WidgetAlignBottom);
    // The formatting size writes the two weights, 3 and 0.25.
    EXPECT_EQ(spacer->weightX, 3.0f);
    EXPECT_EQ(spacer->weightY, 0.25f);
    EXPECT_EQ(spacer->handlers.sensitive, 0);
    // Clears the changed mark so that only the next calls can set it.
    spacer->ClearChanged();
    ASSERT_TRUE(s.h.Run("WidgetSetHidden(sp, false);"));
    // Hiding state is marked changed only when it really changes; showing a shown widget leaves no
    // mark.
    EXPECT_FALSE(spacer->IsChanged());
    ASSERT_TRUE(s.h.Run("WidgetSetHidden(sp, true);"));
    EXPECT_TRUE(spacer->IsChanged());
    EXPECT_EQ(s.h.Eval("WidgetIsHidden(sp)"), "true");
}

// A widget keeps one parent and one cell: moving it out of a container
// takes its cell away, adding it again moves its cell.
TEST(UIWidgetNatives, SizersAndContainersHoldTheirChildrenOnce)
{
    // The cell keeps the fractional inputs until the end: x0 = 10 and y0 = 20, while x1 truncates
    // 10.6 + 30.5 = 41.1 to 41 and y1 truncates 20.2 + 40.9 = 61.1 to 61.
    UIStage s;
    ASSERT_TRUE(s.h.Run("co <- UIAddContainerWidget(ui, 1); vs <- UIAddVerticalSizerWidget(ui, 2);"
                        "tx <- UIAddTextWidget(ui, 3, \"t\", font);"
                        "back <- ContainerAddWidget(co, tx, 10.6, 20.2, 30.5, 40.9);"));
    auto* container = static_cast<nContainerWidget*>(s.Object<objectTypeContainerWidget>("co"));
    nWidget* text = s.Object<objectTypeTextWidget>("tx");
    ASSERT_TRUE(container && text);
    EXPECT_EQ(s.h.Eval("back.type()"), "21");
    nContainerCell* cell = container->FindCell(text);
    ASSERT_NE(cell, nullptr);
    // The returned "back" is the added widget with its text type code 21.
    EXPECT_EQ((std::vector<int32_t>{cell->x0, cell->y0, cell->x1, cell->y1}), (std::vector<int32_t>{10, 20, 41, 61}));
    // Moving keeps the cell's 31x41 size: 5 + 31 = 36 and -2 + 41 = 39.
    EXPECT_EQ(s.h.Eval("ContainerWidgetSetPosition(co, tx, 5.5, -2)"), "null");
    EXPECT_EQ((std::vector<int32_t>{cell->x0, cell->y0, cell->x1, cell->y1}), (std::vector<int32_t>{5, -2, 36, 39}));
    // Adding the same widget again reuses its one cell and only resizes it, to x1 = 4.
    ASSERT_TRUE(s.h.Run("ContainerAddWidget(co, tx, 0, 0, 4, 4);"));
    EXPECT_EQ(container->GetChildren().size(), 1u);
    EXPECT_EQ(container->FindCell(text), cell);
    EXPECT_EQ(cell->x1, 4);
    // Adding tx to the sizer takes it out of the container, so positioning it there is refused
    // afterwards. Adding to a null sizer or container hands back the child's own type (18 for the
    // container). Adding a sizer to itself returns it unchanged with no parent.
    zztest::RunCases(s.h, {
        {"SizerAddWidget(vs, tx).type()", "21"},
        {"ContainerWidgetSetPosition(co, tx, 0, 0)", "error: Widget not in container"},
        {"ContainerWidgetSetPosition(UIAddContainerWidget(uinull, 1), tx, 0, 0)", "error: Object is null"},
        {"SizerAddWidget(UIAddHorizontalSizerWidget(uinull, 1), co).type()", "18"},
        {"T(ContainerAddWidget(UIAddContainerWidget(uinull, 1), co, 0, 0, 1, 1))", "18"},
        // A loop is refused, the tree kept.
        {"SizerAddWidget(vs, vs).type()", "17"},
    });
    EXPECT_EQ(container->FindCell(text), nullptr);
    EXPECT_TRUE(container->GetChildren().empty());
    // The tree after the cases: tx hangs under the sizer, and the refused self-add gave the sizer
    // no parent.
    EXPECT_EQ(text->GetParent(), s.Object<objectTypeSizerWidget>("vs"));
    EXPECT_EQ(s.Object<objectTypeSizerWidget>("vs")->GetParent(), nullptr);
}

// New widgets are held by their scene until first attached; a widget
// never attached goes when the scene clears.
TEST(UIWidgetNatives, UnattachedWidgetsAreFreedAtClear)
{
    // Only "lone" is still held by the scene: "kid" is attached to the sizer, and the sizer is the
    // window's base widget.
    UIStage s;
    ASSERT_TRUE(s.h.Run("lone <- UIAddSpacerWidget(ui, 1); vs <- UIAddVerticalSizerWidget(ui, 2);"
                        "kid <- UIAddSpacerWidget(ui, 3); SizerAddWidget(vs, kid);"
                        "win <- UIAddNamedWindow(ui, \"w\", 0, 0, 32, 32); WindowSetBaseWidget(win, vs);"));
    nWeakPtr<nWidget> lone(s.Object<objectTypeSpacerWidget>("lone"));
    nWeakPtr<nWidget> sizer(s.Object<objectTypeSizerWidget>("vs"));
    EXPECT_EQ(s.ui->GetHeldWidgetCount(), 1);
    // The window finds a widget by id anywhere below its base; id 3 is "kid".
    EXPECT_EQ(s.h.Eval("WindowGetChild(win, 3).type()"), "16");
    EXPECT_EQ(s.h.Eval("ObjectIsSame(WindowGetChild(win, 3), kid)"), "true");
    // Clearing frees both the never-attached widget and the window's tree.
    s.ui->Clear();
    EXPECT_FALSE(lone.IsAlive());
    EXPECT_FALSE(sizer.IsAlive());
    // Natives refuse the freed widget's reference, whose type now reads as Deleted.
    EXPECT_EQ(s.h.Eval("WidgetIsHidden(lone)"), "error: Object is not a widget");
    EXPECT_EQ(s.h.Eval("lone.type()"), std::to_string(objectTypeDeleted));
    EXPECT_EQ(s.h.Eval("SizerSetBorderSize(vs, 1, 1, 1, 1)"),
              "error: Native reference to 'SizerWidget' expected, got 'Deleted'");
}

// Deleting a widget detaches it from its parent, its cell, the window it is
// base of and the scene's hold, and kills its references; a cursor that
// holds it keeps it alive until it lets go.
TEST(UIWidgetNatives, DeletedWidgetsLeaveEveryHolder)
{
    // "a" sits in the container that is the window's base, "b" in a sizer, and "lone" is
    // unattached, so the deletions cover each kind of holder.
    UIStage s;
    ASSERT_TRUE(s.h.Run("co <- UIAddContainerWidget(ui, 1); a <- UIAddSpacerWidget(ui, 2); b <- UIAddSpacerWidget(ui, 3);"
                        "ContainerAddWidget(co, a, 0, 0, 8, 8); lone <- UIAddBitmapWidget(ui, 4);"
                        "win <- UIAddNamedWindow(ui, \"w\", 0, 0, 32, 32); WindowSetBaseWidget(win, co);"
                        "vs <- UIAddVerticalSizerWidget(ui, 5); SizerAddWidget(vs, b);"));
    auto* container = static_cast<nContainerWidget*>(s.Object<objectTypeContainerWidget>("co"));
    nWeakPtr<nWidget> a(s.Object<objectTypeSpacerWidget>("a"));
    nWeakPtr<nWidget> b(s.Object<objectTypeSpacerWidget>("b"));
    nWeakPtr<nWidget> lone(s.Object<objectTypeBitmapWidget>("lone"));
    nWeakPtr<nWidget> root(container);
    ASSERT_TRUE(s.h.Run("UIDeleteWidget(ui, a); UIDeleteWidget(ui, b); UIDeleteWidget(ui, lone);"));
    EXPECT_FALSE(a.IsAlive());
    EXPECT_FALSE(b.IsAlive());
    EXPECT_FALSE(lone.IsAlive());
    // The weak pointer is already dead, and its raw pointer is used only to search for a leftover
    // cell.
    EXPECT_EQ(container->FindCell(a.GetRaw()), nullptr);
    EXPECT_TRUE(container->GetChildren().empty());
    EXPECT_EQ(s.h.Eval("WidgetIsHidden(a)"), "error: Object is not a widget");
    // Deleting an already deleted widget is refused like any other non-widget.
    EXPECT_EQ(s.h.Eval("UIDeleteWidget(ui, a)"), "error: Object is not a widget");

    // The base: the window lets go, the cursor over it keeps it until it moves off.
    ASSERT_TRUE(s.h.Run("c <- UICreateCursor(1); UISetCursorState(ui, c, 10, 10, false);"));
    nUICursor* cursor = s.Object<objectTypeUICursor>("c");
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(cursor->current.widget.Get(), container);
    ASSERT_TRUE(s.h.Run("UIDeleteWidget(ui, co);"));
    EXPECT_EQ(s.Window("win")->GetBaseWidget(), nullptr);
    // The cursor's hold keeps the deleted container alive, even though its script reference
    // already reads as Deleted.
    EXPECT_TRUE(root.IsAlive());
    EXPECT_EQ(s.h.Eval("co.type()"), std::to_string(objectTypeDeleted));
    // The container is freed only after the cursor has been moved off it.
    ASSERT_TRUE(s.h.Run("UISetCursorState(ui, c, 500, 500, false); UISetCursorState(ui, c, 600, 600, false);"));
    EXPECT_FALSE(root.IsAlive());
}

// Handlers record what they are given; one deletes its own widget, another
// pushes the cursor again, which the scene refuses while it dispatches.
TEST(UIWidgetNatives, ScriptBuiltWindowsDispatchToTheirWidgetsHandlers)
{
    // The window is 100x100 with a vertical sizer holding two spacers, so y = 25 hits "top" and y
    // = 75 hits "bottom". The window's own handler never logs, because each press was taken by a
    // widget handler first.
    UIStage s;
    CapturedLog log;
    ASSERT_TRUE(s.h.Run(R"(
        log <- [];
        win <- UIAddNamedWindow(ui, "w", 0, 0, 100, 100);
        vs <- UIAddVerticalSizerWidget(ui, 1);
        top <- UIAddSpacerWidget(ui, 2);
        bottom <- UIAddSpacerWidget(ui, 3);
        SizerAddWidget(vs, top); SizerAddWidget(vs, bottom);
        WindowSetBaseWidget(win, vs);
        WindowSetEventHandler(win, EventCursorDown, function(e, t) { ::log.append("win " + e); });
        WidgetSetEventHandlerWithContext(top, EventCursorDown, {tag = "top"}, function(e, t) {
            ::log.append(tag + " " + e + " " + t.id + " " + ObjectIsSame(t.widget, ::top));
            UIDeleteWidget(::ui, ::top);
        });
        WidgetSetEventHandler(bottom, EventCursorDown, function(e, t) {
            ::log.append("bottom " + e);
            UISetCursorState(::ui, ::c, 50, 75, false);
        });
        c <- UICreateCursor(1);
        WindowRenderSetup(win, rf);
    )"));
    // Painting lays out the widgets; before it, a new widget's rectangle reads all zeros.
    s.Window("win")->Paint();
    ASSERT_TRUE(s.h.Run("UISetCursorState(ui, c, 50, 25, true); UISetCursorState(ui, c, 50, 25, false);"
                        "UISetCursorState(ui, c, 50, 75, true);"));
    // "top 1 2 true" is the context tag, the event, the id 2 from t and the widget check. "bottom
    // 1" follows, and the nested cursor push from bottom's handler is refused, as the log line
    // below shows.
    EXPECT_EQ(s.h.Eval("log.reduce(@(a, b) a + \"|\" + b)"), "top 1 2 true|bottom 1");
    EXPECT_NE(log.All().find("[*] Cursor state refused"), std::string::npos);
    EXPECT_EQ(s.h.Eval("top.type()"), std::to_string(objectTypeDeleted));
    // The sizer now holds only the bottom spacer.
    EXPECT_EQ(s.Object<objectTypeSizerWidget>("vs")->GetChildren().size(), 1u);
}

// An insensitive widget lets its events go on to its parents and window.
TEST(UIWidgetNatives, InsensitiveWidgetsPassTheirEventsOn)
{
    // Checks that the window's handler runs only once the widget above it stops taking events.
    UIStage s;
    ASSERT_TRUE(s.h.Run(R"(
        log <- [];
        win <- UIAddNamedWindow(ui, "w", 0, 0, 100, 100);
        pad <- UIAddSpacerWidget(ui, 1);
        WindowSetBaseWidget(win, pad);
        WindowSetEventHandler(win, EventCursorDown, function(e, t) { ::log.append("window"); });
        WidgetSetEventHandler(pad, EventCursorDown, function(e, t) { ::log.append("pad"); });
        c <- UICreateCursor(1);
    )"));
    s.Window("win")->Paint();
    ASSERT_TRUE(s.h.Run("UISetCursorState(ui, c, 50, 50, true); UISetCursorState(ui, c, 50, 50, false);"
                        "WidgetSetSensitive(pad, false); UISetCursorState(ui, c, 50, 50, true);"));
    // The first press is taken by "pad" alone. After WidgetSetSensitive(pad, false), the same
    // press reaches the window, giving "pad|window".
    EXPECT_EQ(s.h.Eval("log.reduce(@(a, b) a + \"|\" + b)"), "pad|window");
}

// A running handler replaces itself, re-bases its window, deletes the base
// it runs on and then every item of the scene; the dispatch holds what it
// still walks, so the push ends cleanly.
TEST(UIWidgetNatives, HandlersMayTearDownWhatTheyRunOn)
{
    // The handler replaces itself, moves the window's base to another widget, deletes its own
    // widget and then every scene item, all in one press.
    UIStage s;
    ASSERT_TRUE(s.h.Run(R"(
        log <- [];
        win <- UIAddNamedWindow(ui, "w", 0, 0, 100, 100);
        root <- UIAddSpacerWidget(ui, 1);
        other <- UIAddSpacerWidget(ui, 2);
        WindowSetBaseWidget(win, root);
        WidgetSetEventHandler(root, EventCursorDown, function(e, t) {
            ::log.append("first");
            WidgetSetEventHandler(::root, EventCursorDown, function(e, t) { ::log.append("second"); });
            WindowSetBaseWidget(::win, ::other);
            UIDeleteWidget(::ui, ::root);
            UIDeleteAllItems(::ui);
        });
        WindowSetEventHandler(win, EventCursorDown, function(e, t) { ::log.append("window"); });
        c <- UICreateCursor(1);
    )"));
    s.Window("win")->Paint();
    ASSERT_TRUE(s.h.Run("UISetCursorState(ui, c, 50, 50, true);"));
    // Only "first" is logged: the window handler is not reached for this press, and the
    // replacement handler never runs.
    EXPECT_EQ(s.h.Eval("log.reduce(@(a, b) a + \"|\" + b)"), "first");
    EXPECT_EQ(s.ui->GetItemCount(), 0);
    EXPECT_EQ(s.h.Eval("root.type()"), std::to_string(objectTypeDeleted));
    // Later cursor moves over the emptied scene call no handler, so the log stays at one entry.
    ASSERT_TRUE(s.h.Run("UISetCursorState(ui, c, 60, 60, false); UISetCursorState(ui, c, 500, 500, false);"));
    EXPECT_EQ(s.h.Eval("log.len()"), "1");
    // The cursor held the window it was over; it goes with the cursor.
    ASSERT_TRUE(s.h.Run("c = null;"));
    // Dropping the script's cursor releases the window, so its reference turns Deleted.
    EXPECT_EQ(s.h.Eval("win.type()"), std::to_string(objectTypeDeleted));
}

TEST(UIWidgetNatives, TextSettersChangeTheWidgetsParameters)
{
    UIStage s;
    ASSERT_TRUE(s.h.Run("tx <- UIAddTextWidget(ui, 1, \"hi\", font);"));
    auto* text = static_cast<nTextWidget*>(s.Object<objectTypeTextWidget>("tx"));
    ASSERT_NE(text, nullptr);
    // 128.7 is truncated to 128. Setting only the size leaves the font and the default left
    // alignment in place.
    ASSERT_TRUE(s.h.Run("TextSetColor(tx, 255, 128.7, 0, 255); TextSetText(tx, \"bye\");"
                        "TextSetParameters(tx, {size = 24});"));
    const nTextParameters& p = text->GetParameters();
    EXPECT_EQ((std::vector<int32_t>{p.red, p.green, p.blue, p.alpha}), (std::vector<int32_t>{255, 128, 0, 255}));
    EXPECT_EQ(p.size, 24);
    EXPECT_EQ(p.font.Get(), s.font);
    EXPECT_EQ(p.alignment, TextAlignLeft);
    EXPECT_STREQ(text->GetText().GetText(), "bye");
    // The packed color puts red in the highest byte, so 0x11223344 gives 0x11, 0x22, 0x33, 0x44.
    // "line" selects TextFormatStandard, and the size of 24 not given here is kept.
    ASSERT_TRUE(s.h.Run("TextSetParameters(tx, {align = \"center\", format = \"line\", color = 0x11223344});"));
    EXPECT_EQ(p.alignment, TextAlignCenter);
    EXPECT_EQ(p.format, TextFormatStandard);
    EXPECT_EQ((std::vector<int32_t>{p.red, p.green, p.blue, p.alpha}), (std::vector<int32_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(p.size, 24);

    // Alignment and format refresh only when they change; the size always.
    text->ClearChanged();
    // Both values equal the current ones, so no change is marked.
    ASSERT_TRUE(s.h.Run("TextSetAlignment(tx, TextAlignCenter); TextSetFormat(tx, TextFormatStandard);"));
    EXPECT_FALSE(text->IsChanged());
    ASSERT_TRUE(s.h.Run("TextSetAlignment(tx, TextAlignJustify);"));
    EXPECT_TRUE(text->IsChanged());
    EXPECT_EQ(p.alignment, TextAlignJustify);
    ASSERT_TRUE(s.h.Run("TextSetFormat(tx, TextFormatColumn);"));
    EXPECT_EQ(p.format, TextFormatColumn);

    // The stored size is as given; the face gets it scaled and clamped.
    struct SizeCase
    {
        const char* size;
        float scale;
        int32_t stored;
        int face;
    };
    // The stored size is as given; the face gets size times scale clamped to 1..1024. For example,
    // 20 x 1.5 gives 30; 0 and -5 give 1; 1000000 gives 1024; a NaN scale gives 1; a 1e30 scale
    // gives 1024.
    const std::vector<SizeCase> sizes = {
        {"20", 1.5f, 20, 30}, {"0", 1.0f, 0, 1}, {"-5", 1.0f, -5, 1}, {"1000000", 1.0f, 1000000, 1024},
        {"16", std::nanf(""), 16, 1}, {"16", 1e30f, 16, 1024},
    };
    for (const SizeCase& c : sizes)
    {
        s.font->sizeScale = c.scale;
        text->ClearChanged();
        ASSERT_EQ(s.h.Eval(std::string("TextSetSize(tx, ") + c.size + ")"), "null");
        EXPECT_EQ(p.size, c.stored) << c.size;
        EXPECT_EQ(s.font->GetFont()->GetPixelSize(), c.face) << c.size << " x " << c.scale;
        // Every size set marks a change, even when the face size comes out the same.
        EXPECT_TRUE(text->IsChanged());
    }
    // A never-made check widget gives a null text reference.
    ASSERT_TRUE(s.h.Run("txnull <- CheckWidgetGetText(UIAddCheckWidget(ui, 1, \"\", \"\", false));"));
    // Text and parameter setters refuse the null text, while the size, color, alignment and format
    // setters ignore it quietly.
    zztest::RunCases(s.h, {
        {"TextSetText(txnull, \"x\")", "error: Object is null"},
        {"TextSetParameters(txnull, {})", "error: Object is null"},
        {"TextSetSize(txnull, 3)", "null"},
        {"TextSetColor(txnull, 1, 2, 3, 4)", "null"},
        {"TextSetAlignment(txnull, 1)", "null"},
        {"TextSetFormat(txnull, 1)", "null"},
    });
}

TEST(UIWidgetNatives, CheckWidgetsAreNeverMade)
{
    // UIAddCheckWidget returns a null reference. Getters return false or null, setters quietly do
    // nothing, and only the label font setter is refused.
    UIStage s;
    ASSERT_TRUE(s.h.Run("ck <- UIAddCheckWidget(ui, 1, \"label\", \"text\", true);"));
    zztest::RunCases(s.h, {
        {"T(ck)", "23 null"},
        {"CheckWidgetGetState(ck)", "false"},
        {"T(CheckWidgetGetText(ck))", "21 null"},
        {"CheckWidgetSetLabel(ck, \"x\")", "null"},
        {"CheckWidgetSetLabelSize(ck, 12)", "null"},
        {"CheckWidgetSetState(ck, true)", "null"},
        {"CheckWidgetGetState(ck)", "false"},
        {"CheckWidgetSetLabelFont(ck, font)", "error: Object is null"},
    });
}

TEST(UIWidgetNatives, CanvasAndBitmapPicturesReachTheWindow)
{
    UIStage s;
    nSharedPtr<nPicture> grey(new nPicture());
    // A 4x2 RGB8 picture with every byte 200, so a converted pixel should read grey and opaque.
    ASSERT_TRUE(grey->Alloc(4, 2, nPictureFormat::RGB8));
    for (uint64_t i = 0; i < grey->GetByteSize(); ++i)
        grey->GetBuffer()[i] = 200;
    zztest::BindReference<objectTypePicture>(s.h, "rgb", grey.Get());
    // A zero background color and a left-top aligned bitmap leave the rest of the 16x16 window
    // empty.
    ASSERT_TRUE(s.h.Run("win <- UIAddNamedWindow(ui, \"w\", 0, 0, 16, 16); WindowSetBackgroundColor(win, 0);"
                        "bm <- UIAddBitmapWidget(ui, 1); BitmapSetPicture(bm, rgb); WidgetSetHAlign(bm, WidgetAlignLeft);"
                        "WidgetSetVAlign(bm, WidgetAlignTop); WindowSetBaseWidget(win, bm);"));
    EXPECT_EQ(static_cast<nBitmapWidget*>(s.Object<objectTypeBitmapWidget>("bm"))->GetPicture(), grey.Get());
    EXPECT_EQ(s.h.Eval("BitmapSetPicture(bm, picnull)"), "error: Object is null");
    nUIWindow* window = s.Window("win");
    window->Paint();
    // The 24-bit picture is painted from a converted copy: its pixels arrive
    // opaque and grey, and nothing past its buffer is read.
    const nPicture* painted = window->GetPicture();
    ASSERT_EQ(painted->GetFormat(), nPictureFormat::RGBA8);
    const uint8_t* first = painted->GetBuffer();
    EXPECT_EQ((std::vector<int>{first[0], first[1], first[2], first[3]}), (std::vector<int>{200, 200, 200, 255}));
    // Skips the bitmap's four pixels in the first row to the window's next pixel, which the zero
    // background leaves at alpha 0.
    const uint8_t* outside = first + 4 * 4;
    EXPECT_EQ(outside[3], 0);
    // After the paint, the bitmap's rectangle has the picture's 4x2 size.
    EXPECT_EQ(s.h.Eval("R(WidgetGetRect(bm))"), "0,0,4,2");
}

TEST(UIWidgetNatives, ArgumentsOfOtherKindsAndCountsAreRefusedBeforeTheNativeRuns)
{
    // For every manifest row under each listed name prefix, the zztest helper checks that
    // arguments of other kinds and counts are refused.
    UIStage s;
    for (const char* prefix : {"Sprite", "Window", "Widget", "Text", "Check", "Canvas", "Sizer", "Container", "Bitmap",
                               "CastToWidget", "SceneGetUI", "Texture"})
        for (const zztest::ManifestRow& row : zztest::ManifestRows(prefix))
            zztest::ExpectTypemaskRefusals(s.h, row, zztest::AnyOfLetter);
}

} // namespace

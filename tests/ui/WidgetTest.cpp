/*
 * Checks widget layout and drawing by laying widgets out into an RGBA8 picture, then reading back
 * rectangles, change flags and pixels. Sizers split their inner rectangle among children by
 * weight. Containers place children in cells measured from their own top-left. Bitmap widgets
 * align and alpha-blend a picture within their cell. Parent links set through SetParent or
 * AddWidget refuse cycles and chains deeper than nWidget::kMaxDepth, and log why; each test builds
 * its own tree and target.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../support/CapturedLog.h"
#include "resources/nPicture.h"
#include "ui/nContainerWidget.h"
#include "ui/nDrawableWidget.h"
#include "ui/nSizerWidget.h"

namespace {

// Returns a new w-by-h RGBA8 picture with every pixel set to the given colour, owned by the
// caller. The pixel count is widened to 64 bits so w * h cannot wrap before it becomes the loop
// bound.
nPicture* NewFilled(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    nPicture* picture = new nPicture();
    picture->Alloc(w, h, nPictureFormat::RGBA8);
    for (uint64_t i = 0; i < uint64_t(w) * h; ++i)
    {
        // Four bytes per pixel in r, g, b, a order; the tests later read byte 0 of a pixel as its
        // red value.
        uint8_t* p = picture->GetBuffer() + i * 4;
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    return picture;
}

TEST(Widget, HorizontalSizerSharesTheFullWidthAfterTheLeftBorder)
{
    nPicture target;
    target.Alloc(300, 100, nPictureFormat::RGBA8);
    nSharedPtr<nHSizerWidget> sizer(new nHSizerWidget(1));
    nSharedPtr<nWidget> a(new nWidget(2)), b(new nWidget(3));
    ASSERT_TRUE(a->SetParent(sizer));
    ASSERT_TRUE(b->SetParent(sizer));
    // The two equal-weight children each take 200 / 2 = 100 pixels of width, starting after the
    // left border of 2, so b runs from 102 to 202. Vertically, the top and bottom borders of 2
    // leave 2 to 48. A completed draw clears the sizer's change flag.
    sizer->Draw(target, nRect(0, 0, 200, 50));
    EXPECT_EQ(a->GetRect(), nRect(2, 2, 102, 48));
    EXPECT_EQ(b->GetRect(), nRect(102, 2, 202, 48));
    EXPECT_FALSE(sizer->IsChanged());

    // Unchanged: nothing repaints.
    b->Invalidate();
    // Invalidating one child is enough for the parent sizer to report a change once its layout is
    // updated.
    sizer->UpdateLayout();
    EXPECT_TRUE(sizer->IsChanged());

    // Vertical, weights 1 and 3, one hidden child taking no space.
    nSharedPtr<nVSizerWidget> column(new nVSizerWidget(10));
    nSharedPtr<nWidget> top(new nWidget(11)), hidden(new nWidget(12)), bottom(new nWidget(13));
    for (nWidget* w : {top.Get(), hidden.Get(), bottom.Get()})
        ASSERT_TRUE(w->SetParent(column));
    bottom->weightY = 3.0f;
    // Only visible weight is divided: top's 1 and bottom's 3 make 4, so top gets 100 * 1 / 4 = 25
    // and bottom the remaining 75.
    hidden->SetHidden(true);
    // Zero borders let the children's rectangles line up exactly with the column's 40 by 100.
    column->borderTop = column->borderBottom = column->borderLeft = column->borderRight = 0.0f;
    column->Draw(target, nRect(0, 0, 40, 100));
    EXPECT_EQ(top->GetRect(), nRect(0, 0, 40, 25));
    EXPECT_EQ(bottom->GetRect(), nRect(0, 25, 40, 100));
    // A hidden child is given an empty rectangle and is not marked changed.
    EXPECT_EQ(hidden->GetRect(), nRect());
    EXPECT_FALSE(hidden->IsChanged());
    EXPECT_EQ(column->GetWeight().v, 5.0f); // hidden children count in the weight
}

TEST(Widget, BadWeightsCountAsZero)
{
    nPicture target;
    target.Alloc(100, 100, nPictureFormat::RGBA8);
    struct Case
    {
        float first, second;
        nRect firstRect, secondRect;
    };
    // NaN, negative and infinite weights all count as zero. When one weight survives, its child
    // gets the full 100 and the other gets a zero-width rect at x = 0. When none survives, both
    // get an empty rect.
    const Case cases[] = {
        {NAN, 1.0f, nRect(0, 0, 0, 10), nRect(0, 0, 100, 10)},
        {-4.0f, 1.0f, nRect(0, 0, 0, 10), nRect(0, 0, 100, 10)},
        {0.0f, 0.0f, nRect(), nRect()},
        {NAN, -1.0f, nRect(), nRect()},
        {INFINITY, 1.0f, nRect(0, 0, 0, 10), nRect(0, 0, 100, 10)},
    };
    for (const Case& c : cases)
    {
        nSharedPtr<nHSizerWidget> sizer(new nHSizerWidget(1));
        sizer->borderTop = sizer->borderBottom = sizer->borderLeft = sizer->borderRight = 0.0f;
        nSharedPtr<nWidget> a(new nWidget(2)), b(new nWidget(3));
        a->SetParent(sizer);
        b->SetParent(sizer);
        a->weightX = c.first;
        b->weightX = c.second;
        sizer->Draw(target, nRect(0, 0, 100, 10));
        // Streaming the two weights names the failing case in the message.
        EXPECT_EQ(a->GetRect(), c.firstRect) << c.first << " " << c.second;
        EXPECT_EQ(b->GetRect(), c.secondRect) << c.first << " " << c.second;
    }
}

TEST(Widget, BitmapsAlignInTheirCell)
{
    struct Case
    {
        int32_t hAlign, vAlign;
        nRect expected;
    };
    // The picture is 64x32 in a 100x100 cell. Middle gives (100 - 64) / 2 = 18 and (100 - 32) / 2
    // = 34. Right and bottom give 100 - 64 = 36 and 100 - 32 = 68. Default behaves as left and
    // top, and fill stretches the rect over the whole cell.
    const Case cases[] = {
        {WidgetAlignMiddle, WidgetAlignMiddle, nRect(18, 34, 82, 66)},
        {WidgetAlignLeft, WidgetAlignTop, nRect(0, 0, 64, 32)},
        {WidgetAlignDefault, WidgetAlignDefault, nRect(0, 0, 64, 32)},
        {WidgetAlignRight, WidgetAlignBottom, nRect(36, 68, 100, 100)},
        {WidgetAlignFill, WidgetAlignFill, nRect(0, 0, 100, 100)},
    };
    nSharedPtr<nPicture> source(NewFilled(64, 32, 255, 0, 0, 255));
    for (const Case& c : cases)
    {
        nPicture target;
        target.Alloc(100, 100, nPictureFormat::RGBA8);
        // Zeroing the target first means any red byte of 255 proves the bitmap painted there.
        std::memset(target.GetBuffer(), 0, size_t(target.GetByteSize()));
        nSharedPtr<nBitmapWidget> bitmap(new nBitmapWidget(1));
        bitmap->SetPicture(source);
        bitmap->hAlign = c.hAlign;
        bitmap->vAlign = c.vAlign;
        bitmap->Draw(target, nRect(0, 0, 100, 100));
        EXPECT_EQ(bitmap->GetRect(), c.expected);
        // Red exactly where the picture landed (limited to its own size).
        const nRect painted(c.expected.sx, c.expected.sy, std::min(c.expected.ex, c.expected.sx + 64),
                            std::min(c.expected.ey, c.expected.sy + 32));
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 100; ++x)
            {
                const bool inside = x >= painted.sx && x < painted.ex && y >= painted.sy && y < painted.ey;
                // (y * 100 + x) * 4 is the red byte of pixel (x, y) in the 100-pixel-wide target.
                ASSERT_EQ(target.GetBuffer()[(y * 100 + x) * 4], inside ? 255 : 0) << x << "," << y;
            }
    }
}

TEST(Widget, CompositingKeepsOrReplacesPixels)
{
    struct Case
    {
        uint8_t sourceAlpha;
        uint8_t expected[4];
    };
    // Over an opaque (10, 20, 30) window.
    const Case cases[] = {
        {0, {10, 20, 30, 255}},
        {255, {200, 100, 50, 255}},
        {128, {105, 60, 40, 255}}, // (200*128 + 10*255 - 128*(10*255)/256) / 255 for red
    };
    for (const Case& c : cases)
    {
        // Worked for alpha 128: red is (25600 + 2550 - 1275) / 255 = 105, green (12800 + 5100 -
        // 2550) / 255 = 60, blue (6400 + 7650 - 3825) / 255 = 40. Alpha 0 keeps the window and
        // alpha 255 replaces it.
        nSharedPtr<nPicture> target(NewFilled(4, 4, 10, 20, 30, 255));
        nSharedPtr<nBitmapWidget> bitmap(new nBitmapWidget(1));
        bitmap->SetPicture(nSharedPtr<nPicture>(NewFilled(4, 4, 200, 100, 50, c.sourceAlpha)));
        bitmap->Draw(*target, nRect(0, 0, 4, 4));
        // Byte offset of the pixel at column 2, row 1 of the 4-wide target; all pixels are alike,
        // so any one shows the blend.
        const uint8_t* p = target->GetBuffer() + (1 * 4 + 2) * 4;
        EXPECT_EQ(std::vector<int>(p, p + 4), std::vector<int>(c.expected, c.expected + 4)) << int(c.sourceAlpha);
    }
}

TEST(Widget, InvertedCellsAndHugeCanvasesPaintNothingUnbounded)
{
    nSharedPtr<nPicture> target(NewFilled(10, 10, 1, 2, 3, 255));
    const std::vector<uint8_t> before(target->GetBuffer(), target->GetBuffer() + target->GetByteSize());
    nSharedPtr<nHSizerWidget> sizer(new nHSizerWidget(1));
    nSharedPtr<nBitmapWidget> bitmap(new nBitmapWidget(2));
    bitmap->SetPicture(nSharedPtr<nPicture>(NewFilled(8, 8, 255, 255, 255, 255)));
    bitmap->SetParent(sizer);
    // The inner start of 2 lies past the inner end of 1 on both axes.
    sizer->Draw(*target, nRect(0, 0, 3, 3)); // borders of 2 cross over
    // Marks the sizer changed before the next draw, so the second inverted rect is laid out rather
    // than skipped.
    sizer->Invalidate();
    sizer->Draw(*target, nRect(5, 5, 2, 2));
    bitmap->Invalidate();
    bitmap->Draw(*target, nRect(20, 20, -30, -30));
    // Comparing with the snapshot shows that none of the three inverted rects wrote a single byte.
    EXPECT_EQ(std::vector<uint8_t>(target->GetBuffer(), target->GetBuffer() + target->GetByteSize()), before);

    struct Case
    {
        int32_t width, height;
        uint32_t pictureWidth, pictureHeight; // 0: no picture
    };
    // A zero or negative size gives no picture, and an ordinary size is kept as asked. A width of
    // 100000 comes back clamped to 8192 while its height of 4 is kept.
    const Case cases[] = {{0, 10, 0, 0}, {-5, -5, 0, 0}, {16, 8, 16, 8}, {100000, 4, 8192, 4}};
    for (const Case& c : cases)
    {
        nSharedPtr<nCanvasWidget> canvas(new nCanvasWidget(1, c.width, c.height));
        EXPECT_EQ(canvas->GetPicture() ? canvas->GetPicture()->GetWidth() : 0, c.pictureWidth);
        EXPECT_EQ(canvas->GetPicture() ? canvas->GetPicture()->GetHeight() : 0, c.pictureHeight);
    }
}

TEST(Widget, TreesStayAcyclicAndShallow)
{
    CapturedLog log;
    nSharedPtr<nContainerWidget> root(new nContainerWidget(1));
    nSharedPtr<nHSizerWidget> child(new nHSizerWidget(2));
    nSharedPtr<nWidget> leaf(new nWidget(3));
    ASSERT_TRUE(root->AddWidget(child, nRect(10, 20, 60, 70)));
    ASSERT_TRUE(leaf->SetParent(child));
    // FindChild matches the widget's own id as well as those of descendants at any depth.
    EXPECT_EQ(root->FindChild(1), root.Get());
    EXPECT_EQ(root->FindChild(3), leaf.Get());
    EXPECT_EQ(root->FindChild(99), nullptr);
    // root is an ancestor of leaf, so making it leaf's child would form a cycle; the call fails
    // and logs the reason.
    EXPECT_FALSE(root->SetParent(leaf));
    EXPECT_TRUE(log.HasLine("[*] Widget 1 cannot become a child of widget 3: it would contain itself.\n"));
    EXPECT_FALSE(root->AddWidget(nullptr, nRect()));
    EXPECT_TRUE(log.HasLine("[!] Cannot create a cell for a NULL widget.\n"));

    // Cells are placed from the container's top-left.
    nPicture target;
    target.Alloc(100, 100, nPictureFormat::RGBA8);
    root->Draw(target, nRect(5, 5, 100, 100));
    // The cell (10, 20, 60, 70) moved by the container's origin (5, 5) becomes (15, 25, 65, 75),
    // and the rect read back lies 2 in from each side.
    EXPECT_EQ(child->GetRect(), nRect(17, 27, 63, 73));

    // 256 levels stand, the 257th is refused.
    std::vector<nSharedPtr<nWidget>> chain;
    // Builds one chain kMaxDepth long, each sizer the child of the one before.
    for (int i = 0; i < nWidget::kMaxDepth; ++i)
    {
        chain.emplace_back(new nHSizerWidget(100 + i));
        if (i > 0)
        {
            ASSERT_TRUE(chain[i]->SetParent(chain[i - 1])) << i;
        }
    }
    nSharedPtr<nWidget> extra(new nWidget(7));
    // Both directions are refused, since hanging extra below the deepest level and putting the
    // whole chain under extra would each exceed the bound.
    EXPECT_FALSE(extra->SetParent(chain.back()));
    EXPECT_FALSE(chain.front()->SetParent(extra));
    EXPECT_TRUE(log.Has("deeper than 256 levels"));
    // The deepest id, 100 + kMaxDepth - 1, is still found from the top of the chain.
    EXPECT_EQ(chain.front()->FindChild(100 + nWidget::kMaxDepth - 1), chain.back().Get());

    // A parent that dies leaves its children parentless.
    nSharedPtr<nWidget> orphan(new nWidget(8));
    {
        nSharedPtr<nHSizerWidget> temporary(new nHSizerWidget(9));
        // The parent is released when this block ends, after which the child's parent link reads
        // null.
        orphan->SetParent(temporary);
    }
    EXPECT_EQ(orphan->GetParent(), nullptr);
}

} // namespace

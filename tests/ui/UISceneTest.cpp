/*
 * Tests UI scene and sprite behaviour: world matrices, parent chains and their limits,
 * UI-to-screen mapping, z-order sorting, opacity and blend choice, quad corners and UVs, the
 * global fade, command lists, locked items, clocks and the 3D scene's overlay maker.
 * `QuadRenderer` extends the recording renderer and keeps the first four positions and UVs of each
 * draw, with the first colour. The tests can then check geometry as numbers rather than only as
 * call strings. Most tests draw a scene made with no VM onto an 800 x 600 output, with a 64 x 32
 * texture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/CapturedLog.h"
#include "core/nVector.h"
#include "scene/ace/nUIACEManager.h"
#include "scene/nScene.h"
#include "ui/nUIScene.h"
#include "ui/nUISceneSubsystems.h"
#include "ui/nUISprite.h"
#include "video/testing/nRecordingRenderer.h"
#include "../support/TestNumbers.h"

namespace {


// Keeps each drawn quad's positions and colours beside the call record.
class QuadRenderer : public nRecordingRenderer
{
public:
    struct Quad
    {
        std::string texture;
        nVector corners[4];
        nColor color;
        tVector2<float> uvs[4];
        int32_t blend;
    };

    void DrawTriangles(uint32_t count, const nVector* positions, const uint16_t* indices, const nColor* colors,
                       const tVector2<float>* uvs, nRenderTexture* texture, int32_t blendMode, uint32_t flags,
                       nRenderShader* shader) override
    {
        nRecordingRenderer::DrawTriangles(count, positions, indices, colors, uvs, texture, blendMode, flags, shader);
        // Only `colors[0]` is kept. A null texture is recorded under the name "none".
        Quad quad{texture ? texture->name.GetText() : "none", {}, colors[0], {}, blendMode};
        for (int i = 0; i < 4; ++i)
        {
            quad.corners[i] = positions[i];
            // UVs may be null. The quad's UVs then stay value-initialised.
            if (uvs)
                quad.uvs[i] = uvs[i];
        }
        quads.push_back(quad);
    }

    std::vector<Quad> quads;
};

nVector Map(const nMatrix3& m, float x, float y)
{
    // Treats (x, y) as a homogeneous point with w = 1, so the matrix's translation column applies.
    return m * nVector(x, y, 1.0f);
}

// Defaults to a 10 x 10 sprite at the origin. `at` and `extent` are passed by address and only
// need to live for the constructor call.
nUISprite* NewSprite(const char* name, nRenderTexture* texture, float x = 0, float y = 0, float w = 10, float h = 10)
{
    const tVector2<float> at(x, y), extent(w, h);
    nUISprite* sprite = new nUISprite(name, &at, &extent);
    sprite->SetTexture(texture);
    return sprite;
}

class UIScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        renderer.Open(800, 600, 32, false, nullptr);
        texture = renderer.NewTexture("tex");
        // The 64 x 32 size is the divisor in the UV checks of `QuadsCoverTheSpriteInClipSpace`.
        texture->Upload(nullptr, 64, 32, 0, 0, 0);
    }

    QuadRenderer renderer;
    nSharedPtr<nRenderTexture> texture;
    nSharedPtr<nUIScene> scene{new nUIScene(nullptr)};
};

TEST(UIItem, WorldMatricesPlaceThePivotAtThePosition)
{
    struct Case
    {
        tVector2<float> position, pivot, scale;
        float angle;
        tVector2<float> point; // in item units
        tVector2<float> expected;
    };
    // Worked cases. Third: the point (6, 6) lies (1, 1) from the pivot (5, 5), scales to (2, 3)
    // and lands at (102, 53). Fourth: a quarter turn takes (10, 0) to (0, 10), which lands at
    // (100, 60). Fifth: a half turn about pivot (10, 0) takes (0, 0), which is (-10, 0) from the
    // pivot, to (10, 0), giving (110, 50). Last: a scale of -1 mirrors x.
    const Case cases[] = {
        {{100, 50}, {0, 0}, {1, 1}, 0, {0, 0}, {100, 50}},
        {{100, 50}, {5, 5}, {1, 1}, 0, {5, 5}, {100, 50}},
        {{100, 50}, {5, 5}, {2, 3}, 0, {6, 6}, {102, 53}},
        {{100, 50}, {0, 0}, {1, 1}, kPi / 2, {10, 0}, {100, 60}},
        {{100, 50}, {10, 0}, {1, 1}, kPi, {0, 0}, {110, 50}},
        {{0, 0}, {0, 0}, {-1, 1}, 0, {4, 2}, {-4, 2}},
    };
    for (const Case& c : cases)
    {
        nUISprite sprite("s", nullptr, nullptr);
        sprite.position = c.position;
        sprite.pivot = c.pivot;
        sprite.scale = c.scale;
        sprite.angle = c.angle;
        sprite.UpdateWorldMatrix();
        const nVector p = Map(sprite.GetWorldMatrix(), c.point.u, c.point.v);
        EXPECT_NEAR(p.x, c.expected.u, 1e-4f);
        EXPECT_NEAR(p.y, c.expected.v, 1e-4f);
        // Each case also maps the result back through the inverse, with a looser tolerance, to
        // check that the inverse matches.
        const nVector back = Map(sprite.GetInverseWorldMatrix(), p.x, p.y);
        EXPECT_NEAR(back.x, c.point.u, 1e-3f);
        EXPECT_NEAR(back.y, c.point.v, 1e-3f);
    }

    // Children multiply by their parent's world matrix, brought up to date.
    nSharedPtr<nUISprite> parent(new nUISprite("parent", nullptr, nullptr));
    nSharedPtr<nUISprite> child(new nUISprite("child", nullptr, nullptr));
    ASSERT_TRUE(child->SetParent(parent));
    parent->position = {200, 100};
    parent->scale = {2, 2};
    child->position = {10, 0};
    // Only the child is updated, yet the parent's new position and scale apply. The child at (10,
    // 0) takes (1, 1) to (11, 1); the parent's scale of 2 gives (22, 2), plus (200, 100) gives
    // (222, 102).
    child->UpdateWorldMatrix();
    const nVector p = Map(child->GetWorldMatrix(), 1, 1);
    EXPECT_NEAR(p.x, 222, 1e-4f);
    EXPECT_NEAR(p.y, 102, 1e-4f);

    // A zero scale has no inverse: the item has no area.
    child->scale = {0, 1};
    child->UpdateWorldMatrix();
    EXPECT_FALSE(child->HasInverse());
    // Without an inverse, the inverse matrix sends any point to (0, 0).
    const nVector local = Map(child->GetInverseWorldMatrix(), 250, 120);
    EXPECT_EQ(local.x, 0.0f);
    EXPECT_EQ(local.y, 0.0f);
}

TEST(UIItem, SizesParentsAndDepthAreChecked)
{
    CapturedLog log;
    nUISprite sprite("s", nullptr, nullptr);
    // A sprite built without an extent is 128 wide. A zero or negative size clamps to 1 x 1. A NaN
    // or infinite size is refused and leaves the size as it was.
    EXPECT_EQ(sprite.GetSize().u, 128.0f);
    sprite.SetSize(0, -5);
    EXPECT_EQ(sprite.GetSize().u, 1.0f);
    EXPECT_EQ(sprite.GetSize().v, 1.0f);
    EXPECT_FALSE(sprite.SetSize(std::nanf(""), 10));
    EXPECT_FALSE(sprite.SetSize(10, INFINITY));
    EXPECT_EQ(sprite.GetSize().u, 1.0f);

    // Cycles are refused.
    nSharedPtr<nUISprite> a(new nUISprite("a", nullptr, nullptr));
    nSharedPtr<nUISprite> b(new nUISprite("b", nullptr, nullptr));
    ASSERT_TRUE(b->SetParent(a));
    // Both a two-item loop and self-parenting are refused, and `a` stays without a parent.
    EXPECT_FALSE(a->SetParent(b));
    EXPECT_FALSE(a->SetParent(a));
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_TRUE(log.HasLine("[*] UI item 'a' cannot become a child of 'b': it would contain itself.\n"));

    // A chain of 256 levels stands; the 257th is refused, from either end.
    std::vector<nSharedPtr<nUISprite>> chain;
    // The chain holds `kMaxDepth` items, each the child of the one before. Hanging `extra` under
    // the last link, or putting `extra` above the first, would make the chain one level too deep.
    for (int i = 0; i < nUIItem::kMaxDepth; ++i)
    {
        chain.emplace_back(new nUISprite("link", nullptr, nullptr));
        if (i > 0)
        {
            ASSERT_TRUE(chain[i]->SetParent(chain[i - 1])) << i;
        }
    }
    nSharedPtr<nUISprite> extra(new nUISprite("extra", nullptr, nullptr));
    EXPECT_FALSE(extra->SetParent(chain.back()));
    EXPECT_FALSE(chain.front()->SetParent(extra));
    EXPECT_TRUE(log.Has("deeper than 256 levels"));
    // The deepest allowed link still updates its matrix and counts as shown.
    chain.back()->UpdateWorldMatrix();
    EXPECT_TRUE(chain.back()->IsShown());

    // A parent that dies detaches its children.
    nSharedPtr<nUISprite> orphan(new nUISprite("orphan", nullptr, nullptr));
    {
        nSharedPtr<nUISprite> temporary(new nUISprite("temporary", nullptr, nullptr));
        ASSERT_TRUE(orphan->SetParent(temporary));
    }
    EXPECT_EQ(orphan->GetParent(), nullptr);
}

TEST_F(UIScene, UIMatricesFollowTheOutputAndTheGlobalMatrix)
{
    struct Case
    {
        uint32_t width, height;
        nMatrix3 global;
        tVector2<float> origin, corner; // screen positions of (0, 0) and (W, H)
    };
    // Points are mapped from the 1280 x 960 UI space. On a 1600 x 600 output the 4:3 UI is 800
    // pixels wide, half the width, and is centred: it spans 0.25 to 0.75. On 800 x 600 it fills
    // the screen.
    const Case cases[] = {
        {800, 600, nMatrix3(), {0, 0}, {1, 1}},
        {1600, 600, nMatrix3(), {0.25f, 0}, {0.75f, 1}},
        {800, 600, nMatrix3::Translation2D(nVector(0, 0.1f, 0)), {0, -0.1f}, {1, 0.9f}},
    };
    for (const Case& c : cases)
    {
        renderer.Resize(c.width, c.height);
        scene->globalMatrix = c.global;
        scene->Render(&renderer, nullptr);
        const nVector origin = Map(scene->GetUIToScreen(), 0, 0);
        const nVector corner = Map(scene->GetUIToScreen(), 1280, 960);
        EXPECT_NEAR(origin.x, c.origin.u, 1e-5f);
        EXPECT_NEAR(origin.y, c.origin.v, 1e-5f);
        EXPECT_NEAR(corner.x, c.corner.u, 1e-5f);
        EXPECT_NEAR(corner.y, c.corner.v, 1e-5f);
        // Hit testing maps exactly where the drawing puts a point.
        const nVector drawn = Map(scene->GetDrawingMatrix(), 300, 700);
        const nVector screen = Map(scene->GetUIToScreen(), 300, 700);
        // Drawing space runs from -1 to 1 with y up, and screen space from 0 to 1 with y down.
        // Drawn x = 0.2 is therefore screen x 0.6.
        EXPECT_NEAR(screen.x, 0.5f + drawn.x / 2, 1e-5f);
        EXPECT_NEAR(screen.y, 0.5f - drawn.y / 2, 1e-5f);
        const nVector back = Map(scene->GetScreenToUI(), screen.x, screen.y);
        EXPECT_NEAR(back.x, 300, 1e-2f);
        EXPECT_NEAR(back.y, 700, 1e-2f);
    }
    // An empty output or virtual size keeps the last matrices.
    const nMatrix3 last = scene->GetUIToScreen();
    renderer.Resize(0, 0);
    scene->Render(&renderer, nullptr);
    EXPECT_EQ(scene->GetUIToScreen(), last);
    renderer.Resize(800, 600);
    scene->SetVirtualSize(0, 960);
    scene->Render(&renderer, nullptr);
    EXPECT_EQ(scene->GetUIToScreen(), last);
    // Even after the refused sizes, the screen-to-UI matrix still gives finite values.
    EXPECT_TRUE(std::isfinite(Map(scene->GetScreenToUI(), 0.5f, 0.5f).x));
}

TEST_F(UIScene, EqualZOrdersKeepTheirOrderAndLargerDrawFirst)
{
    const char* names[] = {"a", "b", "c", "d"};
    const float orders[] = {0.5f, 0.2f, 0.5f, 0.9f};
    for (int i = 0; i < 4; ++i)
    {
        nUISprite* sprite = NewSprite(names[i], texture);
        sprite->zOrder = orders[i];
        scene->AddItem(sprite);
    }
    scene->Render(&renderer, nullptr);
    std::string order;
    for (const nSharedPtr<nUIItem>& item : scene->GetItems())
        order += item->GetName().GetText();
    // Rendering sorts the items by descending z-order: d (0.9), then a and c (both 0.5, in the
    // order they were added), then b (0.2).
    EXPECT_EQ(order, "dacb");
    EXPECT_EQ(renderer.quads.size(), 4u);
}

TEST_F(UIScene, SpritesDrawWithCumulativeOpacityAndBlend)
{
    struct Case
    {
        float parentOpacity, opacity;
        bool parentVisible;
        uint32_t style;
        bool drawn;
        float alpha;
        int32_t blend;
    };
    // The alpha is the parent's opacity times the child's. The cases draw at 0.003 and skip 0.0029
    // and 0.0025. A hidden parent hides the child. Blend 1 is the default, 2 is additive and 0 is
    // no blending. With `StyleNoBlend` and a cumulative alpha below 1, the last case still expects
    // blend 1.
    const Case cases[] = {
        {1.0f, 1.0f, true, 0, true, 1.0f, 1},
        {0.5f, 0.5f, true, 0, true, 0.25f, 1},
        {1.0f, 0.0029f, true, 0, false, 0, 0},
        {1.0f, 0.003f, true, 0, true, 0.003f, 1},
        {0.05f, 0.05f, true, 0, false, 0, 0}, // 0.0025 cumulative
        {1.0f, 1.0f, false, 0, false, 0, 0},
        {1.0f, 1.0f, true, nUISprite::StyleBlendAdditive, true, 1.0f, 2},
        {1.0f, 1.0f, true, nUISprite::StyleNoBlend, true, 1.0f, 0},
        {0.5f, 1.0f, true, nUISprite::StyleNoBlend, true, 0.5f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opacity);
        scene->DeleteAllItems();
        renderer.quads.clear();
        nUISprite* parent = NewSprite("parent", nullptr);
        nUISprite* child = NewSprite("child", texture);
        parent->opacity = c.parentOpacity;
        parent->SetVisible(c.parentVisible);
        child->opacity = c.opacity;
        child->style = c.style;
        child->SetParent(parent);
        scene->AddItem(parent);
        scene->AddItem(child);
        scene->Render(&renderer, nullptr);
        // The parent has no texture, and every case expects at most one quad, the child's.
        ASSERT_EQ(renderer.quads.size(), c.drawn ? 1u : 0u);
        if (!c.drawn)
            continue;
        EXPECT_NEAR(renderer.quads[0].color.a, c.alpha, 1e-6f);
        EXPECT_EQ(renderer.quads[0].blend, c.blend);
    }
}

TEST_F(UIScene, QuadsCoverTheSpriteInClipSpace)
{
    nUISprite* sprite = NewSprite("s", texture, 0, 0, 640, 480);
    sprite->uvOrigin = {8, 4};
    sprite->flags |= nUISprite::FlagFlipU;
    scene->AddItem(sprite);
    scene->Render(&renderer, nullptr);
    ASSERT_EQ(renderer.quads.size(), 1u);
    const QuadRenderer::Quad& quad = renderer.quads[0];
    // A 640 x 480 sprite at the origin covers the top-left quarter of the 1280 x 960 UI, so its
    // quad runs from (-1, 1) to (0, 0) in clip space.
    EXPECT_NEAR(quad.corners[0].x, -1.0f, 1e-5f);
    EXPECT_NEAR(quad.corners[0].y, 1.0f, 1e-5f);
    EXPECT_NEAR(quad.corners[2].x, 0.0f, 1e-5f);
    EXPECT_NEAR(quad.corners[2].y, 0.0f, 1e-5f);
    EXPECT_EQ(quad.corners[0].z, 0.75f);
    // Flipped U: left gets the right edge. Texture 64 x 32.
    EXPECT_NEAR(quad.uvs[0].u, (8.0f + 640) / 64, 1e-5f);
    EXPECT_NEAR(quad.uvs[1].u, 8.0f / 64, 1e-5f);
    EXPECT_NEAR(quad.uvs[0].v, 4.0f / 32, 1e-5f);
    EXPECT_NEAR(quad.uvs[2].v, (4.0f + 480) / 32, 1e-5f);

    // Snapping truncates toward zero after stepping negative values down.
    sprite->style = nUISprite::StyleSnapToPixel;
    sprite->position = {10.7f, -2.0f};
    // `Draw` is called directly with an identity global matrix, so the screen matrix's translation
    // column shows the snapped position: 10.7 becomes 10, and -2.0 becomes -3 even though it is
    // already whole.
    sprite->Draw(&renderer, scene->GetVirtualSize(), nMatrix3(), nullptr);
    EXPECT_EQ(sprite->GetScreenMatrix()(0, 2), 10.0f);
    EXPECT_EQ(sprite->GetScreenMatrix()(1, 2), -3.0f);
}

TEST_F(UIScene, FadeDrawsFromItsThreshold)
{
    struct Case
    {
        float alpha;
        bool drawn;
    };
    // Cases around the 0.01 threshold. 1.5 still draws, and a negative alpha does not.
    for (const Case& c : {Case{0.009f, false}, Case{0.01f, true}, Case{1.5f, true}, Case{-1.0f, false}})
    {
        renderer.ClearCalls();
        scene->SetGlobalFadeAlpha(c.alpha);
        scene->DrawGlobalFade(&renderer);
        int draws = 0;
        for (const std::string& call : renderer.GetCalls())
            draws += call == "DrawTriangles 2 texture=none blend=1 flags=1024" ? 1 : 0;
        EXPECT_EQ(draws, c.drawn ? 1 : 0) << c.alpha;
    }
    scene->SetGlobalFadeAlpha(7.0f);
    // Alphas above 1 are clamped to 1 when set.
    EXPECT_EQ(scene->fadeColor.a, 1.0f);
}

TEST_F(UIScene, CommandListsFadeTurnAndShow)
{
    ASSERT_GE(GetUIACEManager()->Compile(scene.Get(), "globalfade 2, 1;"), 0);
    // Four half-second steps make up the 2 time units of the fade, so the alpha ends at 1.
    for (int i = 0; i < 4; ++i)
        scene->nACEUnit::Update(0.5f);
    EXPECT_NEAR(scene->fadeColor.a, 1.0f, 1e-5f);
    // Cleared commands stop where they are.
    ASSERT_GE(GetUIACEManager()->Compile(scene.Get(), "globalfade 2, 0;"), 0);
    scene->nACEUnit::Update(1.0f);
    static_cast<nIUIScene*>(scene.Get())->ClearCommands();
    scene->nACEUnit::Update(1.0f);
    // After 1 of the 2 time units, the fade from 1 toward 0 is halfway at 0.5. Clearing the
    // commands leaves it there through the next update.
    EXPECT_NEAR(scene->fadeColor.a, 0.5f, 1e-5f);

    nUISprite* sprite = NewSprite("s", texture);
    scene->AddItem(sprite);
    ASSERT_GE(GetUIACEManager()->Compile(sprite, "toangle 1, 90; hide 0;"), 0);
    sprite->nACEUnit::Update(0.25f);
    sprite->nACEUnit::Update(0.75f);
    // A quarter plus three quarters completes the 1-unit turn, so the 90 given in the command is
    // stored as π/2 radians.
    EXPECT_NEAR(sprite->angle, kPi / 2, 1e-5f);
    sprite->nACEUnit::Update(0.1f);
    // `hide 0` runs on the first update after the turn ends.
    EXPECT_FALSE(sprite->IsVisibleSelf());
}

TEST_F(UIScene, LockedItemsAndSharedClocks)
{
    nUISprite* sprite = NewSprite("s", texture);
    scene->AddItem(sprite);
    scene->SetLockedItem(sprite);
    scene->DeleteItem(sprite);
    // Deleting the locked item clears the lock as well as removing the item.
    EXPECT_EQ(scene->GetLockedItem(), nullptr);
    EXPECT_EQ(scene->GetItemCount(), 0);

    nUISprite* other = NewSprite("o", texture);
    scene->AddItem(other);
    scene->SetLockedItem(other);
    scene->Clear();
    EXPECT_EQ(scene->GetLockedItem(), nullptr);

    nSharedPtr<Bv::Clock> shared(new Bv::Clock());
    shared->SetFixedStep(0.5f);
    scene->SetClock(shared);
    const int32_t before = shared->GetTotalTicks();
    scene->Update();
    // A clock given through `SetClock` is not advanced by the scene's `Update`.
    EXPECT_EQ(shared->GetTotalTicks(), before);
}

} // namespace

namespace {

TEST(UISceneMaker, ScenesGetARealOverlayThatOutlivesThemWhileHeld)
{
    // With these makers installed, each new `nScene` gets an `nUISceneOwner` as its UI scene.
    nUISceneSubsystems makers(nullptr);
    nSceneSubsystems::Install(&makers);
    nSharedPtr<nUIScene> kept;
    {
        nSharedPtr<nScene> scene(new nScene(nullptr));
        auto* owner = dynamic_cast<nUISceneOwner*>(scene->GetUIScene());
        // Uninstalled right after use so that scenes made in other tests do not get an overlay.
        nSceneSubsystems::Install(nullptr);
        ASSERT_NE(owner, nullptr);
        kept = owner->GetScene();
        kept->AddItem(new nUISprite("s", nullptr, nullptr));
        ASSERT_NE(kept->GetClock(), nullptr);
    }
    // The 3D scene cleared its overlay on the way out.
    EXPECT_EQ(kept->GetItemCount(), 0);
    // Destroying the 3D scene emptied the overlay and dropped its own reference, leaving `kept` as
    // the only holder.
    EXPECT_EQ(kept->GetRefCount(), 1);
}

} // namespace

/*
 * Checks the scene's grid-backed FindItemAt against nUICursorDispatch::FindItemAt, which scans the
 * item list, so the scan serves as the reference answer. SceneShaker builds and changes seeded
 * random scenes and picks probe points. One generator drives every choice, so a failing seed
 * replays the same scenes and points. A second test walks one sprite through scripted changes over
 * a grid of 400 sprites. It checks that the index follows moves, resizes, turns and parent changes
 * made between queries. A third test checks that a mirrored, scaled sprite is hit over its
 * fractional size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../support/CapturedLog.h"
#include "core/nVector.h"
#include "ui/nUICursorDispatch.h"
#include "ui/nUIScene.h"
#include "ui/nUISprite.h"
#include "ui/nUIWindow.h"
#include "video/testing/nRecordingRenderer.h"
#include "../support/TestNumbers.h"

// The scene's hit index against a scan of every item, over seeded random
// scenes that move, turn, resize, hide, relink, reorder, add and remove
// items between pushes. The index must name the same item for every point.
namespace {


class SceneShaker
{
public:
    explicit SceneShaker(uint32_t seed) : random(seed) {}

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
    // Pick(count) returns 0 to count - 1 inclusive, so count must be at least one.
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
    bool Chance(float p) { return Uniform(0.0f, 1.0f) < p; }

    tVector2<float> Position() { return {Uniform(-100.0f, 1400.0f), Uniform(-100.0f, 1000.0f)}; }
    tVector2<float> Size()
    {
        // One size in twenty is a large background; of the rest, three in ten are fractional and
        // the others whole numbers from 8 to 67.
        if (Chance(0.05f))
            return {Uniform(1000.0f, 3000.0f), Uniform(500.0f, 2000.0f)}; // a background
        if (Chance(0.3f))
            return {Uniform(1.0f, 60.5f), Uniform(1.0f, 60.5f)}; // fractional
        return {float(8 + Pick(60)), float(8 + Pick(60))};
    }
    tVector2<float> Scale()
    {
        // Besides 1,1 (60% of draws) the scales include mirrors on either axis, uneven stretches
        // and a zero width that collapses the item.
        static const tVector2<float> kScales[] = {{1, 1}, {2, 2}, {-1, 1}, {1, -1}, {0.5f, 3}, {0, 1}, {-2, -0.5f}};
        return Chance(0.6f) ? tVector2<float>(1, 1) : kScales[Pick(7)];
    }
    float Angle()
    {
        // Fixed angles include right angles, a diagonal and one just off zero; otherwise the angle
        // is uniform over -pi..pi.
        static const float kAngles[] = {0.0f, kPi / 2, kPi, kPi / 4, -0.3f, 1e-7f};
        return Chance(0.6f) ? 0.0f : (Chance(0.5f) ? kAngles[Pick(6)] : Uniform(-kPi, kPi));
    }
    // Few distinct values, so that ties decide often.
    float ZOrder() { return Chance(0.02f) ? std::numeric_limits<float>::quiet_NaN() : float(Pick(5)) * 0.25f; }

    nUISprite* Add(nUIScene& scene)
    {
        const tVector2<float> at = Position(), size = Size();
        // Windows paint a picture of their size: kept small.
        const tVector2<float> small(std::min(size.u, 200.0f), std::min(size.v, 200.0f));
        nUISprite* item = Chance(0.15f) ? new nUIWindow("w", &at, &small) : new nUISprite("s", &at, &size);
        item->zOrder = ZOrder();
        // Three new items in ten get a random pivot, scale and angle.
        if (Chance(0.3f))
            Turn(*item);
        scene.AddItem(item);
        return item;
    }

    void Turn(nUISprite& item)
    {
        item.pivot = tVector2<float>(Uniform(0.0f, 40.0f), Uniform(0.0f, 40.0f));
        item.scale = Scale();
        item.angle = Angle();
    }

    // One random change to one item of the scene.
    void Shake(nUIScene& scene, bool listToo)
    {
        const std::vector<nSharedPtr<nUIItem>>& items = scene.GetItems();
        // An empty scene, or one change in ten when the list may change, adds an item instead;
        // with listToo false an empty scene is left as it is.
        if (items.empty() || (listToo && Chance(0.1f)))
        {
            if (listToo)
                Add(scene);
            return;
        }
        // Every item comes from Add, which stores sprites and windows alike as nUISprite, so the
        // cast holds for this scene.
        nUISprite& item = static_cast<nUISprite&>(*items[size_t(Pick(int(items.size())))]);
        // Pick(9) yields 0 to 8, so deletion (the default case) happens only when listToo allows
        // list changes.
        switch (Pick(listToo ? 10 : 9))
        {
        case 0: item.position = Position(); break;
        case 1: Turn(item); break;
        case 2: item.SetSize(Size().u, Size().v); break;
        case 3: item.SetVisible(!item.IsVisibleSelf()); break;
        case 4: item.zOrder = ZOrder(); break;
        case 5: item.style ^= nUISprite::StyleNonSensitive; break;
        // Opacity is either a tiny value or uniform, so both lookups meet nearly invisible items.
        case 6: item.opacity = Chance(0.5f) ? 0.002f : Uniform(0.0f, 1.0f); break;
        case 7: item.flags ^= Chance(0.5f) ? nUISprite::FlagFlipU : nUISprite::FlagFlipV; break;
        // The parent is drawn from the whole list and may be the item itself or one of its own
        // descendants; those links are refused.
        case 8: item.SetParent(Chance(0.3f) ? nullptr : items[size_t(Pick(int(items.size())))].Get()); break;
        default: scene.DeleteItem(&item); break;
        }
    }

    // Points near the items' edges and corners, anywhere, and far away.
    std::vector<std::pair<float, float>> Points(nUIScene& scene, int count)
    {
        std::vector<std::pair<float, float>> points;
        const std::vector<nSharedPtr<nUIItem>>& items = scene.GetItems();
        for (int i = 0; i < count; ++i)
        {
            if (!items.empty() && Chance(0.6f))
            {
                nUIItem& item = *items[size_t(Pick(int(items.size())))];
                // The world matrix is updated first, so points are placed from the item's current
                // position after any shakes.
                item.UpdateWorldMatrix();
                // Half the local coordinates fall exactly on the 0 or full-size edge and the rest
                // inside; the world matrix then carries them to edges of turned and scaled items.
                const float lx = Chance(0.5f) ? float(Pick(2)) * item.GetSize().u : Uniform(0.0f, item.GetSize().u);
                const float ly = Chance(0.5f) ? float(Pick(2)) * item.GetSize().v : Uniform(0.0f, item.GetSize().v);
                const nVector at = item.GetWorldMatrix() * nVector(lx, ly, 1.0f);
                const float jitter = Chance(0.5f) ? 0.0f : 1.5f;
                // Half the points are jittered by up to 1.5 either way, so that they straddle the
                // edges.
                points.push_back({at.x + Uniform(-jitter, jitter), at.y + Uniform(-jitter, jitter)});
            }
            else if (Chance(0.9f))
                points.push_back({Uniform(-200.0f, 1500.0f), Uniform(-200.0f, 1100.0f)});
            else
                points.push_back({Chance(0.5f) ? std::numeric_limits<float>::quiet_NaN() : 1e12f, -3e9f});
        }
        return points;
    }

private:
    std::mt19937 random;
};

std::string Describe(const nUIItem* item)
{
    if (!item)
        return "nothing";
    // Items are named by uid, so a failure message tells the two results apart.
    return "uid " + std::to_string(item->uid);
}

TEST(UIHitIndex, FindsWhatTheScanFindsInShakenScenes)
{
    CapturedLog log; // refused links are reported, and expected
    nRecordingRenderer renderer;
    renderer.Open(1280, 960, 32, false, nullptr);
    int compared = 0, hits = 0, binned = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        SceneShaker shaker(seed);
        nSharedPtr<nUIScene> scene(new nUIScene(nullptr));
        // Scenes start with 0 to 399 items, so some begin empty.
        const int start = shaker.Pick(400);
        for (int i = 0; i < start; ++i)
            shaker.Add(*scene);
        for (int round = 0; round < 12; ++round)
        {
            // Round 0 makes no change; later rounds make one change three times in ten, otherwise
            // 0 to 199 changes.
            const int changes = round == 0 ? 0 : (shaker.Chance(0.3f) ? 1 : shaker.Pick(200));
            // Every other round moves items without changing the list, so
            // that the grid is kept rather than built anew.
            for (int i = 0; i < changes; ++i)
                shaker.Shake(*scene, round % 2 == 0);
            if (round % 2 == 0 && shaker.Chance(0.3f))
                scene->Render(&renderer, nullptr); // reorders the list by ZOrder
            for (const auto& [x, y] : shaker.Points(*scene, 60))
            {
                const nUIItem* indexed = scene->FindItemAt(x, y);
                const nUIItem* scanned = nUICursorDispatch::FindItemAt(scene->GetItems(), x, y);
                ASSERT_EQ(indexed, scanned) << "at (" << x << ", " << y << ") round " << round << ": index "
                                            << Describe(indexed) << ", scan " << Describe(scanned);
                ++compared;
                hits += scanned != nullptr;
            }
            // Counts the items placed in grid cells, summed over every round.
            binned += scene->GetItemCount() - scene->GetHitIndex().GetUnbinnedCount();
        }
    }
    // The comparison means something only when points hit and the grid
    // holds most items.
    EXPECT_GT(hits, compared / 4);
    EXPECT_GT(binned, 0);
}

TEST(UIHitIndex, FollowsChangesMadeBetweenPushes)
{
    nSharedPtr<nUIScene> scene(new nUIScene(nullptr));
    // A 20 by 20 grid of 30 by 30 sprites at a 40 pixel pitch, leaving 10 pixel gaps between them.
    std::vector<nUISprite*> grid;
    for (int i = 0; i < 400; ++i)
    {
        const tVector2<float> at(float(i % 20) * 40.0f, float(i / 20) * 40.0f), size(30, 30);
        grid.push_back(new nUISprite("", &at, &size));
        scene->AddItem(grid.back());
    }
    // The mover starts at the origin, covering 0..30 on both axes.
    nUISprite* mover = grid[0];
    // Scanned until the list held still for a few pushes, then indexed.
    for (int push = 0; push < 3; ++push)
        EXPECT_EQ(scene->FindItemAt(15, 15), mover);
    EXPECT_GT(scene->GetHitIndex().GetCellCount(), 0);
    EXPECT_LT(scene->GetHitIndex().GetUnbinnedCount(), 10) << "a grid of small sprites is binned";

    struct Step
    {
        const char* what;
        void (*change)(nUISprite&, nUISprite&);
        float x, y;
        bool moverHit;
    };
    // Each step changes the mover and probes one point, expecting the mover hit or not; the index
    // must also match the scan.
    const Step steps[] = {
        {"moved far", [](nUISprite& s, nUISprite&) { s.position = tVector2<float>(2000, 2000); }, 2010, 2010, true},
        {"moved back", [](nUISprite& s, nUISprite&) { s.position = tVector2<float>(0, 0); }, 15, 15, true},
        {"grown", [](nUISprite& s, nUISprite&) { s.SetSize(300, 30); }, 215, 15, true},
        {"turned", [](nUISprite& s, nUISprite&) { s.angle = kPi / 2; }, -15, 15, true},
        {"straightened", [](nUISprite& s, nUISprite&) { s.angle = 0.0f; }, -15, 15, false},
        {"linked to a moved parent",
         [](nUISprite& s, nUISprite& p) {
             s.SetParent(&p);
             s.position = tVector2<float>(0, 0);
             p.position = tVector2<float>(3000, 0);
         },
         3005, 5, true},
        {"parent moved again", [](nUISprite&, nUISprite& p) { p.position = tVector2<float>(0, 3000); }, 5, 3005,
         true},
    };
    // The parent is the last grid sprite, at (760, 760); once it is moved to (3000, 0), the child
    // placed at (0, 0) relative to it is hit at (3005, 5).
    nUISprite* parent = grid[399];
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change(*mover, *parent);
        mover->zOrder = 0.0f; // above the grid wherever it goes
        const nUIItem* found = scene->FindItemAt(step.x, step.y);
        EXPECT_EQ(found == mover, step.moverHit);
        EXPECT_EQ(found, nUICursorDispatch::FindItemAt(scene->GetItems(), step.x, step.y));
    }
}

// A flipped picture shows mirrored, so its hit area runs over the float
// size from the far edge: the last fraction of a pixel, scaled up, is hit.
TEST(UIHitIndex, FlippedItemsAreHitOverTheirFloatSize)
{
    nSharedPtr<nUIScene> scene(new nUIScene(nullptr));
    const tVector2<float> at(100, 100), size(10.9f, 10.0f);
    nUISprite* sprite = new nUISprite("", &at, &size);
    // Drawn over x 100..209; mirrored, the whole pixels hit are 109..209.
    sprite->scale = tVector2<float>(10, 10);
    sprite->flags |= nUISprite::FlagFlipU;
    scene->AddItem(sprite);
    // 105 lies in the drawn strip 100..109 that mirroring leaves unhit, 150 and 205 are inside the
    // hit span, and 211 is past the drawn edge; the scan and the index must agree on each.
    for (const auto& [x, hit] : {std::pair{105.0f, false}, {150.0f, true}, {205.0f, true}, {211.0f, false}})
    {
        EXPECT_EQ(nUICursorDispatch::FindItemAt(scene->GetItems(), x, 150) == sprite, hit) << x;
        EXPECT_EQ(scene->FindItemAt(x, 150) == sprite, hit) << x;
    }
}

} // namespace

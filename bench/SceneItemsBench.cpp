// The per-frame work of the item kinds against plain loops over the same
// data, in one run:
// - skinning: nObject::UpdateSkin over 100 objects of 100 bones (10,000
//   bone matrices O^-1 * bone * bind, this frame's and last frame's), against
//   a loop computing the same products with nMatrix4;
// - triggers: nScene::UpdateTriggers with 20 managed triggers and 1,000
//   detected items, against a brute-force loop over the same boxes that
//   keeps the same inside records.
// Goals: skinning at most 1.2 times the loop, triggers at most 1.5 times.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "BenchSupport.h"
#include "scene/nMObject.h"
#include "scene/nMTrigger.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "video/nRenderData.h"

namespace {

constexpr int kObjects = 100;
constexpr int kBones = 100;
constexpr int kTriggers = 20;
constexpr int kDetected = 1000;

// A render geometry holding only bind matrices.
class BindGeometry : public nRenderGeometry
{
public:
    bool Setup(nRenderResourceFactory*, const nGeometry&) override { return false; }
};

nMatrix4 BoneMatrix(std::mt19937& random)
{
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f), place(-5.0f, 5.0f);
    return nMatrix4::ComposeEuler(nVector(place(random), place(random), place(random)),
                                  nVector(angle(random), angle(random), angle(random)), nVector(1, 1, 1));
}

struct SkinSetup
{
    SkinSetup()
    {
        std::mt19937 random(7);
        geometry = new BindGeometry();
        geometry->AddRef();
        geometry->boneMatrices.Resize(kBones);
        for (int b = 0; b < kBones; ++b)
            geometry->boneMatrices[uint32_t(b)] = BoneMatrix(random);
        bones.reset(new nItem[size_t(kObjects) * kBones]);
        objects.reset(new nObject[kObjects]);
        for (int o = 0; o < kObjects; ++o)
        {
            nObject& object = objects[size_t(o)];
            object.SetPosition(nVector(float(o), 0.0f, 0.0f));
            object.SetGeometry(geometry);
            object.AllocateSkin(kBones);
            for (int b = 0; b < kBones; ++b)
            {
                nItem& bone = bones[size_t(o) * kBones + size_t(b)];
                bone.SetTransformMatrix(BoneMatrix(random), true, false);
                bone.SetPreviousMatrix(bone.GetMatrix());
                object.SetSkinBone(uint32_t(b), &bone);
            }
        }
    }
    ~SkinSetup()
    {
        objects.reset();
        nSharedObject::Release(geometry);
    }

    BindGeometry* geometry;
    std::unique_ptr<nItem[]> bones;
    std::unique_ptr<nObject[]> objects;
};

// Both sides of the skinning pair over one set of bones: Ours updates the
// objects' skins, Theirs computes the same products into plain arrays.
struct SkinPair
{
    struct Plain
    {
        nMatrix4 inverse;
        std::vector<const nMatrix4*> world, previous;
        std::vector<nMatrix4> current, last;
    };

    SkinPair() : plain(kObjects)
    {
        for (int o = 0; o < kObjects; ++o)
        {
            Plain& p = plain[size_t(o)];
            p.inverse = setup.objects[size_t(o)].GetInverseMatrix();
            p.current.resize(kBones);
            p.last.resize(kBones);
            for (int b = 0; b < kBones; ++b)
            {
                nItem& bone = setup.bones[size_t(o) * kBones + size_t(b)];
                p.world.push_back(&bone.GetMatrix());
                p.previous.push_back(&bone.GetPreviousMatrix());
            }
        }
    }

    float Ours()
    {
        for (int o = 0; o < kObjects; ++o)
            setup.objects[o].UpdateSkin();
        return setup.objects[0].GetSkin()->matrices[0].m[0];
    }

    float Theirs()
    {
        const nArray<nMatrix4>& binds = setup.geometry->boneMatrices;
        nMatrix4 t;
        for (Plain& p : plain)
        {
            for (int b = 0; b < kBones; ++b)
            {
                nMatrix4::Multiply(t, p.inverse, *p.previous[size_t(b)]);
                nMatrix4::Multiply(p.last[size_t(b)], t, binds[uint32_t(b)]);
                nMatrix4::Multiply(t, p.inverse, *p.world[size_t(b)]);
                nMatrix4::Multiply(p.current[size_t(b)], t, binds[uint32_t(b)]);
            }
        }
        return plain[0].current[0].m[0];
    }

    SkinSetup setup;
    std::vector<Plain> plain;
};

struct TriggerSetup
{
    TriggerSetup()
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> place(-20.0f, 20.0f), size(2.0f, 12.0f), turn(-3.0f, 3.0f);
        scene = new nScene(nullptr);
        scene->AddRef();
        for (int t = 0; t < kTriggers; ++t)
        {
            nMTrigger* trigger = new nMTrigger();
            nItem* part = trigger->GetItem();
            part->SetPosition(nVector(place(random), place(random), place(random)));
            part->SetScale(nVector(size(random), size(random), size(random)));
            part->SetRotation(nVector(0.0f, turn(random), 0.0f));
            scene->AddItem(trigger, false);
            inverses.push_back(part->GetInverseMatrix());
        }
        for (int i = 0; i < kDetected; ++i)
        {
            nMObject* item = new nMObject();
            item->nMItem::SetFlags(nMItem::ItemFlagTriggerDetected);
            item->GetItem()->SetPosition(nVector(place(random), place(random), place(random)));
            scene->AddItem(item, false);
            positions.push_back(item->GetItem()->GetMatrix().GetPosition());
        }
    }
    ~TriggerSetup() { nSharedObject::Release(scene); }

    nScene* scene;
    std::vector<nMatrix4> inverses;
    std::vector<nVector> positions;
};

// Both sides of the trigger pair over one scene: Ours runs the scene's
// trigger test, Theirs tests every box against every position and keeps the
// same inside records.
struct TriggerPair
{
    TriggerPair()
        : inside(size_t(kTriggers) * kDetected, 0), seen(size_t(kTriggers) * kDetected, 0)
    {
    }

    int Ours()
    {
        setup.scene->UpdateTriggers();
        return 0;
    }

    int Theirs()
    {
        int events = 0;
        for (int t = 0; t < kTriggers; ++t)
        {
            const nMatrix4& inverse = setup.inverses[size_t(t)];
            uint8_t* in = &inside[size_t(t) * kDetected];
            uint8_t* mark = &seen[size_t(t) * kDetected];
            for (int i = 0; i < kDetected; ++i)
            {
                const nVector p = nMatrix4::TransformPoint(inverse, setup.positions[size_t(i)]);
                mark[i] = p.x > -0.5f && p.x < 0.5f && p.y > -0.5f && p.y < 0.5f && p.z > -0.5f && p.z < 0.5f;
                if (mark[i])
                {
                    in[i] = 1;
                    ++events;
                }
            }
            for (int i = 0; i < kDetected; ++i)
            {
                if (in[i] && !mark[i])
                {
                    in[i] = 0;
                    ++events;
                }
            }
        }
        return events;
    }

    TriggerSetup setup;
    // Per trigger: which items it holds, and whether seen this round.
    std::vector<uint8_t> inside, seen;
};

template <class Pair, bool ours>
void Run(benchmark::State& state)
{
    Pair pair;
    for (auto _ : state)
    {
        if constexpr (ours)
            benchmark::DoNotOptimize(pair.Ours());
        else
            benchmark::DoNotOptimize(pair.Theirs());
    }
    state.SetItemsProcessed(state.iterations() * (std::is_same_v<Pair, SkinPair> ? kObjects * kBones : kTriggers * kDetected));
}

constexpr int kRounds = 21;

// The goal figure of a pair: its sides timed separately drift apart on a
// shared machine, so they alternate in short rounds and the median counts.
template <class Pair>
void PrintRounds(const char* label, double goal, int runsPerRound)
{
    Pair pair;
    const zzbench::RoundsResult result = zzbench::AlternateRounds(
        kRounds, [&] { return zzbench::Seconds([&] { return pair.Ours(); }, runsPerRound); },
        [&] { return zzbench::Seconds([&] { return pair.Theirs(); }, runsPerRound); });
    std::printf("  %s: %.2fx (goal %.1fx; %.0f ns vs %.0f ns)\n", label, result.ratio, goal, result.ours * 1e9,
                result.theirs * 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("skin/UpdateSkin", Run<SkinPair, true>);
    benchmark::RegisterBenchmark("skin/loop", Run<SkinPair, false>);
    benchmark::RegisterBenchmark("triggers/UpdateTriggers", Run<TriggerPair, true>);
    benchmark::RegisterBenchmark("triggers/loop", Run<TriggerPair, false>);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nItem kinds against the plain loops (ours / theirs), median of %d alternating rounds:\n", kRounds);
    PrintRounds<SkinPair>("skinning, 100 x 100 bones", 1.2, 20);
    PrintRounds<TriggerPair>("triggers, 20 x 1,000 items", 1.5, 50);
    return 0;
}

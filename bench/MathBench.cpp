// Matrix products, inverse transforms and box-against-frustum classification,
// ours against glm on the same transforms and boxes. glm is column-major and
// ours row-major, so each glm matrix holds the same logical matrix (not the
// same bytes). Before timing, main checks both sides agree on every item, so
// the two loops do the same work. The ratios (our time / glm's) print at the
// end: below 1 means ours is faster. On a busy machine, run with
// --benchmark_repetitions=5 and the ratios use the medians.

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "TimeKeepingReporter.h"
#include "core/nFrustum.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "core/nMinMax.h"

namespace {

// Each timed loop handles 1024 items, and SetItemsProcessed reports per-item rates from this
// count.
constexpr int kCount = 1024;

// glm indexes [column][row], so writing g[c][r] = m(r, c) keeps the logical matrix. Ours at row 0,
// column 3 lands in g[3][0].
glm::mat4 ToGlm(const nMatrix4& m)
{
    glm::mat4 g;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            g[c][r] = m(r, c);
    return g;
}

// The same box in both forms: nMinMax for ours, lo/hi corners for glm.
struct Box
{
    nMinMax ours;
    glm::vec3 lo, hi;
};

// All benchmarks share one instance through D(). Each run overwrites out/gout or the result
// arrays, so no benchmark depends on another's output.
struct Data
{
    std::vector<nMatrix4> a, b, out;
    std::vector<glm::mat4> ga, gb, gout;
    std::vector<Box> boxes;
    nFrustum frustum;
    glm::vec4 planes[nFrustum::PlaneCount];
    std::vector<int> ourResults, glmResults;

    Data()
    {
        // The fixed seed gives both sides, and every run, the same transforms and boxes.
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f), scale(0.25f, 4.0f), pos(-50.0f, 50.0f),
            size(0.1f, 8.0f);
        auto transform = [&] {
            const nVector angles(angle(rng), angle(rng), angle(rng));
            const nVector s(scale(rng), scale(rng), scale(rng));
            // The +50 moves translation z into 0..100 while x and y stay in -50..50.
            const nVector p(pos(rng), pos(rng), pos(rng) + 50.0f);
            return nMatrix4::Compose(p, nMatrix3::FromEuler(angles, 4), s);
        };
        for (int i = 0; i < kCount; ++i)
        {
            a.push_back(transform());
            b.push_back(transform());
            ga.push_back(ToGlm(a.back()));
            gb.push_back(ToGlm(b.back()));
            // Box minimum corners fall in -5..5 on each axis and sides are 0.1..8 long, so hi is
            // above lo on every axis.
            const nVector lo(pos(rng) * 0.1f, pos(rng) * 0.1f, pos(rng) * 0.1f);
            const nVector hi(lo.x + size(rng), lo.y + size(rng), lo.z + size(rng));
            boxes.push_back({nMinMax(lo, hi), glm::vec3(lo.x, lo.y, lo.z), glm::vec3(hi.x, hi.y, hi.z)});
        }
        out.resize(kCount);
        gout.resize(kCount);
        ourResults.resize(kCount);
        glmResults.resize(kCount);
        const nMatrix4 camera = nMatrix4::Compose(nVector(0.0f, 0.0f, -10.0f), nMatrix3::FromEuler(nVector(0.1f, 0.2f, 0.0f), 4),
                                                  nVector(1.0f, 1.0f, 1.0f));
        frustum.SetPerspective(&camera, 1.0472f, 1.0f, 100.0f, 1.0f, 1.0f);
        for (int i = 0; i < nFrustum::PlaneCount; ++i)
        {
            const nPlane& p = frustum.planes[i];
            // glm gets the frustum's own planes as (normal, d), so both classifiers test against
            // identical planes.
            planes[i] = glm::vec4(p.normal.x, p.normal.y, p.normal.z, p.d);
        }
    }
};

// A function-local static is built on first call. main's CheckAgreement makes that first call, so
// building the data never falls inside a timed loop.
Data& D()
{
    static Data data;
    return data;
}

// The same test as nFrustum::ClassifyMinMax written the usual glm way: the
// eight corners through the world matrix, then per plane how many lie beyond.
int GlmClassifyBox(const glm::vec4 (&planes)[nFrustum::PlaneCount], const glm::vec3& lo, const glm::vec3& hi,
                   const glm::mat4& m)
{
    glm::vec3 c[8];
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i choose hi or lo for x, y and z. For example, i = 5 (binary 101)
        // gives (hi.x, lo.y, hi.z).
        const glm::vec4 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z, 1.0f);
        c[i] = glm::vec3(m * corner);
    }
    int result = nFrustum::Inside;
    for (const glm::vec4& p : planes)
    {
        const glm::vec3 n(p);
        int beyond = 0;
        for (const glm::vec3& v : c)
            beyond += glm::dot(n, v) + p.w > 0.0f;
        // All eight beyond one plane returns Outside at once. Any partial count marks
        // Intersecting, but a later plane can still return Outside.
        if (beyond == 8)
            return nFrustum::Outside;
        if (beyond)
            result = nFrustum::Intersecting;
    }
    return result;
}

void RunOurMultiply(Data& d)
{
    for (int i = 0; i < kCount; ++i)
        nMatrix4::Multiply(d.out[i], d.a[i], d.b[i]);
}

void RunGlmMultiply(Data& d)
{
    for (int i = 0; i < kCount; ++i)
        d.gout[i] = d.ga[i] * d.gb[i];
}

void RunOurInverseTransform(Data& d)
{
    for (int i = 0; i < kCount; ++i)
        d.out[i] = nMatrix4::InverseTransform(d.a[i]);
}

void RunGlmAffineInverse(Data& d)
{
    for (int i = 0; i < kCount; ++i)
        d.gout[i] = glm::affineInverse(d.ga[i]);
}

void RunOurInverse(Data& d)
{
    for (int i = 0; i < kCount; ++i)
        nMatrix4::Inverse(d.a[i], d.out[i]);
}

void RunGlmInverse(Data& d)
{
    for (int i = 0; i < kCount; ++i)
        d.gout[i] = glm::inverse(d.ga[i]);
}

void RunOurClassify(Data& d)
{
    for (int i = 0; i < kCount; ++i)
        d.ourResults[i] = d.frustum.ClassifyMinMax(d.boxes[i].ours, &d.a[i]);
}

void RunGlmClassify(Data& d)
{
    for (int i = 0; i < kCount; ++i)
        d.glmResults[i] = GlmClassifyBox(d.planes, d.boxes[i].lo, d.boxes[i].hi, d.ga[i]);
}

// One benchmark per run function. DoNotOptimize on all four arrays and ClobberMemory keep the
// compiler from dropping stores nobody reads.
template <void (*Run)(Data&)>
void Measure(benchmark::State& state)
{
    Data& d = D();
    for (auto _ : state)
    {
        Run(d);
        benchmark::DoNotOptimize(d.out.data());
        benchmark::DoNotOptimize(d.gout.data());
        benchmark::DoNotOptimize(d.ourResults.data());
        benchmark::DoNotOptimize(d.glmResults.data());
        benchmark::ClobberMemory();
    }
    // Items are iterations × 1024, so the rates are per matrix or per box.
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

BENCHMARK(Measure<RunOurMultiply>)->Name("Multiply/ours");
BENCHMARK(Measure<RunGlmMultiply>)->Name("Multiply/glm");
BENCHMARK(Measure<RunOurInverseTransform>)->Name("InverseTransform/ours");
BENCHMARK(Measure<RunGlmAffineInverse>)->Name("InverseTransform/glm");
BENCHMARK(Measure<RunOurInverse>)->Name("Inverse/ours");
BENCHMARK(Measure<RunGlmInverse>)->Name("Inverse/glm");
BENCHMARK(Measure<RunOurClassify>)->Name("ClassifyBox/ours");
BENCHMARK(Measure<RunGlmClassify>)->Name("ClassifyBox/glm");

// Returns the worst relative error where |y| > 1 and the absolute error otherwise. x = 100.05, y =
// 100 gives 0.0005, and so do x = 0.0005, y = 0.
float MaxDifference(const std::vector<nMatrix4>& ours, const std::vector<glm::mat4>& theirs)
{
    float worst = 0.0f;
    for (int i = 0; i < kCount; ++i)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                // Ours is read as (row, column) and glm as [column][row], the same element on both
                // sides.
                const float x = ours[i](r, c), y = theirs[i][c][r];
                worst = std::max(worst, std::fabs(x - y) / std::max(1.0f, std::fabs(y)));
            }
    return worst;
}

// Both sides must compute the same thing, or the ratio means nothing.
bool CheckAgreement()
{
    Data& d = D();
    bool ok = true;
    const struct
    {
        const char* name;
        void (*ours)(Data&);
        void (*glm)(Data&);
    } pairs[] = {{"Multiply", RunOurMultiply, RunGlmMultiply},
                 {"InverseTransform", RunOurInverseTransform, RunGlmAffineInverse},
                 {"Inverse", RunOurInverse, RunGlmInverse}};
    for (const auto& p : pairs)
    {
        p.ours(d);
        p.glm(d);
        const float diff = MaxDifference(d.out, d.gout);
        // Written as !(diff < 1e-3f) so that a NaN difference also fails.
        if (!(diff < 1e-3f))
        {
            std::fprintf(stderr, "%s: ours and glm differ by %g\n", p.name, double(diff));
            ok = false;
        }
    }
    RunOurClassify(d);
    RunGlmClassify(d);
    // Tallies each classification result, so the printed mix shows whether the boxes exercise all
    // three outcomes.
    int counts[3] = {};
    for (int i = 0; i < kCount; ++i)
    {
        if (d.ourResults[i] != d.glmResults[i])
        {
            std::fprintf(stderr, "ClassifyBox: box %d gives %d (ours) and %d (glm)\n", i, d.ourResults[i],
                         d.glmResults[i]);
            ok = false;
            // Stops at the first mismatch, so the printed counts then cover only the boxes before
            // it.
            break;
        }
        ++counts[d.ourResults[i]];
    }
    std::printf("Boxes: %d outside, %d inside, %d intersecting\n", counts[nFrustum::Outside],
                counts[nFrustum::Inside], counts[nFrustum::Intersecting]);
    return ok;
}

// Prints the ratios after the table.
class RatioReporter : public TimeKeepingReporter
{
public:
    // Prints only the operations for which Ratio finds both the ours and glm results; per-item
    // times divide by kCount.
    void PrintRatios() const
    {
        std::printf("\nOurs / glm, CPU time (goal: at most 1.2):\n");
        for (const char* op : {"Multiply", "InverseTransform", "Inverse", "ClassifyBox"})
        {
            double ratio, ours, glm;
            if (Ratio(std::string(op) + "/ours", std::string(op) + "/glm", ratio, ours, glm))
                std::printf("  %-17s %.2fx (%.2f ns vs %.2f ns per item)\n", op, ratio, ours / kCount, glm / kCount);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Any disagreement exits with 1 before timing, since the ratios would compare different work.
    if (!CheckAgreement())
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Printed after Shutdown, so the ratios come after the benchmark table.
    reporter.PrintRatios();
    return 0;
}

// Shader-tree compilation speed: trees per second against the number of
// blocks, for chains of operators that share their inputs (the shape that
// once made the type walk and the writer exponential) and for a catalogue
// of realistic material trees. The cost per block should stay flat as the
// chains grow.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../tests/video/ShaderTreeCatalogue.h"
#include "core/nMetaTag.h"
#include "video/GLSLSource.h"
#include "video/nShader.h"
#include "video/nShaderBlocks.h"
#include "video/nShaderTree.h"
#include "video/nShaderTreeCompiler.h"

namespace {

// `adds` Adds, each fed twice by the previous one, on the diffuse channel.
void BuildSharedChain(nShaderTree& tree, int adds)
{
    nShaderBlock* previous = new nViewportShaderBlock();
    for (int i = 0; i < adds; ++i)
        previous = new nAddOperatorShaderBlock(previous, previous);
    tree.SetChannel(ChannelDiffuse, previous);
}

void SetRates(benchmark::State& state, int64_t blocksPerTree)
{
    state.SetItemsProcessed(state.iterations());
    state.counters["blocks"] = double(blocksPerTree);
    state.counters["trees/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["blocks/s"] =
        benchmark::Counter(double(state.iterations() * blocksPerTree), benchmark::Counter::kIsRate);
}

void BM_CompileSharedChain(benchmark::State& state)
{
    const int adds = int(state.range(0));
    nShaderTree tree;
    BuildSharedChain(tree, adds);
    for (auto _ : state)
    {
        nShader shader;
        CompileShaderTree(tree, shader);
        benchmark::DoNotOptimize(shader.GetPixelSource().GetText());
    }
    SetRates(state, adds + 1);
}
BENCHMARK(BM_CompileSharedChain)->Arg(30)->Arg(60)->Arg(120)->Arg(240)->Arg(480);

void BM_OutputTypeSharedChain(benchmark::State& state)
{
    const int adds = int(state.range(0));
    nShaderTree tree;
    BuildSharedChain(tree, adds);
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.GetChannel(ChannelDiffuse)->GetOutputType());
    SetRates(state, adds + 1);
}
BENCHMARK(BM_OutputTypeSharedChain)->Arg(30)->Arg(120)->Arg(480);

void BM_ShaderMapRoundTripSharedChain(benchmark::State& state)
{
    const int adds = int(state.range(0));
    nShaderTree tree;
    BuildSharedChain(tree, adds);
    for (auto _ : state)
    {
        std::unique_ptr<nMetaTag> tag(tree.ToMetaTag());
        nShaderTree back;
        back.FromMetaTag(*tag);
        benchmark::DoNotOptimize(back.GetChannel(ChannelDiffuse));
    }
    SetRates(state, adds + 1);
}
BENCHMARK(BM_ShaderMapRoundTripSharedChain)->Arg(30)->Arg(120)->Arg(480);

int64_t CountBlocks(const nShaderTree& tree)
{
    std::unique_ptr<nMetaTag> tag(tree.ToMetaTag());
    const nMetaTag* map = tag ? tag->GetTag("Map;") : nullptr;
    return map ? int64_t(map->GetChildren().GetCount()) : 0;
}

// Every catalogue tree, compiled and turned into GLSL, per iteration.
void BM_CompileCatalogue(benchmark::State& state)
{
    const auto catalogue = shadertest::BuildTreeCatalogue();
    std::vector<std::unique_ptr<nShaderTree>> trees;
    int64_t blocks = 0;
    for (const auto& entry : catalogue)
    {
        trees.emplace_back(new nShaderTree());
        entry.build(*trees.back());
        blocks += CountBlocks(*trees.back());
    }
    for (auto _ : state)
    {
        for (const auto& tree : trees)
        {
            nShader shader;
            CompileShaderTree(*tree, shader);
            nString vertex, pixel;
            GenerateGLSLSource(shader, vertex, pixel);
            benchmark::DoNotOptimize(pixel.GetText());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(trees.size()));
    state.counters["trees"] = double(trees.size());
    state.counters["blocks"] = double(blocks);
    state.counters["trees/s"] =
        benchmark::Counter(double(state.iterations() * int64_t(trees.size())), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompileCatalogue);

} // namespace

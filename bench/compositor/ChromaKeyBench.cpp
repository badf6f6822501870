// The chroma key's colour cube.
//   ChromaKeyBuildCube: one 64^3 cube built (what a new key setting costs,
//   off the render path's lock).
//   ChromaKeyCachedCube: cubeData for a setting already cached (what every
//   keyed layer pays per frame).

#include "compositor/ChromaKeyFilter.h"
#include "model/ChromaKeyColor.h"

#include <benchmark/benchmark.h>

using tv::compositor::ChromaKeyFilter;
using tv::model::ChromaKeyColor;

namespace {

void buildCube(benchmark::State& state, ChromaKeyColor colour)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ChromaKeyFilter::buildCube(ChromaKeyFilter::kCubeDimension, colour, 0.28f, 0.12f, 0.5f));
    state.SetItemsProcessed(state.iterations() * ChromaKeyFilter::kCubeDimension * ChromaKeyFilter::kCubeDimension
                            * ChromaKeyFilter::kCubeDimension);
}

void cachedCube(benchmark::State& state)
{
    ChromaKeyFilter filter;
    const ChromaKeyColor green = ChromaKeyColor::green();
    benchmark::DoNotOptimize(filter.cubeData(green, 0.28, 0.12, 0.5));
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.cubeData(green, 0.28, 0.12, 0.5));
}

}  // namespace

BENCHMARK_CAPTURE(buildCube, green, ChromaKeyColor::green())->Name("ChromaKeyBuildCube/green")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(buildCube, custom, ChromaKeyColor::custom(0.9, 0.2, 0.6))
    ->Name("ChromaKeyBuildCube/custom")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(cachedCube)->Name("ChromaKeyCachedCube");

BENCHMARK_MAIN();

// The 15-digit rounding of float results alone, against a plain double operation: what a float
// operation of VexoCode costs at least, whatever the engine around it does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "uVcRound.h"
#include "uVcTypes.h"

namespace {

using namespace vexo;

// Results as programs make them: quotients, roots and sums of short decimals, from 10^-3 to 10^9,
// both signs.
const std::vector<double>& values() {
    static const std::vector<double> v = [] {
        std::mt19937_64 gen(32);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::uniform_int_distribution<int> scale(-3, 9);
        std::vector<double> out;
        for (int i = 0; i < 4096; ++i) {
            double x = (unit(gen) + 0.1) * std::pow(10.0, scale(gen));
            if (i % 3 == 0) x = std::sqrt(x);
            if (i % 5 == 0) x = static_cast<double>(i % 1000) / 7.0;
            out.push_back(i % 2 ? -x : x);
        }
        return out;
    }();
    return v;
}

// Independent operations, as the values of different statements are: throughput.
void PlainMultiply(benchmark::State& state) {
    const std::vector<double>& in = values();
    std::vector<double> out(in.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = in[i] * 1.25;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(in.size()));
}

void MultiplyRounded(benchmark::State& state) {
    const std::vector<double>& in = values();
    std::vector<double> out(in.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            double r = in[i] * 1.25;
            if (!round15::readBackFast(r, r)) r = FloatReadBack(r);
            out[i] = r;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(in.size()));
}

// The function the tree walker calls (the same rounding, not inlined).
void MultiplyRoundedByCall(benchmark::State& state) {
    const std::vector<double>& in = values();
    std::vector<double> out(in.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = FloatReadBack(in[i] * 1.25);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(in.size()));
}

// Each result the next operand, as in a loop that sums: latency.
void PlainSumChain(benchmark::State& state) {
    const std::vector<double>& in = values();
    for (auto _ : state) {
        double s = 0;
        for (double x : in) s = s + x;
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(in.size()));
}

void SumChainRounded(benchmark::State& state) {
    const std::vector<double>& in = values();
    for (auto _ : state) {
        double s = 0;
        for (double x : in) {
            s = s + x;
            if (!round15::readBackFast(s, s)) s = FloatReadBack(s);
        }
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(in.size()));
}

// The text of a result, which the language writes only where it shows a value.
void WriteText(benchmark::State& state) {
    const std::vector<double>& in = values();
    std::string text;
    for (auto _ : state) {
        for (double x : in) {
            FloatToValue(x * 1.25, text);
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(in.size()));
}

BENCHMARK(PlainMultiply);
BENCHMARK(MultiplyRounded);
BENCHMARK(MultiplyRoundedByCall);
BENCHMARK(PlainSumChain);
BENCHMARK(SumChainRounded);
BENCHMARK(WriteText);

}  // namespace

BENCHMARK_MAIN();

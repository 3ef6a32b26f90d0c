// The number steps of a bulletin row on their own: a size text read as a number, its store into
// single precision, the bar value W = 63 x (V / T) and the two roundings of bar and band.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "report/bar_scaling.h"
#include "runtime/number.h"
#include "runtime/text.h"

namespace {

std::vector<doorrpt::Text> sizeTexts() {
  std::vector<doorrpt::Text> texts;
  uint64_t state = 12345;
  for (int i = 0; i < 1024; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    texts.emplace_back(std::to_string((state >> 33) % 50'000'000));
  }
  return texts;
}

void BM_SizeTextToSingle(benchmark::State& state) {
  const std::vector<doorrpt::Text> texts = sizeTexts();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(doorrpt::toSingle(doorrpt::textToNumber(texts[i++ % texts.size()])));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SizeTextToSingle);

void BM_FractionText(benchmark::State& state) {
  const doorrpt::Text text("0.1");
  for (auto _ : state) benchmark::DoNotOptimize(doorrpt::textToNumber(text));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FractionText);

void BM_BarOfRow(benchmark::State& state) {
  const std::vector<doorrpt::Text> texts = sizeTexts();
  const doorrpt::Single top = 50'000'000;
  std::vector<doorrpt::Single> values;
  for (const doorrpt::Text& t : texts)
    values.push_back(doorrpt::toSingle(doorrpt::textToNumber(t)));
  size_t i = 0;
  for (auto _ : state) {
    const auto scaled = doorrpt::multiply(doorrpt::divide(values[i++ % values.size()], top), 63);
    benchmark::DoNotOptimize(doorrpt::barLength(scaled));
    benchmark::DoNotOptimize(doorrpt::fillLength(scaled));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BarOfRow);

}  // namespace

#include "load_generator/latency_histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tarvo {
namespace {

constexpr std::uint64_t kHour = 3'600'000'000;

// The exact answer: the smallest recorded value such that at least p % of
// the values are at or below it.
std::uint64_t ExactPercentile(const std::vector<std::uint64_t>& sorted, double p) {
  if (sorted.empty()) return 0;
  if (p <= 0) return sorted.front();
  auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size()) / 100.0 - 1e-9));
  rank = std::clamp<std::size_t>(rank, 1, sorted.size());
  return sorted[rank - 1];
}

struct Distribution {
  std::string name;
  std::vector<std::uint64_t> values;
};

std::vector<Distribution> Distributions() {
  std::mt19937_64 random(20261216);
  std::vector<Distribution> all;

  Distribution uniform{"uniform", {}};
  std::uniform_int_distribution<std::uint64_t> anyUpTo(0, 2'000'000);
  for (int i = 0; i < 50'000; ++i) uniform.values.push_back(anyUpTo(random));
  all.push_back(std::move(uniform));

  Distribution exponential{"exponential", {}};
  std::exponential_distribution<double> decay(1.0 / 3000.0);
  for (int i = 0; i < 50'000; ++i) exponential.values.push_back(static_cast<std::uint64_t>(decay(random)));
  all.push_back(std::move(exponential));

  // Most replies near 800 us, a few stalls from 20 s up to an hour.
  Distribution stalls{"bimodal with stalls", {}};
  std::normal_distribution<double> usual(800.0, 120.0);
  std::uniform_int_distribution<std::uint64_t> stall(20'000'000, kHour);
  for (int i = 0; i < 20'000; ++i) {
    stalls.values.push_back(i % 250 == 7 ? stall(random)
                                         : static_cast<std::uint64_t>(std::max(0.0, usual(random))));
  }
  all.push_back(std::move(stalls));

  all.push_back({"all equal", std::vector<std::uint64_t>(1000, 12'345)});
  all.push_back({"single value", {987'654'321}});
  all.push_back({"small exact values", {0, 1, 2, 3, 255, 255, 100, 7}});
  all.push_back({"empty", {}});
  return all;
}

TEST(LatencyHistogram, PercentilesAreWithinOnePercentOfTheExactOnes) {
  const double percentiles[] = {0, 1, 10, 25, 50, 75, 90, 95, 99, 99.5, 99.9, 99.99, 100};
  for (Distribution& d : Distributions()) {
    SCOPED_TRACE(d.name);
    LatencyHistogram h;
    for (std::uint64_t v : d.values) h.Record(v);
    std::sort(d.values.begin(), d.values.end());

    EXPECT_EQ(h.Count(), d.values.size());
    EXPECT_EQ(h.Max(), d.values.empty() ? 0 : d.values.back());
    EXPECT_EQ(h.Min(), d.values.empty() ? 0 : d.values.front());
    for (double p : percentiles) {
      SCOPED_TRACE(p);
      const std::uint64_t exact = ExactPercentile(d.values, p);
      const std::uint64_t got = h.ValueAtPercentile(p);
      // Never below the true value, never more than 1 % above it, never
      // above the largest value recorded.
      EXPECT_GE(got, exact);
      EXPECT_LE(got - exact, exact / 100);
      EXPECT_LE(got, h.Max());
    }
  }
}

TEST(LatencyHistogram, BucketsTileTheRangeWithSmallRelativeWidth) {
  // Every value falls into a bucket whose range holds it and is under 1/128
  // of its lowest value wide; buckets follow each other without a gap.
  std::vector<std::uint64_t> values;
  for (std::uint64_t v = 0; v < 5000; ++v) values.push_back(v);
  for (unsigned bit = 8; bit <= LatencyHistogram::kRangeBits; ++bit) {
    const std::uint64_t power = std::uint64_t{1} << bit;
    for (std::uint64_t delta : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, power / 3, power / 2 + 1}) {
      for (std::uint64_t v : {power - 1 - delta, power + delta}) values.push_back(v);
    }
  }
  for (std::uint64_t v : values) {
    if (v > LatencyHistogram::kHighestTrackableValue) continue;
    SCOPED_TRACE(v);
    const std::size_t bucket = LatencyHistogram::BucketOf(v);
    ASSERT_LT(bucket, LatencyHistogram::kBucketCount);
    const std::uint64_t low = LatencyHistogram::LowestEquivalentValue(bucket);
    const std::uint64_t high = LatencyHistogram::HighestEquivalentValue(bucket);
    EXPECT_LE(low, v);
    EXPECT_GE(high, v);
    EXPECT_LE((high - low) * 128, low);
    EXPECT_EQ(LatencyHistogram::BucketOf(high + 1), bucket + 1 == LatencyHistogram::kBucketCount ? bucket : bucket + 1);
    if (bucket > 0) {
      EXPECT_EQ(LatencyHistogram::HighestEquivalentValue(bucket - 1) + 1, low);
    }
  }
  EXPECT_EQ(LatencyHistogram::BucketOf(LatencyHistogram::kHighestTrackableValue), LatencyHistogram::kBucketCount - 1);
  EXPECT_EQ(LatencyHistogram::HighestEquivalentValue(LatencyHistogram::kBucketCount - 1),
            LatencyHistogram::kHighestTrackableValue);
  EXPECT_GE(LatencyHistogram::kHighestTrackableValue, kHour);
}

TEST(LatencyHistogram, MergeEqualsRecordingBoth) {
  std::mt19937_64 random(7);
  std::exponential_distribution<double> fast(1.0 / 500.0);
  std::uniform_int_distribution<std::uint64_t> slow(1'000'000, 90'000'000);
  LatencyHistogram a, b, both;
  for (int i = 0; i < 5000; ++i) {
    const auto v = static_cast<std::uint64_t>(fast(random));
    a.Record(v);
    both.Record(v);
  }
  for (int i = 0; i < 300; ++i) {
    const std::uint64_t v = slow(random);
    b.Record(v);
    both.Record(v);
  }
  LatencyHistogram merged = a;
  merged.Merge(b);
  EXPECT_EQ(merged, both);
  for (double p : {0.0, 50.0, 90.0, 99.0, 99.9, 100.0}) EXPECT_EQ(merged.ValueAtPercentile(p), both.ValueAtPercentile(p));

  // Merging into an empty histogram, and merging an empty one, change nothing else.
  LatencyHistogram fromEmpty;
  fromEmpty.Merge(b);
  EXPECT_EQ(fromEmpty, b);
  LatencyHistogram unchanged = a;
  unchanged.Merge(LatencyHistogram());
  EXPECT_EQ(unchanged, a);
}

TEST(LatencyHistogram, ResetEmptiesIt) {
  LatencyHistogram h;
  for (std::uint64_t v : {5u, 50'000u, 9u}) h.Record(v);
  h.Reset();
  EXPECT_EQ(h, LatencyHistogram());
  EXPECT_EQ(h.Count(), 0u);
  EXPECT_EQ(h.Max(), 0u);
  EXPECT_EQ(h.Min(), 0u);
  EXPECT_EQ(h.ValueAtPercentile(50), 0u);
  // Recording after a reset starts afresh: the old maximum is gone.
  h.Record(3);
  EXPECT_EQ(h.ValueAtPercentile(100), 3u);
  EXPECT_EQ(h.Min(), 3u);
}

TEST(LatencyHistogram, HugeValuesClampToTheTopAndKeepAnExactMax) {
  LatencyHistogram h;
  for (int i = 0; i < 98; ++i) h.Record(200);  // below 256: kept exactly
  h.Record(LatencyHistogram::kHighestTrackableValue + 1);
  h.Record(UINT64_MAX);
  EXPECT_EQ(h.Count(), 100u);
  EXPECT_EQ(h.Max(), UINT64_MAX);
  EXPECT_EQ(h.ValueAtPercentile(100), UINT64_MAX);
  EXPECT_EQ(h.ValueAtPercentile(98), 200u);
  // Beyond the range only "at the top" is promised.
  EXPECT_GE(h.ValueAtPercentile(99), LatencyHistogram::kHighestTrackableValue);

  LatencyHistogram merged;
  merged.Merge(h);
  merged.Merge(h);
  EXPECT_EQ(merged.Count(), 200u);
  EXPECT_EQ(merged.Max(), UINT64_MAX);
}

TEST(LatencyHistogram, PercentileArgumentsAndRanks) {
  LatencyHistogram h;
  for (std::uint64_t v = 1; v <= 100; ++v) h.Record(v * 1000);
  struct Case {
    double p;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {-5, 1000}, {0, 1000}, {std::nan(""), 1000}, {150, 100'000}, {INFINITY, 100'000},
      {57, 57'000}, {1, 1000}, {1.5, 2000},
      // At least p %: a rank that is not whole is rounded up, never to the nearest.
      {1.4, 2000}, {50.1, 51'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    const std::uint64_t got = h.ValueAtPercentile(c.p);
    EXPECT_GE(got, c.expected);
    EXPECT_LE(got - c.expected, c.expected / 100);
  }

  // 94.4 % of 1375 is the 1298th value, but the product comes out a hair
  // above 1298 in binary: that must not move the answer to the 1299th.
  LatencyHistogram edge;
  for (int i = 0; i < 1298; ++i) edge.Record(200);
  for (int i = 0; i < 77; ++i) edge.Record(2000);
  EXPECT_EQ(edge.ValueAtPercentile(94.4), 200u);
  EXPECT_EQ(edge.ValueAtPercentile(94.5), 2000u);
}

}  // namespace
}  // namespace tarvo

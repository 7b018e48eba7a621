#include "load_generator/latency_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tarvo {

std::size_t LatencyHistogram::BucketOf(std::uint64_t us) noexcept {
  if (us > kHighestTrackableValue) return kBucketCount - 1;
  // Values below 2 * kSubBucketCount are their own bucket; above, the value
  // keeps its top kSubBucketBits + 1 bits and the shift says the power of two.
  const unsigned width = static_cast<unsigned>(std::bit_width(us));
  const unsigned shift = width > kSubBucketBits + 1 ? width - (kSubBucketBits + 1) : 0;
  return static_cast<std::size_t>((std::uint64_t{shift} << kSubBucketBits) + (us >> shift));
}

std::uint64_t LatencyHistogram::LowestEquivalentValue(std::size_t bucket) noexcept {
  if (bucket < 2 * kSubBucketCount) return bucket;
  const std::uint64_t shift = (bucket >> kSubBucketBits) - 1;
  const std::uint64_t sub = (bucket & (kSubBucketCount - 1)) + kSubBucketCount;
  return sub << shift;
}

std::uint64_t LatencyHistogram::HighestEquivalentValue(std::size_t bucket) noexcept {
  if (bucket < 2 * kSubBucketCount) return bucket;
  const std::uint64_t shift = (bucket >> kSubBucketBits) - 1;
  return LowestEquivalentValue(bucket) + (std::uint64_t{1} << shift) - 1;
}

void LatencyHistogram::Record(std::uint64_t us) noexcept {
  const std::size_t bucket = BucketOf(us);
  ++counts_[bucket];
  ++count_;
  max_ = std::max(max_, us);
  min_ = std::min(min_, us);
  firstBucket_ = std::min(firstBucket_, bucket);
  lastBucket_ = std::max(lastBucket_, bucket);
}

void LatencyHistogram::Merge(const LatencyHistogram& other) noexcept {
  if (other.count_ == 0) return;
  for (std::size_t i = other.firstBucket_; i <= other.lastBucket_; ++i) counts_[i] += other.counts_[i];
  count_ += other.count_;
  max_ = std::max(max_, other.max_);
  min_ = std::min(min_, other.min_);
  firstBucket_ = std::min(firstBucket_, other.firstBucket_);
  lastBucket_ = std::max(lastBucket_, other.lastBucket_);
}

void LatencyHistogram::Reset() noexcept { *this = LatencyHistogram(); }

std::uint64_t LatencyHistogram::ValueAtPercentile(double percentile) const noexcept {
  if (count_ == 0) return 0;
  if (!(percentile > 0.0)) return Min();  // also NaN
  if (percentile >= 100.0) return max_;
  // The rank of the wanted value (1-based). Multiplying first keeps whole
  // percentiles of whole counts exact; the small margin keeps a product that
  // lands a rounding error above a whole number from taking the next rank.
  const double exact = percentile * static_cast<double>(count_) / 100.0;
  auto rank = static_cast<std::uint64_t>(std::ceil(exact - exact * 1e-12));
  rank = std::clamp<std::uint64_t>(rank, 1, count_);

  std::uint64_t seen = 0;
  for (std::size_t i = firstBucket_; i <= lastBucket_; ++i) {
    seen += counts_[i];
    if (seen < rank) continue;
    // The bucket that holds the maximum reports the maximum itself: exact,
    // and right for values beyond the tracked range that share the top bucket.
    if (i == lastBucket_) return max_;
    return std::min(HighestEquivalentValue(i), max_);
  }
  return max_;
}

}  // namespace tarvo

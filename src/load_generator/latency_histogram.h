// Round-trip times of the load generator's requests, in microseconds, kept in
// log-linear buckets: values below 256 exactly, above that 128 buckets for
// every power of two, so a reported value is never more than 1/128 (0.8 %)
// above the true one. The memory is fixed and recording never allocates, so
// every matched reply can be recorded on the event loop without cost.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvo {

class LatencyHistogram {
 public:
  // Sub-buckets per power of two.
  static constexpr unsigned kSubBucketBits = 7;
  static constexpr std::uint64_t kSubBucketCount = std::uint64_t{1} << kSubBucketBits;
  // Values kept with their precision: 0 to 2^36 - 1 microseconds (over 19
  // hours). A larger value is counted in the top bucket; Max() stays exact.
  static constexpr unsigned kRangeBits = 36;
  static constexpr std::uint64_t kHighestTrackableValue = (std::uint64_t{1} << kRangeBits) - 1;
  static constexpr std::size_t kBucketCount =
      static_cast<std::size_t>((kRangeBits - kSubBucketBits + 1) * kSubBucketCount);

  void Record(std::uint64_t us) noexcept;
  // Adds every value recorded in `other`.
  void Merge(const LatencyHistogram& other) noexcept;
  void Reset() noexcept;

  [[nodiscard]] std::uint64_t Count() const noexcept { return count_; }
  // The largest and the smallest value recorded, exact; 0 when empty.
  [[nodiscard]] std::uint64_t Max() const noexcept { return max_; }
  [[nodiscard]] std::uint64_t Min() const noexcept { return count_ == 0 ? 0 : min_; }
  // The smallest value such that at least `percentile` % (0 to 100) of the
  // recorded values are at or below it, as the highest value of its bucket
  // and never above Max(). 0 gives Min(); 0 when nothing was recorded.
  [[nodiscard]] std::uint64_t ValueAtPercentile(double percentile) const noexcept;

  // The bucket of a value and the range of values it stands for.
  [[nodiscard]] static std::size_t BucketOf(std::uint64_t us) noexcept;
  [[nodiscard]] static std::uint64_t LowestEquivalentValue(std::size_t bucket) noexcept;
  [[nodiscard]] static std::uint64_t HighestEquivalentValue(std::size_t bucket) noexcept;

  friend bool operator==(const LatencyHistogram&, const LatencyHistogram&) = default;

 private:
  std::array<std::uint64_t, kBucketCount> counts_{};
  std::uint64_t count_ = 0;
  std::uint64_t max_ = 0;
  std::uint64_t min_ = UINT64_MAX;
  // The lowest and highest bucket in use, so that a percentile walks only
  // the buckets that may hold values.
  std::size_t firstBucket_ = kBucketCount;
  std::size_t lastBucket_ = 0;
};

}  // namespace tarvo

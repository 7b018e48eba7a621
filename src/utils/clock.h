// Injected time source. Production code uses SystemClock(); tests pass a
// fixed clock so that dates, times and timestamps are reproducible.
#pragma once

#include <cstdint>

namespace tarvo {

// A broken-down local or UTC time.
struct CivilTime {
  int year = 1970;       // four digits
  int month = 1;         // 1-12
  int day = 1;           // 1-31
  int hour = 0;          // 0-23
  int minute = 0;
  int second = 0;
  int millisecond = 0;   // 0-999
  int dayOfYear = 0;     // 0 for 1 January
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Local wall-clock time, as shown to the user and put into date fields.
  virtual CivilTime LocalNow() const = 0;
  // Milliseconds since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t UtcMillisNow() const = 0;
};

const Clock& SystemClock();

// A clock that always answers the same instant (tests, reproducible runs).
class FixedClock final : public Clock {
 public:
  FixedClock(CivilTime local, std::int64_t utcMillis) : local_(local), utcMillis_(utcMillis) {}
  CivilTime LocalNow() const override { return local_; }
  std::int64_t UtcMillisNow() const override { return utcMillis_; }
  void Set(CivilTime local, std::int64_t utcMillis) { local_ = local; utcMillis_ = utcMillis; }

 private:
  CivilTime local_;
  std::int64_t utcMillis_;
};

}  // namespace tarvo

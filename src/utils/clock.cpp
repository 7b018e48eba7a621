/*
 * Supplies the production Clock: one function-local static SystemClockImpl, built on first call
 * and shared by all callers, reading std::chrono::system_clock.
 */
#include "utils/clock.h"

#include <chrono>
#include <ctime>

namespace tarvo {

namespace {

class SystemClockImpl final : public Clock {
 public:
  CivilTime LocalNow() const override {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // The time is read once and split into whole seconds for localtime_r and a remainder for
    // millisecond, so both parts agree.
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    CivilTime t;
    // tm counts years from 1900 and months from 0. tm_yday already starts at 0 for 1 January.
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = static_cast<int>(ms % 1000);
    t.dayOfYear = tm.tm_yday;
    return t;
  }
  std::int64_t UtcMillisNow() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

const Clock& SystemClock() {
  static const SystemClockImpl clock;
  return clock;
}

}  // namespace tarvo

// Encode and decode of one field value per representation, into a buffer that
// is reused the way the message builder reuses its output.
#include <benchmark/benchmark.h>

#include <string>

#include "model/field_def.h"

namespace tarvo {
namespace {

// A Case is one row of the table. name becomes the report label, value is the text that is
// encoded, and the other members go into the FieldDef built by Make.
struct Case {
  const char* name;
  FieldType type;
  Representation rep;
  std::uint16_t length;
  bool numeric;
  const char* value;
};

// The array index is the benchmark argument, so the order of the rows decides which number each
// label appears under.
constexpr Case kCases[] = {
    {"ASCII", FieldType::CONSTANT, Representation::ASCII, 12, false, "ABC123"},
    {"ASCII_numeric", FieldType::CONSTANT, Representation::ASCII, 12, true, "4711"},
    {"EBCDIC", FieldType::CONSTANT, Representation::EBCDIC, 12, false, "ABC123"},
    {"PACKEDDECIMAL", FieldType::CONSTANT, Representation::PACKEDDECIMAL, 6, false, "12345678901"},
    {"NUMERIC", FieldType::CONSTANT, Representation::NUMERIC, 4, false, "-300"},
    {"NUMERIC_wide", FieldType::CONSTANT, Representation::NUMERIC, 16, false,
     "123456789012345678901234567890"},
    {"BINARY", FieldType::CONSTANT, Representation::BINARY, 8, false, "0123456789ABCDEF"},
    {"HEXINASCII", FieldType::CONSTANT, Representation::HEXINASCII, 8, false, "1F"},
    {"COUNTER", FieldType::COUNTER, Representation::ASCII, 6, false, "42"},
    {"DATE_YYMMDD", FieldType::DATE, Representation::ASCII, 6, false, ""},
    {"BITMAP_BINARY", FieldType::PRIBITMAP, Representation::BINARY, 8, false, "F23A000000000001"},
};

// Make copies only the shape of a case. dateFormat is set to YYMMDD for every row, not just the
// date one.
FieldDef Make(const Case& c) {
  FieldDef f;
  f.type = c.type;
  f.representation = c.rep;
  f.length = c.length;
  f.numeric = c.numeric;
  f.dateFormat = DateFormat::YYMMDD;
  return f;
}

void BM_Encode(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const FieldDef f = Make(c);
  // A fixed clock makes any encoding that reads the time give the same bytes on every iteration.
  FixedClock clock(CivilTime{2024, 3, 5, 7, 8, 9, 0, 64}, 0);
  std::string out;
  // Space is reserved once and clear() keeps the capacity. As long as the output fits, the loop
  // measures encoding without any allocation.
  out.reserve(64);
  for (auto _ : state) {
    out.clear();
    f.AppendEncoded(out, c.value, -1, clock);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(c.name);
}

void BM_Decode(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const FieldDef f = Make(c);
  FixedClock clock(CivilTime{2024, 3, 5, 7, 8, 9, 0, 64}, 0);
  // The bytes to decode come from encoding the case's own value once, outside the loop, with the
  // same FieldDef and clock.
  const std::string bytes = f.Encode(c.value, -1, clock);
  std::string out;
  out.reserve(128);
  for (auto _ : state) {
    out.clear();
    f.AppendDecoded(out, bytes);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(c.name);
}

// DenseRange registers one run per row of kCases, so adding a row adds both an encode run and a
// decode run.
BENCHMARK(BM_Encode)->DenseRange(0, std::size(kCases) - 1);
BENCHMARK(BM_Decode)->DenseRange(0, std::size(kCases) - 1);

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();

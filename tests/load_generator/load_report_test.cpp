/*
 * Tests how a finished load run is reported: a per-second CSV, a JSON summary, a self-contained
 * HTML page with two SVG charts, and the folder writer that produces all three. Fixture supplies
 * three seconds of counts, one of them empty, and SummaryFixture supplies a matching run summary.
 * The formats are compared exactly, or searched for key fragments, including under a comma-decimal
 * locale and with NaN, infinity and the largest 64-bit value. The file tests use a per-test
 * temporary folder and check the exact error texts when a folder or file cannot be written.
 */
#include "load_generator/load_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "utils/file_error.h"

namespace tarvo {
namespace {

// Row fields run time, connected, sent, received, matched, timeouts, tps, then the latency figures
// p50, p90, p99, p999 and max. The third second has no latencies at all.
std::vector<LoadSecond> Fixture() {
  return {
      {1, 3, 120, 118, 117, 0, 117.0, {850, 900, 1900, 2500, 3100}},
      {2, 4, 250, 251, 249, 1, 248.5, {790, 880, 2100, 4000, 5002}},
      {3, 4, 0, 0, 0, 2, 0.0, {}},
  };
}

LoadSummary SummaryFixture() {
  LoadSummary s;
  s.stations = 4;
  s.connected = 4;
  s.sent = 370;
  s.received = 369;
  s.matched = 366;
  s.timeouts = 3;
  s.durationS = 3.0125;
  s.tps = 121.99;
  s.latencyUs = {812, 901, 2050, 4000, 5002};
  return s;
}

// The CSV leaves out p90. Row one's {850,900,1900,2500,3100} appears as 850,1900,2500,3100, and
// the empty third row's latencies appear as zeros.
TEST(LoadReport, SecondsCsv) {
  EXPECT_EQ(SecondsCsv(Fixture()),
            "time,connected,sent,received,matched,timeouts,tps,p50_us,p99_us,p999_us,max_us\n"
            "1,3,120,118,117,0,117.0,850,1900,2500,3100\n"
            "2,4,250,251,249,1,248.5,790,2100,4000,5002\n"
            "3,4,0,0,0,2,0.0,0,0,0,0\n");
  // With no rows, only the header line is written.
  EXPECT_EQ(SecondsCsv({}), "time,connected,sent,received,matched,timeouts,tps,p50_us,p99_us,p999_us,max_us\n");
}

TEST(LoadReport, SummaryJson) {
  // Duration is written with three decimals (3.0125 becomes 3.013) and tps with one (121.99
  // becomes 122.0).
  EXPECT_EQ(SummaryJson(SummaryFixture()),
            "{\n"
            "  \"stations\": 4,\n"
            "  \"connected\": 4,\n"
            "  \"sent\": 370,\n"
            "  \"received\": 369,\n"
            "  \"matched\": 366,\n"
            "  \"timeouts\": 3,\n"
            "  \"duration_s\": 3.013,\n"
            "  \"tps\": 122.0,\n"
            "  \"latency_us\": {\n"
            "    \"p50\": 812,\n"
            "    \"p90\": 901,\n"
            "    \"p99\": 2050,\n"
            "    \"p999\": 4000,\n"
            "    \"max\": 5002\n"
            "  }\n"
            "}\n");
}

TEST(LoadReport, NumbersStayValidWhateverTheLocaleAndValue) {
  LoadSummary s = SummaryFixture();
  s.durationS = 0.0 / 0.0;
  s.tps = 1.0 / 0.0;
  s.latencyUs.max = UINT64_MAX;
  // A program with a GUI takes its locale from the environment; a decimal
  // comma would break both files.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the text the returned pointer
  // refers to.
  const std::string saved = old ? old : "C";
  // If the German locale is missing, the test still runs in the current locale and logs that at
  // the end.
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  const std::string json = SummaryJson(s);
  std::vector<LoadSecond> rows = Fixture();
  const std::string csv = SecondsCsv(rows);
  std::setlocale(LC_NUMERIC, saved.c_str());
  // NaN duration and infinite tps are written as zeros, keeping the JSON valid, and the largest
  // 64-bit value is written in full.
  EXPECT_NE(json.find("\"duration_s\": 0.000,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"tps\": 0.0,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"max\": 18446744073709551615\n"), std::string::npos) << json;
  EXPECT_NE(csv.find(",248.5,"), std::string::npos);
  if (!german) GTEST_LOG_(INFO) << "de_DE.UTF-8 not installed; the locale part ran in C";
}

TEST(LoadReport, FiguresOfAHistogram) {
  LatencyHistogram h;
  // Records 999 samples of 100 and one of 250. All percentiles, including p99.9, land on 100, and
  // only max is 250.
  for (std::uint64_t v = 1; v <= 1000; ++v) h.Record(v < 1000 ? 100 : 250);
  EXPECT_EQ(LatencyFiguresOf(h), (LatencyFigures{100, 100, 100, 100, 250}));
  // An empty histogram gives all-zero figures.
  EXPECT_EQ(LatencyFiguresOf(LatencyHistogram()), LatencyFigures{});
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  // Resuming the search at at + 1 also counts overlapping matches.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(LoadReport, HtmlHasTheSummaryTheChartsAndAnEscapedTitle) {
  const std::string title = "Run <script>alert('x')</script> & \"more\"";
  const std::string html = ReportHtml(Fixture(), SummaryFixture(), title);

  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  // No "<script" anywhere means the title's tag was escaped and the page carries no script
  // element.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  // The fully escaped title must appear exactly twice.
  EXPECT_EQ(Count(html, "Run &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;more&quot;"), 2);
  // Self-contained: nothing is fetched.
  EXPECT_EQ(html.find("src="), std::string::npos);
  EXPECT_EQ(html.find("href="), std::string::npos);
  EXPECT_EQ(html.find("url("), std::string::npos);
  EXPECT_EQ(html.find("@import"), std::string::npos);

  for (const char* cell : {"<th>Stations</th><td class=\"n\">4</td>", "<th>Sent</th><td class=\"n\">370</td>",
                           "<th>Matched</th><td class=\"n\">366</td>", "<th>Time-outs</th><td class=\"n\">3</td>",
                           "<th>Duration (s)</th><td class=\"n\">3.013</td>", "<th>TPS</th><td class=\"n\">122.0</td>",
                           ">4000</td>", ">5002</td>", ">812</td>"}) {
    EXPECT_NE(html.find(cell), std::string::npos) << cell;
  }

  // One chart for rates and one for latency, each closed.
  EXPECT_EQ(Count(html, "<svg "), 2);
  EXPECT_EQ(Count(html, "</svg>"), 2);
  EXPECT_NE(html.find("<svg id=\"rate\""), std::string::npos);
  EXPECT_NE(html.find("<svg id=\"latency\""), std::string::npos);
  // Sent and matched; p50, p99 and p99.9.
  EXPECT_EQ(Count(html, "<polyline class=\"series\""), 5);
  for (const char* label : {">Time (s)<", ">Messages per second<", ">p99.9<", ">Sent<", ">Matched<"})
    EXPECT_NE(html.find(label), std::string::npos) << label;
  // The rate chart's scale reaches the largest value shown (250 sent) in
  // steps of 50, and goes no further.
  EXPECT_NE(html.find(">250</text>"), std::string::npos);
  EXPECT_NE(html.find(">50</text>"), std::string::npos);
  EXPECT_EQ(html.find(">300</text>"), std::string::npos);
  // The latency chart's reaches 4000 (p99.9 of the second second).
  EXPECT_NE(html.find(">4000</text>"), std::string::npos);
}

TEST(LoadReport, HtmlPlotsEveryPointInsideTheFrame) {
  // Each polyline has a point per second, all within the plot area.
  const std::string html = ReportHtml(Fixture(), SummaryFixture(), "t");
  for (std::size_t at = html.find("points=\""); at != std::string::npos; at = html.find("points=\"", at + 1)) {
    const std::size_t start = at + 8;
    std::istringstream points(html.substr(start, html.find('"', start) - start));
    int n = 0;
    double x, y;
    char comma;
    while (points >> x >> comma >> y) {
      ++n;
      // These bounds are the plot frame; a point outside would be drawn over the axes or off the
      // chart.
      EXPECT_GE(x, 80.0);
      EXPECT_LE(x, 740.0);
      EXPECT_GE(y, 36.0);
      EXPECT_LE(y, 270.0);
    }
    // Three points, one per fixture second, including the all-zero third second.
    EXPECT_EQ(n, 3);
  }
}

TEST(LoadReport, HtmlOfAnEmptyOrOneSecondRun) {
  const std::string empty = ReportHtml({}, LoadSummary{}, "");
  EXPECT_EQ(Count(empty, "<svg "), 2);
  // With no seconds, each chart shows a "No data" label instead of lines.
  EXPECT_EQ(Count(empty, ">No data<"), 2);
  EXPECT_EQ(empty.find("<polyline"), std::string::npos);

  std::vector<LoadSecond> one = {Fixture().front()};
  const std::string single = ReportHtml(one, LoadSummary{}, "");
  // A single second draws one circle per series (five) instead of a line, and no coordinate may
  // come out as nan.
  EXPECT_EQ(Count(single, "<circle"), 5);
  EXPECT_EQ(single.find("nan"), std::string::npos);
}

class LoadReportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep folders of parallel or repeated runs apart, and remove_all
    // clears any leftover from an earlier run.
    dir_ = std::filesystem::temp_directory_path() /
           ("load_report_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // Gives the owner full rights on dir_ again before removal, and routes errors into ec so
    // teardown never throws.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::filesystem::path dir_;
};

TEST_F(LoadReportFiles, WritesTheThreeFilesIntoANewFolder) {
  const std::vector<LoadSecond> rows = Fixture();
  const auto target = dir_ / "run1";
  ASSERT_TRUE(WriteLoadReport(target, rows, SummaryFixture(), "night run").ok());
  EXPECT_EQ(Read(target / "seconds.csv"), SecondsCsv(rows));
  EXPECT_EQ(Read(target / "summary.json"), SummaryJson(SummaryFixture()));
  EXPECT_EQ(Read(target / "report.html"), ReportHtml(rows, SummaryFixture(), "night run"));

  // Writing again replaces the files; a shorter file leaves no tail behind.
  ASSERT_TRUE(WriteLoadReport(target, {}, SummaryFixture(), "x").ok());
  EXPECT_EQ(Read(target / "seconds.csv"), SecondsCsv({}));
}

TEST_F(LoadReportFiles, FailuresCarryTheFileErrorText) {
  // The folder's place is taken by a file.
  std::filesystem::create_directories(dir_);
  { std::ofstream(dir_ / "taken") << "x"; }
  Status s = WriteLoadReport(dir_ / "taken", Fixture(), SummaryFixture(), "t");
  ASSERT_FALSE(s.ok());
  // The failure text starts with "Error : " and names the blocked path on a "File : " line.
  EXPECT_EQ(s.text().rfind("Error : ", 0), 0u) << s.text();
  EXPECT_NE(s.text().find("\nFile : " + (dir_ / "taken").string()), std::string::npos) << s.text();

  // One of the files cannot be written: a folder stands in its place.
  std::filesystem::create_directories(dir_ / "out" / "summary.json");
  s = WriteLoadReport(dir_ / "out", Fixture(), SummaryFixture(), "t");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.text(), FileErrorText(FileErrorCause::AccessDenied, "Open", (dir_ / "out" / "summary.json").string()));

  // Root ignores the folder's missing write right, so this part runs only for other users.
  if (::geteuid() != 0) {
    std::filesystem::create_directories(dir_ / "locked");
    std::filesystem::permissions(dir_ / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    s = WriteLoadReport(dir_ / "locked", Fixture(), SummaryFixture(), "t");
    // The error names seconds.csv, which is the first file the writer tries to open.
    EXPECT_EQ(s.text(), FileErrorText(FileErrorCause::AccessDenied, "Open", (dir_ / "locked" / "seconds.csv").string()));
  }
}

}  // namespace
}  // namespace tarvo

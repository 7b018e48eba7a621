// Runs the same small programs in our interpreter and in lua5.4 and prints
// our time as a ratio of Lua's; then the memory of 10,000 instances of a
// 500-line script.
// Usage: vbscript_vs_lua [lua binary] [--only NAME] [--no-lua] [--lua-file NAME PATH]
//   --only NAME      runs only the program whose name starts with NAME
//   --no-lua         runs only our side (for instruction counts under callgrind)
//   --lua-file NAME PATH  writes the Lua text of that program to PATH and exits
//
// Lua builds its 1 MB string with table.concat, the idiomatic equivalent:
// repeated ".." in Lua copies the whole string each time and takes minutes.
// Our script uses plain "s = s & piece", which the interpreter appends in place.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "vbscript/engine.h"

namespace {

using tarvo::vbs::Compile;
using tarvo::vbs::ErrorInfo;
using tarvo::vbs::Instance;

struct Case {
  const char* name;
  const char* vbs;  // defines Sub Main, which is timed
  const char* lua;  // prints its CPU seconds on the last line
};

const Case kCases[] = {
    {"fib(27)",
     R"(Function Fib(n)
          If n < 2 Then Fib = n Else Fib = Fib(n - 1) + Fib(n - 2)
        End Function
        Sub Main
          r = Fib(27) : If r <> 196418 Then Err.Raise 5
        End Sub)",
     R"(local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end
        local t = os.clock() local r = fib(27) assert(r == 196418) print(os.clock() - t))"},
    {"10M-step loop",
     R"(Sub Main
          Dim i, s : s = 0
          For i = 1 To 10000000 : s = s + 1 : Next
          If s <> 10000000 Then Err.Raise 5
        End Sub)",
     R"(local t = os.clock() local s = 0 for i = 1, 10000000 do s = s + 1 end
        assert(s == 10000000) print(os.clock() - t))"},
    {"1 MB string",
     R"(Sub Main
          Dim i, s : s = ""
          For i = 1 To 100000 : s = s & "0123456789" : Next
          If Len(s) <> 1000000 Then Err.Raise 5
        End Sub)",
     R"(local t = os.clock() local b = {} for i = 1, 100000 do b[#b + 1] = "0123456789" end
        local s = table.concat(b) assert(#s == 1000000) print(os.clock() - t))"},
    {"quicksort 100k",
     R"(Sub QSort(a, lo, hi)
          Dim i, j, p, t
          Do While lo < hi
            i = lo : j = hi : p = a((lo + hi) \ 2)
            Do While i <= j
              Do While a(i) < p : i = i + 1 : Loop
              Do While a(j) > p : j = j - 1 : Loop
              If i <= j Then t = a(i) : a(i) = a(j) : a(j) = t : i = i + 1 : j = j - 1
            Loop
            If j - lo < hi - i Then
              QSort a, lo, j : lo = i
            Else
              QSort a, i, hi : hi = j
            End If
          Loop
        End Sub
        Sub Main
          Dim a(), i, x, n : n = 100000 : ReDim a(n - 1) : x = 12345
          For i = 0 To n - 1 : x = (x * 1103 + 12345) Mod 1000003 : a(i) = x : Next
          QSort a, 0, n - 1
          For i = 1 To n - 1 : If a(i - 1) > a(i) Then Err.Raise 5
          Next
        End Sub)",
     R"(local function qsort(a, lo, hi)
          while lo < hi do
            local i, j, p = lo, hi, a[(lo + hi) // 2]
            while i <= j do
              while a[i] < p do i = i + 1 end
              while a[j] > p do j = j - 1 end
              if i <= j then a[i], a[j] = a[j], a[i] i = i + 1 j = j - 1 end
            end
            if j - lo < hi - i then qsort(a, lo, j) lo = i else qsort(a, i, hi) hi = j end
          end
        end
        local t = os.clock() local a, x, n = {}, 12345, 100000
        for i = 0, n - 1 do x = (x * 1103 + 12345) % 1000003 a[i] = x end
        qsort(a, 0, n - 1)
        for i = 1, n - 1 do assert(a[i - 1] <= a[i]) end
        print(os.clock() - t))"},
    {"Dictionary 100k",
     R"(Sub Main
          Dim d, i, n : Set d = CreateObject("Scripting.Dictionary")
          For i = 1 To 100000 : d.Add "k" & i, i : Next
          n = 0
          For i = 1 To 100000 : If d.Exists("k" & i) Then n = n + d.Item("k" & i)
          Next
          If d.Count <> 100000 Or n <> 5000050000 Then Err.Raise 5
        End Sub)",
     R"(local t = os.clock() local d, c = {}, 0
        for i = 1, 100000 do d["k" .. i] = i c = c + 1 end
        local n = 0
        for i = 1, 100000 do local v = d["k" .. i] if v ~= nil then n = n + v end end
        assert(c == 100000 and n == 5000050000) print(os.clock() - t))"},
};

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double RunVbs(const Case& c) {
  ErrorInfo e;
  auto program = Compile(c.vbs, &e);
  if (!program) {
    std::fprintf(stderr, "%s: %s\n", c.name, e.Format().c_str());
    std::exit(1);
  }
  Instance script(program);
  if (!script.Run(&e)) {
    std::fprintf(stderr, "%s: %s\n", c.name, e.Format().c_str());
    std::exit(1);
  }
  // CPU time, as Lua's os.clock() measures: fair on a busy machine
  double t0 = CpuSeconds();
  if (!script.Call("Main", {}, nullptr, &e)) {
    std::fprintf(stderr, "%s: %s\n", c.name, e.Format().c_str());
    std::exit(1);
  }
  return CpuSeconds() - t0;
}

double RunLua(const std::string& lua, const Case& c) {
  char path[] = "/tmp/tarvo-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return -1;
  close(fd);
  std::ofstream(path) << c.lua << "\n";
  // the Lua binary and a file name of our own making: no text from outside
  // reaches the shell
  std::string cmd = lua + " " + path;
  FILE* p = popen(cmd.c_str(), "r");
  double secs = -1;
  if (p) {
    char line[128];
    while (std::fgets(line, sizeof line, p)) secs = std::atof(line);
    pclose(p);
  }
  std::remove(path);
  return secs;
}

long RssKb() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, rss = 0;
  in >> pages >> rss;
  return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string FiveHundredLines() {
  std::string s = "Option Explicit\nDim gCount, gName, gTable(20)\ngName = \"station\"\n";
  int lines = 3;
  for (int p = 0; lines < 497; ++p) {
    s += "Sub TarvoComm_Handler" + std::to_string(p) + "(MsgSource, MsgName, MsgTag)\n";
    s += "  Dim i, text\n  text = MsgName & \":\" & MsgTag\n";
    s += "  For i = 1 To 3\n    gCount = gCount + i\n  Next\n";
    s += "  If Len(text) > 10 Then gTable(" + std::to_string(p % 20) + ") = text\n";
    s += "End Sub\n";
    lines += 8;
  }
  while (lines < 500) s += "' padding\n", ++lines;
  return s;
}

bool Matches(const Case& c, const std::string& only) {
  return only.empty() || std::string(c.name).rfind(only, 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string lua = "lua5.4", only;
  bool no_lua = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--no-lua") {
      no_lua = true;
    } else if (a == "--lua-file" && i + 2 < argc) {
      std::string name = argv[++i], path = argv[++i];
      for (const auto& c : kCases)
        if (Matches(c, name)) {
          std::ofstream(path) << c.lua << "\n";
          return 0;
        }
      std::fprintf(stderr, "no program %s\n", name.c_str());
      return 1;
    } else {
      lua = a;
    }
  }
  std::printf("%-18s %10s %10s %8s\n", "program", "ours (s)", "lua (s)", "ratio");
  for (const auto& c : kCases) {
    if (!Matches(c, only)) continue;
    double ours = RunVbs(c);
    double theirs = no_lua ? -1 : RunLua(lua, c);
    if (theirs > 0)
      std::printf("%-18s %10.3f %10.3f %7.2fx\n", c.name, ours, theirs, ours / theirs);
    else
      std::printf("%-18s %10.3f %10s %8s\n", c.name, ours, "n/a", "n/a");
  }
  if (!only.empty() || no_lua) return 0;

  ErrorInfo e;
  std::string text = FiveHundredLines();
  long before = RssKb();
  auto program = Compile(text, &e);
  if (!program) {
    std::fprintf(stderr, "memory script: %s\n", e.Format().c_str());
    return 1;
  }
  std::vector<std::unique_ptr<Instance>> stations;
  stations.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    stations.push_back(std::make_unique<Instance>(program));
    if (!stations.back()->Run(&e)) {
      std::fprintf(stderr, "memory script: %s\n", e.Format().c_str());
      return 1;
    }
  }
  long after = RssKb();
  std::printf("10,000 instances of a 500-line script: %.1f MB\n", double(after - before) / 1024.0);
  return 0;
}

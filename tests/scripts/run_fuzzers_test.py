#!/usr/bin/env python3
"""scripts/run-fuzzers.sh against a small fuzz build of its own: one libFuzzer
target whose seed decides what goes wrong, listed under several names with
different seeds and options, plus entries that are not built or have no seeds.

Environment: TARVO_SOURCE_DIR (the repository), TARVO_CLANGXX (clang++).
Exits 77 (skipped) when clang++ cannot build a libFuzzer target here.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("TARVO_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "run-fuzzers.sh")
CLANGXX = os.environ.get("TARVO_CLANGXX") or "clang++"
SKIP = 77

# One target, built once sound and once for each fault; a faulty build
# fails on every input, so its seed shows the fault at once.
TARGET = r"""
#include <cstddef>
#include <cstdint>
#include <cstdlib>
static volatile int counter;
static void* volatile sink;
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) counter = d[i] > 'm' ? counter + 1 : d[i] > 'f' ? 3 : 4;
  if (n == 0) return 0;
#if defined(CRASH)
  __builtin_trap();
#elif defined(HANG)
  for (;;) sink = nullptr;
#elif defined(LEAK)
  sink = std::malloc(64);
  sink = nullptr;
#elif defined(OOM)
  sink = std::malloc(std::size_t(1) << 31);
  std::free(sink);
#endif
  return 0;
}
"""
BUILDS = {"sound": [], "crash": ["-DCRASH"], "hang": ["-DHANG"], "leak": ["-DLEAK"], "oom": ["-DOOM"]}

# name: (build, seed, options text or None)
FIXTURES = {
    "passes": ("sound", b"ok", "[libfuzzer]\nmax_len = 64\n"),
    "crashes": ("crash", b"C", None),
    "hangs": ("hang", b"H", "[libfuzzer]\ntimeout = 1\n"),
    "leaks": ("leak", b"L", None),
    "runs_out_of_memory": ("oom", b"M", "[libfuzzer]\nrss_limit_mb = 512\n"),
    "lacks_its_dictionary": ("sound", b"ok", "dict = nowhere.dict\n"),
}

EXPECTED = {
    "passes": "PASS",
    "crashes": "FAIL  crashes                      crash (deadly signal); input: ",
    "hangs": "FAIL  hangs                        an input ran longer than the per-input timeout (hang)",
    "leaks": "FAIL  leaks                        memory leak",
    "runs_out_of_memory": "FAIL  runs_out_of_memory           out of memory (malloc(2147483648))",
    "lacks_its_dictionary": "FAIL  lacks_its_dictionary         dictionary ",
    "not_built": "FAIL  not_built                    not built",
    "has_no_seeds": "FAIL  has_no_seeds                 no seed corpus",
}


def build_fixture(root):
    """Compiles the targets and writes the build's list and each target's
    fuzz/<area>/ folder. Returns the build directory, or None when clang++
    cannot build a libFuzzer target."""
    build = os.path.join(root, "build")
    os.makedirs(build)
    src = os.path.join(root, "target.cpp")
    with open(src, "w", encoding="utf-8") as f:
        f.write(TARGET)
    exes = {}
    for kind, flags in BUILDS.items():
        exes[kind] = os.path.join(build, kind + "_fuzz")
        try:
            r = subprocess.run([CLANGXX, "-g", "-O1", "-fsanitize=fuzzer,address", *flags, src, "-o", exes[kind]],
                               capture_output=True, text=True)
        except OSError:
            return None
        if r.returncode != 0:
            sys.stderr.write(r.stderr)
            return None
    lines = []
    for name, (kind, seed, options) in FIXTURES.items():
        exe = exes[kind]
        area = os.path.join(root, "fuzz", name)
        os.makedirs(os.path.join(area, "seeds"))
        with open(os.path.join(area, "seeds", "seed"), "wb") as f:
            f.write(seed)
        if options:
            with open(os.path.join(area, name + ".options"), "w", encoding="utf-8") as f:
                f.write(options)
        lines.append(f"{name}\t{exe}\t{area}\n")
    lines.append(f"not_built\t{build}/not_built\t{root}/fuzz/passes\n")
    # Seeds of another target in the same folder are not this one's.
    os.makedirs(os.path.join(root, "fuzz", "empty", "seeds", "other_fuzz"))
    with open(os.path.join(root, "fuzz", "empty", "seeds", "other_fuzz", "seed"), "wb") as f:
        f.write(b"ok")
    lines.append(f"has_no_seeds\t{exes['sound']}\t{root}/fuzz/empty\n")
    with open(os.path.join(build, "fuzz_targets.txt"), "w", encoding="utf-8") as f:
        f.writelines(lines)
    return build


def run(build, *args):
    r = subprocess.run(["bash", SCRIPT, "-B", build, "-j", "2", *args], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


class RunFuzzersTest(unittest.TestCase):
    root = None
    build = None

    def test_each_fault_fails_with_its_reason(self):
        code, out = run(self.build, "2")
        self.assertEqual(code, 1, out)
        lines = [l for l in out.splitlines() if l.startswith(("PASS", "FAIL"))]
        self.assertEqual(len(lines), len(EXPECTED), out)
        for name, expected in EXPECTED.items():
            with self.subTest(name):
                line = next((l for l in lines if l.split()[1] == name), "")
                self.assertTrue(line.startswith(expected), f"{line!r}\n{out}")
        self.assertIn("7 of 8 fuzz target(s) failed", out)
        crash_input = next(l for l in lines if " crashes " in l).split("input: ")[1].split(";")[0]
        with open(crash_input, "rb") as f:
            self.assertEqual(f.read(), b"C")

    def test_a_passing_target_alone_passes_and_keeps_its_seeds(self):
        code, out = run(self.build, "2", "passes")
        self.assertEqual(code, 0, out)
        self.assertRegex(out, r"PASS  passes +2s, [0-9]+ runs")
        self.assertIn("All 1 fuzz target(s) passed.", out)
        seeds = os.listdir(os.path.join(self.root, "fuzz", "passes", "seeds"))
        self.assertEqual(seeds, ["seed"])  # the run grew a copy, not the seeds
        corpus = os.listdir(os.path.join(self.build, "fuzz-runs", "passes", "corpus"))
        self.assertIn("seed", corpus)
        self.assertGreater(len(corpus), 1, out)

    def test_usage_errors(self):
        for args, expected in [(["2", "no_such_target"], "no fuzz target named no_such_target"),
                               (["two"], "SECONDS must be a whole number")]:
            with self.subTest(args):
                code, out = run(self.build, *args)
                self.assertEqual(code, 2, out)
                self.assertIn(expected, out)
        code, out = run(os.path.join(self.root, "fuzz"), "2")
        self.assertEqual(code, 2, out)
        self.assertIn("fuzz_targets.txt not found", out)


def main():
    root = tempfile.mkdtemp(prefix="run_fuzzers_")
    try:
        build = build_fixture(root)
        if build is None:
            print(f"skipped: {CLANGXX} cannot build a libFuzzer target here")
            return SKIP
        RunFuzzersTest.root = root
        RunFuzzersTest.build = build
        result = unittest.main(exit=False).result
        return 0 if result.wasSuccessful() else 1
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

// What the script bar's tests share: a script host that records the
// scripts' message boxes, and a script that says when it started and, from
// its stop handler, whether its session was still there.
#pragma once

#include <string>
#include <vector>

#include "vbscript/engine.h"

namespace tarvo::testing {

// The scripts' MsgBox, recorded.
struct RecordingScriptHost final : vbs::Host {
  int MsgBox(const std::string& prompt, int, const std::string&) override {
    boxes.push_back(prompt);
    return 1;
  }
  std::vector<std::string> boxes;
};

// Global code says it ran; the stop handler logs into the session and says
// whether the session was still there.
inline constexpr const char* kStartStopScript =
    "MsgBox \"started\"\r\n"
    "Sub TarvoComm_OnStopScript()\r\n"
    "  MsgBox \"stopped \" & TarvoComm.Log(\"stopping\")\r\n"
    "End Sub\r\n";

}  // namespace tarvo::testing

// A script run for the tests of the script objects: the objects are named
// items of a real interpreter instance, and the events they fire go to the
// script's "<item>_<event>" procedures as the host would send them.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scripting/script_events.h"
#include "vbscript/engine.h"

namespace tarvo::scripting::testing {

class ObjectScript final : public ScriptEventSink {
 public:
  using Named = std::vector<std::pair<std::string, vbs::ObjectRef>>;

  // Compiles and runs the script's global code with the objects.
  bool Start(std::string_view text, const Named& objects) {
    std::vector<std::string> names;
    for (const auto& [name, object] : objects) names.push_back(name);
    vbs::ErrorInfo error;
    auto program = vbs::Compile(text, &error, names);
    if (!program) {
      errors.push_back(error.Format());
      return false;
    }
    instance = std::make_unique<vbs::Instance>(program);
    for (const auto& [name, object] : objects) instance->AddNamedObject(name, object);
    if (instance->Run(&error)) return true;
    errors.push_back(error.Format());
    return false;
  }

  // Runs the statements in the global scope, then gives the text of the
  // expression (or the error).
  std::string Eval(std::string_view statements, std::string_view expr) {
    vbs::ErrorInfo e;
    if (!statements.empty() && !instance->ExecuteGlobal(statements, &e)) return "error: " + e.Format();
    vbs::Variant v;
    if (!instance->Eval(expr, &v, &e)) return "error: " + e.Format();
    vbs::ScriptError err;
    std::string text = vbs::ToString(v, err);
    return err ? "error: " + err.description : text;
  }

  // The bytes of a global variable that holds a text.
  std::string Text(std::string_view name) {
    const auto v = instance->GetGlobal(name);
    return v && v->IsString() ? std::string(v->Str()) : "<no text>";
  }

  void FireScriptEvent(std::string_view item, std::string_view event, std::span<vbs::Variant> args) override {
    ++events;
    if (!instance) {
      errors.push_back("event after the script ended");
      return;
    }
    vbs::ErrorInfo e;
    if (!instance->FireEvent(item, event, args, &e)) errors.push_back(e.Format());
    if (afterEvent) afterEvent();
  }

  // Lets the event loop run until pred holds or ms have passed.
  static bool RunUntil(const std::function<bool()>& pred, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
      if (clock.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  static void RunFor(int ms) { (void)RunUntil([] { return false; }, ms); }

  std::unique_ptr<vbs::Instance> instance;
  std::vector<std::string> errors;
  int events = 0;
  // Runs after each event call has returned (the host reacting to it).
  std::function<void()> afterEvent;
};

}  // namespace tarvo::scripting::testing

// What the script objects need from the host that runs them: a way to fire
// an event into the running script, and the few things only a window can
// do. The script host implements ScriptEventSink; the workbench gives a
// ScriptUi with dialogs, a headless run one that answers without asking.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "vbscript/object.h"

namespace tarvo::scripting {

class ScriptEventSink {
 public:
  virtual ~ScriptEventSink() = default;
  // Calls the script's "<item>_<event>" procedure, if it has one, and
  // returns when it has run. A script error is reported by the host; the
  // caller goes on either way.
  virtual void FireScriptEvent(std::string_view item, std::string_view event, std::span<vbs::Variant> args) = 0;
};

// The file types a script's file-open dialog offers, whatever the script
// asks for: the name shown and its pattern.
struct FileDialogType {
  std::string_view name;
  std::string_view pattern;
};
inline constexpr std::array<FileDialogType, 2> kScriptFileDialogTypes{{{"*.pdf", "*.pdf"}, {"All Files ", "*.*"}}};

class ScriptUi {
 public:
  virtual ~ScriptUi() = default;
  // A modal file-open dialog of an existing file with the types of
  // kScriptFileDialogTypes and no read-only check box; the chosen path, or
  // "" when cancelled (and always "" without a screen).
  virtual std::string ShowFileDialog(const std::string& title, const std::string& dir) {
    (void)title, (void)dir;
    return {};
  }
  // Opens the message detail window of a log line modally; false when it
  // cannot (no window, or one is already open).
  virtual bool DisplayMsg(int tag) {
    (void)tag;
    return false;
  }
  virtual void SetWindowTitle(const std::string& title) { (void)title; }
  virtual void SetFocus() {}
  // A message the user should see ("Invalid Password for user ...").
  virtual void Show(const std::string& text) { (void)text; }
};

// A ScriptUi that has no window: every dialog is cancelled.
inline ScriptUi& HeadlessScriptUi() {
  static ScriptUi ui;
  return ui;
}

}  // namespace tarvo::scripting

// The script bar and "Open Script" without their widgets: which file a
// session's script comes from, starting and stopping the script of a session
// window, the "Execute" command history, and creating and opening a
// document's script file for editing. Everything that needs a screen (the
// "Script File" dialog, message boxes, the desktop's file opener) goes
// through ScriptBarHost, so that tests answer it.
#pragma once

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/tarvo_scripter.h"
#include "utils/result.h"

namespace tarvo {

class CommSession;

struct ScriptBarTexts {
  static constexpr std::string_view kUnnamedDocument = "Unnamed Document. Please Save Document First";
  static constexpr std::string_view kCreateScriptFile = " File %s does not exist\nDo you want to create it?";
  // Ours: what this build has instead of the HTML mode and the debugger.
  static constexpr std::string_view kHtmlModeUnavailable =
      "HTML scripts (\"Use IE\") are not available in this build. Uncheck \"Use IE\" to run the script.";
  static constexpr std::string_view kDebuggerUnavailable =
      "The script debugger is not available in this build. The script runs without it.";
  // Ours: neither the desktop nor $VISUAL/$EDITOR could open the file.
  static constexpr std::string_view kCannotOpenScript =
      "Unable to open the script file %s\nSet VISUAL or EDITOR to the editor to use.";

  // The "Script File" dialog.
  static constexpr std::string_view kDialogTitle = "Script File";
  static constexpr std::string_view kNameLabel = "Script File Name";
  static constexpr std::string_view kOk = "OK";
  static constexpr std::string_view kBrowse = "Browse";
  static constexpr std::string_view kCancel = "Cancel";
  static constexpr std::string_view kScriptFilter = "SSF Files (*.SSF)";
  static constexpr std::string_view kHtmlFilter = "HTM Files (*.HTM)";
  static constexpr std::string_view kAllFilesText = "All Files ";
  static constexpr std::string_view kAllFilesPattern = "*.*";
};

// The script file a document starts with: its path with the extension
// replaced by ".SSF" (".HTM" in the HTML mode).
[[nodiscard]] std::string DefaultScriptFileName(const std::filesystem::path& documentPath, bool html);


// What the script bar needs from the screen and the desktop.
class ScriptBarHost {
 public:
  virtual ~ScriptBarHost() = default;
  // A message box.
  virtual void Show(std::string_view text) = 0;
  // A question with Yes and No.
  virtual bool AskYesNo(std::string_view text) = 0;
  // The "Script File" dialog with `name`; the name after OK, nullopt after
  // Cancel.
  virtual std::optional<std::string> AskScriptFile(const std::string& name, bool html) = 0;
  // Opens the file with the desktop's program for it; false when that fails.
  virtual bool OpenWithDesktop(const std::string& path) = 0;
  // Starts `program` with `arguments` (no shell) in `directory`, without
  // waiting for it; false when it could not start.
  virtual bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& directory) = 0;
  // An environment variable; "" when unset.
  virtual std::string Environment(const char* name) = 0;
};

// The script of one session window: at most one runs at a time. The window
// owns it; destroying it stops a running script (OnStopScript first).
class SessionScript final : public QObject {
  Q_OBJECT

 public:
  // Makes the ScriptUi of one run; it lives as long as that script's host.
  using UiFactory = std::function<std::unique_ptr<scripting::ScriptUi>()>;

  SessionScript(CommSession& session, UiFactory makeUi, QObject* parent = nullptr);
  ~SessionScript() override;

  [[nodiscard]] CommSession* session() const noexcept { return session_.data(); }
  [[nodiscard]] bool running() const;
  [[nodiscard]] scripting::TarvoScripter* scripter() const noexcept { return scripter_.data(); }

  // Fires OnStopScript, then closes the script; does nothing when none runs.
  void Stop();

 signals:
  void runningChanged(bool running);

 private:
  friend class ScriptBarController;
  // Starts `text` as this session's script.
  Status Start(std::string_view text, scripting::ScripterSetup setup);

  QPointer<CommSession> session_;
  UiFactory makeUi_;
  QPointer<scripting::TarvoScripter> scripter_;
};

// One "Run Script" on a session window.
struct ScriptStartRequest {
  std::filesystem::path documentPath;  // empty: the document was never saved
  // The document's script file name, kept by the document; the dialog's OK
  // stores the name here.
  std::string* scriptFile = nullptr;
  // -SN and -RS started the workbench: the name is not asked for.
  bool skipDialog = false;
};

// What every script of the workbench gets.
struct ScriptBarServices {
  ScriptBarHost* host = nullptr;
  vbs::Host* scriptHost = nullptr;  // MsgBox, InputBox; null: the interpreter's default
  std::string runtimeParams;        // -SP
  std::string buildText;
  // The process's broadcast client, made by the first call; null: scripts
  // get none.
  std::function<CBroadcaster*()> broadcaster;
};

// The script bar of the main window (one per window): its switches, the
// command history shared with the scripts' ExecuteList, and the commands.
class ScriptBarController {
 public:
  enum class Outcome { Started, Stopped, NotStarted };

  explicit ScriptBarController(ScriptBarServices services);

  // "Use IE" and "Break Point".
  void SetUseHtml(bool on) noexcept { useHtml_ = on; }
  void SetBreakPoint(bool on) noexcept { breakPoint_ = on; }
  [[nodiscard]] bool useHtml() const noexcept { return useHtml_; }
  [[nodiscard]] bool breakPoint() const noexcept { return breakPoint_; }
  // The command box's entries, newest first; scripts read and set it.
  [[nodiscard]] const std::vector<std::string>& history() const noexcept { return *history_; }

  // "Run Script": stops the session's script if one runs, starts one if not.
  Outcome RunScript(SessionScript& script, const ScriptStartRequest& request);
  // Starts a script on a session without one (every failure shown).
  Outcome StartScript(SessionScript& script, const ScriptStartRequest& request);
  // "Execute ->": the text into the history and, when the session runs a
  // script, to its OnExecute. Null: no session window is active.
  void Execute(const std::string& text, SessionScript* script);
  // "Open Script" on a document; false when nothing was opened (every
  // failure shown).
  bool OpenScript(const std::filesystem::path& documentPath);

 private:
  // Reads the whole script file, or shows why it cannot.
  std::optional<std::string> ReadScript(const std::string& path);
  bool CreateFromTemplate(const std::string& path);
  bool OpenForEditing(const std::string& path);

  ScriptBarServices services_;
  bool useHtml_ = false;
  bool breakPoint_ = false;
  std::shared_ptr<std::vector<std::string>> history_;
};

}  // namespace tarvo

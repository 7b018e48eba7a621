/*
 * Starts, stops and feeds the script of a session window, and opens its script file for editing.
 * ScriptBarController takes a start request, settles the script file name (the document's default,
 * optionally changed through AskScriptFile), reads the file and hands its text with a
 * ScripterSetup to SessionScript. SessionScript wraps one TarvoScripter per run and signals
 * runningChanged. Every message, question and program start goes through the ScriptBarHost in the
 * services. The command history is one shared vector, given to every started script as its execute
 * list.
 */
#include "workbench/script_bar_controller.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "comms/comm_session.h"
#include "scripting/script_template.h"
#include "utils/file_error.h"
#include "utils/read_file.h"

namespace tarvo {
namespace {

// Replaces only the first %s, and a format without one comes back unchanged: "Open %s?" with
// "a.vbs" gives "Open a.vbs?".
std::string Replace(std::string_view format, std::string_view value) {
  std::string text(format);
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// Holds the ScriptUi of one run; a child of that run's script host.
class UiHolder final : public QObject {
 public:
  // Parented to the scripter, so the ScriptUi is deleted together with it and lives as long as the
  // run.
  UiHolder(std::unique_ptr<scripting::ScriptUi> ui, QObject* parent) : QObject(parent), ui_(std::move(ui)) {}

 private:
  std::unique_ptr<scripting::ScriptUi> ui_;
};

}  // namespace

// Swaps the document's extension for the script or HTML one, or appends it when there is none:
// /d/line.tdm becomes /d/line plus that extension.
std::string DefaultScriptFileName(const std::filesystem::path& documentPath, bool html) {
  std::filesystem::path name = documentPath;
  name.replace_extension(std::string(html ? scripting::kHtmlScriptExtension : scripting::kScriptExtension));
  return name.string();
}

// ---- SessionScript ----------------------------------------------------------------

SessionScript::SessionScript(CommSession& session, UiFactory makeUi, QObject* parent)
    : QObject(parent), session_(&session), makeUi_(std::move(makeUi)) {}

SessionScript::~SessionScript() {
  // A script stopped from inside one of its own calls finishes (and deletes
  // itself) when that call returns; it has no parent for that reason.
  if (scripter_) {
    // Disconnects first, so stopping emits no runningChanged from an object being destroyed.
    disconnect(scripter_, nullptr, this, nullptr);
    scripter_->Stop();
  }
}

// False before the first start and while no scripter exists.
bool SessionScript::running() const { return scripter_ && scripter_->running(); }

void SessionScript::Stop() {
  if (scripter_) scripter_->Stop();
}

Status SessionScript::Start(std::string_view text, scripting::ScripterSetup setup) {
  // Without a session nothing starts; the failure carries no text.
  if (!session_) return Status::Fail(std::string_view());
  // A fresh ScriptUi for each run; the setup gets only its address.
  std::unique_ptr<scripting::ScriptUi> ui = makeUi_ ? makeUi_() : nullptr;
  setup.ui = ui.get();
  auto started = scripting::TarvoScripter::Start(*session_, text, std::move(setup));
  // On failure the ui is destroyed on return and the scripter's error text is passed on.
  if (!started) return Status::Fail(started.text());
  scripter_ = started.value();
  // Ownership moves to a child of the scripter, keeping the ui alive while the scripter uses its
  // address.
  if (ui) new UiHolder(std::move(ui), scripter_);
  // Both a stop and the scripter's deletion report not running.
  connect(scripter_, &scripting::TarvoScripter::stopped, this, [this] { emit runningChanged(false); });
  connect(scripter_, &QObject::destroyed, this, [this] { emit runningChanged(false); });
  emit runningChanged(true);
  return Status::Ok();
}

// ---- ScriptBarController ------------------------------------------------------------

ScriptBarController::ScriptBarController(ScriptBarServices services)
    : services_(std::move(services)), history_(std::make_shared<std::vector<std::string>>()) {}

// Toggle: a running script is stopped, otherwise this is StartScript.
ScriptBarController::Outcome ScriptBarController::RunScript(SessionScript& script, const ScriptStartRequest& request) {
  if (script.running()) {
    script.Stop();
    return Outcome::Stopped;
  }
  return StartScript(script, request);
}

ScriptBarController::Outcome ScriptBarController::StartScript(SessionScript& script,
                                                              const ScriptStartRequest& request) {
  ScriptBarHost& host = *services_.host;
  // A running script, a window without a session or a request without a name slot starts nothing,
  // and nothing is shown.
  if (script.running() || !script.session() || !request.scriptFile) return Outcome::NotStarted;
  if (request.documentPath.empty()) {
    host.Show(ScriptBarTexts::kUnnamedDocument);
    return Outcome::NotStarted;
  }
  std::string& name = *request.scriptFile;
  // The name is written back to the caller's slot, so the default or chosen name is kept even when
  // a later step refuses the start.
  if (name.empty()) name = DefaultScriptFileName(request.documentPath, useHtml_);
  if (!request.skipDialog) {
    const std::optional<std::string> chosen = host.AskScriptFile(name, useHtml_);
    if (!chosen) return Outcome::NotStarted;
    name = *chosen;
  }
  // HTML mode is checked only after the dialog, so it still asks for the file before saying it is
  // unavailable.
  if (useHtml_) {
    host.Show(ScriptBarTexts::kHtmlModeUnavailable);
    return Outcome::NotStarted;
  }
  const std::optional<std::string> text = ReadScript(name);
  if (!text) return Outcome::NotStarted;
  // Decided once per start: there is no debugger to attach.
  if (breakPoint_) host.Show(ScriptBarTexts::kDebuggerUnavailable);

  scripting::ScripterSetup setup;
  setup.host = services_.scriptHost;
  setup.comm.runtimeParams = services_.runtimeParams;
  setup.comm.buildText = services_.buildText;
  // Every script shares the controller's history vector, so ExecuteList sees what is typed in the
  // bar.
  setup.comm.executeList = history_;
  if (services_.broadcaster) setup.comm.broadcaster = services_.broadcaster();
  // Machine settings are taken from the window's session at each start.
  setup.machine = script.session()->core().machineSettings();
  setup.onError = [&host](const vbs::ErrorInfo& error) { host.Show(error.Format()); };
  // A script that does not compile has been reported through onError.
  return script.Start(*text, std::move(setup)).ok() ? Outcome::Started : Outcome::NotStarted;
}

void ScriptBarController::Execute(const std::string& text, SessionScript* script) {
  // Text the history refuses is neither recorded nor sent; accepted text reaches only a running
  // script.
  if (!scripting::PushExecuteHistory(*history_, text)) return;
  if (script && script->running()) script->scripter()->Execute(text);
}

std::optional<std::string> ScriptBarController::ReadScript(const std::string& path) {
  // A file that cannot be read is reported through the host with the reader's text.
  Result<std::string> text = ReadUserFile(path);
  if (!text) {
    services_.host->Show(text.text());
    return std::nullopt;
  }
  return std::move(*text);
}

bool ScriptBarController::OpenScript(const std::filesystem::path& documentPath) {
  ScriptBarHost& host = *services_.host;
  if (documentPath.empty()) {
    host.Show(ScriptBarTexts::kUnnamedDocument);
    return false;
  }
  // Always offers the default non-HTML name, whatever the bar's mode.
  const std::optional<std::string> chosen = host.AskScriptFile(DefaultScriptFileName(documentPath, false), false);
  if (!chosen || chosen->empty()) return false;
  const std::string& path = *chosen;
  std::error_code ec;
  // An existing file is opened as it is; a missing one is created from the template only after a
  // Yes.
  if (!std::filesystem::exists(path, ec)) {
    if (!host.AskYesNo(Replace(ScriptBarTexts::kCreateScriptFile, path))) return false;
    if (!CreateFromTemplate(path)) return false;
  }
  return OpenForEditing(path);
}

bool ScriptBarController::CreateFromTemplate(const std::string& path) {
  // "x": never over a file that appeared since the question.
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (!file) {
    services_.host->Show(FileErrorText(FileErrorCauseOfErrno(errno), "Open", path));
    return false;
  }
  const std::string_view text = scripting::ScriptTemplate();
  // errno is saved right after the write, before fclose can change it.
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int writeError = written ? 0 : errno;
  if (std::fclose(file) != 0 || !written) {
    services_.host->Show(FileErrorText(FileErrorCauseOfErrno(writeError != 0 ? writeError : errno), "Write", path));
    std::error_code ec;
    // A partly written file is removed, so that the next try can create it again.
    std::filesystem::remove(path, ec);
    return false;
  }
  return true;
}

bool ScriptBarController::OpenForEditing(const std::string& path) {
  ScriptBarHost& host = *services_.host;
  if (host.OpenWithDesktop(path)) return true;
  // No desktop program for it: the user's editor, started directly (its
  // words as arguments, never through a shell), with the path as one
  // argument.
  std::string editor = host.Environment("VISUAL");
  if (editor.empty()) editor = host.Environment("EDITOR");
  // Split like a command line: VISUAL set to "editor -n" gives the program editor with the
  // arguments -n and the script path.
  QStringList words = QProcess::splitCommand(QString::fromLocal8Bit(editor.data(), static_cast<qsizetype>(editor.size())));
  if (!words.isEmpty()) {
    const std::string program = words.takeFirst().toStdString();
    std::vector<std::string> arguments;
    for (const QString& w : words) arguments.push_back(w.toStdString());
    arguments.push_back(path);
    // The editor starts in the script's folder.
    const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
    if (host.StartProgram(program, arguments, folder.string())) return true;
  }
  // Reached when neither the desktop nor an editor variable opened the file.
  host.Show(Replace(ScriptBarTexts::kCannotOpenScript, path));
  return false;
}

}  // namespace tarvo

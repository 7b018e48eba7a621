/*
 * Drives an unattended screenshot run configured through environment variables. StartScreenshot
 * creates a ScreenshotRun, owned by the main frame, that polls the active communication view,
 * connects it, sends the requested messages and waits for every reply before saving the frame as
 * PNG. When a gallery directory is given, it then opens each GalleryShots entry in turn (the
 * component editors, settings dialogs, reports, a message detail and a comparison built from the
 * document), grabs it and closes it. A deadline timer ends the run early, and the exit code is 0
 * only when the exchange completed and the window and gallery images were written.
 */
#include "workbench/screenshot_driver.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include "comms/comm_session.h"
#include "engine/message_builder.h"
#include "engine/message_instance.h"
#include "rules/field_group_session.h"
#include "rules/token_buffer.h"
#include "workbench/bitmap_help_dialog.h"
#include "workbench/com_view.h"
#include "workbench/component_copy_dialog.h"
#include "workbench/component_editor.h"
#include "workbench/comms_settings_dialogs.h"
#include "workbench/des_encryption_dialog.h"
#include "workbench/document_report_view.h"
#include "workbench/main_window.h"
#include "workbench/message_compare_window.h"
#include "workbench/message_detail_window.h"
#include "workbench/session_log_view.h"
#include "workbench/tandem_logon_dialog.h"
#include "workbench/trace_window.h"

namespace tarvo {
namespace {

// The polling interval in milliseconds, so each phase advances at most once every 50 ms.
constexpr int kPollMs = 50;

// A step-by-step run on the event loop: each step polls until its condition
// holds, then the next one starts; the deadline ends everything.
class ScreenshotRun : public QObject {
 public:
  // The frame parents the run and keeps it alive. The deadline starts at once, so a phase that
  // never completes still ends the program with "timed out".
  ScreenshotRun(CMainFrame& frame, ScreenshotRequest request)
      : QObject(&frame), frame_(frame), request_(std::move(request)) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { Finish(false, "timed out"); });
    deadline_.start(request_.timeoutMs);
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { Step(); });
    poll_.start();
  }

 private:
  // Only the active MDI subwindow counts: while another kind of window is in front, Step just
  // waits.
  CComView* View() const {
    QMdiSubWindow* w = frame_.mdiArea()->activeSubWindow();
    return w ? qobject_cast<CComView*>(w->widget()) : nullptr;
  }

  // Each call either returns early, leaving the phase as it is, or moves on by exactly one phase.
  void Step() {
    CComView* view = View();
    if (!view) return;
    SessionCore& core = view->session().core();
    switch (phase_) {
      case Phase::Connect:
        // With -RS the script is to see the exchange: wait until it runs.
        if (view->start().runScript && !view->script().running()) return;
        if (!request_.logonPath.isEmpty()) GrabLogon(*view);
        view->ConnectClicked();
        phase_ = Phase::WaitConnected;
        return;
      case Phase::WaitConnected:
        // Disconnected after Connect was clicked counts as failure, while any other state that is
        // not yet connected is waited out.
        if (core.state() == SessionState::Disconnected) return Finish(false, "the session did not connect");
        if (!core.connected()) return;
        // Each message and its answer, after what the log held already.
        expected_ = core.log().size() + 2 * static_cast<int>(request_.send.size());
        for (const QString& name : request_.send) {
          // The first send that fails ends the run with that send's text.
          auto tag = view->session().Send({name.toStdString()});
          if (!tag) return Finish(false, tag.text());
        }
        phase_ = Phase::WaitReplies;
        return;
      case Phase::WaitReplies:
        if (core.log().size() < expected_) return;
        // The last reply highlighted, as a tester looking at it would have it.
        view->logView().setCurrentIndex(view->logView().model()->index(core.log().size() - 1, 0));
        phase_ = Phase::Settle;
        return;
      // One extra tick lets the highlighted row be painted before the grab.
      case Phase::Settle:
        Finish(true, {});
        return;
    }
  }

  void GrabLogon(CComView& view) {
    TandemLogonDialog& dialog = view.logonDialog();
    // The callback ignores the result and the dialog is cancelled right after the grab, so no
    // logon takes place; a failed save is only printed and does not fail the run.
    dialog.Ask("TESTER", [](std::string*) {});
    dialog.adjustSize();
    const bool saved = dialog.grab().save(request_.logonPath, "PNG");
    dialog.Cancel();
    if (!saved) std::fprintf(stderr, "tarvo: could not write %s\n", qPrintable(request_.logonPath));
  }

  void Finish(bool ok, const std::string& why) {
    // Both timers stop first, so no further step or timeout fires while the gallery's
    // processEvents calls run the event loop.
    poll_.stop();
    deadline_.stop();
    if (ok && !frame_.grab().save(request_.windowPath, "PNG")) {
      ok = false;
      std::fprintf(stderr, "tarvo: could not write %s\n", qPrintable(request_.windowPath));
    }
    if (ok && !request_.galleryDir.isEmpty()) ok = GrabGallery();
    if (!ok && !why.empty()) std::fprintf(stderr, "tarvo: screenshot: %s\n", why.c_str());
    QApplication::exit(ok ? 0 : 1);
  }

  // Processing events after show lets the window lay out and paint before it is grabbed, and after
  // close lets deleteLater remove it. A shot that opens nothing is skipped without failing the
  // run.
  bool GrabGallery() {
    bool ok = true;
    for (const GalleryShot& shot : GalleryShots()) {
      QWidget* w = shot.open(frame_);
      if (!w) continue;
      w->show();
      QApplication::processEvents();
      const QString path = request_.galleryDir + QLatin1Char('/') + shot.file;
      if (!w->grab().save(path, "PNG")) {
        ok = false;
        std::fprintf(stderr, "tarvo: could not write %s\n", qPrintable(path));
      }
      w->close();
      w->deleteLater();
      QApplication::processEvents();
    }
    return ok;
  }

  // Phases run in this order, and none is revisited.
  enum class Phase { Connect, WaitConnected, WaitReplies, Settle };
  CMainFrame& frame_;
  ScreenshotRequest request_;
  QTimer poll_;
  QTimer deadline_;
  Phase phase_ = Phase::Connect;
  int expected_ = 0;
};

// Two authorisation requests of the example as an audit would hold them:
// the second for another amount and without the expiry date.
QWidget* ExampleComparison(WorkbenchDocument& document, Notifier& notifier, QWidget* parent) {
  // Both messages are built the same way and differ only in their sequence number until the second
  // is changed. Any failure to build or change them returns null, so the gallery skips this shot.
  VariableStore variables;
  FieldGroupSession groups(document.doc, variables);
  auto build = [&](std::string_view sequence) -> std::unique_ptr<MessageInstance> {
    auto m = std::make_unique<MessageInstance>(&document.doc, SystemClock(), RulesEngineHooks());
    BuildRequest request;
    request.messageName = "AUTH-REQUEST-0100";
    request.fieldGroups = &groups;
    if (!BuildMessage(*m, request) || !m->errors().empty()) return nullptr;
    m->source = "$B24I";
    m->destination = "P1^ISO^HOST";
    m->sequenceNumber = std::string(sequence);
    return m;
  };
  const auto first = build("1042");
  const auto second = build("1043");
  if (!first || !second) return nullptr;
  if (!second->SetValue("TXN-AMOUNT", "000000025000") || !second->SetValue("STAN", "000043") ||
      !second->SetBit(14, false))
    return nullptr;
  auto* w = new MessageCompareWindow(HeaderTextsOf(*first), HeaderTextsOf(*second), CompareMessages(*first, *second),
                                     notifier, QStringLiteral("auth-requests.aud"), parent);
  w->resize(560, 420);
  return w;
}

}  // namespace

// Unset variables give empty texts. The send list splits at blanks with empty parts dropped, so "A
// B" gives two names.
ScreenshotRequest ScreenshotRequest::FromEnvironment() {
  ScreenshotRequest r;
  r.windowPath = qEnvironmentVariable("TARVO_SCREENSHOT");
  r.logonPath = qEnvironmentVariable("TARVO_SCREENSHOT_LOGON");
  r.galleryDir = qEnvironmentVariable("TARVO_SCREENSHOT_GALLERY");
  r.send = qEnvironmentVariable("TARVO_SCREENSHOT_SEND").split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return r;
}

// Entries without a factory are skipped. Each file name is the caption lower-cased with blanks as
// hyphens, for example "Field Group" becomes "editor-field-group.png".
std::vector<GalleryShot> GalleryShots() {
  std::vector<GalleryShot> shots;
  for (const ComponentEditorEntry& e : ComponentEditors()) {
    if (!e.make) continue;
    QString file = QString::fromUtf8(e.caption.data(), static_cast<int>(e.caption.size())).toLower();
    file.replace(QLatin1Char(' '), QLatin1Char('-'));
    const std::string_view action = e.action;
    shots.push_back({QStringLiteral("editor-%1.png").arg(file), [action](CMainFrame& frame) -> QWidget* {
                       QMdiSubWindow* w = frame.OpenComponentEditor(action);
                       if (!w) return nullptr;
                       if (auto* view = qobject_cast<ComponentEditorView*>(w->widget())) view->ShowFirst();
                       // The window is at least 640×420 and larger when its size hint asks for
                       // more.
                       w->resize(w->sizeHint().expandedTo(QSize(640, 420)));
                       return w;
                     }});
  }
  // The dialogs and report windows, on the document the session window shows.
  shots.push_back({QStringLiteral("dialog-tcp-ip-config.png"), [](CMainFrame& frame) -> QWidget* {
                     if (!frame.userSettings()) return nullptr;
                     return new TcpIpConfigDialog(*frame.userSettings(), frame.notifier(), &frame);
                   }});
  shots.push_back({QStringLiteral("dialog-document-ip-settings.png"), [](CMainFrame& frame) -> QWidget* {
                     WorkbenchDocument* d = frame.activeDocument();
                     return d ? new DocumentIpSettingsDialog(d->doc, frame.notifier(), &frame) : nullptr;
                   }});
  shots.push_back({QStringLiteral("dialog-des.png"), [](CMainFrame& frame) -> QWidget* {
                     if (!frame.userSettings()) return nullptr;
                     auto* profile = new QSettingsDesData(*frame.userSettings());
                     auto* dialog = new DesEncryptionDialog(*profile, frame.notifier(), &frame);
                     // The settings object lives exactly as long as the dialog that uses it.
                     QObject::connect(dialog, &QObject::destroyed, [profile] { delete profile; });
                     return dialog;
                   }});
  shots.push_back({QStringLiteral("dialog-component-copy.png"), [](CMainFrame& frame) -> QWidget* {
                     auto* dialog = new ComponentCopyDialog(CopyDocuments(frame.documents()), frame.notifier(), &frame);
                     // Selecting the first source and the fields kind gives the dialog content to
                     // show.
                     dialog->source().setCurrentIndex(0);
                     dialog->kindButton(CopyKind::Fields).click();
                     return dialog;
                   }});
  // On a primary bitmap of a typical request, so that the picture shows ticked boxes.
  shots.push_back({QStringLiteral("dialog-bitmap-help.png"), [](CMainFrame& frame) -> QWidget* {
                     return new BitmapHelpDialog("7234054128C08000", FieldType::PRIBITMAP, &frame);
                   }});
  shots.push_back({QStringLiteral("validation-report.png"), [](CMainFrame& frame) -> QWidget* {
                     WorkbenchDocument* d = frame.activeDocument();
                     if (!d) return nullptr;
                     QWidget* w = ShowDocumentValidation(*d, &frame.notifier(), &frame);
                     if (w) w->resize(820, 560);
                     return w;
                   }});
  // The authorisation answer of the exchange, as a double click on its log line shows it.
  shots.push_back({QStringLiteral("message-detail.png"), [](CMainFrame& frame) -> QWidget* {
                     QMdiSubWindow* sub = frame.mdiArea()->activeSubWindow();
                     auto* view = sub ? qobject_cast<CComView*>(sub->widget()) : nullptr;
                     if (!view) return nullptr;
                     const SessionLog& log = view->session().core().log();
                     int tag = log.size() - 1;
                     while (tag > 0 && log.Find(tag)->name.find("AUTH-RESPONSE") == std::string::npos) --tag;
                     if (tag < 0 || !view->ShowMessageDetail(tag, false)) return nullptr;
                     MessageDetailWindow* w = view->detailWindow();
                     w->resize(900, 640);
                     w->SelectRow(4);
                     return w;
                   }});
  shots.push_back({QStringLiteral("message-compare.png"), [](CMainFrame& frame) -> QWidget* {
                     WorkbenchDocument* d = frame.activeDocument();
                     return d ? ExampleComparison(*d, frame.notifier(), &frame) : nullptr;
                   }});
  return shots;
}

// The frame owns the run through its parent, so the pointer is not kept here.
void StartScreenshot(CMainFrame& frame, ScreenshotRequest request) { new ScreenshotRun(frame, std::move(request)); }

}  // namespace tarvo

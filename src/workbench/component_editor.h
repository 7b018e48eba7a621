// The component editors' common frame: the widget every editor window shows
// (one per component kind, each over its own editing controller), the
// document's change signal that keeps the open editors current, and the
// table of editors the "Components" menu opens.
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>
#include <span>
#include <string_view>

namespace tarvo {

class Notifier;
struct WorkbenchDocument;

// Raised after every change of a document's definitions, wherever it came
// from (an editor, component copy, a script).
class DocumentEvents final : public QObject {
  Q_OBJECT

 signals:
  void changed();
};

// What an editor window shows. The editor edits through the document's add,
// update and delete by name, so every other window sees its changes at once.
class ComponentEditorView : public QWidget {
  Q_OBJECT

 public:
  ComponentEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent = nullptr);

  [[nodiscard]] WorkbenchDocument& document() const noexcept { return doc_; }
  [[nodiscard]] Notifier& notifier() const noexcept { return notifier_; }

  // The document changed (here or elsewhere). Lists of names are read
  // again. A component on screen that is gone (deleted or renamed elsewhere)
  // is taken off the screen, so that it can never be written back; one that
  // changed elsewhere is read again unless the screen holds unsaved edits.
  virtual void DocumentChanged() = 0;
  // Whether the window may close: asks about unsaved edits.
  [[nodiscard]] virtual bool CanClose() = 0;
  // Reads the document's first component of the kind onto the screen, as a
  // user's first "Read Next" would; nothing when there is none.
  virtual void ShowFirst() = 0;

 private:
  WorkbenchDocument& doc_;
  Notifier& notifier_;
};

// One entry of the "Components" menu: the action's object name, the
// window caption after the document's title, and the editor it opens.
struct ComponentEditorEntry {
  std::string_view action;
  std::string_view caption;
  std::function<ComponentEditorView*(WorkbenchDocument&, Notifier&, QWidget*)> make;
};

// The editors in menu order; an entry without `make` leaves its command
// disabled.
[[nodiscard]] std::span<const ComponentEditorEntry> ComponentEditors();

}  // namespace tarvo

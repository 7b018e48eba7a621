/*
 * Implements the base editor view and the Components menu table. The base view connects each
 * editor to its document's change signal. Each table entry names a view type through the Make
 * template, which builds that view from the document, the notifier and the parent. Menu order is
 * array order.
 */
#include "workbench/component_editor.h"

#include "workbench/condition_editor_view.h"
#include "workbench/description_table_editor_view.h"
#include "workbench/field_editor_view.h"
#include "workbench/field_group_editor_view.h"
#include "workbench/main_window.h"
#include "workbench/message_editor_view.h"
#include "workbench/template_editor_view.h"
#include "workbench/token_editor_view.h"

namespace tarvo {

ComponentEditorView::ComponentEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent)
    : QWidget(parent), doc_(d), notifier_(notifier) {
  // Changes from any source reach the subclass's DocumentChanged. Qt drops the connection when
  // this view is destroyed.
  connect(d.events.get(), &DocumentEvents::changed, this, [this] { DocumentChanged(); });
}

namespace {

template <typename View>
ComponentEditorView* Make(WorkbenchDocument& d, Notifier& notifier, QWidget* parent) {
  return new View(d, notifier, parent);
}

}  // namespace

// The function-local static is built once, on the first call, so the returned span stays valid for
// the rest of the program.
std::span<const ComponentEditorEntry> ComponentEditors() {
  static const ComponentEditorEntry kEditors[] = {
      {"componentField", "Field", Make<FieldEditorView>},
      {"componentTemplate", "Template", Make<TemplateEditorView>},
      {"componentFieldGroup", "Field Group", Make<FieldGroupEditorView>},
      {"componentCondition", "Condition", Make<ConditionEditorView>},
      {"componentMessage", "Message", Make<MessageEditorView>},
      {"componentDescriptionTables", "Description Tables", Make<DescriptionTableEditorView>},
      {"componentToken", "Token", Make<TokenEditorView>},
  };
  return kEditors;
}

}  // namespace tarvo

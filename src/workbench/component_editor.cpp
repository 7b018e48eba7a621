#include "workbench/component_editor.h"

#include "workbench/description_table_editor_view.h"
#include "workbench/field_group_editor_view.h"
#include "workbench/main_window.h"
#include "workbench/message_editor_view.h"
#include "workbench/token_editor_view.h"

namespace tarvo {

ComponentEditorView::ComponentEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent)
    : QWidget(parent), doc_(d), notifier_(notifier) {
  connect(d.events.get(), &DocumentEvents::changed, this, [this] { DocumentChanged(); });
}

std::span<const ComponentEditorEntry> ComponentEditors() {
  static const ComponentEditorEntry kEditors[] = {
      {"componentField", "Field", {}},
      {"componentTemplate", "Template", {}},
      {"componentFieldGroup", "Field Group",
       [](WorkbenchDocument& d, Notifier& n, QWidget* p) -> ComponentEditorView* {
         return new FieldGroupEditorView(d, n, p);
       }},
      {"componentCondition", "Condition", {}},
      {"componentMessage", "Message",
       [](WorkbenchDocument& d, Notifier& n, QWidget* p) -> ComponentEditorView* {
         return new MessageEditorView(d, n, p);
       }},
      {"componentDescriptionTables", "Description Tables",
       [](WorkbenchDocument& d, Notifier& n, QWidget* p) -> ComponentEditorView* {
         return new DescriptionTableEditorView(d, n, p);
       }},
      {"componentToken", "Token",
       [](WorkbenchDocument& d, Notifier& n, QWidget* p) -> ComponentEditorView* {
         return new TokenEditorView(d, n, p);
       }},
  };
  return kEditors;
}

}  // namespace tarvo

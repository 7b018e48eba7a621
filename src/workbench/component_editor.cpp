#include "workbench/component_editor.h"

#include "workbench/main_window.h"

namespace tarvo {

ComponentEditorView::ComponentEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent)
    : QWidget(parent), doc_(d), notifier_(notifier) {
  connect(d.events.get(), &DocumentEvents::changed, this, [this] { DocumentChanged(); });
}

std::span<const ComponentEditorEntry> ComponentEditors() {
  static const ComponentEditorEntry kEditors[] = {
      {"componentField", "Field", {}},
      {"componentTemplate", "Template", {}},
      {"componentFieldGroup", "Field Group", {}},
      {"componentCondition", "Condition", {}},
      {"componentMessage", "Message", {}},
      {"componentDescriptionTables", "Description Tables", {}},
      {"componentToken", "Token", {}},
  };
  return kEditors;
}

}  // namespace tarvo

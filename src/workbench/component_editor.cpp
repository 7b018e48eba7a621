#include "workbench/component_editor.h"

#include "workbench/condition_editor_view.h"
#include "workbench/field_editor_view.h"
#include "workbench/main_window.h"
#include "workbench/template_editor_view.h"

namespace tarvo {

ComponentEditorView::ComponentEditorView(WorkbenchDocument& d, Notifier& notifier, QWidget* parent)
    : QWidget(parent), doc_(d), notifier_(notifier) {
  connect(d.events.get(), &DocumentEvents::changed, this, [this] { DocumentChanged(); });
}

namespace {

template <typename View>
ComponentEditorView* Make(WorkbenchDocument& d, Notifier& notifier, QWidget* parent) {
  return new View(d, notifier, parent);
}

}  // namespace

std::span<const ComponentEditorEntry> ComponentEditors() {
  static const ComponentEditorEntry kEditors[] = {
      {"componentField", "Field", Make<FieldEditorView>},
      {"componentTemplate", "Template", Make<TemplateEditorView>},
      {"componentFieldGroup", "Field Group", {}},
      {"componentCondition", "Condition", Make<ConditionEditorView>},
      {"componentMessage", "Message", {}},
      {"componentDescriptionTables", "Description Tables", {}},
      {"componentToken", "Token", {}},
  };
  return kEditors;
}

}  // namespace tarvo

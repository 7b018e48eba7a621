// Small pieces the component editor windows share: byte texts on screen,
// name lists that keep what the box shows, buttons and the status line.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace tarvo::editor_widgets {

// Definition texts are bytes; the screen shows them as Latin-1.
[[nodiscard]] QString Q(std::string_view text);
[[nodiscard]] std::string S(const QString& text);

// Refills a list of names, keeping the text the box shows (an editable box)
// or the name it had selected (none when that name is gone). `blankFirst`
// puts an empty choice first, for "none".
void FillNames(QComboBox& box, const std::vector<std::string>& names, bool blankFirst = false);

// The keys of a document collection, in order.
template <typename Map>
[[nodiscard]] std::vector<std::string> NamesOf(const Map& map) {
  std::vector<std::string> names;
  names.reserve(map.size());
  for (const auto& entry : map) names.push_back(entry.first);
  return names;
}

[[nodiscard]] QPushButton* Button(QWidget* parent, const char* objectName, const QString& text,
                                  std::function<void()> onClick);
// The line under an editor that shows the last command's outcome.
[[nodiscard]] QLabel* StatusLine(QWidget* parent);

}  // namespace tarvo::editor_widgets

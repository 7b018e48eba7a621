/*
 * Helpers the editor windows share for byte texts on screen, name lists, buttons and the status
 * line.
 */
#include "workbench/editor_widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace tarvo::editor_widgets {

QString Q(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// A character above U+00FF has no Latin-1 byte and comes back as '?'; any byte string goes through
// Q and S unchanged.
std::string S(const QString& text) { return text.toLatin1().toStdString(); }

void FillNames(QComboBox& box, const std::vector<std::string>& names, bool blankFirst) {
  // No change signals reach the editor while the list is rebuilt.
  const QSignalBlocker quiet(box);
  const QString shown = box.currentText();
  const bool hadChoice = box.isEditable() || box.currentIndex() >= 0;
  box.clear();
  if (blankFirst) box.addItem(QString());
  for (const std::string& n : names) box.addItem(Q(n));
  if (box.isEditable()) {
    box.setEditText(shown);
    return;
  }
  // A box with no choice before stays without one; a chosen name no longer listed gives findText's
  // -1, clearing the choice.
  box.setCurrentIndex(hadChoice ? box.findText(shown) : -1);
}

QPushButton* Button(QWidget* parent, const char* objectName, const QString& text, std::function<void()> onClick) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(objectName));
  // Using parent as the context ends the connection when the parent is destroyed.
  QObject::connect(b, &QPushButton::clicked, parent, [run = std::move(onClick)] { run(); });
  return b;
}

QLabel* StatusLine(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QStringLiteral("status"));
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

}  // namespace tarvo::editor_widgets

/*
 * Shows the notifier's messages and questions as modal Qt message boxes titled "Tarvo" over the
 * parent widget (no parent when it is null), reading each text's bytes as Latin-1.
 */
#include "workbench/message_box_notifier.h"

#include <QMessageBox>

namespace tarvo {
namespace {

// Each byte becomes exactly one character, so every byte value shows as its Latin-1 letter and
// none is lost or merged.
QString Text(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<int>(s.size())); }

}  // namespace

void MessageBoxNotifier::Message(std::string_view text, Kind kind) {
  const QString title = QStringLiteral("Tarvo");
  switch (kind) {
    case Kind::Information: QMessageBox::information(parent_, title, Text(text)); break;
    case Kind::Warning: QMessageBox::warning(parent_, title, Text(text)); break;
    case Kind::Error: QMessageBox::critical(parent_, title, Text(text)); break;
  }
}

Notifier::Answer MessageBoxNotifier::Ask(std::string_view text) {
  const auto button = QMessageBox::question(parent_, QStringLiteral("Tarvo"), Text(text),
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (button == QMessageBox::Yes) return Answer::Yes;
  if (button == QMessageBox::No) return Answer::No;
  // Any other result, including Cancel itself, answers Cancel.
  return Answer::Cancel;
}

}  // namespace tarvo

// Printouts are checked by printing to a PDF file and reading its text back
// with pdftotext, as a person would read the page.
#pragma once

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace tarvo::testing {

[[nodiscard]] inline bool HavePdfToText() { return !QStandardPaths::findExecutable("pdftotext").isEmpty(); }

// The text of a PDF file, pages separated by form feeds; nullopt when
// pdftotext failed.
[[nodiscard]] inline std::optional<QString> PdfToText(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  if (!p.waitForFinished(30'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Prints through `print` on a PDF printer in `dir` and returns the text.
[[nodiscard]] inline std::optional<QString> PrintedText(const QTemporaryDir& dir,
                                                        const std::function<void(QPrinter&)>& print,
                                                        QString* docName = nullptr) {
  const QString path = dir.filePath(QStringLiteral("printout.pdf"));
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  print(printer);
  if (docName) *docName = printer.docName();
  return PdfToText(path);
}

// Runs of blanks as one blank: how far apart two columns land on the page
// is the layout's business, not the test's.
[[nodiscard]] inline QString Squeezed(const QString& text) {
  QString out;
  bool blank = false;
  for (const QChar c : text) {
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      if (!blank) out += QLatin1Char(' ');
      blank = true;
      continue;
    }
    blank = false;
    out += c;
  }
  return out;
}

// The first of `texts` that is not found after the one before it, or an
// empty string when all are there in that order.
[[nodiscard]] inline QString FirstOutOfOrder(const QString& text, const QStringList& texts) {
  qsizetype at = 0;
  for (const QString& t : texts) {
    const qsizetype found = text.indexOf(t, at);
    if (found < 0) return t;
    at = found + t.size();
  }
  return {};
}

}  // namespace tarvo::testing

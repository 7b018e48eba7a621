// The raw data viewer control: a byte string shown as a grid of cells, one
// cell per byte, as ASCII, EBCDIC or hexadecimal. It tells its host which
// byte is under the pointer (RbaChanged) and how many bytes a drag covers
// (Length), highlights the ranges the host marks, shows a tool tip with the
// byte position and a host-supplied text, and copies a range to the
// clipboard as text or as hexadecimal digits.
//
// The rules (layout, highlighting, pointer handling, copying) live in
// RawViewState and raw_view_layout.h, without Qt; this widget draws them and
// feeds them the pointer.
#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFont>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "raw_viewer/raw_view_state.h"

class QAction;
class QMenu;
class QSettings;

// Exported for the workbench's start-up check; the control has nothing to
// register on this platform. Returns 0.
extern "C" __attribute__((visibility("default"))) long DllRegisterServer();

namespace tarvo {

class CVistrelCtrl : public QAbstractScrollArea {
  Q_OBJECT
  Q_PROPERTY(int Representation READ Representation WRITE SetRepresentation)

 public:
  // `settings` holds the per-user "ToolTip" value; it must outlive the
  // control. Without one the control opens the per-user store itself.
  explicit CVistrelCtrl(QWidget* parent = nullptr, QSettings* settings = nullptr);
  ~CVistrelCtrl() override;

  // 0 ASCII, 1 EBCDIC, 2 HEX. Reading gives the value last set (0 at first).
  [[nodiscard]] int Representation() const;
  void SetRepresentation(int representation);

  // The bytes shown; the select flags become zeros, the tip range is reset.
  void SetData(const QByteArray& data);
  // A QByteArray or a list of numbers (one byte each); anything else is
  // ignored.
  void SetData(const QVariant& data);
  void Clear();
  // Non-zero bytes mark the byte at the same position as highlighted.
  void SetSelectData(const QByteArray& flags);
  void SetSelectData(const QVariant& flags);
  // The byte values 0 to 255, ten times over.
  void FillDummy();
  // Pairs of hexadecimal digits ("414243"); an odd last digit is ignored.
  void SetDataAsciiHex(const QString& hex);
  // The text the tip shows after the byte position, and the byte range it
  // belongs to. With an unchanged offset only the text changes.
  void SetToolTipText(const QString& text, int offset, int len);
  void AboutBox();

  // The context menu ("Copy Text", "Copy Binary", "Show Tooltip") with its
  // items enabled and checked as they are now; the caller owns it.
  [[nodiscard]] std::unique_ptr<QMenu> MakeContextMenu();
  // What the menu items do.
  void CopyText();
  void CopyBinary();
  void ToggleToolTips();

  // Read-outs for the host and for tests.
  [[nodiscard]] const RawViewState& State() const noexcept { return state_; }
  [[nodiscard]] int BytesPerRow() const noexcept { return bytesPerRow_; }
  [[nodiscard]] int CellWidth() const noexcept { return cellWidth_; }
  [[nodiscard]] int CellHeight() const noexcept { return cellHeight_; }
  // Byte i's cell in viewport coordinates (as scrolled now).
  [[nodiscard]] QRect CellRect(int index) const;
  // The tip text shown now; empty when none is (or tool tips are off).
  [[nodiscard]] QString TipText() const { return tipText_; }
  [[nodiscard]] bool ToolTipsOn() const noexcept { return state_.ToolTipsOn(); }

 signals:
  void RbaChanged(int rba);
  void Length(int len);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void Relayout();
  void Apply(const PointerEffects& effects, const QPoint& globalPos);
  void ShowTip(const QString& text, const QPoint& globalPos);
  [[nodiscard]] int ByteUnder(const QPoint& viewportPos) const;
  [[nodiscard]] bool InsideUsedColumns(const QPoint& viewportPos) const;
  QSettings& Settings();
  void ReadToolTipSetting();

  RawViewState state_;
  QFont charFont_;
  QFont hexFont_;
  int cellWidth_ = 1;
  int cellHeight_ = 1;
  int bytesPerRow_ = 1;
  QString tipText_;
  QSettings* settings_ = nullptr;
  std::unique_ptr<QSettings> ownSettings_;
  bool settingsRead_ = false;
};

}  // namespace tarvo

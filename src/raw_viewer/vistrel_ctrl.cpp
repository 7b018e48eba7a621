/*
 * A Qt scroll area that draws the bytes of a RawViewState as a grid of cells and hands pointer
 * input to that state. Mouse events become byte positions through the layout functions, go to the
 * state, and the PointerEffects that come back are carried out by Apply, which raises signals,
 * shows the tip and repaints. Each data setter replaces the state's bytes, then calls Relayout to
 * fit the scroll ranges to the new length, then repaints. Whether tool tips are on is stored in
 * QSettings; it is read on first show or first toggle and written back on each toggle.
 */
#include "raw_viewer/vistrel_ctrl.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QToolTip>
#include <QVariantList>
#include <algorithm>
#include <string>
#include <vector>

#include "raw_viewer/raw_view_layout.h"

// Has C linkage, so it can be found by its plain name; it returns 0 and does nothing else.
extern "C" long DllRegisterServer() { return 0; }

namespace tarvo {
namespace {

// Every text the control shows, in one place.
constexpr const char* kCopyTextItem = "Copy Text";
constexpr const char* kCopyBinaryItem = "Copy Binary";
constexpr const char* kShowTooltipItem = "Show Tooltip";
constexpr const char* kAboutTitle = "About Vistrel Control";
constexpr const char* kAboutText = "Vistrel Control, Version 1.0";
constexpr const char* kToolTipValue = "ToolTip";

// Copies by size, so embedded zero bytes are kept.
std::string ToBytes(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

// A QByteArray as it is; a list of numbers one byte each; nothing else.
std::optional<std::string> BytesOfVariant(const QVariant& value) {
  // Each list element keeps only its low eight bits. Example: {65, 322, -1} gives 'A', 'B', 0xFF.
  // Any other variant type gives nullopt, and callers then leave the state unchanged.
  if (value.typeId() == QMetaType::QByteArray) return ToBytes(value.toByteArray());
  if (value.typeId() != QMetaType::QVariantList) return std::nullopt;
  const QVariantList list = value.toList();
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(list.size()));
  for (const QVariant& v : list) bytes.push_back(static_cast<char>(v.toInt() & 0xFF));
  return bytes;
}

// The 16-pixel character font; the constructor sizes the cells from its metrics.
QFont CharacterFont() {
  // A fixed-pitch face of the usual height; the font system picks the
  // nearest monospaced family when this one is not installed.
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(16);
  return font;
}

QFont HexDigitFont(const QFont& characterFont) {
  // Takes the family the character font actually resolved to, so both fonts share one face; 8
  // pixels lets two digits fit inside one cell.
  QFont font(QFontInfo(characterFont).family());
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(8);
  return font;
}

// The widest advance among the printable characters, at least 1, so every printable glyph fits
// even in a face that is not strictly monospaced.
int WidestPrintable(const QFontMetrics& metrics) {
  int widest = 1;
  for (char16_t c = 32; c <= 126; ++c) widest = std::max(widest, metrics.horizontalAdvance(QChar(c)));
  return widest;
}

}  // namespace

CVistrelCtrl::CVistrelCtrl(QWidget* parent, QSettings* settings)
    : QAbstractScrollArea(parent), charFont_(CharacterFont()), hexFont_(HexDigitFont(charFont_)), settings_(settings) {
  setFrameShape(QFrame::NoFrame);
  // Without tracking, move events arrive only while a button is held, and the RBA signal and the
  // tips would stop.
  viewport()->setMouseTracking(true);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  const QFontMetrics metrics(charFont_);
  // Four units of padding around the widest glyph and one extra row; Relayout below needs both
  // sizes set first.
  cellWidth_ = WidestPrintable(metrics) + 4;
  cellHeight_ = metrics.height() + 1;
  Relayout();
}

CVistrelCtrl::~CVistrelCtrl() = default;

int CVistrelCtrl::Representation() const { return state_.Representation(); }

// The cell size does not depend on the representation, so a repaint is enough.
void CVistrelCtrl::SetRepresentation(int representation) {
  state_.SetRepresentation(representation);
  viewport()->update();
}

void CVistrelCtrl::SetData(const QByteArray& data) {
  state_.SetData(ToBytes(data));
  // The length changes the row count and so the vertical scroll range.
  Relayout();
  viewport()->update();
}

void CVistrelCtrl::SetData(const QVariant& data) {
  if (std::optional<std::string> bytes = BytesOfVariant(data)) {
    state_.SetData(std::move(*bytes));
    Relayout();
    viewport()->update();
  }
}

void CVistrelCtrl::Clear() {
  state_.Clear();
  Relayout();
  viewport()->update();
}

// Flags do not change the geometry, so there is no Relayout.
void CVistrelCtrl::SetSelectData(const QByteArray& flags) {
  state_.SetSelectFlags(ToBytes(flags));
  viewport()->update();
}

void CVistrelCtrl::SetSelectData(const QVariant& flags) {
  if (std::optional<std::string> bytes = BytesOfVariant(flags)) {
    state_.SetSelectFlags(std::move(*bytes));
    viewport()->update();
  }
}

void CVistrelCtrl::FillDummy() {
  state_.FillDummy();
  Relayout();
  viewport()->update();
}

void CVistrelCtrl::SetDataAsciiHex(const QString& hex) {
  const QByteArray latin1 = hex.toLatin1();
  // Each pair of characters becomes one byte by the rules of BytesFromAsciiHex.
  state_.SetData(BytesFromAsciiHex(std::string_view(latin1.constData(), static_cast<std::size_t>(latin1.size()))));
  Relayout();
  viewport()->update();
}

void CVistrelCtrl::SetToolTipText(const QString& text, int offset, int len) {
  // Repaints only when the state reports a new tip offset.
  if (state_.SetToolTipText(text.toStdString(), offset, len)) viewport()->update();
}

void CVistrelCtrl::AboutBox() {
  QMessageBox::about(this, QString::fromLatin1(kAboutTitle), QString::fromLatin1(kAboutText));
}

std::unique_ptr<QMenu> CVistrelCtrl::MakeContextMenu() {
  // Built fresh on each request so the enabled and checked states reflect the moment; the caller
  // owns it.
  auto menu = std::make_unique<QMenu>();
  QAction* copyText = menu->addAction(QString::fromLatin1(kCopyTextItem));
  QAction* copyBinary = menu->addAction(QString::fromLatin1(kCopyBinaryItem));
  QAction* showTips = menu->addAction(QString::fromLatin1(kShowTooltipItem));
  const bool copyEnabled = state_.CopyEnabled();
  copyText->setEnabled(copyEnabled);
  copyBinary->setEnabled(copyEnabled);
  showTips->setCheckable(true);
  showTips->setChecked(state_.ToolTipsOn());
  // With this as the context, the connections end if the control is destroyed.
  connect(copyText, &QAction::triggered, this, [this] { CopyText(); });
  connect(copyBinary, &QAction::triggered, this, [this] { CopyBinary(); });
  connect(showTips, &QAction::triggered, this, [this] { ToggleToolTips(); });
  return menu;
}

void CVistrelCtrl::CopyText() {
  // The bytes as Latin-1 text, zeros included: a range is never cut short.
  const std::string text = state_.CopyText();
  auto mime = std::make_unique<QMimeData>();
  mime->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  // The clipboard takes ownership of the released mime data.
  QApplication::clipboard()->setMimeData(mime.release());
}

void CVistrelCtrl::CopyBinary() {
  const std::string text = state_.CopyBinary();
  auto mime = std::make_unique<QMimeData>();
  mime->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  QApplication::clipboard()->setMimeData(mime.release());
}

QSettings& CVistrelCtrl::Settings() {
  // A settings object supplied by the host wins; otherwise a user-scope object is created once and
  // reused.
  if (settings_) return *settings_;
  if (!ownSettings_)
    ownSettings_ = std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Tarvo"));
  return *ownSettings_;
}

void CVistrelCtrl::ReadToolTipSetting() {
  // Set first, so showEvent and ToggleToolTips read the setting only once.
  settingsRead_ = true;
  QSettings& settings = Settings();
  const QString key = QString::fromLatin1(kToolTipValue);
  const QVariant value = settings.value(key);
  if (!value.isValid()) {
    // Tool tips start on, and the value is made for the user to find.
    state_.SetToolTipsOn(true);
    settings.setValue(key, 1);
    settings.sync();
    return;
  }
  bool ok = false;
  // A value that is not a number leaves tips on; only a numeric zero turns them off.
  const int on = value.toInt(&ok);
  state_.SetToolTipsOn(!ok || on != 0);
}

void CVistrelCtrl::ToggleToolTips() {
  // Reading first makes a toggle before the first show start from the stored value, not the
  // default.
  if (!settingsRead_) ReadToolTipSetting();
  const PointerEffects effects = state_.ToggleToolTips();
  // Only switching off returns a tip, and it is empty, so this just hides the tool tip and needs
  // no position.
  if (effects.tip) ShowTip(QString::fromStdString(*effects.tip), QPoint());
  QSettings& settings = Settings();
  settings.setValue(QString::fromLatin1(kToolTipValue), state_.ToolTipsOn() ? 1 : 0);
  settings.sync();
}

QRect CVistrelCtrl::CellRect(int index) const {
  const CellOrigin origin = CellOriginOf(index, bytesPerRow_, cellWidth_, cellHeight_);
  // Subtracts the scroll offsets to turn grid coordinates into viewport coordinates.
  return QRect(origin.x - horizontalScrollBar()->value(), origin.y - verticalScrollBar()->value(), cellWidth_,
               cellHeight_);
}

int CVistrelCtrl::ByteUnder(const QPoint& pos) const {
  return ByteAtPoint(pos.x(), pos.y(), horizontalScrollBar()->value(), verticalScrollBar()->value(), bytesPerRow_,
                     cellWidth_, cellHeight_);
}

bool CVistrelCtrl::InsideUsedColumns(const QPoint& pos) const {
  // A point must be inside the viewport and left of the last used column; mouseMoveEvent treats
  // anything else as leaving.
  return viewport()->rect().contains(pos) &&
         WithinUsedColumns(pos.x(), horizontalScrollBar()->value(), bytesPerRow_, cellWidth_);
}

void CVistrelCtrl::Relayout() {
  bytesPerRow_ = BytesPerRowFor(viewport()->width(), cellWidth_);
  const QSize view = viewport()->size();
  // One unit of margin on each side of the grid.
  const int contentHeight = ContentHeightFor(state_.Length(), bytesPerRow_, cellHeight_);
  const int contentWidth = bytesPerRow_ * cellWidth_;
  // Example: 100 bytes at 40 per row with 18-high cells give 54 units, plus 2 for the margins; a
  // 40-high view then scrolls from 0 to 16.
  verticalScrollBar()->setRange(0, std::max(0, contentHeight + 2 - view.height()));
  verticalScrollBar()->setPageStep(std::max(1, view.height()));
  verticalScrollBar()->setSingleStep(cellHeight_);
  horizontalScrollBar()->setRange(0, std::max(0, contentWidth + 2 - view.width()));
  horizontalScrollBar()->setPageStep(std::max(1, view.width()));
  horizontalScrollBar()->setSingleStep(cellWidth_);
}

void CVistrelCtrl::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A width change alters the bytes per row and so both ranges.
  Relayout();
}

void CVistrelCtrl::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  if (!settingsRead_) ReadToolTipSetting();
}

// Paint reads the scroll bar values directly, so a full repaint replaces pixel scrolling.
void CVistrelCtrl::scrollContentsBy(int, int) { viewport()->update(); }

void CVistrelCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int length = state_.Length();
  // With no data, only the auto-filled background shows.
  if (length == 0) return;
  const int scrollX = horizontalScrollBar()->value();
  const int scrollY = verticalScrollBar()->value();
  const QSize view = viewport()->size();
  // Only the rows and columns in sight: a large message costs no more to
  // draw than a small one.
  const int rows = RowCountFor(length, bytesPerRow_);
  // The -1 allows for the one-unit margin before the first cell. Example: scrollY 100 with 18-high
  // cells and a 200-high view gives rows 99 / 18 = 5 through 300 / 18 = 16, limited to the last
  // row.
  const int firstRow = std::max(0, (scrollY - 1) / cellHeight_);
  const int lastRow = std::min(rows - 1, (scrollY + view.height()) / cellHeight_);
  const int firstColumn = std::max(0, (scrollX - 1) / cellWidth_);
  const int lastColumn = std::min(bytesPerRow_ - 1, (scrollX + view.width()) / cellWidth_);
  if (firstRow > lastRow || firstColumn > lastColumn) return;

  const QPalette& pal = palette();
  const QColor highlight = pal.color(QPalette::Highlight);
  const int representation = state_.Representation();
  const std::string& data = state_.Data();
  const int charAscent = QFontMetrics(charFont_).ascent();
  const int hexAscent = QFontMetrics(hexFont_).ascent();

  // Backgrounds first (the view's own background is the window colour),
  // then every frame at once, then the glyphs one font and colour at a
  // time: switching the painter's state per cell costs more than drawing.
  struct Glyph {
    QPoint baseline;
    QChar c;
  };
  // Glyphs are grouped by font and by highlight, so the painter switches font and pen at most four
  // times.
  std::vector<Glyph> glyphs[2][2];  // [hex digits][highlighted]
  QList<QRect> frames;
  frames.reserve((lastRow - firstRow + 1) * (lastColumn - firstColumn + 1));
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const long long index = static_cast<long long>(row) * bytesPerRow_ + column;
      // The last row may be partly filled; the loop stops at the end of the data.
      if (index >= length) break;
      const int i = static_cast<int>(index);
      const QRect cell = CellRect(i);
      const bool lit = state_.IsHighlighted(i);
      if (lit) painter.fillRect(cell, highlight);
      // A one-pixel pen outlines a rectangle one pixel wider and taller than its size, so each
      // cell is shrunk by one to keep its frame inside the cell.
      frames.append(cell.adjusted(0, 0, -1, -1));
      const CellText text = CellTextOf(static_cast<unsigned char>(data[static_cast<std::size_t>(i)]), representation);
      if (text.hexDigits) {
        // The high digit at the top left corner, the low one at the centre.
        glyphs[1][lit].push_back({cell.topLeft() + QPoint(1, 1 + hexAscent), QChar::fromLatin1(text.first)});
        glyphs[1][lit].push_back(
            {cell.topLeft() + QPoint(cell.width() / 2, cell.height() / 2 + hexAscent), QChar::fromLatin1(text.second)});
      } else {
        glyphs[0][lit].push_back({cell.topLeft() + QPoint(1, charAscent), QChar::fromLatin1(text.first)});
      }
    }
  }
  painter.setPen(pal.color(QPalette::Inactive, QPalette::Mid));
  painter.drawRects(frames);
  // One single-character string is reused for every glyph instead of building a new one each time.
  QString one(1, QChar());
  for (const int hex : {0, 1}) {
    painter.setFont(hex ? hexFont_ : charFont_);
    for (const int lit : {0, 1}) {
      painter.setPen(pal.color(lit ? QPalette::HighlightedText : QPalette::Text));
      for (const Glyph& g : glyphs[hex][lit]) {
        one[0] = g.c;
        painter.drawText(g.baseline, one);
      }
    }
  }
}

void CVistrelCtrl::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base class, which leaves the context menu to contextMenuEvent.
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  Apply(state_.LeftButtonDown(ByteUnder(event->position().toPoint())), event->globalPosition().toPoint());
  viewport()->update();
}

void CVistrelCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
  Apply(state_.LeftButtonUp(ByteUnder(event->position().toPoint())), event->globalPosition().toPoint());
  // The drag's highlight gives way to the tip range.
  viewport()->update();
}

void CVistrelCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A point outside the used columns counts as leaving, which clears the tip and the range.
  if (!InsideUsedColumns(pos)) return Apply(state_.PointerLeft(), event->globalPosition().toPoint());
  Apply(state_.PointerMoved(ByteUnder(pos)), event->globalPosition().toPoint());
}

bool CVistrelCtrl::viewportEvent(QEvent* event) {
  // On a Leave the tip is empty, so no position is needed; the event still goes on to the base
  // class.
  if (event->type() == QEvent::Leave) Apply(state_.PointerLeft(), QPoint());
  return QAbstractScrollArea::viewportEvent(event);
}

void CVistrelCtrl::contextMenuEvent(QContextMenuEvent* event) {
  const std::unique_ptr<QMenu> menu = MakeContextMenu();
  // exec blocks until the menu closes; the menu is destroyed when this returns.
  menu->exec(event->globalPos());
}

void CVistrelCtrl::ShowTip(const QString& text, const QPoint& globalPos) {
  // An empty text hides the tool tip rather than showing an empty one.
  tipText_ = text;
  if (text.isEmpty()) {
    QToolTip::hideText();
    return;
  }
  QToolTip::showText(globalPos, text, viewport());
}

void CVistrelCtrl::Apply(const PointerEffects& effects, const QPoint& globalPos) {
  // A host may destroy the control from inside a signal.
  const QPointer<CVistrelCtrl> self(this);
  // The order is fixed: RbaChanged, tip, Length, repaint. After each emit the guard is checked, so
  // nothing here touches a destroyed control.
  if (effects.rbaChanged) {
    emit RbaChanged(*effects.rbaChanged);
    if (!self) return;
  }
  if (effects.tip) ShowTip(QString::fromStdString(*effects.tip), globalPos);
  if (effects.length) {
    emit Length(*effects.length);
    if (!self) return;
  }
  if (effects.redraw) viewport()->update();
}

}  // namespace tarvo

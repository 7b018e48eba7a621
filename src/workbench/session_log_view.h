// The session log on screen: a list over SessionLogModel whose rows are all
// two text lines high (uniform sizes, so a log of a hundred thousand lines
// scrolls and selects at once), its context menu, Ctrl+A and Ctrl+C.
#pragma once

#include <QListView>
#include <QStyledItemDelegate>

#include <vector>

class QAction;
class QMenu;

namespace tarvo {

class SessionLogModel;

// Draws an entry on two lines: the time, "Message" and the name; below it,
// indented, the direction, the peer, the tag and a failure value.
class SessionLogDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class SessionLogView final : public QListView {
  Q_OBJECT

 public:
  explicit SessionLogView(QWidget* parent = nullptr);

  void SetLogModel(SessionLogModel* model);
  // The selected rows (tags), in log order.
  [[nodiscard]] std::vector<int> SelectedTags() const;
  // Puts the selected lines on the clipboard, one per line ending "\r\n".
  void CopySelection();
  // The context menu as it would open now (its actions enabled for the
  // selection); the caller owns it.
  [[nodiscard]] QMenu* MakeContextMenu(QWidget* parent);

 signals:
  void selectionTagsChanged(const std::vector<int>& tags);
  void deleteRequested(const std::vector<int>& tags);
  void unqueueRequested(const std::vector<int>& tags);
  // "Debug Message" on the one selected line, whose message has a trace.
  void debugRequested(int tag);
  // "Compare Messages" on two selected lines, in log order.
  void compareRequested(int first, int second);
  // A double-click on a line.
  void detailRequested(int tag);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  SessionLogModel* logModel_ = nullptr;
  bool scrollPending_ = false;
};

}  // namespace tarvo

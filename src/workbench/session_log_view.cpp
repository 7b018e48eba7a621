/*
 * Paints each session log entry on two lines, gives every row the same size, and wires the list to
 * SessionLogModel. SetLogModel must come before selection, copying or the menu do anything: it
 * installs the model, forwards selection changes as selectionTagsChanged and folds bursts of
 * inserted rows into one deferred scroll to the bottom. SelectedTags turns the selection into
 * sorted row numbers, and the copy, the menu actions and the signals all pass those on as tags.
 * The model decides the copied text and which menu actions are enabled.
 */
#include "workbench/session_log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <algorithm>

#include "comms/session_log_model.h"

namespace tarvo {
namespace {

// kMargin pads the text on the top, left and right of the row, and sizeHint adds it twice to the
// height; kIndent moves the second line to the right.
constexpr int kMargin = 2;
constexpr int kIndent = 24;

}  // namespace

void SessionLogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // The row's background and selection, without the display text.
  opt.text.clear();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  const bool selected = opt.state & QStyle::State_Selected;
  painter->save();
  // The pen follows the selection state so the text stays readable over the highlight drawn just
  // before.
  painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  const QFontMetrics fm(opt.font);
  QRect line = opt.rect.adjusted(kMargin, kMargin, -kMargin, 0);
  // The first line is one font line high and the second is the same rectangle moved down by that
  // height, so both fit in the 2*height+2*kMargin row from sizeHint.
  line.setHeight(fm.height());
  painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(index.data(SessionLogModel::FirstLineRole).toString(), Qt::ElideRight, line.width()));
  // Only entries with a nonzero DirectionRole get the indented second line; the others leave it
  // blank but keep the two-line height.
  if (index.data(SessionLogModel::DirectionRole).toInt() != 0) {
    line.translate(0, fm.height());
    line.setLeft(line.left() + kIndent);
    painter->drawText(
        line, Qt::AlignLeft | Qt::AlignVCenter,
        fm.elidedText(index.data(SessionLogModel::SecondLineRole).toString(), Qt::ElideRight, line.width()));
  }
  painter->restore();
}

QSize SessionLogDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Every row is two lines high, text lines too: the view then lays out a
  // row count rather than every row.
  const QFontMetrics fm(option.font);
  // With a font 13 pixels high, a row is 2*13+2*2 = 30 pixels high, and it asks for about 60
  // average characters of width.
  return {fm.averageCharWidth() * 60, 2 * fm.height() + 2 * kMargin};
}

SessionLogView::SessionLogView(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("sessionLog"));
  // Uniform sizes let the view take one row's sizeHint for all rows, which holds because sizeHint
  // ignores the index.
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setLayoutMode(QListView::SinglePass);
  setItemDelegate(new SessionLogDelegate(this));
  connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    // A double-click below the last row gives an invalid index and emits nothing; the row number
    // is the tag.
    if (index.isValid()) emit detailRequested(index.row());
  });
}

void SessionLogView::SetLogModel(SessionLogModel* model) {
  logModel_ = model;
  setModel(model);
  // With a null model nothing is connected, since there is no model or selection to follow.
  if (!model) return;
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { emit selectionTagsChanged(SelectedTags()); });
  // New lines come into sight; a burst of them scrolls once.
  connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
    // Every rowsInserted before the zero-delay timer fires shares one scroll: 500 rows inserted in
    // one pass of the event loop schedule a single scrollToBottom.
    if (scrollPending_) return;
    scrollPending_ = true;
    QTimer::singleShot(0, this, [this] {
      scrollPending_ = false;
      scrollToBottom();
    });
  });
}

std::vector<int> SessionLogView::SelectedTags() const {
  std::vector<int> tags;
  if (!selectionModel()) return tags;
  // Ranges rather than indexes: a select-all of a long log is one range.
  for (const QItemSelectionRange& r : selectionModel()->selection())
    for (int row = r.top(); row <= r.bottom(); ++row) tags.push_back(row);
  // Overlapping ranges can name a row twice; sorting and dropping repeats gives each tag once, in
  // log order, so ranges 3-5 and 4-6 give 3, 4, 5, 6.
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  return tags;
}

void SessionLogView::CopySelection() {
  if (!logModel_) return;
  const std::string text = logModel_->CopyText(SelectedTags());
  // The model's text is taken as Latin-1, one character per byte.
  QApplication::clipboard()->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

QMenu* SessionLogView::MakeContextMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  // The tags are captured now, so each action works on the selection as it was when the menu
  // opened, even if the selection changes while the menu is up.
  const std::vector<int> tags = SelectedTags();
  const LogMenuState state = logModel_ ? logModel_->MenuState(tags) : LogMenuState{};
  QAction* del = menu->addAction(QString::fromLatin1(kDeleteMessagesText));
  del->setObjectName(QStringLiteral("logDelete"));
  del->setEnabled(state.deleteMessages);
  connect(del, &QAction::triggered, this, [this, tags] { emit deleteRequested(tags); });
  QAction* unqueue = menu->addAction(QString::fromLatin1(kUnqueueMessagesText));
  unqueue->setObjectName(QStringLiteral("logUnqueue"));
  unqueue->setEnabled(state.unqueue);
  connect(unqueue, &QAction::triggered, this, [this, tags] { emit unqueueRequested(tags); });
  QAction* debug = menu->addAction(QString::fromLatin1(kDebugMessageText));
  debug->setObjectName(QStringLiteral("logDebug"));
  debug->setEnabled(state.debugMessage);
  // The lambda reads tags.front() when it is made, so it is connected only when the model enables
  // the action.
  if (state.debugMessage) connect(debug, &QAction::triggered, this, [this, tag = tags.front()] { emit debugRequested(tag); });
  QAction* compare = menu->addAction(QString::fromLatin1(kCompareMessagesText));
  compare->setObjectName(QStringLiteral("logCompare"));
  compare->setEnabled(state.compare);
  if (state.compare)
    connect(compare, &QAction::triggered, this, [this, tags] {
      // It reads tags[0] and tags[1], so it is connected only when Compare is enabled; min and max
      // put the two tags in log order.
      emit compareRequested(std::min(tags[0], tags[1]), std::max(tags[0], tags[1]));
    });
  // The header window comes with the message views.
  QAction* header = menu->addAction(QString::fromLatin1(kShowXpnetHeaderText));
  header->setObjectName(QStringLiteral("logShowHeader"));
  header->setEnabled(false);
  return menu;
}

void SessionLogView::keyPressEvent(QKeyEvent* event) {
  // Copy and Select All are handled before QListView, so Ctrl+C puts the model's copy text on the
  // clipboard instead of what the base class would copy.
  if (event == QKeySequence::Copy) {
    CopySelection();
    event->accept();
    return;
  }
  if (event == QKeySequence::SelectAll) {
    selectAll();
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

void SessionLogView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = MakeContextMenu(this);
  // popup returns at once, unlike exec, and WA_DeleteOnClose frees the menu once it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace tarvo

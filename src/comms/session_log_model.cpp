/*
 * Turns a SessionLog into what Qt views show. MenuStateFor and CopyTextFor first reduce a
 * selection to rows the log has, sorted and without duplicates, and only then decide menu states
 * or join line texts. SessionLogModel makes itself the log's observer when built and clears that
 * when destroyed. It maps each observer call onto the matching begin/end pair or dataChanged of
 * QAbstractListModel. data() passes index.row() as the tag to the line texts, so rows and tags are
 * the same numbers.
 */
#include "comms/session_log_model.h"

#include <algorithm>

namespace tarvo {
namespace {

// Each byte becomes one character, so every byte value of a log text shows as some character.
QString Latin1(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Rows without an entry are dropped, then the rest are sorted and deduplicated; e.g. {5, 2, 5, 99}
// in a log of tags 0 to 9 gives {2, 5}.
std::vector<int> SortedRows(const SessionLog& log, std::span<const int> rows) {
  std::vector<int> out;
  for (int r : rows)
    if (log.Find(r)) out.push_back(r);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

// Every later Find on a selected row returns an entry, because SortedRows kept only rows that Find
// resolves.
LogMenuState MenuStateFor(const SessionLog& log, std::span<const int> rows) {
  const std::vector<int> selected = SortedRows(log, rows);
  LogMenuState s;
  s.deleteMessages = !selected.empty();
  s.unqueue = std::any_of(selected.begin(), selected.end(),
                          [&](int r) { return log.Find(r)->direction == LogDirection::Queued; });
  if (selected.size() == 1) {
    const LogEntry& e = *log.Find(selected.front());
    // A trace counts only while the line still holds its message instance; a line kept as raw
    // bytes has a null message here.
    s.debugMessage = e.message && !e.message->trace().records().empty();
    s.showHeader = !e.Header().empty();
  }
  // A row selected twice collapses to one, so a line is never offered for comparison with itself;
  // text lines and unrecognised messages do not qualify.
  s.compare = selected.size() == 2 && std::all_of(selected.begin(), selected.end(), [&](int r) {
                const LogEntry& e = *log.Find(r);
                return e.IsMessage() && !e.unknown;
              });
  return s;
}

std::string CopyTextFor(const SessionLog& log, std::span<const int> rows) {
  std::string out;
  // Lines come out in log order whatever the selection order, since SortedRows sorts them.
  for (int r : SortedRows(log, rows)) {
    out += LogLineText(*log.Find(r));
    out += "\r\n";
  }
  return out;
}

SessionLogModel::SessionLogModel(SessionLog& log, QObject* parent) : QAbstractListModel(parent), log_(log) {
  log_.SetObserver(this);
}

SessionLogModel::~SessionLogModel() { log_.SetObserver(nullptr); }

// A flat list: only the invisible root has rows.
int SessionLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : log_.size(); }

QVariant SessionLogModel::data(const QModelIndex& index, int role) const {
  const LogEntry* e = index.isValid() ? log_.Find(index.row()) : nullptr;
  if (!e) return {};
  switch (role) {
    case Qt::DisplayRole: {
      std::string text = LogFirstLine(*e);
      // Text lines show only their first line; for messages the row is passed as the tag shown in
      // the second line.
      if (e->IsMessage()) text += "\n" + LogSecondLine(*e, index.row());
      return Latin1(text);
    }
    case FirstLineRole: return Latin1(LogFirstLine(*e));
    case SecondLineRole: return Latin1(LogSecondLine(*e, index.row()));
    case TagRole: return index.row();
    case DirectionRole: return static_cast<int>(e->direction);
    case QueuedRole: return e->direction == LogDirection::Queued;
    case LineTextRole: return Latin1(LogLineText(*e));
    default: return {};
  }
}

void SessionLogModel::LogAppending(int row) { beginInsertRows({}, row, row); }
void SessionLogModel::LogAppended() { endInsertRows(); }
void SessionLogModel::LogRemoving(int first, int last) { beginRemoveRows({}, first, last); }
void SessionLogModel::LogRemoved() {
  endRemoveRows();
  // Tags are line numbers: the lines after the removed ones show new ones.
  if (log_.size() > 0) emit dataChanged(index(0), index(log_.size() - 1), {Qt::DisplayRole, SecondLineRole, TagRole});
}
void SessionLogModel::LogResetting() { beginResetModel(); }
void SessionLogModel::LogReset() { endResetModel(); }
// With no roles given, every role of that one row is refreshed.
void SessionLogModel::LogRowChanged(int row) { emit dataChanged(index(row), index(row)); }

}  // namespace tarvo

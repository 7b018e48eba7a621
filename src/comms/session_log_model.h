// The session log as a list model: two display lines per entry, the text
// that Ctrl+C copies and which entries of the context menu are enabled. The
// model does not own the log; it follows it through SessionLogObserver and
// makes every text when a view asks, so rows cost nothing until drawn.
#pragma once

#include <QAbstractListModel>

#include <span>
#include <string>
#include <vector>

#include "comms/session_log.h"

namespace tarvo {

class SessionCore;

// Enable state of the log's context menu for a selection.
struct LogMenuState {
  bool deleteMessages = false;  // "&Delete Message(s)": anything selected
  bool unqueue = false;         // "Unqueue Message(s)": a selected line is queued
  bool debugMessage = false;    // "Debug Message": one line whose message has a trace
  bool showHeader = false;      // "Show XPNET Header": one line whose message has a header
  bool compare = false;         // "Compare Messages": two lines of recognised messages
};

inline constexpr const char* kDeleteMessagesText = "&Delete Message(s)";
inline constexpr const char* kUnqueueMessagesText = "Unqueue Message(s)";
inline constexpr const char* kDebugMessageText = "Debug Message";
inline constexpr const char* kShowXpnetHeaderText = "Show XPNET Header";
inline constexpr const char* kCompareMessagesText = "Compare Messages";

[[nodiscard]] LogMenuState MenuStateFor(const SessionLog& log, std::span<const int> rows);
// The selected lines, in log order, each ending "\r\n".
[[nodiscard]] std::string CopyTextFor(const SessionLog& log, std::span<const int> rows);

class SessionLogModel final : public QAbstractListModel, private SessionLogObserver {
  Q_OBJECT

 public:
  enum Role {
    FirstLineRole = Qt::UserRole + 1,
    SecondLineRole,
    TagRole,
    DirectionRole,
    QueuedRole,
    LineTextRole,
  };

  explicit SessionLogModel(SessionLog& log, QObject* parent = nullptr);
  ~SessionLogModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  [[nodiscard]] LogMenuState MenuState(std::span<const int> rows) const { return MenuStateFor(log_, rows); }
  [[nodiscard]] std::string CopyText(std::span<const int> rows) const { return CopyTextFor(log_, rows); }

 private:
  void LogAppending(int row) override;
  void LogAppended() override;
  void LogRemoving(int first, int last) override;
  void LogRemoved() override;
  void LogResetting() override;
  void LogReset() override;
  void LogRowChanged(int row) override;

  SessionLog& log_;
};

}  // namespace tarvo

/*
 * Implements HostLogon with blocking calls on the generated D-Bus proxy. Each method sends a
 * request, waits for it, and turns a bus error into a failure whose text starts with
 * kUnreachableText. LogonToRouter needs a second request to learn how the logon went.
 */
#include "comms/logon_client.h"

#include <QDBusError>
#include <QDBusPendingReply>

#include <climits>

#include "pormel_ps.h"

namespace tarvo {
namespace {

// The text reads as kUnreachableText, then the bus error's message, then its name in parentheses.
Status Unreachable(const QDBusError& error) {
  return Status::Fail(std::string(PormelLogonClient::kUnreachableText) + error.message().toStdString() + " (" +
                      error.name().toStdString() + ")");
}

}  // namespace

PormelLogonClient::PormelLogonClient(QDBusConnection connection)
    : proxy_(std::make_unique<PormelPS>(QStringLiteral("com.korvane.Pormel"), QStringLiteral("/LogonCntrl"),
                                        connection)) {
  // INT_MAX is the bus's "no time-out"; the server's own waits are bounded
  // and a server that leaves the bus ends the call with an error.
  proxy_->setTimeout(INT_MAX);
}

PormelLogonClient::~PormelLogonClient() = default;

Status PormelLogonClient::LogonToRouter(std::string_view address, std::uint32_t port) {
  QDBusPendingReply<> call = proxy_->logon_to_zarvel(QString::fromUtf8(address.data(), static_cast<int>(address.size())), port);
  call.waitForFinished();
  if (call.isError()) return Unreachable(call.error());
  // The logon call returns no result; its outcome is read afterwards from the server's last error
  // text, where an empty text means success.
  QDBusPendingReply<QString> text = proxy_->last_error_text();
  text.waitForFinished();
  if (text.isError()) return Unreachable(text.error());
  if (!text.value().isEmpty()) return Status::Fail(text.value().toStdString());
  return Status::Ok();
}

Result<std::uint32_t> PormelLogonClient::Token() {
  QDBusPendingReply<int> token = proxy_->tkn();
  token.waitForFinished();
  if (token.isError()) return Unreachable(token.error());
  // The int is reinterpreted bit for bit, so a reply of -1 becomes 0xFFFFFFFF.
  return static_cast<std::uint32_t>(token.value());
}

Status PormelLogonClient::ResetConnections() {
  QDBusPendingReply<> call = proxy_->reset_connections();
  call.waitForFinished();
  if (call.isError()) return Unreachable(call.error());
  return Status::Ok();
}

}  // namespace tarvo

#pragma once
// A marine customer's account status: whether charts may be downloaded and why not. The
// marine services give the status word in their chart answers and in the message of a refused
// call (HTTP 403). An immutable value that crosses the IPC connection by copy.

#include "ipc-coder/IPCCoder.h"

#include <QJsonObject>
#include <QString>
#include <optional>

class CustomerAccountStatus {
 public:
  static constexpr char kClassName[] = "CustomerAccountStatus";

  enum StatusCode : quint64 {
    StatusNone = 0,
    StatusOverRegistrationLimit = 1,
    StatusOverRegistrationHistoryLimit = 2,
    StatusNoRegisteredDevices = 3,
  };

  CustomerAccountStatus() = default;
  // The status word through parseAccountStatus.
  CustomerAccountStatus(bool canDownload, const std::optional<QString>& statusText)
      : mCanDownload(canDownload),
        mStatusCode(statusText ? quint64(parseAccountStatus(*statusText)) : quint64(StatusNone)) {}

  // "CanDownload" (a truth value; absent is false) and the "StatusCode" word.
  static CustomerAccountStatus fromJson(const QJsonObject& json) {
    const QJsonValue canDownload = json.value(QStringLiteral("CanDownload"));
    const QJsonValue status = json.value(QStringLiteral("StatusCode"));
    const bool can =
        canDownload.isBool() ? canDownload.toBool() : (canDownload.isDouble() && canDownload.toDouble() != 0);
    return CustomerAccountStatus(can, status.isString() ? std::optional<QString>(status.toString()) : std::nullopt);
  }

  // 1 "OVER_REGISTRATION_LIMIT", 2 "OVER_REGISTRATION_HISTORY_LIMIT", 3 "NO_REGISTERED_DEVICES",
  // 0 for any other text (exact, case-sensitive).
  static int parseAccountStatus(const QString& text) {
    if (text == QLatin1String("OVER_REGISTRATION_LIMIT")) return StatusOverRegistrationLimit;
    if (text == QLatin1String("OVER_REGISTRATION_HISTORY_LIMIT")) return StatusOverRegistrationHistoryLimit;
    if (text == QLatin1String("NO_REGISTERED_DEVICES")) return StatusNoRegisteredDevices;
    return StatusNone;
  }

  bool canDownload() const { return mCanDownload; }
  quint64 statusCode() const { return mStatusCode; }
  bool operator==(const CustomerAccountStatus&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeBool(s.mCanDownload);
    c.codeUint64(s.mStatusCode);
  }
  CODED_RECORD_FROM_FIELDS(CustomerAccountStatus)

 private:
  bool mCanDownload = false;
  quint64 mStatusCode = StatusNone;
};

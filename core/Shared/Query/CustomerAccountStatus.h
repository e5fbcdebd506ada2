#pragma once
// The account status words with which the marine services refuse a call (HTTP 403).

#include <QString>

class CustomerAccountStatus {
 public:
  // 1 "OVER_REGISTRATION_LIMIT", 2 "OVER_REGISTRATION_HISTORY_LIMIT", 3 "NO_REGISTERED_DEVICES",
  // 0 for any other text.
  static int parseAccountStatus(const QString& text) {
    if (text == QLatin1String("OVER_REGISTRATION_LIMIT")) return 1;
    if (text == QLatin1String("OVER_REGISTRATION_HISTORY_LIMIT")) return 2;
    if (text == QLatin1String("NO_REGISTERED_DEVICES")) return 3;
    return 0;
  }
};

#pragma once
// An order placed on the maker's website that the program continues: the launch request hands
// it over as a map ("loginToken", "orderId", "partNumber", "locale", "serviceURL").

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

struct WebPurchaseInfo {
  QString loginToken;  // a login token of the maker's sign-in service
  QString orderId;
  QString partNumber;  // the ordered product
  QString locale;      // the shop locale of the order
  QUrl service;        // the service address that goes with the login token

  // Nothing unless every text is there and the service is an address.
  static std::optional<WebPurchaseInfo> fromMap(const QVariantMap& map);
  QVariantMap toMap() const;
};

#include "client/UI/Shared/WebPurchaseInfo.h"

std::optional<WebPurchaseInfo> WebPurchaseInfo::fromMap(const QVariantMap& map) {
  WebPurchaseInfo info;
  info.loginToken = map.value(QStringLiteral("loginToken")).toString();
  info.orderId = map.value(QStringLiteral("orderId")).toString();
  info.partNumber = map.value(QStringLiteral("partNumber")).toString();
  info.locale = map.value(QStringLiteral("locale")).toString();
  info.service = map.value(QStringLiteral("serviceURL")).toUrl();
  if (info.loginToken.isEmpty() || info.orderId.isEmpty() || info.partNumber.isEmpty() || info.locale.isEmpty() ||
      !info.service.isValid() || info.service.isEmpty())
    return std::nullopt;
  return info;
}

QVariantMap WebPurchaseInfo::toMap() const {
  return {{QStringLiteral("loginToken"), loginToken},
          {QStringLiteral("orderId"), orderId},
          {QStringLiteral("partNumber"), partNumber},
          {QStringLiteral("locale"), locale},
          {QStringLiteral("serviceURL"), service}};
}

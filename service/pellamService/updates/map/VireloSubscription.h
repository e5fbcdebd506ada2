#pragma once
// The map subscription a device holds, as the subscription-information query reads it from the
// first entry of its answer's "ActiveVireloSubscriptions"; only its expiry date is used.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

class VireloSubscription {
 public:
  VireloSubscription() = default;
  // "PartNumber" (text) and "ExpiresOn" ("yyyy-MM-ddTHH:mm:ss" with a numeric zone or "Z");
  // no date when the text does not read as one.
  static VireloSubscription fromJson(const QJsonObject& json);

  const QString& partNumber() const { return mPartNumber; }
  const std::optional<QDateTime>& expirationDate() const { return mExpirationDate; }

 private:
  QString mPartNumber;
  std::optional<QDateTime> mExpirationDate;
};

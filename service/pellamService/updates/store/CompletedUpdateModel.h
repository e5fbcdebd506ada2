#pragma once
// One update that an operation installed on a device: its key and the part number that went
// onto the device (for a map, the region's part number; none for records converted from the
// first file version). Written as the model version, the key and the part number, in order.

#include "core/updates/UpdateKey.h"

#include <QString>

class Coder;
class Decoder;

class CompletedUpdateModel {
 public:
  static constexpr char kClassName[] = "CompletedUpdateModel";
  static constexpr qint64 kModelVersion = 1;

  CompletedUpdateModel() = default;
  CompletedUpdateModel(AnyUpdateKey updateKey, QString installedPartNumber)
      : mUpdateKey(std::move(updateKey)), mInstalledPartNumber(std::move(installedPartNumber)) {}

  const AnyUpdateKey& updateKey() const { return mUpdateKey; }
  // Null when the install did not say.
  const QString& installedPartNumber() const { return mInstalledPartNumber; }

  friend bool operator==(const CompletedUpdateModel& a, const CompletedUpdateModel& b) {
    return a.mUpdateKey == b.mUpdateKey && a.mInstalledPartNumber == b.mInstalledPartNumber;
  }

  void encodeWithCoder(Coder& coder) const;
  // A record without a registered key class is an error of the decoder.
  static CompletedUpdateModel initWithCoder(Decoder& decoder);

 private:
  AnyUpdateKey mUpdateKey;
  QString mInstalledPartNumber;
};

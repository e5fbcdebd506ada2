#include "core/device/Capabilities.h"

#include <QReadWriteLock>

namespace {

struct PartNumbers {
  QReadWriteLock lock;
  QSet<QString> xmlRepair;
};

PartNumbers& partNumbers() {
  static PartNumbers numbers;
  return numbers;
}

}  // namespace

QString stringFromMarketSegment(qint32 segment) {
  static const char* const kNames[] = {
      "Unspecified",
      "Unknown",
      "Automotive",
      "Golf",
      "Fitness",
      "Outdoor",
      "Aviation",
      "Marine",
      "Wellness",
      "Kenwood",
      "OutdoorWithKinexa",
      nullptr,
      "Smartband",
      "ActionCamera",
      "HondaBeans",
      "GolfAccessory",
      "BikeAccessory",
      "WiFiScale",
      "Toyota",
      "Brisco",
      "AviationFitness",
      "SmartCollar",
      "MirthelRV",
      "Trunnelmove",
      "AutomotiveWorldWide",
      "Carmax",
      "HomdaBrindle",
      "AOEM-CTP",
      "AOEM-RHB",
      "Duzora",
      nullptr,
      nullptr,
      "AOEM-VITO",
  };
  if (segment >= 0 && segment < qint32(std::size(kNames)) && kNames[segment])
    return QString::fromLatin1(kNames[segment]);
  return QStringLiteral("Error: bad MarketSegment");
}

QString stringFromExternalMediaType(qint32 type) {
  switch (type) {
    case kExternalMediaUnknown: return QStringLiteral("Unknown");
    case kExternalMediaNone: return QStringLiteral("None");
    case kExternalMediaSD: return QStringLiteral("SD");
    case kExternalMediaMicroSD: return QStringLiteral("MicroSD");
    default: return QStringLiteral("Error: bad ExternalMediaType");
  }
}

QString stringFromMapStorageLocation(qint32 location) {
  switch (location) {
    case kMapStorageUnspecified: return QStringLiteral("Unspecified");
    case kMapStorageUnknown: return QStringLiteral("Unknown");
    case kMapStorageInternal: return QStringLiteral("Internal");
    case kMapStorageRemovableMedia: return QStringLiteral("RemovableMedia");
    default: return QStringLiteral("Error: bad MapStorageLocation");
  }
}

bool Capabilities::zantrioVersionSupportsGlances(const QString& version) {
  if (version.isEmpty()) return false;
  const QChar first = version.at(0);
  const int major = first.isDigit() ? first.digitValue() : 0;
  return major > 3;
}

QSet<QString> Capabilities::xmlRepairPartNumbers() {
  QReadLocker lock(&partNumbers().lock);
  return partNumbers().xmlRepair;
}

void Capabilities::setXmlRepairPartNumbers(const QSet<QString>& numbers) {
  QWriteLocker lock(&partNumbers().lock);
  partNumbers().xmlRepair = numbers;
}

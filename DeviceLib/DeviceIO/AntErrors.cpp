#include "DeviceLib/DeviceIO/AntErrors.h"

#include <optional>

namespace ant_errors {

QString textForCode(qint64 code) {
  switch (code) {
    case kDeviceErrorAntLock: return QStringLiteral("ANT could not obtain lock");
    case kDeviceErrorAntNotFound: return QStringLiteral("ANT device not found");
    case kDeviceErrorAntAuthenticationRequired: return QStringLiteral("ANT device needs pairing");
    case kDeviceErrorAntSerialFailure: return QStringLiteral("ANT Serial Failure");
    case kDeviceErrorAntAuthenticationFailure: return QStringLiteral("ANT Authentication Failure");
    default: return QStringLiteral("ANT unspecified error");
  }
}

void clearError(Error* slot) {
  if (slot) *slot = Error();
}

bool hasError(const Error* slot) { return slot && !slot->domain().isEmpty(); }

void setError(Error* slot, qint64 code, const QString& detail) {
  if (!slot || hasError(slot)) return;
  QString text = textForCode(code);
  if (!detail.isNull()) text = QStringLiteral("%1. Detail:%2").arg(text, detail);
  *slot = Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), code, text);
}

bool isAntSerialFailure(const Error* slot) {
  return hasError(slot) && slot->is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorAntSerialFailure);
}

bool isAuthFailure(const Error* slot) {
  return hasError(slot) && slot->is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorAntAuthenticationFailure);
}

}  // namespace ant_errors

namespace ant_paths {

namespace {
const QString kFirmwarePrefix = QStringLiteral("FIRMWARE_");
const QString kFitPrefix = QStringLiteral("FIT_TYPE_");

qint64 leadingInteger(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
    negative = text.at(i) == QLatin1Char('-');
    ++i;
  }
  qint64 value = 0;
  for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
    value = value * 10 + (text.at(i).unicode() - '0');
    if (value > 0x7FFFFFFF) break;
  }
  return negative ? -value : value;
}
}  // namespace

QString firmwarePathWithRegion(qint64 region) { return kFirmwarePrefix + QString::number(region); }
QString fitPathForType(qint64 type) { return kFitPrefix + QString::number(type); }
bool isFirmwarePath(const QString& path) { return path.contains(kFirmwarePrefix); }

qint64 fitTypeFromPath(const QString& path) {
  if (isFirmwarePath(path)) return leadingInteger(QString(path).remove(kFirmwarePrefix));
  if (path.contains(kFitPrefix)) return leadingInteger(QString(path).remove(kFitPrefix));
  return -1;
}

std::optional<quint16> fileIndexFromPath(const QString& path) {
  const QString last = path.section(QLatin1Char('/'), -1);
  if (last.isEmpty() || last.size() > 5) return std::nullopt;
  for (const QChar c : last) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  }
  const uint value = last.toUInt();
  if (value > 0xFFFF) return std::nullopt;
  return quint16(value);
}

}  // namespace ant_paths

#include "core/operation/wifi/WifiSettings.h"

#include "core/operation/wifi/WifiUtilities.h"
#include "core/util/ProvisioningCipher.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "wifiSetup.pb.h"

#include <QStringDecoder>
#include <algorithm>
#include <limits>
#include <string>

namespace {

// The bytes as UTF-8 text; none when they are not valid UTF-8.
std::optional<QString> utf8Text(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

constexpr char kWifiFileEmpty[] = "Failed to parse wifi file data.";

// The messages of the two Wi-Fi set-up files (wifiSetup.proto), with the ranges of their values.
// Entries without a name are let through: the conversion below leaves them out on its own.
using utl::WireField;
using utl::WireShape;
constexpr qint64 kLastSecurityType = fitness::SecurityType_MAX;
constexpr qint64 kLastStatusType = fitness::StatusType_MAX;
constexpr qint64 kLastLocation = fitness::RavikLocationType_MAX;

constexpr WireField kCredentialsFields[] = {utl::wireBytes(1), utl::wireBytes(2), utl::wireBytes(3), utl::wireBytes(4)};
constexpr WireShape kCredentials{kCredentialsFields};
constexpr WireField kScannedFields[] = {utl::wireBytes(1), utl::wireVarint(2, 0, kLastSecurityType), utl::wireBytes(3),
                                        utl::wireInt32(4)};
constexpr WireShape kScanned{kScannedFields};
constexpr WireField kStoredFields[] = {utl::wireBytes(1),
                                       utl::wireVarint(2, 0, kLastSecurityType),
                                       utl::wireBool(3),
                                       utl::wireUInt32(4),
                                       utl::wireBytes(5),
                                       utl::wireBytes(6),
                                       utl::wireInt32(7),
                                       utl::wireBool(8),
                                       utl::wireVarint(9, 0, kLastStatusType)};
constexpr WireShape kStored{kStoredFields};
constexpr WireField kLimitsFields[] = {utl::wireInt32(1), utl::wireInt32(2)};
constexpr WireShape kLimits{kLimitsFields};
constexpr WireField kDeviceFields[] = {utl::wireMessage(1, kScanned, true), utl::wireMessage(2, kStored, true),
                                       utl::wireMessage(3, kLimits), utl::wireBool(4)};
// The device's answer (fitness::WifiSetupDevice).
constexpr WireShape kWifiSetupDevice{kDeviceFields};
constexpr WireField kAgentFields[] = {utl::wireMessage(1, kCredentials), utl::wireMessage(2, kStored, true),
                                      utl::wireMessage(3, kLimits), utl::wireVarint(4, 0, kLastLocation)};
// What the service leaves for the device (fitness::WifiSetupAgent).
constexpr WireShape kWifiSetupAgent{kAgentFields};

QByteArrayView view(const std::string& bytes) { return QByteArrayView(bytes.data(), qsizetype(bytes.size())); }

quint64 limitOrDefault(bool present, qint32 value, quint64 fallback) {
  if (!present) return fallback;
  return value < 0 ? 0 : quint64(value);
}

}  // namespace

QDateTime lastConnectedFromDeviceTimestamp(quint32 timestamp) {
  return QDateTime::fromSecsSinceEpoch(qint64(timestamp) + kDeviceEpochSeconds, Qt::UTC);
}

quint32 deviceTimestampFromLastConnected(const QDateTime& lastConnected) {
  if (!lastConnected.isValid()) return 0;
  const qint64 seconds = lastConnected.toSecsSinceEpoch() - kDeviceEpochSeconds;
  return quint32(std::clamp<qint64>(seconds, 0, std::numeric_limits<quint32>::max()));
}

bool AccessPoint::isEquivalent(const AccessPoint& other) const {
  if (!mSsid.isNull() && !other.mSsid.isNull() && mSsid != other.mSsid) return false;
  if (!mMacAddress.isNull() && !other.mMacAddress.isNull() && mMacAddress != other.mMacAddress) return false;
  return mSecurityType == other.mSecurityType;
}

std::optional<QByteArray> ReadWifiSettingsResponse::decryptData(const QByteArray& data, quint32 unitId, Error* error) {
  return utl::decryptProvisioningFile(data, unitId, kWifiFileEmpty, utl::kOutputFileUnreadable, error);
}

std::optional<AccessPoint> ReadWifiSettingsResponse::convertStoredAccessPoint(const fitness::StoredAccessPoint& entry) {
  if (!entry.has_ssid()) {
    DLOG_WARN("ReadWifiSettingsResponse - Skipping StoredAccessPoint without SSID");
    return std::nullopt;
  }
  const std::optional<QString> ssid = utf8Text(view(entry.ssid()));
  if (!ssid) {
    DLOG_WARN("ReadWifiSettingsResponse - Failed to decode StoredAccessPoint SSID, skipping");
    return std::nullopt;
  }
  AccessPoint ap;
  ap.setSsid(*ssid);
  if (entry.has_password()) {
    const QByteArrayView password = view(entry.password());
    if (entry.password_is_hex()) {
      ap.setPassword(QString::fromLatin1(WifiUtilities::byteStringToHexString(password)));
    } else {
      const qsizetype end = password.indexOf('\0');
      ap.setPassword(utf8Text(end < 0 ? password : password.first(end)).value_or(QString()));
    }
  }
  ap.setSecurityType(entry.security_type());
  ap.setStatus(entry.has_status_type() ? entry.status_type() : kWifiStatusUnknown);
  if (entry.has_favorite()) ap.setFavorite(entry.favorite());
  if (entry.has_timestamp()) ap.setLastConnected(lastConnectedFromDeviceTimestamp(entry.timestamp()));
  if (entry.has_mac_address())
    ap.setMacAddress(QByteArray(entry.mac_address().data(), qsizetype(entry.mac_address().size())));
  return ap;
}

std::optional<AccessPoint> ReadWifiSettingsResponse::convertScannedAccessPoint(
    const fitness::ScannedAccessPoint& entry) {
  if (!entry.has_ssid() || entry.ssid().empty()) {
    DLOG_WARN("ReadWifiSettingsResponse - Skipping ScannedAccessPoint without SSID");
    return std::nullopt;
  }
  const std::optional<QString> ssid = utf8Text(view(entry.ssid()));
  if (!ssid || ssid->isEmpty()) {
    DLOG_WARN("ReadWifiSettingsResponse - Failed to decode ScannedAccessPoint SSID, skipping");
    return std::nullopt;
  }
  AccessPoint ap;
  ap.setSsid(*ssid);
  ap.setSecurityType(entry.security_type());
  if (entry.has_mac_address())
    ap.setMacAddress(QByteArray(entry.mac_address().data(), qsizetype(entry.mac_address().size())));
  if (entry.has_signal_strength()) ap.setSignalStrength(entry.signal_strength());
  return ap;
}

namespace {

template <typename Entries, typename Convert>
QList<AccessPoint> convertAll(const Entries& entries, Convert convert) {
  QList<AccessPoint> out;
  for (const auto& entry : entries) {
    if (std::optional<AccessPoint> ap = convert(entry)) out.append(std::move(*ap));
  }
  return out;
}

// Reads the input file still waiting on the device; none when it cannot be used.
std::optional<fitness::WifiSetupAgent> readInputFile(const QByteArray& data, quint32 unitId, Error* error) {
  std::optional<QByteArray> plain =
      utl::decryptProvisioningFile(data, unitId, kWifiFileEmpty, "Error parsing IN proto", error);
  // An input file the service wrote is never empty (it always names the server environment).
  if (plain && !plain->isEmpty()) {
    const utl::WipedBytes bytes(std::move(*plain));
    fitness::WifiSetupAgent agent;
    if (utl::parseShaped(agent, bytes.bytes(), kWifiSetupAgent)) return agent;
  }
  DLOG_WARN("ReadWifiSettingsResponse - Failed decrypting IN proto");
  return std::nullopt;
}

}  // namespace

std::optional<ReadWifiSettingsResponse> ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData(
    const std::optional<QByteArray>& outputData, const std::optional<QByteArray>& inputData, quint32 unitId,
    Error* error) {
  DLOG_INFO("Decrypting wifi data for {}", unitId);

  fitness::WifiSetupDevice device;
  if (outputData) {
    Error failure;
    std::optional<QByteArray> plain = decryptData(*outputData, unitId, &failure);
    if (!plain) {
      DLOG_ERROR("ReadWifiSettingsResponse - Error decrypting OUT proto. Error - {}", failure);
      failure.assignTo(error);
      return std::nullopt;
    }
    const utl::WipedBytes bytes(std::move(*plain));
    if (!utl::parseShaped(device, bytes.bytes(), kWifiSetupDevice)) {
      const QString text = QString::fromLatin1(utl::kOutputFileUnreadable);
      DLOG_ERROR("ReadWifiSettingsResponse - {}", text);
      vastelError(kVastelProvisioningFileError, text).assignTo(error);
      return std::nullopt;
    }
  }

  std::optional<fitness::WifiSetupAgent> agent;
  if (inputData) agent = readInputFile(*inputData, unitId, error);

  QList<AccessPoint> stored = agent ? convertAll(agent->stored_aps(), &convertStoredAccessPoint)
                                    : convertAll(device.stored_aps(), &convertStoredAccessPoint);
  std::optional<OAuthInfoWifi> pending;
  if (agent && agent->has_credentials()) {
    const fitness::OAuthCredentials& c = agent->credentials();
    auto text = [](const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); };
    pending =
        OAuthInfoWifi(text(c.consumer_key()), text(c.consumer_secret()), text(c.oauth_token()), text(c.oauth_secret()));
  }
  QList<AccessPoint> scanned = convertAll(device.scanned_aps(), &convertScannedAccessPoint);
  const bool needsCredentials = device.has_needs_credentials() && device.needs_credentials() && !pending;
  quint64 maxAccessPoints = kDefaultMaxAccessPoints;
  quint64 maxFavorites = kDefaultMaxFavorites;
  if (device.has_limits()) {
    const fitness::Limits& limits = device.limits();
    maxAccessPoints =
        limitOrDefault(limits.has_max_access_points(), limits.max_access_points(), kDefaultMaxAccessPoints);
    maxFavorites = limitOrDefault(limits.has_max_favorites(), limits.max_favorites(), kDefaultMaxFavorites);
  }
  return ReadWifiSettingsResponse(std::move(stored), std::move(scanned), needsCredentials, maxAccessPoints,
                                  maxFavorites, std::move(pending));
}

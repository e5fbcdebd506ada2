#pragma once
// Wi-Fi networks of a device and the records that carry them between the two programs: one
// network (AccessPoint), the request that writes the list to a device, and the reader of the
// device's answer file together with the input file still waiting on the device. All cross the
// IPC connection by copy.

#include "core/operation/oauth/OauthSettings.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace fitness {
class StoredAccessPoint;
class ScannedAccessPoint;
}  // namespace fitness

// The wire enumerations' values.
inline constexpr qint32 kWifiSecurityOpen = 0;
inline constexpr qint32 kWifiSecurityWEP = 1;
inline constexpr qint32 kWifiSecurityWPA = 2;
inline constexpr qint32 kWifiSecurityWPA2 = 3;
inline constexpr qint32 kWifiStatusUnknown = 0;
inline constexpr qint32 kWifiStatusConnectionSuccess = 1;
inline constexpr qint32 kWifiStatusInvalidCredentials = 2;
inline constexpr qint32 kWifiStatusNotFound = 3;

// Devices count a network's `timestamp` in seconds since 1989-12-31 00:00:00 UTC. The writer of
// the input file and the reader here both convert through these two functions.
inline constexpr qint64 kDeviceEpochSeconds = 631065600;
QDateTime lastConnectedFromDeviceTimestamp(quint32 timestamp);
quint32 deviceTimestampFromLastConnected(const QDateTime& lastConnected);

class AccessPoint {
 public:
  static constexpr char kClassName[] = "AccessPoint";

  AccessPoint() = default;

  const QString& ssid() const { return mSsid; }
  void setSsid(const QString& v) { mSsid = v; }
  // The password or key; a key the device keeps as bytes comes as lowercase hexadecimal text.
  const QString& password() const { return mPassword; }
  void setPassword(const QString& v) { mPassword = v; }
  qint32 securityType() const { return mSecurityType; }
  void setSecurityType(qint32 v) { mSecurityType = v; }
  bool favorite() const { return mFavorite; }
  void setFavorite(bool v) { mFavorite = v; }
  const QDateTime& lastConnected() const { return mLastConnected; }
  void setLastConnected(const QDateTime& v) { mLastConnected = v; }
  const QByteArray& macAddress() const { return mMacAddress; }
  void setMacAddress(const QByteArray& v) { mMacAddress = v; }
  qint32 status() const { return mStatus; }
  void setStatus(qint32 v) { mStatus = v; }

  // The same network: equal SSIDs and equal MAC addresses where both sides have them, and the
  // same security type.
  bool isEquivalent(const AccessPoint& other) const;

  bool operator==(const AccessPoint&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mSsid);
    c.codeString(s.mPassword);
    c.codeInt(s.mSecurityType);
    c.codeBool(s.mFavorite);
    c.codeDate(s.mLastConnected);
    c.codeData(s.mMacAddress);
    c.codeInt(s.mStatus);
  }
  CODED_RECORD_FROM_FIELDS(AccessPoint)

 private:
  QString mSsid;
  QString mPassword;
  qint32 mSecurityType = kWifiSecurityOpen;
  bool mFavorite = false;
  QDateTime mLastConnected;
  QByteArray mMacAddress;
  qint32 mStatus = kWifiStatusUnknown;
};

class WriteWifiSettingsRequest {
 public:
  static constexpr char kClassName[] = "WriteWifiSettingsRequest";

  WriteWifiSettingsRequest() = default;
  explicit WriteWifiSettingsRequest(quint32 unitId) : mUnitID(unitId) {}

  quint32 unitID() const { return mUnitID; }
  // The complete list the device is to keep.
  const QList<AccessPoint>& accessPoints() const { return mAccessPoints; }
  void setAccessPoints(const QList<AccessPoint>& v) { mAccessPoints = v; }
  const std::optional<OAuthInfoWifi>& oAuthInfo() const { return mOAuthInfo; }
  void setOAuthInfo(const std::optional<OAuthInfoWifi>& v) { mOAuthInfo = v; }
  // After writing, let the device test the networks and report the result.
  bool verifyNetworks() const { return mVerifyNetworks; }
  void setVerifyNetworks(bool v) { mVerifyNetworks = v; }

  bool operator==(const WriteWifiSettingsRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecordArray(s.mAccessPoints);
    c.codeOptionalRecord(s.mOAuthInfo);
    c.codeBool(s.mVerifyNetworks);
  }
  CODED_RECORD_FROM_FIELDS(WriteWifiSettingsRequest)

 private:
  quint32 mUnitID = 0;
  QList<AccessPoint> mAccessPoints;
  std::optional<OAuthInfoWifi> mOAuthInfo;
  bool mVerifyNetworks = false;
};

class ReadWifiSettingsResponse {
 public:
  static constexpr char kClassName[] = "ReadWifiSettingsResponse";
  static constexpr quint64 kDefaultMaxAccessPoints = 7;
  static constexpr quint64 kDefaultMaxFavorites = 3;

  ReadWifiSettingsResponse() = default;
  ReadWifiSettingsResponse(QList<AccessPoint> stored, QList<AccessPoint> scanned, bool needsCredentials,
                           quint64 maxAccessPoints, quint64 maxFavorites, std::optional<OAuthInfoWifi> pendingOAuthInfo)
      : mStoredAccessPoints(std::move(stored)),
        mScannedAccessPoints(std::move(scanned)),
        mNeedsCredentials(needsCredentials),
        mMaxAccessPoints(maxAccessPoints),
        mMaxFavorites(maxFavorites),
        mPendingOAuthInfo(std::move(pendingOAuthInfo)) {}

  // Reads the device's enciphered answer file (none when the device has not written one) and
  // the input file still waiting on the device (none when it is gone). A failure of the output
  // file gives none with an error of code 212; a failure of the input file is logged, stored
  // through `error` when it was the cipher's, and the response is built without it.
  static std::optional<ReadWifiSettingsResponse> responseWithEncryptedWifiOutputData(
      const std::optional<QByteArray>& outputData, const std::optional<QByteArray>& inputData, quint32 unitId,
      Error* error);
  static std::optional<QByteArray> decryptData(const QByteArray& data, quint32 unitId, Error* error = nullptr);
  static std::optional<AccessPoint> convertStoredAccessPoint(const fitness::StoredAccessPoint& entry);
  static std::optional<AccessPoint> convertScannedAccessPoint(const fitness::ScannedAccessPoint& entry);

  const QList<AccessPoint>& storedAccessPoints() const { return mStoredAccessPoints; }
  const QList<AccessPoint>& scannedAccessPoints() const { return mScannedAccessPoints; }
  void updateScannedAccessPoints(const QList<AccessPoint>& scanned) { mScannedAccessPoints = scanned; }
  bool needsCredentials() const { return mNeedsCredentials; }
  quint64 maxAccessPoints() const { return mMaxAccessPoints; }
  quint64 maxFavorites() const { return mMaxFavorites; }
  const std::optional<OAuthInfoWifi>& pendingOAuthInfo() const { return mPendingOAuthInfo; }

  bool operator==(const ReadWifiSettingsResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mStoredAccessPoints);
    c.codeRecordArray(s.mScannedAccessPoints);
    c.codeBool(s.mNeedsCredentials);
    c.codeUnsignedInteger(s.mMaxAccessPoints);
    c.codeUnsignedInteger(s.mMaxFavorites);
    c.codeOptionalRecord(s.mPendingOAuthInfo);
  }
  CODED_RECORD_FROM_FIELDS(ReadWifiSettingsResponse)

 private:
  QList<AccessPoint> mStoredAccessPoints;
  QList<AccessPoint> mScannedAccessPoints;
  bool mNeedsCredentials = false;
  quint64 mMaxAccessPoints = kDefaultMaxAccessPoints;
  quint64 mMaxFavorites = kDefaultMaxFavorites;
  std::optional<OAuthInfoWifi> mPendingOAuthInfo;
};

void registerWifiSettingsRecordClasses();

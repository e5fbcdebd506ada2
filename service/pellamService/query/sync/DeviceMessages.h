#pragma once
// The device's message queue on the fitness web service: the files the service wants on the
// device (settings, zones, workouts, courses, goals, schedules, the user profile, records,
// segments, swing data, watch apps) and the true-up and check-back requests.
//
//   GET  device-service/devicemessage/messages?device_id=<unit>          (signed) the queue
//   POST device-service/devicemessage/message/<id>?status=received       (signed, as a PUT) one
//        message marked as received
//
// A message of the queue, a file found in the device's proxy folder and a file the download
// sync asks for itself are all a DeviceFileMessage. Names from the answer that later name files
// are checked: a file type (extension) must be 1 to 8 letters or digits and a data type name
// letters, digits and "_"; a message breaking that keeps an empty extension or data type and
// fails at delivery.

#include "core/Zantrio/ZantrioRecords.h"
#include "core/oauth/OAuthInfo.h"
#include "core/updates/InstallRecords.h"
#include "core/updates/UpdateKeys.h"
#include "service/pellamService/query/sync/SyncQuery.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QUrl>

class XMLDevice;

// Message types with a fixed role.
inline const QString kTrueUpMessageType = QStringLiteral("true_up");
inline const QString kCheckBackMessageType = QStringLiteral("check_back");
inline const QString kSoftwareUpdateMessageType = QStringLiteral("software-update");
// The data type of true-up data.
inline const QString kTrueUpFitType = QStringLiteral("FIT_TYPE_39");
// The group of a file that must not be installed.
inline const QString kProtectedMessageGroup = QStringLiteral("protected");
// The message id of files made on the computer (and of the settings file of an ANT tracker).
inline constexpr quint64 kLocalMessageID = ~quint64(0);

class ZantrioAppDetails {
 public:
  ZantrioAppDetails() = default;
  explicit ZantrioAppDetails(const QJsonObject& json);

  // "datafield" 1, "application" 2, "widget" 3, "watchface" 4, "audio-content-provider-app" 5,
  // any other name 0 (exact comparison).
  static qint32 typeFromName(const QString& name);

  const QString& appId() const { return mAppId; }
  const QString& type() const { return mType; }
  const QString& developerId() const { return mDeveloperId; }
  const QString& developerName() const { return mDeveloperName; }
  void setDeveloperName(const QString& name) { mDeveloperName = name; }
  quint64 appSize() const { return mAppSize; }
  void setAppSize(quint64 size) { mAppSize = size; }
  qint32 version() const { return mVersion; }
  qint32 zantrioAppType() const { return mZantrioAppType; }
  // The MD5 the store gives for the app file (32 hex digits), empty without one.
  const QString& md5() const { return mMD5; }

 private:
  QString mAppId;
  QString mType;
  QString mDeveloperId;
  QString mDeveloperName;
  quint64 mAppSize = 0;
  qint32 mVersion = 1;
  qint32 mZantrioAppType = 0;
  QString mMD5;
};

class DeviceFileMessage {
 public:
  DeviceFileMessage() = default;
  // One element of the queue's "messages".
  static DeviceFileMessage fromJSONObject(const QJsonObject& json);
  // A file the download sync asks for itself (the path resolved against the fitness web
  // service's base URL).
  static DeviceFileMessage withRelativeUrl(const QString& relativeUrl, const QString& type, const QString& extension,
                                           bool needsAck, quint64 messageID);
  // A TCX file on the computer; nothing for a path of fewer than two components.
  static std::optional<DeviceFileMessage> withTCXFile(const QString& path);
  // A FIT file on the computer.
  static DeviceFileMessage withFitFile(const QString& path);

  // The FIT file type of a message type (0 outside the table, and for none).
  static qint32 fitTypeForMessageType(const std::optional<QString>& messageType);
  // The device data type of a file of the message type that is not FIT (empty outside the table).
  static QString contentTypeForMessageType(const QString& messageType);
  // A file type that may become a file extension: 1 to 8 letters or digits.
  static bool isSafeExtension(const QString& extension);

  // The form the update group keeps.
  SyncUpdate syncUpdate() const;

  const QString& displayName() const { return mDisplayName; }
  const GenericUpdateKey& updateKey() const { return mUpdateKey; }
  quint64 messageID() const { return mMessageID; }
  const QString& uniqueID() const { return mUniqueID; }
  const QString& messageType() const { return mMessageType; }
  const QString& messageStatus() const { return mMessageStatus; }
  quint64 unitID() const { return mUnitID; }
  const QString& deviceName() const { return mDeviceName; }
  const QString& firmwareVersion() const { return mFirmwareVersion; }
  bool isWifiSetUp() const { return mIsWifiSetUp; }
  const QString& deviceXmlDataType() const { return mDeviceXmlDataType; }
  qint32 fileType() const { return mFileType; }
  const QString& fileExtension() const { return mFileExtension; }
  const QUrl& messageUrl() const { return mMessageUrl; }
  const QString& messageName() const { return mMessageName; }
  const QString& groupName() const { return mGroupName; }
  qint32 priority() const { return mPriority; }
  qint64 metaDataID() const { return mMetaDataID; }
  bool needsAck() const { return mNeedsAck; }
  bool isZantrioSync() const { return mIsZantrioSync; }
  const std::optional<ZantrioAppDetails>& zantrioAppDetails() const { return mZantrioAppDetails; }
  const QString& zantrioAppName() const { return mZantrioAppName; }
  // A watch app with its details.
  bool isZantrioApp() const { return mIsZantrioSync && mZantrioAppDetails.has_value(); }

 private:
  void makeUnique(const char* keyFormat);

  QString mDisplayName;
  GenericUpdateKey mUpdateKey;
  quint64 mMessageID = 0;
  QString mUniqueID;
  QString mMessageType;
  QString mMessageStatus;
  quint64 mUnitID = 0;
  QString mDeviceName;
  QString mFirmwareVersion;
  bool mIsWifiSetUp = false;
  QString mDeviceXmlDataType;
  qint32 mFileType = 0;
  QString mFileExtension;
  QUrl mMessageUrl;
  QString mMessageName;
  QString mGroupName;
  qint32 mPriority = 0;
  qint64 mMetaDataID = 0;
  bool mNeedsAck = false;
  bool mIsZantrioSync = false;
  std::optional<ZantrioAppDetails> mZantrioAppDetails;
  QString mZantrioAppName;
};

using DeviceFileMessages = QList<DeviceFileMessage>;

class GetDeviceMessagesResponse {
 public:
  // Keeps, in queue order, the messages the device can take: no "software-update"; a data type
  // with an input location on the device, or a true-up or check-back message.
  GetDeviceMessagesResponse(const QJsonObject& json, const DataTypesByName& nameToDataTypes);
  const QString& serviceHost() const { return mServiceHost; }
  const DeviceFileMessages& messages() const { return mMessages; }

 private:
  QString mServiceHost;
  DeviceFileMessages mMessages;
};

class GetDeviceMessagesDelegate : public TypedQuery<DeviceFileMessages> {
 public:
  GetDeviceMessagesDelegate(const XMLDevice& device, OAuthInfo oauth);
  quint32 unitID() const { return mUnitID; }

  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<DeviceFileMessages> answer(const HTTPURLResponse& response, const QByteArray& data,
                                           Error* error) override;

 private:
  quint32 mUnitID;
  DataTypesByName mNameToDataTypes;
  OAuthInfo mOAuth;
};

class AcknowledgeDeviceMessageDelegate : public TypedQuery<QByteArray> {
 public:
  AcknowledgeDeviceMessageDelegate(quint64 unitID, quint64 messageID, OAuthInfo oauth)
      : mUnitID(unitID), mMessageID(messageID), mOAuth(std::move(oauth)) {}

  std::optional<URLRequest> createRequest(Error* error) override;
  // The body unchanged.
  std::optional<QByteArray> answer(const HTTPURLResponse& response, const QByteArray& data, Error* error) override;

 private:
  quint64 mUnitID;
  quint64 mMessageID;
  OAuthInfo mOAuth;
};

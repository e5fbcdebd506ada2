#pragma once
// Where a device stands with its update check, and the state of the application's own update.

#include "ipc-coder/IPCCoder.h"

#include <QVariantMap>
#include <optional>

// States of DeviceStatus.
inline constexpr qint32 kDeviceStatusChecking = 0;
inline constexpr qint32 kDeviceStatusCheckFailed = 1;
inline constexpr qint32 kDeviceStatusNoUpdateGroup = 2;
inline constexpr qint32 kDeviceStatusUpdatesKnown = 3;

class DeviceStatus {
 public:
  static constexpr char kClassName[] = "DeviceStatus";

  DeviceStatus() = default;

  qint32 state() const { return mState; }
  void setState(qint32 state) { mState = state; }
  const std::optional<Error>& checkError() const { return mCheckError; }
  void setCheckError(const std::optional<Error>& error) { mCheckError = error; }
  bool updatesCompleted() const { return mUpdatesCompleted; }
  void setUpdatesCompleted(bool value) { mUpdatesCompleted = value; }

  bool operator==(const DeviceStatus&) const = default;

  void encodeWithCoder(Coder& coder) const {
    coder.encodeInt(state());
    coder.encodeError(checkError());
    coder.encodeBool(updatesCompleted());
  }
  static DeviceStatus initWithCoder(Decoder& decoder) {
    DeviceStatus status;
    status.setState(decoder.decodeInt());
    status.setCheckError(decoder.decodeError());
    status.setUpdatesCompleted(decoder.decodeBool());
    return status;
  }

 private:
  qint32 mState = kDeviceStatusChecking;
  std::optional<Error> mCheckError;
  bool mUpdatesCompleted = false;
};

// The IPC server's working form; written as a DeviceStatus.
class MutableDeviceStatus : public DeviceStatus {
 public:
  MutableDeviceStatus() = default;
};

// States of AppUpdateProgress and its user-info keys.
inline constexpr qint32 kAppUpdateIdle = 0;
inline constexpr qint32 kAppUpdateChecking = 1;
inline constexpr qint32 kAppUpdateDownloading = 2;
inline constexpr qint32 kAppUpdateReady = 3;
inline constexpr qint32 kAppUpdateFailed = 4;
inline constexpr char kProgressApplicationUpdateVersionKey[] = "progress_application_update_version";
inline constexpr char kProgressApplicationUpdateIsRequiredKey[] = "progress_application_update_is_required";

class AppUpdateProgress {
 public:
  static constexpr char kClassName[] = "AppUpdateProgress";

  AppUpdateProgress() = default;

  qint32 state() const { return mState; }
  void setState(qint32 state) { mState = state; }
  // 0 to 100 while downloading.
  double percentDownloaded() const { return mPercentDownloaded; }
  void setPercentDownloaded(double value) { mPercentDownloaded = value; }
  const QVariantMap& userInfo() const { return mUserInfo; }
  void setUserInfo(const QVariantMap& userInfo) { mUserInfo = userInfo; }

  bool operator==(const AppUpdateProgress&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeInt(s.mState);
    c.codeDouble(s.mPercentDownloaded);
    c.codeDictionary(s.mUserInfo);
  }
  CODED_RECORD_FROM_FIELDS(AppUpdateProgress)

 private:
  qint32 mState = kAppUpdateIdle;
  double mPercentDownloaded = 0.0;
  QVariantMap mUserInfo;
};

#pragma once
// The add-device wizard's shared record: how one step page hands its results to the next and to
// the wizard. The wizard makes it empty when it is made and owns it; pages hold it weakly and
// find it in their step door's arguments (addDeviceData, a QObject*).
//
//   friendlyName            the name the device gets (nickname and settings steps; the replaced
//                           device's name; the name on the fitness account)
//   shortName               the short name the fitness account's set-up gave the device
//   registrationEmail       the e-mail the device is registered with
//   wellnessData            the user's fitness profile (sign-in, profile and settings steps)
//   receivedKinexaSettings  the fitness account returned user settings
//   firstSyncFailed         the user went on without a successful first sync
//   replacementDevice       the older device of the same model that the new one replaces
//   wifiResponse, wifiOAuth the Wi-Fi settings read during the account's set-up, and its credentials

#include "core/Shared/Query/KinexaRegistration/WellnessQueries.h"
#include "core/device/ClientDevice.h"
#include "core/operation/oauth/OauthSettings.h"
#include "core/operation/wifi/WifiSettings.h"

#include <QObject>
#include <QString>
#include <optional>

struct KinexaSignInResults;

class AddDeviceData : public QObject {
  Q_OBJECT

 public:
  explicit AddDeviceData(QObject* parent = nullptr) : QObject(parent) {}

  const QString& friendlyName() const { return mFriendlyName; }
  void setFriendlyName(const QString& name) { mFriendlyName = name; }
  const QString& shortName() const { return mShortName; }
  void setShortName(const QString& name) { mShortName = name; }
  const QString& registrationEmail() const { return mRegistrationEmail; }
  void setRegistrationEmail(const QString& email) { mRegistrationEmail = email; }
  const std::optional<WellnessData>& wellnessData() const { return mWellnessData; }
  void setWellnessData(std::optional<WellnessData> data) { mWellnessData = std::move(data); }
  bool receivedKinexaSettings() const { return mReceivedKinexaSettings; }
  void setReceivedKinexaSettings(bool received) { mReceivedKinexaSettings = received; }
  bool firstSyncFailed() const { return mFirstSyncFailed; }
  void setFirstSyncFailed(bool failed) { mFirstSyncFailed = failed; }
  const std::optional<ClientDevice>& replacementDevice() const { return mReplacementDevice; }
  void setReplacementDevice(std::optional<ClientDevice> device) { mReplacementDevice = std::move(device); }
  const std::optional<ReadWifiSettingsResponse>& wifiResponse() const { return mWifiResponse; }
  void setWifiResponse(std::optional<ReadWifiSettingsResponse> response) { mWifiResponse = std::move(response); }
  const std::optional<OAuthInfoWifi>& wifiOAuth() const { return mWifiOAuth; }
  void setWifiOAuth(std::optional<OAuthInfoWifi> oauth) { mWifiOAuth = std::move(oauth); }

  // What a fitness-account sign-in learned: the account's settings, e-mail, the device's names
  // and its Wi-Fi answers.
  void takeSignIn(const KinexaSignInResults& results);

  // The record a step page was opened with (null when absent or not a record).
  static AddDeviceData* of(QObject* given);

 private:
  QString mFriendlyName;
  QString mShortName;
  QString mRegistrationEmail;
  std::optional<WellnessData> mWellnessData;
  bool mReceivedKinexaSettings = false;
  bool mFirstSyncFailed = false;
  std::optional<ClientDevice> mReplacementDevice;
  std::optional<ReadWifiSettingsResponse> mWifiResponse;
  std::optional<OAuthInfoWifi> mWifiOAuth;
};

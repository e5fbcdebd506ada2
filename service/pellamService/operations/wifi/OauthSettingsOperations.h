#pragma once
// The sign-in file of a device that uploads by itself over Wi-Fi: the write hands the device the
// OAuth 1.0 credentials of its link to the user's fitness account, the read asks whether the
// device still needs them.
//
// Both files belong to the device's "KinexaConfig" data type, on its internal storage: its first
// input file type names the sign-in file (written here), its first output file type the device's
// answer. Both are enciphered in the set-up file envelope with the key of the device's unit id
// (ProvisioningCipher.h). The sign-in file holds one Tamber::Proto::Oauth::Data message: the four
// credentials and the server environment (ProvisioningEnvironment.h); the answer file one
// Tamber::Proto::Oauth::SetupDevice.
//
// While the sign-in file is still on the device, the device has not taken the credentials last
// written: the read then reports that none are needed, without reading the answer.
//
// Both wait for the device, report to the usage telemetry ("WriteOauth", "ReadOauth") and show
// no working phase but the read's "Copying" of the answer file. The credentials and the
// serialized buffers are never logged and are wiped once the file is written.

#include "core/operation/oauth/OauthSettings.h"
#include "service/pellamService/operations/DeviceFileOperation.h"

// "KinexaConfig".
extern const QString kOauthDataType;

class WriteOauthSettingsOperation : public DeviceFileOperation {
 public:
  WriteOauthSettingsOperation(XMLDevicePtr device, DeviceFileServices services, OAuthInfoWifi oAuth);

  // The sign-in file's path, once the device was reached.
  QString oauthPath() const;
  // The enciphered sign-in file for the credentials and the current server environment.
  static QByteArray signInFile(const OAuthInfoWifi& oAuth, quint32 unitID);

 protected:
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("WriteOauthSettingsOperation"); }

 private:
  bool writeOauthToDevice(const XMLDevicePtr& device, Error* error);

  const OAuthInfoWifi mOAuth;
  mutable std::mutex mPathMutex;
  QString mOauthPath;
};

class ReadOauthSettingsOperation : public DeviceFileOperation {
 public:
  ReadOauthSettingsOperation(XMLDevicePtr device, DeviceFileServices services);

  // The device's answer, or nothing with the reason.
  std::optional<ReadOauthSettingsResponse> readSettingsForDevice(const XMLDevicePtr& device, Error* error);

 protected:
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("ReadOauthSettingsOperation"); }
};

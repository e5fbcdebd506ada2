#include "service/pellamService/operations/wifi/WifiSettingsOperations.h"

#include "core/util/ProvisioningCipher.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/wifi/ProvisioningEnvironment.h"
#include "service/pellamService/operations/wifi/WifiTokens.h"
#include "wifiSetup.pb.h"

namespace {

Error noDataTypeError() {
  return vastelError(kVastelProvisioningFileError, QStringLiteral("Failed to find wifi config data type."));
}

void wipe(std::string& text) { utl::WipeBytes(text.data(), text.size()); }

// The message's own copies of the secrets.
void wipeSecrets(fitness::WifiSetupAgent& message) {
  for (fitness::StoredAccessPoint& entry : *message.mutable_stored_aps())
    if (entry.has_password()) wipe(*entry.mutable_password());
  if (!message.has_credentials()) return;
  fitness::OAuthCredentials& c = *message.mutable_credentials();
  for (std::string* text :
       {c.mutable_consumer_key(), c.mutable_consumer_secret(), c.mutable_oauth_token(), c.mutable_oauth_secret()})
    wipe(*text);
}

void logFailure(const QString& prefix, const QString& path, const Error& error, const char* what) {
  DLOG_WARN("{} - {} {}", prefix, what, path);
  if (!error.domain().isEmpty()) DLOG_WARN("{} - {}", prefix, error.localizedDescription());
}

}  // namespace

// ---- Read.

ReadWifiSettingsOperation::ReadWifiSettingsOperation(XMLDevicePtr device, DeviceFileServices services)
    : DeviceFileOperation(device, operation_tokens::readWifiSettings(device ? device->unitID() : 0),
                          std::move(services), Presence::Wait) {}

std::optional<ReadWifiSettingsResponse> ReadWifiSettingsOperation::readSettingsForDevice(const XMLDevicePtr& device,
                                                                                         Error* error) {
  DLOG_INFO("{} - Reading wifi settings", logPrefix());
  const bool ant = device->isAnt();
  const QString outPath = device->wifiOutPath();
  const QString inPath = device->wifiInPath();
  const DeviceAgentPtr agent = agentOf(device);
  Error held;
  bool readOutput = true;
  if (!ant) {
    if (outPath.isEmpty() || inPath.isEmpty()) {
      noDataTypeError().assignTo(error);
      return std::nullopt;
    }
    if (!agent->fileExistsInternal(outPath)) {
      held = vastelError(kVastelProvisioningFileError, QStringLiteral("%1 not found").arg(outPath));
      DLOG_INFO("{} - {} not found", logPrefix(), outPath);
      readOutput = false;
    }
  }
  changePhase(kPhaseCopying);
  std::optional<QByteArray> output;
  if (readOutput) {
    Error failure;
    output = agent->readWifi(outPath, &failure);
    if (!output) {
      logFailure(logPrefix(), outPath, failure, "Error reading");
      failure.assignTo(error);
      return std::nullopt;
    }
  }
  DLOG_INFO("{} - Reading wifi settings", logPrefix());
  std::optional<QByteArray> input;
  if (!ant && agent->fileExistsInternal(inPath)) {
    Error failure;
    input = agent->readWifi(inPath, &failure);
    if (!input && !failure.domain().isEmpty()) held = failure;
  }
  if (!held.domain().isEmpty())
    DLOG_WARN("{} - Error reading {}: {}", logPrefix(), inPath, held.localizedDescription());
  return ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData(output, input, device->unitID(), error);
}

void ReadWifiSettingsOperation::work(const XMLDevicePtr& device) {
  Error error;
  const std::optional<ReadWifiSettingsResponse> response = readSettingsForDevice(device, &error);
  if (!response) {
    operationFailed(error);
    return;
  }
  succeed(*response);
}

// ---- Write.

WriteWifiSettingsOperation::WriteWifiSettingsOperation(XMLDevicePtr device, DeviceFileServices services,
                                                       WriteWifiSettingsRequest request)
    : DeviceFileOperation(device, operation_tokens::writeWifiSettings(device ? device->unitID() : 0),
                          std::move(services), Presence::Wait),
      mRequest(std::move(request)),
      mIsAnt(device && device->isAnt()) {}

std::optional<QByteArray> WriteWifiSettingsOperation::inputFile(const WriteWifiSettingsRequest& request, quint32 unitID,
                                                                Error* error) {
  fitness::WifiSetupAgent message;
  for (const AccessPoint& point : request.accessPoints()) {
    // The file's name and security type are required fields: a network without them cannot go.
    if (point.ssid().isEmpty() || !fitness::SecurityType_IsValid(point.securityType())) {
      wipeSecrets(message);
      vastelError(kVastelProvisioningFileError,
                  QStringLiteral("A network without a name or with an unknown security type cannot be written."))
          .assignTo(error);
      return std::nullopt;
    }
    fitness::StoredAccessPoint& entry = *message.add_stored_aps();
    entry.set_ssid(point.ssid().toStdString());
    entry.set_security_type(fitness::SecurityType(point.securityType()));
    entry.set_favorite(point.favorite());
    if (point.lastConnected().isValid()) entry.set_timestamp(deviceTimestampFromLastConnected(point.lastConnected()));
    QByteArray password;
    if (!point.password().isNull()) {
      password = point.password().toUtf8();
      entry.set_password(password.constData(), size_t(password.size()));
    }
    entry.set_password_len(qint32(password.size()));
    utl::wipe(password);
    entry.set_password_is_hex(false);
    if (!point.macAddress().isEmpty())
      entry.set_mac_address(point.macAddress().constData(), size_t(point.macAddress().size()));
  }
  if (request.oAuthInfo() && request.oAuthInfo()->isValid()) {
    const OAuthInfoWifi& oauth = *request.oAuthInfo();
    fitness::OAuthCredentials& credentials = *message.mutable_credentials();
    credentials.set_consumer_key(oauth.consumerKey().toStdString());
    credentials.set_consumer_secret(oauth.consumerSecret().toStdString());
    credentials.set_oauth_token(oauth.oauthToken().toStdString());
    credentials.set_oauth_secret(oauth.oauthSecret().toStdString());
  }
  message.set_ravik_location(fitness::RavikLocationType(provisioningServerLocation()));
  std::string serialized = message.SerializeAsString();
  wipeSecrets(message);
  const utl::WipedBytes plain(QByteArray(serialized.data(), qsizetype(serialized.size())));
  wipe(serialized);
  return utl::encipherProvisioningData(plain.bytes(), unitID);
}

void WriteWifiSettingsOperation::writeWifiSettingsToDevice(const XMLDevicePtr& device) {
  DLOG_INFO("{} - Writing updated settings", logPrefix());
  if (mRequest.accessPoints().isEmpty()) DLOG_INFO("{} - No access points specified in request", logPrefix());
  else DLOG_INFO("{} - Writing access points from request", logPrefix());
  if (mRequest.oAuthInfo() && mRequest.oAuthInfo()->isValid()) DLOG_INFO("{} - Updating OAuth info", logPrefix());
  Error error;
  std::optional<QByteArray> bytes = inputFile(mRequest, device->unitID(), &error);
  if (!bytes) {
    operationFailed(error);
    return;
  }
  DLOG_INFO("{} - Transferring data", logPrefix());
  const DeviceAgentPtr agent = agentOf(device);
  const bool written = agent->writeWifi(mIsAnt ? QString() : device->wifiInPath(), *bytes, nullptr, &error);
  if (!written) {
    operationFailed(error);
    return;
  }
  if (!mRequest.verifyNetworks() || !device->wifiVerificationSupported() || mRequest.accessPoints().isEmpty()) {
    succeed();
    return;
  }
  DLOG_INFO("{} - validating saved networks", logPrefix());
  changePhase(kPhaseFinalizing);
  const QString outPath = mIsAnt ? QString() : device->wifiOutPath();
  Error failure;
  const std::optional<QByteArray> result = agent->verifyWifi(outPath, &failure);
  if (!result) {
    logFailure(logPrefix(), outPath, failure, "Error verifying");
    operationFailed(failure);
    return;
  }
  const std::optional<ReadWifiSettingsResponse> response =
      ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData(result, std::nullopt, device->unitID(), &failure);
  if (!response) {
    DLOG_WARN("{} - Error parsing validation results", logPrefix());
    operationFailed(failure);
    return;
  }
  succeed(*response);
}

bool WriteWifiSettingsOperation::deviceFileReads(const XMLDevicePtr& device, Error* error) {
  const QString outPath = device->wifiOutPath();
  const DeviceAgentPtr agent = agentOf(device);
  if (outPath.isEmpty() || !agent->fileExistsInternal(outPath)) return true;
  Error failure;
  const std::optional<QByteArray> output = agent->readWifi(outPath, &failure);
  if (output &&
      ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData(output, std::nullopt, device->unitID(), &failure))
    return true;
  // The networks the device keeps are in that file: a write made without them would replace them.
  DLOG_WARN("{} - {} does not read; nothing is written over the device's networks", logPrefix(), outPath);
  failure.assignTo(error);
  return false;
}

void WriteWifiSettingsOperation::work(const XMLDevicePtr& device) {
  if (!mIsAnt && device->wifiInPath().isEmpty()) {
    operationFailed(noDataTypeError());
    return;
  }
  Error error;
  if (!mIsAnt && !deviceFileReads(device, &error)) {
    operationFailed(error);
    return;
  }
  writeWifiSettingsToDevice(device);
}

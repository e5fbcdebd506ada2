#include "service/pellamService/operations/wifi/OauthSettingsOperations.h"

#include "TamberOauth.pb.h"
#include "core/util/ProvisioningCipher.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/wifi/ProvisioningEnvironment.h"
#include "service/pellamService/operations/wifi/WifiTokens.h"

const QString kOauthDataType = QStringLiteral("KinexaConfig");

namespace {

Error noDataTypeError() {
  return vastelError(kVastelTicketExchangeFailedError, QStringLiteral("Failed to find oauth config data type."));
}

DeviceOperationOptions withTelemetry(const DeviceFileServices& services) {
  DeviceOperationOptions options;
  options.telemetry = services.telemetry;
  return options;
}

}  // namespace

WriteOauthSettingsOperation::WriteOauthSettingsOperation(XMLDevicePtr device, DeviceFileServices services,
                                                         OAuthInfoWifi oAuth)
    : DeviceFileOperation(device, operation_tokens::writeOauthSettings(device ? device->unitID() : 0), services,
                          Presence::Wait, withTelemetry(services)),
      mOAuth(std::move(oAuth)) {}

QString WriteOauthSettingsOperation::oauthPath() const {
  std::lock_guard lock(mPathMutex);
  return mOauthPath;
}

QByteArray WriteOauthSettingsOperation::signInFile(const OAuthInfoWifi& oAuth, quint32 unitID) {
  Tamber::Proto::Oauth::Data message;
  Tamber::Proto::Oauth::CredentialsType* credentials = message.mutable_credentials();
  credentials->set_consumer_key(oAuth.consumerKey().toStdString());
  credentials->set_consumer_secret(oAuth.consumerSecret().toStdString());
  credentials->set_oauth_token(oAuth.oauthToken().toStdString());
  credentials->set_oauth_secret(oAuth.oauthSecret().toStdString());
  message.set_location(Tamber::Proto::Oauth::LocationType(provisioningServerLocation()));
  std::string serialized = message.SerializeAsString();
  QByteArray plain(serialized.data(), qsizetype(serialized.size()));
  utl::WipeBytes(serialized.data(), serialized.size());
  // The message's own copies of the credentials go with it.
  for (std::string* text : {credentials->mutable_consumer_key(), credentials->mutable_consumer_secret(),
                            credentials->mutable_oauth_token(), credentials->mutable_oauth_secret()})
    utl::WipeBytes(text->data(), text->size());
  const utl::WipedBytes bytes(std::move(plain));
  return utl::encipherProvisioningData(bytes.bytes(), unitID);
}

bool WriteOauthSettingsOperation::writeOauthToDevice(const XMLDevicePtr& device, Error* error) {
  DLOG_INFO("{} - Writing oauth config", logPrefix());
  const QString path = oauthPath();
  const TransferObject object =
      TransferObject::transferObjectWithData(signInFile(mOAuth, device->unitID()), path, kStorageLocationInternal);
  return agentOf(device)->transferFile(object, nullptr, error);
}

void WriteOauthSettingsOperation::work(const XMLDevicePtr& device) {
  const QString path = device->dataTypeFilePath(kOauthDataType, true);
  if (path.isEmpty()) {
    operationFailed(noDataTypeError());
    return;
  }
  {
    std::lock_guard lock(mPathMutex);
    mOauthPath = path;
  }
  if (!mOAuth.isValid()) {
    // The device needs all four; a partial set is refused before anything is written.
    operationFailed(
        vastelError(kVastelProvisioningFileError, QStringLiteral("The sign-in credentials are incomplete.")));
    return;
  }
  Error error;
  if (!writeOauthToDevice(device, &error)) {
    DLOG_WARN("{} - Error writing oauth config", logPrefix());
    operationFailed(error);
    return;
  }
  succeed();
}

ReadOauthSettingsOperation::ReadOauthSettingsOperation(XMLDevicePtr device, DeviceFileServices services)
    : DeviceFileOperation(device, operation_tokens::readOauthSettings(device ? device->unitID() : 0), services,
                          Presence::Wait, withTelemetry(services)) {}

std::optional<ReadOauthSettingsResponse> ReadOauthSettingsOperation::readSettingsForDevice(const XMLDevicePtr& device,
                                                                                           Error* error) {
  DLOG_INFO("{} - Reading oauth settings", logPrefix());
  const DeviceAgentPtr agent = agentOf(device);
  const QString signIn = device->dataTypeFilePath(kOauthDataType, true);
  if (!signIn.isEmpty() && agent->fileExistsInternal(signIn)) return ReadOauthSettingsResponse(false);
  const QString answer = device->dataTypeFilePath(kOauthDataType, false);
  if (answer.isEmpty()) {
    noDataTypeError().assignTo(error);
    return std::nullopt;
  }
  changePhase(kPhaseCopying);
  Error failure;
  const std::optional<QByteArray> bytes = agent->readFileInternal(answer, &failure);
  if (!bytes) {
    DLOG_WARN("{} - Error reading {}", logPrefix(), answer);
    if (!failure.domain().isEmpty()) DLOG_WARN("{} - {}", logPrefix(), failure.localizedDescription());
    failure.assignTo(error);
    return std::nullopt;
  }
  return ReadOauthSettingsResponse::responseWithEncryptedOauthOutputData(*bytes, device->unitID(), error);
}

void ReadOauthSettingsOperation::work(const XMLDevicePtr& device) {
  Error error;
  const std::optional<ReadOauthSettingsResponse> response = readSettingsForDevice(device, &error);
  if (!response) {
    operationFailed(error);
    return;
  }
  succeed(*response);
}

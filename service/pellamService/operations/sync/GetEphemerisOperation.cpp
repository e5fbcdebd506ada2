#include "service/pellamService/operations/sync/GetEphemerisOperation.h"

#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/sync/SyncTokens.h"
#include "service/pellamService/query/EphemerisDelegates.h"
#include "service/pellamService/query/sync/SyncQuery.h"
#include "service/pellamService/util/SafePaths.h"

namespace {

constexpr quint64 kMtkSegments = 28;

DeviceOperationOptions optionsFor() {
  DeviceOperationOptions options;
  options.userInitiated = false;
  return options;
}

std::optional<DeviceDataType> ephemerisInput(const XMLDevice& device) {
  const auto type = device.ephemerisDataType();
  return type ? type->firstInput() : std::nullopt;
}

}  // namespace

OperationToken GetEphemerisOperation::tokenFor(quint32 unitID) { return operation_tokens::ephemeris(unitID); }

GetEphemerisOperation::GetEphemerisOperation(std::shared_ptr<XMLDevice> device, SyncDownloadEnvironment environment)
    : AbstractDeviceOperation(device, tokenFor(device->unitID()), optionsFor()),
      mDevice(std::move(device)),
      mEnvironment(std::move(environment)) {
  addBarrier(kBarrierDownloadPending);
}

GetEphemerisOperation::~GetEphemerisOperation() = default;

std::shared_ptr<GetEphemerisOperation> GetEphemerisOperation::self() {
  return std::static_pointer_cast<GetEphemerisOperation>(shared_from_this());
}

QByteArray GetEphemerisOperation::ephemerisData() const {
  std::lock_guard lock(mMutex);
  return mEphemerisData;
}

void GetEphemerisOperation::setEphemerisData(const QByteArray& data) {
  std::lock_guard lock(mMutex);
  mEphemerisData = data;
}

std::optional<QString> GetEphemerisOperation::ephemerisPath(const XMLDevice& device) {
  const auto input = ephemerisInput(device);
  if (!input) return std::nullopt;
  QString folder = input->filePath();
  while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  const QString name = input->fileExtension().isEmpty() ? input->fileBase()
                                                        : input->fileBase() + QLatin1Char('.') + input->fileExtension();
  if (!safe_paths::isSafeName(name) || !safe_paths::isSafeRelativePath(folder)) return std::nullopt;
  return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

void GetEphemerisOperation::onStart() {
  if (!ephemerisInput(*mDevice)) {
    operationFailed(
        vastelError(kVastelNothingToTransferError, QStringLiteral("The device has no location for ephemeris data.")));
    return;
  }
  auto op = self();
  OAuthUtil::sharedInstance().retrieveItInfoForDevice(
      unitID(), [op](const std::optional<ITServicesData>& info, const std::optional<Error>&) {
        op->fetch(info ? std::optional<ServicesOAuthInfo>(info->oauthInfo()) : std::nullopt);
      });
}

void GetEphemerisOperation::fetch(const std::optional<ServicesOAuthInfo>& token) {
  if (isComplete()) return;
  const auto capabilities = mDevice->capabilities();
  std::shared_ptr<ServerRequestDelegate> query;
  if (capabilities && capabilities->supportsSonyEphemeris(*mDevice)) {
    query = std::make_shared<SonyEphemerisDelegate>(unitID(), mDevice->softwarePartNumber(), token,
                                                    ephemerisInput(*mDevice)->specID());
  } else {
    query = std::make_shared<MtkEphemerisDelegate>(unitID(), mDevice->softwarePartNumber(), token, kMtkSegments);
  }
  auto op = self();
  ::sendQuery<QByteArray>(query, [op](const std::optional<QByteArray>& data, const std::optional<Error>& error) {
    if (error || !data || data->isEmpty()) {
      DLOG_WARN("Failed to retrieve ephemeris data for {}", op->unitID());
      DLOG_WARN("Error: {}", error ? error->localizedDescription() : QString());
      op->operationFailed(error);
      return;
    }
    op->setEphemerisData(*data);
    op->removeBarrier(kBarrierDownloadPending);
  });
}

void GetEphemerisOperation::onAllowDeviceAccess() {
  auto op = self();
  platform::dispatchGlobal([op] { op->write(); });
}

void GetEphemerisOperation::write() {
  bool complete = false;
  waitForBarriers(kBarrierDownloadPending, &complete);
  if (complete) return;
  waitForDevice(&complete);
  if (complete) return;
  changePhase(kPhaseCopying);
  const auto path = ephemerisPath(*mDevice);
  if (!path) {
    operationFailed(
        vastelError(kVastelNothingToTransferError, QStringLiteral("The device has no location for ephemeris data.")));
    return;
  }
  const auto agent = mEnvironment.agentFor(mDevice->mountPoint());
  Error error;
  const bool written = agent && agent->transferFile(TransferObject::transferObjectWithData(ephemerisData(), *path,
                                                                                           kStorageLocationInternal),
                                                    nullptr, &error);
  if (!agent) error = vastelError(kVastelDeviceNotConnectedError, QStringLiteral("The device is not connected."));
  if (!written) {
    DLOG_WARN("Error creating ephemeris file at {}", *path);
    DLOG_WARN("{}", error.localizedDescription());
    operationFailed(error);
    return;
  }
  changePhase(kPhaseSucceeded);
}

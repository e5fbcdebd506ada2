#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeIoLink.h"

#include "ANT/ANT_IoLink.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeIoLinkImpl.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeUtil.h"
#include "IOA/IOA_Records.h"
#include "THR/THR_Object.h"
#include "platform/Log.h"

#include <QFileInfo>

using namespace dodoze_mode;

namespace {

// The description of a failed product or inventory read, with the source of the exception.
Error readError(qint64 code, const char* format, const std::string& file, uint16_t line) {
  const QString text = QString::fromLatin1(format).arg(QFileInfo(QString::fromStdString(file)).fileName()).arg(line);
  DLOG_ERROR("{}", text);
  return Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), code, text);
}

// Runs one read step; its exceptions become the step's errors. `authentication` and `other` are
// the step's two texts ("... in %1 on line %2").
bool readStep(Error* error, qint64 authenticationCode, const char* authentication, qint64 otherCode, const char* other,
              const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const ant::AuthenticateReject_t& e) {
    readError(authenticationCode, authentication, e.File(), e.Line()).assignTo(error);
  } catch (const glo::Exception_t& e) {
    readError(otherCode, other, e.File(), e.Line()).assignTo(error);
  } catch (...) {
    // Not a failure of the legacy stack: no source to name.
    readError(otherCode, other, std::string(), 0).assignTo(error);
  }
  return false;
}

// The entry of a direction that the transfers route by the path.
DeviceDataType tcxEntry(const QString& path, const QString& base, qint32 direction,
                        const std::optional<ExtensionDataType>& extension) {
  DeviceDataType entry = DodozeModeIoLink::createTCXDataTypeFilePath(path, base, direction);
  entry.setExtension(extension);
  return entry;
}

DataTypeContainer container(const QString& name, const QList<DeviceDataType>& files) {
  DataTypeContainer out(name);
  out.setFiles(files);
  return out;
}

}  // namespace

DodozeModeIoLink::DodozeModeIoLink(quint32 unitId)
    : mUnitId(unitId), mCancelRequested(std::make_unique<thr::CancelRequestedFunctor_t>()) {}

DodozeModeIoLink::~DodozeModeIoLink() = default;

std::unique_ptr<DodozeModeIoLink::Session> DodozeModeIoLink::openChannel() {
  auto session = std::make_unique<Session>();
  session->link = getIolLink();
  if (!session->link) throw glo::CommunicationsError_t(__FILE__, __LINE__, L"No link to the device");
  session->channel = std::make_unique<ftx::Channel_t>(*session->link);
  return session;
}

bool DodozeModeIoLink::populateDeviceInfo(Error* error) {
  return populateDeviceProductInfo(error) && populateDeviceInventory(error);
}

bool DodozeModeIoLink::populateDeviceProductInfo(Error* error) {
  return readStep(error, kDeviceErrorAntAuthenticationRequired,
                  "ANT authentication error populating Product Data in %1 on line %2", kDeviceErrorReadUnknown,
                  "Error populating Product Data in %1 on line %2", [this] {
                    const auto session = openChannel();
                    const ftx::Channel_t& channel = *session->channel;
                    QList<IopProtocol> protocols;
                    for (const ioa::Protocol_t& protocol : channel.Protocols())
                      protocols.append({quint8(protocol.tag), protocol.number});
                    mSupportedProtocols = protocols;
                    const ioa::ProductData_t& product = channel.ProductData();
                    mSoftwareVersion = QString::number(int(product.SoftwareVersion()));
                    mSoftwarePartNumber = qstring(ioa::DodozePartNumberString(product.ProductId()));
                    mDisplayName = qstring(product.DisplayName());
                    mProductDataId = product.ProductId();
                  });
}

bool DodozeModeIoLink::populateDeviceInventory(Error* error) {
  return readStep(error, kDeviceErrorAntAuthenticationFailure,
                  "ANT authentication error populating Product Inventory in %1 on line %2", kDeviceErrorAntUnspecified,
                  "Error populating Product Inventory in %1 on line %2", [this] {
                    const auto session = openChannel();
                    setupDataTypesFromChannel(*session->channel);
                    if (session->channel->Protocols().SupportsProductInventory()) {
                      ioa::ProductInventory_t inventory;
                      session->channel->GetProductInventory(inventory);
                      setupUpdateFilesFromInventory(inventory);
                      setupMemoryRegionsFromInventory(inventory);
                    }
                    mInventoryRead = true;
                  });
}

DeviceDataType DodozeModeIoLink::createTCXDataTypeFilePath(const QString& path, const QString& baseName,
                                                           qint32 direction) {
  DeviceDataType entry;
  entry.setSpecID(kTcxV2Namespace);
  entry.setSpecSchema(kTcxV2Schema);
  if (!path.isEmpty()) entry.setFilePath(path);
  if (!baseName.isEmpty()) entry.setFileBase(baseName);
  entry.setFileExtension(QStringLiteral("TCX"));
  entry.setTransferDirection(direction);
  return entry;
}

void DodozeModeIoLink::setupDataTypesFromChannel(const ftx::Channel_t& channel) {
  const ioa::Protocols_t protocols = channel.Protocols();
  DataTypesByName types;
  const bool workoutSend = protocols.SupportsWorkoutSend();
  const bool workoutTransfer = protocols.SupportsWorkoutTransfer();
  if (workoutSend || workoutTransfer) {
    if (!mWorkoutLimits) setupWorkoutLimits(channel);
    const auto& limits = *mWorkoutLimits;
    const ExtensionDataType extension(QStringLiteral("WorkoutLimits"),
                                      {{QStringLiteral("MaxWorkouts"), QString::number(limits[0])},
                                       {QStringLiteral("MaxUnscheduledWorkouts"), QString::number(limits[1])},
                                       {QStringLiteral("MaxOccurrences"), QString::number(limits[2])}});
    QList<DeviceDataType> files;
    if (workoutSend) files.append(tcxEntry(kWorkoutsPath, {}, kTransferDirectionInput, extension));
    if (workoutTransfer) files.append(tcxEntry(kWorkoutsPath, {}, kTransferDirectionInputOutput, extension));
    types.insert(kWorkoutsContainer, container(kWorkoutsContainer, files));
  }
  const bool courseSend = protocols.SupportsFitnessCourseSend();
  const bool courseTransfer = protocols.SupportsFitnessCourseTransfer();
  if (courseSend || courseTransfer) {
    if (!mCourseLimits) setupCourseLimits(channel);
    const auto& limits = *mCourseLimits;
    const ExtensionDataType extension(QStringLiteral("CourseLimits"),
                                      {{QStringLiteral("MaxCourses"), QString::number(limits[0])},
                                       {QStringLiteral("MaxCourseLaps"), QString::number(limits[1])},
                                       {QStringLiteral("MaxCoursePoints"), QString::number(limits[2])},
                                       {QStringLiteral("MaxCourseTrackPoints"), QString::number(limits[3])}});
    QList<DeviceDataType> files;
    if (courseSend) files.append(tcxEntry(kCoursesPath, {}, kTransferDirectionInput, extension));
    if (courseTransfer) files.append(tcxEntry(kCoursesPath, {}, kTransferDirectionInputOutput, extension));
    types.insert(kCoursesContainer, container(kCoursesContainer, files));
  }
  if (protocols.SupportsFitnessHistoryTransfer()) {
    types.insert(kHistoryContainer,
                 container(kHistoryContainer, {tcxEntry(kHistoryPath, {}, kTransferDirectionOutput, std::nullopt)}));
  }
  const bool profileSend = protocols.SupportsUserProfileSend();
  const bool profileTransfer = protocols.SupportsUserProfileTransfer();
  if (profileSend || profileTransfer) {
    QList<DeviceDataType> files;
    if (profileSend)
      files.append(tcxEntry(kProfilePath, QStringLiteral("UserProfile"), kTransferDirectionInput, std::nullopt));
    if (profileTransfer) files.append(tcxEntry(kProfilePath, {}, kTransferDirectionInputOutput, std::nullopt));
    types.insert(kUserProfileContainer, container(kUserProfileContainer, files));
  }
  if (protocols.SupportsSendActivityGoals()) {
    types.insert(kActivityGoalsContainer,
                 container(kActivityGoalsContainer, {tcxEntry(kGoalsPath, QStringLiteral("ActivityGoals"),
                                                              kTransferDirectionInput, std::nullopt)}));
  }
  if (protocols.SupportsCalorieBurnDataTransfer()) {
    DeviceDataType entry;
    entry.setSpecID(kTcxV1Namespace);
    entry.setSpecSchema(kTcxV1Schema);
    entry.setFileExtension(QStringLiteral("NLF"));
    entry.setTransferDirection(kTransferDirectionInput);
    types.insert(kCalorieBurnContainer, container(kCalorieBurnContainer, {entry}));
    mSupportsCalorieBurnData = true;
  }
  mDataTypes = types;
}

void DodozeModeIoLink::setupWorkoutLimits(const ftx::Channel_t& channel) {
  const ftx::WorkoutLimits_t limits = channel.ReceiveWorkoutLimits(nullptr);
  mWorkoutLimits =
      std::array<quint32, 3>{limits.MaxWorkouts(), limits.MaxUnscheduledWorkouts(), limits.MaxOccurrences()};
}

void DodozeModeIoLink::setupCourseLimits(const ftx::Channel_t& channel) {
  const ftx::CourseLimits_t limits = channel.ReceiveCourseLimits(nullptr);
  mCourseLimits = std::array<quint32, 4>{limits.MaxCourses(), limits.MaxCourseLaps(), limits.MaxCoursePoints(),
                                         limits.MaxCourseTrackpoints()};
}

void DodozeModeIoLink::setupUpdateFilesFromInventory(const ioa::ProductInventory_t& inventory) {
  UpdateFilesByPart files;
  for (const ioa::RegionInfo_t& region : inventory.Regions()) {
    const auto& states = region.States();
    // An erased region holds nothing to update.
    if (std::find(states.begin(), states.end(), ioa::RegionInfo_t::eErased) != states.end()) continue;
    UpdateFile file;
    file.setPartNumber(qstring(region.CurrentPartNumber()));
    file.setFileDescription(qstring(region.Description()));
    file.setVersionMajor(region.Version() / 100);
    file.setVersionMinor(region.Version() % 100);
    files[file.partNumber()].append(file);
  }
  mUpdateFiles = files;
}

void DodozeModeIoLink::setupMemoryRegionsFromInventory(const ioa::ProductInventory_t& inventory) {
  DodozeModeInventory out;
  for (const ioa::RegionInfo_t& entry : inventory.Regions()) {
    DodozeModeMemoryRegion region;
    region.regionId = entry.RegionId();
    region.currentPartNumber = qstring(entry.CurrentPartNumber());
    region.expectedPartNumber = qstring(entry.ExpectedPartNumber());
    region.regionDescription = qstring(entry.Description());
    region.setCombinedVersion(entry.Version());
    for (const auto state : entry.States()) region.applyStateCode(int(state));
    out.memoryRegions.append(region);
  }
  mInventory = out;
}

bool DodozeModeIoLink::supportsMerge(const QString& name) {
  if (mDataTypes.isEmpty()) populateDeviceInventory(nullptr);
  const auto found = mDataTypes.constFind(name);
  if (found == mDataTypes.constEnd()) return false;
  const std::optional<DeviceDataType> output = found->firstOutput();
  return output && output->transferDirection() == kTransferDirectionInputOutput;
}

bool DodozeModeIoLink::supportsWorkoutMerge() { return supportsMerge(kWorkoutsContainer); }

bool DodozeModeIoLink::supportsCourseMerge() { return supportsMerge(kCoursesContainer); }

bool DodozeModeIoLink::supportsCommand(quint16 command, quint8 tag) {
  constexpr int kAttempts = 11;
  for (int attempt = 0; !mSupportedProtocols; ++attempt) {
    if (attempt == kAttempts) {
      DLOG_ERROR("Retry count exceeded for DodozeModeIoLink supportsCommand");
      return false;
    }
    Error error;
    if (!populateDeviceProductInfo(&error))
      DLOG_ERROR("Could not determine support for command: {} tag: {} error: {}", command, tag,
                 error.localizedDescription());
  }
  for (const IopProtocol& protocol : *mSupportedProtocols) {
    if (protocol.protocolTag == tag && protocol.protocolId == command) return true;
  }
  return false;
}

bool DodozeModeIoLink::sendIopCommand(quint16 command, const std::optional<QByteArray>& data, Error* error) {
  return DodozeModeUtil::guard(QStringLiteral("issueCommand"), {}, error, [&] {
    const auto session = openChannel();
    std::vector<uint8_t> bytes;
    if (data) bytes.assign(data->begin(), data->end());
    session->channel->SendIopCommand(command, std::move(bytes));
    return true;
  });
}

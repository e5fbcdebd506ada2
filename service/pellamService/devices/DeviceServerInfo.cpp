// What the maker's web services know about a device: display information, manuals, the
// fitness service's support and nickname, the device image, and the summaries of a network's
// devices.
#include "service/pellamService/devices/DeviceServerInfo.h"

#include "core/Shared/Query/DeviceImageDownload.h"
#include "core/Shared/Query/DeviceQueries.h"
#include "core/Shared/Query/ServerRequestErrors.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PoolWait.h"
#include "service/pellamService/devices/DeviceManager.h"

#include <QFile>
#include <QRandomGenerator>
#include <condition_variable>

namespace {

constexpr qint64 kDisplayInfoSpread = 1209600;  // 14 days
constexpr qint64 kDisplayInfoExtra = 259200;    // 3 days
const QString kUnknownAntDeviceModel = QStringLiteral("Unknown ANT Device");

QString numberText(const QVariant& value) { return value.isValid() ? value.toString() : QStringLiteral("(null)"); }

void logDeviceInfo(const QVariantMap& answer) {
  DLOG_INFO("DeviceManager - DeviceInfo {{ UnitID: {} MarketSegment: {} MapStorageLocation: {} }}",
            numberText(answer.value(kDeviceInfoUnitID)), numberText(answer.value(kDeviceInfoMarketSegment)),
            numberText(answer.value(kDeviceInfoMapStorageLocation)));
}

UnitDescription describe(const MutableDownloadedData& device) {
  if (const auto* record = dynamic_cast<const XMLDevice*>(&device)) return record->unitDescription();
  UnitDescription out;
  out.unitId = device.unitID();
  if (!device.serialNumber().isEmpty()) out.serialNumber = device.serialNumber();
  out.softwarePartNumber = device.softwarePartNumber();
  return out;
}

}  // namespace

void DeviceServerInfo::checkServerForAdditionalInfo(const std::shared_ptr<MutableDownloadedData>& device,
                                                    bool notifyOnUpdate) {
  if (!device) return;
  const quint32 unitID = device->unitID();
  const auto caps = device->capabilities();
  const qint32 storage = device->mapStorageLocation();
  const bool oem =
      caps && caps->supportsAutoOemUpdates() && (storage == kMapStorageUnspecified || storage == kMapStorageUnknown);

  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QDateTime expiration = device->unitDisplayInfoExpiration();
  bool expired = false;
  if (!expiration.isValid()) {
    mManager.settings().setUnitDisplayInfoExpiration(
        now.addSecs(QRandomGenerator::global()->bounded(kDisplayInfoSpread)), unitID);
  } else if (expiration < now) {
    mManager.settings().setUnitDisplayInfoExpiration(
        now.addSecs(kDisplayInfoSpread + QRandomGenerator::global()->bounded(kDisplayInfoExtra)), unitID);
    expired = true;
  }

  const qint32 segment = caps ? caps->marketSegment() : kMarketSegmentUnspecified;
  const bool ask = device->serialNumber().isEmpty() || device->imagePath().isEmpty() || device->faqUrl().isEmpty() ||
                   segment == kMarketSegmentUnspecified || segment == kMarketSegmentUnknown || expired || oem;
  if (ask) queryDeviceInfo(device, notifyOnUpdate);

  if (device->manuals().isEmpty()) {
    auto weak = mManager.weak_from_this();
    DeviceWebQueries::shared()->getDeviceManuals(
        describe(*device),
        [weak, unitID, notifyOnUpdate](const QList<Hyperlink>& manuals, const std::optional<Error>& error) {
          auto self = weak.lock();
          if (!self) return;
          if (error) DLOG_WARN("Could not download manuals for device [{}]: {}", unitID, *error);
          else if (!manuals.isEmpty()) self->settings().setManuals(manuals, unitID, notifyOnUpdate);
        });
  }
}

void DeviceServerInfo::queryDeviceInfo(const std::shared_ptr<MutableDownloadedData>& device, bool notify) {
  const quint32 unitID = device->unitID();
  auto weak = mManager.weak_from_this();
  performTypedRequest(
      std::make_shared<GetDeviceInfoDelegate>(unitID),
      [weak, device, unitID, notify](const std::optional<QVariantMap>& result, const std::optional<Error>& error) {
        platform::dispatchGlobal([weak, device, unitID, notify, result, error] {
          auto self = weak.lock();
          if (!self) return;
          if (error) {
            if (error->code() == kServerRequestCustomServerError) {
              if (const auto library = self->deviceLibrary()) library->removeUnmanagedDevice(unitID);
            }
            DLOG_WARN("Could not download info for device [{}]: {}", unitID, *error);
            self->serverInfo().onDeviceDetailsFailed(device, notify, *error);
            return;
          }
          if (!result) return;
          logDeviceInfo(*result);
          self->serverInfo().infoRequestComplete(*result, notify);
        });
      });
}

void DeviceServerInfo::infoRequestComplete(const QVariantMap& answer, bool notify) {
  if (!answer.contains(kDeviceInfoUnitID)) {
    DLOG_WARN("Did not receive unit ID in device info.");
    return;
  }
  const quint32 unitID = answer.value(kDeviceInfoUnitID).toUInt();
  DLOG_INFO("Retrieved unit display info for device {}", unitID);

  if (answer.contains(kDeviceInfoSerialNumber)) {
    const QString serial = answer.value(kDeviceInfoSerialNumber).toString();
    DLOG_INFO("Device {} Serial Number = {}", unitID, serial);
    mManager.settings().setSerialNumber(serial, unitID, notify);
  }
  if (answer.contains(kDeviceInfoFaqUrl)) {
    const QString faq = answer.value(kDeviceInfoFaqUrl).toString();
    DLOG_INFO("Device {} FAQ URL = {}", unitID, faq);
    mManager.settings().setFaqUrl(faq, unitID, notify);
  }
  if (answer.contains(kDeviceInfoExternalMediaType)) {
    const qint32 type = answer.value(kDeviceInfoExternalMediaType).toInt();
    DLOG_INFO("Device {} External Media Type = {}", unitID, stringFromExternalMediaType(type));
    mManager.settings().setExternalMediaType(type, unitID, notify);
  }
  if (answer.contains(kDeviceInfoNeedsUpdateTxt)) {
    const bool needs = answer.value(kDeviceInfoNeedsUpdateTxt).toInt() == 1;
    DLOG_INFO("Device {} Needs Update.txt = {}", unitID, needs ? "YES" : "NO");
    mManager.settings().setNeedsUpdateTxt(needs, unitID, notify);
  }
  const qint32 segment = answer.value(kDeviceInfoMarketSegment, 0).toInt();
  if (answer.contains(kDeviceInfoMarketSegment)) {
    mManager.settings().setCapabilitiesWithMarketSegment(segment, answer.value(kDeviceInfoIsBrindle).toBool(), unitID,
                                                         notify);
    DLOG_INFO("Device {} Market Segment = {}", unitID, stringFromMarketSegment(segment));
    applyKinexaSupport(unitID);
  }
  if (answer.contains(kDeviceInfoMapStorageLocation)) {
    const qint32 location = answer.value(kDeviceInfoMapStorageLocation).toInt();
    DLOG_INFO("Device {} Map Storage Location = {}", unitID, stringFromMapStorageLocation(location));
    mManager.settings().setMapStorageLocation(location, unitID, notify);
  }
  storeDeviceImage(unitID, answer, notify);

  const QString model = answer.value(kDeviceInfoModel).toString();
  if (!model.isEmpty()) {
    DLOG_INFO("Device {} Model = {}", unitID, model);
    std::shared_ptr<MutableDownloadedData> device;
    {
      const auto lock = DeviceUtilities::lockDevice(unitID);
      device = mManager.getAnyDevice(unitID);
      if (device && (device->model().isEmpty() || device->model() == kUnknownAntDeviceModel)) {
        device->setModel(model);
        DeviceUtilities::saveAdditionalInfo(*device);
      } else {
        device.reset();
      }
    }
    if (device && notify) mManager.events().onDeviceUpdated(device, kDeviceUpdateModel);
  }
}

void DeviceServerInfo::applyKinexaSupport(quint32 unitID) {
  const auto device = mManager.getAnyDevice(unitID);
  if (!device) return;
  const auto caps = device->capabilities();
  if (caps && caps->isDodozeMode() && caps->isAnt()) {
    mManager.settings().setIsSupportedByKinexa(true, unitID);
    return;
  }
  if (caps && caps->marketSegment() == kMarketSegmentActionCamera) {
    mManager.settings().setIsSupportedByKinexa(false, unitID);
    return;
  }
  DLOG_INFO("Checking to see if device is supported by Kinexa");
  auto weak = mManager.weak_from_this();
  const bool segmentSyncs = caps && caps->supportsKinexa();
  const QString partNumber = device->softwarePartNumber();
  platform::dispatchMain([weak, unitID, segmentSyncs, partNumber] {
    auto self = weak.lock();
    if (!self) return;
    if (segmentSyncs) {
      DLOG_INFO("Device {} is supported by Kinexa", unitID);
      self->settings().setIsSupportedByKinexa(true, unitID);
      return;
    }
    self->serverInfo().askKinexaSupport(unitID, partNumber);
  });
}

void DeviceServerInfo::askKinexaSupport(quint32 unitID, const QString& partNumber) {
  auto weak = mManager.weak_from_this();
  DeviceWebQueries::shared()->getKinexaSupported(
      partNumber, [weak, unitID](std::optional<bool> supported, const std::optional<Error>& error) {
        auto self = weak.lock();
        if (!self) return;
        if (error) {
          DLOG_WARN("GetKinexaSupportedDelegate Failed (Code: {})", error->code());
          return;
        }
        if (!supported) return;
        if (*supported) DLOG_INFO("Device {} is supported by Kinexa", unitID);
        else DLOG_INFO("Device {} is not supported by Kinexa", unitID);
        self->settings().setIsSupportedByKinexa(*supported, unitID);
      });
}

void DeviceServerInfo::storeDeviceImage(quint32 unitID, const QVariantMap& answer, bool notify) {
  // A device forgotten meanwhile gets no folder and no picture.
  if (!mManager.getAnyDevice(unitID)) return;
  const qint32 segment = answer.value(kDeviceInfoMarketSegment, 0).toInt();
  const QUrl url = answer.value(kDeviceInfoImageURL).toUrl();
  if (!answer.contains(kDeviceInfoImageURL) || url.isEmpty()) {
    DLOG_WARN("No device image returned for device {}", unitID);
    mManager.settings().setImagePath(DeviceUtilities::getDefaultImagePathForMarketSegment(segment), unitID, notify);
    return;
  }
  DLOG_INFO("Device {} Image URL = {}", unitID, url);
  Error fetchError;
  const auto image = DeviceImageDownload::fetch(url, &fetchError);
  if (image) {
    QString stored;
    Error error;
    {
      // Written under the device's lock, and only while the device is still known: a device
      // deleted or ignored during the download gets no folder back.
      const auto lock = DeviceUtilities::lockDevice(unitID);
      if (!mManager.getAnyDevice(unitID)) return;
      const QString folder = DeviceUtilities::cacheDirectoryForDevice(unitID);
      const QString path = folder + QLatin1Char('/') + kDeviceImageBaseName + QLatin1Char('.') + image->extension;
      if (DeviceUtilities::writeFileAtomically(path, image->data, &error)) {
        // Only one picture stays, so a later load finds this one.
        const QString other = image->extension == QLatin1String("png") ? QStringLiteral("jpg") : QStringLiteral("png");
        QFile::remove(folder + QLatin1Char('/') + kDeviceImageBaseName + QLatin1Char('.') + other);
        stored = path;
      }
    }
    if (!stored.isEmpty()) {
      mManager.settings().setImagePath(stored, unitID, notify);
      return;
    }
    DLOG_WARN("Error loading device image for {}: {}", unitID, error);
  } else {
    DLOG_WARN("Error loading device image for {}: {}", unitID, fetchError);
  }
  mManager.settings().setImagePath(DeviceUtilities::getDefaultImagePathForMarketSegment(segment), unitID, notify);
}

void DeviceServerInfo::onDeviceDetailsFailed(const std::shared_ptr<MutableDownloadedData>& device,
                                             bool sendNotification, const Error& error) {
  if (!device) return;
  const quint32 unitID = device->unitID();
  mManager.settings().setCapabilitiesWithMarketSegment(kMarketSegmentUnknown, false, unitID, sendNotification);
  if (device->imagePath().isEmpty()) {
    mManager.settings().setImagePath(DeviceUtilities::getDefaultImagePathForMarketSegment(kMarketSegmentUnknown),
                                     unitID, sendNotification);
  }
  mManager.events().notifyDelegatesOnMain(
      [device, error](DeviceManagerDelegate& d) { d.deviceDetailsFailed(device, error); });
}

void DeviceServerInfo::checkServerForNickname(const XMLDevicePtr& device) {
  if (!device) return;
  const quint32 unitID = device->unitID();
  const auto oauth = OAuthUtil::sharedInstance().retrieveInfoForDevice(unitID, nullptr);
  if (!oauth) return;
  auto weak = mManager.weak_from_this();
  DeviceWebQueries::shared()->getKinexaNickname(unitID, *oauth,
                                                [weak, unitID](const QString& name, const std::optional<Error>& error) {
                                                  auto self = weak.lock();
                                                  if (self && !error && !name.isEmpty())
                                                    self->settings().setFriendlyName(name, unitID);
                                                });
}

void DeviceServerInfo::refreshNicknames() {
  for (const XMLDevicePtr& record : mManager.getAllDevices()) checkServerForNickname(record);
}

void DeviceServerInfo::getNetworkDeviceInfosFromServer(quint32 unitID, const QList<quint32>& networkUnitIds) {
  auto self = mManager.shared_from_this();
  platform::dispatchGlobal([self, unitID, networkUnitIds] {
    struct Group {
      std::mutex mutex;
      std::condition_variable done;
      int pending = 0;
    };
    auto group = std::make_shared<Group>();
    auto results = std::make_shared<QList<NetworkDeviceInfo>>();
    for (const quint32 id : networkUnitIds) {
      {
        std::lock_guard lock(self->serverInfo().mNetworkCacheMutex);
        const auto cached = self->serverInfo().mNetworkDeviceInfoCache.constFind(id);
        if (cached != self->serverInfo().mNetworkDeviceInfoCache.constEnd()) {
          results->append(*cached);
          continue;
        }
      }
      {
        std::lock_guard lock(group->mutex);
        ++group->pending;
      }
      performTypedRequest(
          std::make_shared<GetDeviceInfoDelegate>(id),
          [self, id, group, results](const std::optional<QVariantMap>& result, const std::optional<Error>& error) {
            if (error) {
              DLOG_WARN("Could not download network device info for [{}]: {}", id, *error);
            } else if (result) {
              const QVariantMap& answer = *result;
              logDeviceInfo(answer);
              const QString model = answer.value(kDeviceInfoModel).toString();
              const QUrl url = answer.value(kDeviceInfoImageURL).toUrl();
              if (!model.isEmpty() && !url.isEmpty()) {
                const auto image = DeviceImageDownload::fetch(url);
                const NetworkDeviceInfo info(id, model, image ? image->data : QByteArray());
                std::lock_guard lock(self->serverInfo().mNetworkCacheMutex);
                results->append(info);
                self->serverInfo().mNetworkDeviceInfoCache.insert(id, info);
              }
            }
            std::lock_guard lock(group->mutex);
            --group->pending;
            group->done.notify_all();
          },
          true);
    }
    {
      // The answers' handlers may be queued on the shared pool behind this block.
      const platform::PoolWait poolWait;
      std::unique_lock lock(group->mutex);
      group->done.wait(lock, [&] { return group->pending == 0; });
    }
    QList<NetworkDeviceInfo> answer;
    {
      std::lock_guard lock(self->serverInfo().mNetworkCacheMutex);
      answer = *results;
    }
    self->events().onGetNetworkDeviceInfosFromServerComplete(unitID, answer);
  });
}

#include "service/pellamService/updates/check/UpdateCheck.h"

#include "core/Shared/Query/ServerRequest.h"
#include "core/util/LocaleHelper.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/updates/map/MapQueries.h"
#include "service/pellamService/updates/schedule/UpdateClock.h"

#include <utility>

namespace {

// Held in the pending kinds while the check sends its queries, so answers that come at once
// cannot finish it before every part has started.
constexpr quint64 kStartingBit = quint64(1) << 63;
constexpr quint32 kPurchasableMapType = 4;

quint64 sizeOfFirmware(const QList<FirmwareUpdate>& updates) {
  quint64 size = 0;
  for (const FirmwareUpdate& update : updates) size += update.size();
  return size;
}

MutableLanguagePackUpdate& packFor(QHash<LanguagePackUpdateKey, MutableLanguagePackUpdate>& packs,
                                   const QString& locale) {
  const LanguagePackUpdateKey key(locale);
  auto it = packs.find(key);
  if (it == packs.end()) it = packs.insert(key, MutableLanguagePackUpdate(locale));
  return *it;
}

}  // namespace

std::shared_ptr<UpdateCheck> UpdateCheck::create(Options options, Environment environment) {
  return std::shared_ptr<UpdateCheck>(new UpdateCheck(std::move(options), std::move(environment)));
}

UpdateCheck::UpdateCheck(Options options, Environment environment)
    : mDevice(std::move(options.device)),
      mDeviceDescription(mDevice ? mDevice->dodozeDeviceXML() : QString()),
      mPreviousUpdates(std::move(options.previousUpdates)),
      mEnvironment(std::move(environment)),
      mUserInitiated(options.userInitiated),
      mMapUpdateURL(std::move(options.mapUpdateURL)),
      mDLCUpdatesURL(std::move(options.dlcUpdatesURL)),
      mLocale(std::move(options.locale)) {
  if (!mEnvironment.clock) mEnvironment.clock = UpdateClock::system();
  quint64 types = options.types & kUpdateCheckAllKinds;
  // Saved maps stand in for the map list only when the list is not asked for.
  if ((types & kUpdateCheckSavedMaps) && !(types & kUpdateCheckMaps) && options.partialMaps) {
    mPreloadedMapUpdates = std::move(options.partialMaps);
  } else {
    types &= ~kUpdateCheckSavedMaps;
  }
  mRequestedTypes = types;
  if (mDevice) DLOG_INFO("MapUpdateEx Flow: UpdateCheck init {}", mDevice->unitID());
  else DLOG_INFO("MapUpdateEx Flow: UpdateCheck init with no device");
}

quint32 UpdateCheck::unitID() const { return mDevice ? mDevice->unitID() : 0; }
QDateTime UpdateCheck::now() const { return mEnvironment.clock->now(); }

void UpdateCheck::start() {
  if (!platform::isMainThread()) {
    platform::dispatchMain([self = shared_from_this()] { self->start(); });
    return;
  }
  if (mExecuting || mFinished) return;
  if (mCancelled) {
    finish();
    return;
  }
  mExecuting = true;
  run();
}

void UpdateCheck::cancel() {
  if (!platform::isMainThread()) {
    platform::dispatchMain([self = shared_from_this()] { self->cancel(); });
    return;
  }
  mCancelled = true;
}

// ---- Starting

void UpdateCheck::run() {
  if (mRequestedTypes == 0) {
    updateComplete(0);
    return;
  }
  mPendingUpdateTypes = mRequestedTypes | kStartingBit;
  mLanguagePacks = copyPreviousLanguagePacks(mRequestedTypes, mPreviousUpdates);
  runMapPart();
  runFirmwarePart();
  runKinexaPart();
  runZantrioPart();
  // With maps asked for, content waits for the end of the map part.
  if (!(mRequestedTypes & kUpdateCheckMaps)) {
    if (mRequestedTypes & kUpdateCheckContent) checkDLCUpdates();
    else copyPreviousContent();
  }
  updateComplete(kStartingBit);
}

void UpdateCheck::copyPreviousMaps() {
  if (!mPreviousUpdates) return;
  mMapUpdates = mPreviousUpdates->mapUpdates();
  mMapReinstalls = mPreviousUpdates->mapReinstalls();
  mMapsForSale = mPreviousUpdates->mapsForSale();
  mUniversalMapUpdates = mPreviousUpdates->universalMapUpdates();
  mUniversalMapReinstalls = mPreviousUpdates->universalMapReinstalls();
  mComputerOnlyUpdates = mPreviousUpdates->computerOnlyUpdates();
  mComputerOnlyReinstalls = mPreviousUpdates->computerOnlyReinstalls();
  mComputerAndDeviceUpdates = mPreviousUpdates->computerAndDeviceUpdates();
}

void UpdateCheck::copyPreviousContent() {
  if (!mPreviousUpdates) return;
  mSafetyCameraUpdates = mPreviousUpdates->safetyCameraUpdates();
  mDLCUpdates = mPreviousUpdates->dlcUpdates();
}

void UpdateCheck::runMapPart() {
  auto self = shared_from_this();
  if ((mRequestedTypes & kUpdateCheckSavedMaps) && mPreloadedMapUpdates) {
    getNextMapUpdateDetails();
  } else if ((mRequestedTypes & kUpdateCheckMaps) && mMapUpdateURL) {
    send(std::make_shared<GetThirdPartyMapDelegate>(*mMapUpdateURL, mDevice),
         [self](const std::optional<MapUpdateEx>& update, const std::optional<Error>& error) {
           if (update) {
             self->mMapUpdates.insert(AnyUpdateKey(update->updateKey()), QVariant::fromValue(*update));
           } else {
             DLOG_ERROR("Error getting map updates: {}",
                        error ? error->localizedDescription() : QStringLiteral("(null)"));
           }
           self->updateComplete(kUpdateCheckMaps);
         });
  } else if ((mRequestedTypes & kUpdateCheckMaps) && mDevice) {
    send(std::make_shared<GetSubscriptionInfoDelegate>(mDevice), [self](const std::optional<VireloSubscription>& record,
                                                                        const std::optional<Error>&) {
      if (record) self->mMapSubscriptionExpirationDate = record->expirationDate();
      self->send(
          std::make_shared<GetMapUpdatesDelegate>(self->mDevice, self->mUserInitiated),
          [self](const std::optional<MapUpdateResponse>& response, const std::optional<Error>& error) {
            if (!response || error) {
              DLOG_ERROR("Error getting map updates for [{}]: {}", self->unitID(),
                         error ? error->localizedDescription() : QStringLiteral("(null)"));
              self->mMapError = error;
              self->updateComplete(kUpdateCheckMaps);
              return;
            }
            self->mPreloadedMapUpdates = *response;
            for (const GeneralMapUpdateInfo& info : response->mapUpdates().value_or(QList<GeneralMapUpdateInfo>{})) {
              DLOG_INFO("UpdateCheck - MapUpdateInfo {{ DisplayName: {} DisplayVersion: {} PartNumber: {} }}",
                        info.displayName(), info.displayVersion(), info.partNumber());
            }
            self->getNextMapUpdateDetails();
          });
    });
  } else {
    if (!(mRequestedTypes & kUpdateCheckUniversalMaps)) copyPreviousMaps();
    // Maps asked for a check without a device: nothing to ask, the part ends at once.
    if (const quint64 maps = mRequestedTypes & (kUpdateCheckMaps | kUpdateCheckSavedMaps)) updateComplete(maps);
  }
  // Universal maps have a part of their own; a check that asks for them never waits for ever
  // because another map case ran first.
  if (mRequestedTypes & kUpdateCheckUniversalMaps) runUniversalMaps();
}

void UpdateCheck::runUniversalMaps() {
  auto self = shared_from_this();
  mEnvironment.sources.universalMaps->checkUniversalMaps(mDevice, mEnvironment.countryCode,
                                                         [self](const UniversalMapSource::Answer& answer) {
                                                           self->mUniversalMapUpdates = answer.updates;
                                                           self->mUniversalMapReinstalls = answer.reinstalls;
                                                           self->updateComplete(kUpdateCheckUniversalMaps);
                                                         });
}

void UpdateCheck::runFirmwarePart() {
  if (!(mRequestedTypes & kUpdateCheckFirmware) || !mDevice) {
    const UpdateGroup previous = mPreviousUpdates.value_or(UpdateGroup());
    mRecommendedFirmware = previous.recommendedFirmware();
    mOptionalFirmware = previous.optionalFirmware();
    mSoftwareReinstalls = previous.softwareReinstalls();
    mSoundFiles = previous.soundFiles();
    // Asked for without a device: nothing to ask, the part ends here.
    if (mRequestedTypes & kUpdateCheckFirmware) updateComplete(kUpdateCheckFirmware);
    return;
  }
  const auto capabilities = mDevice->capabilities();
  const qint32 segment = capabilities ? capabilities->marketSegment() : 0;
  const bool otherRoute = (capabilities && capabilities->supportsAutoOemUpdates()) || mDevice->isDodozeMode();
  if (otherRoute && segment != 29 && segment != 22) {
    // The device gets its software another way: no software dictionaries at all.
    mRecommendedFirmware.reset();
    mOptionalFirmware.reset();
    mSoftwareReinstalls.reset();
    mSoundFiles.reset();
    mLanguagePacks.reset();
    updateComplete(kUpdateCheckFirmware);
    return;
  }
  mRecommendedFirmware.emplace();
  mOptionalFirmware.emplace();
  mSoftwareReinstalls.emplace();
  mSoundFiles.emplace();
  auto self = shared_from_this();
  send(std::make_shared<GetFirmwareUpdatesDelegate>(mDevice),
       [self](const std::optional<FirmwareUpdatesByKey>& updates, const std::optional<Error>& error) {
         if (error) {
           DLOG_ERROR("Error getting firmware updates for [{}]: {}", self->unitID(), error->localizedDescription());
           self->mFirmwareError = error;
         } else {
           SortedFirmware sorted;
           if (self->mLanguagePacks) sorted.languagePacks = *self->mLanguagePacks;
           if (updates) sortFirmwareUpdates(*updates, sorted);
           self->mSoundFiles = sorted.soundFiles;
           self->mSoftwareReinstalls = sorted.softwareReinstalls;
           self->mRecommendedFirmware = sorted.recommendedFirmware;
           self->mOptionalFirmware = sorted.optionalFirmware;
           self->mLanguagePacks = sorted.languagePacks;
           if (auto manager = self->deviceManager())
             manager->settings().setLastFirmwareUpdateCheck(self->now(), self->unitID());
         }
         self->updateComplete(kUpdateCheckFirmware);
       });
}

void UpdateCheck::runKinexaPart() {
  if (!(mRequestedTypes & kUpdateCheckKinexaQueue) || !mDevice) {
    if (mPreviousUpdates) mKinexaQueue = mPreviousUpdates->kinexaQueue();
    if (mRequestedTypes & kUpdateCheckKinexaQueue) updateComplete(kUpdateCheckKinexaQueue);
    return;
  }
  auto self = shared_from_this();
  mEnvironment.sources.kinexaQueue->checkQueue(
      mDevice, [self](const UpdateGroup::SyncUpdatesByKey& queue, const std::optional<Error>& error) {
        if (error) {
          DLOG_ERROR("Failed to retrieve sync queue for {}", self->unitID());
          DLOG_ERROR("Error: {}", error->localizedDescription());
          self->mKinexaError = error;
        } else {
          self->mKinexaQueue = queue;
        }
        self->updateComplete(kUpdateCheckKinexaQueue);
      });
}

void UpdateCheck::runZantrioPart() {
  if (!(mRequestedTypes & kUpdateCheckZantrioApps) || !mDevice) {
    if (mPreviousUpdates) mZantrioAppUpdates = mPreviousUpdates->zantrioAppUpdates();
    if (mRequestedTypes & kUpdateCheckZantrioApps) updateComplete(kUpdateCheckZantrioApps);
    return;
  }
  auto self = shared_from_this();
  mEnvironment.sources.zantrioApps->checkAppUpdates(
      mDevice, [self](const std::optional<UpdateGroup::ObjectsByKey>& updates, const std::optional<Error>& error) {
        if (error) {
          DLOG_ERROR("Error checking for Zantrio App updates: {}", error->localizedDescription());
          self->mZantrioAppsError = error;
        } else if (updates) {
          self->mZantrioAppUpdates = *updates;
        } else if (self->mPreviousUpdates) {
          self->mZantrioAppUpdates = self->mPreviousUpdates->zantrioAppUpdates();
        }
        self->updateComplete(kUpdateCheckZantrioApps);
      });
}

void UpdateCheck::checkDLCUpdates() {
  if (!mDevice && !mDLCUpdatesURL) {
    DLOG_WARN("There is no device or DLC url for checking DLC updates");
    // Nothing is asked, so the part ends here rather than keeping the check open for ever.
    updateComplete(kUpdateCheckContent);
    return;
  }
  auto self = shared_from_this();
  mEnvironment.sources.content->checkContentUpdates(
      mDevice, mDLCUpdatesURL, mLocale,
      [self](const std::optional<ContentUpdateSource::Answer>& answer, const std::optional<Error>& error) {
        if (!answer) {
          DLOG_ERROR("Error checking for DLC updates: {}",
                     error ? error->localizedDescription() : QStringLiteral("(null)"));
          self->mDLCError = error;
        } else {
          self->mDLCError.reset();
          self->mSafetyCameraUpdates.insert(answer->safetyCameraUpdates);
          self->mDLCUpdates.insert(answer->dlcUpdates);
        }
        self->updateComplete(kUpdateCheckContent);
      });
}

// ---- Maps

void UpdateCheck::getNextMapUpdateDetails() {
  const QList<GeneralMapUpdateInfo> maps =
      mPreloadedMapUpdates ? mPreloadedMapUpdates->mapUpdates().value_or(QList<GeneralMapUpdateInfo>{})
                           : QList<GeneralMapUpdateInfo>{};
  const QList<PurchasableMap> products =
      mPreloadedMapUpdates ? mPreloadedMapUpdates->purchasableProducts().value_or(QList<PurchasableMap>{})
                           : QList<PurchasableMap>{};
  const auto capabilities = mDevice ? mDevice->capabilities() : std::nullopt;
  const bool optionalMaps = capabilities && mDevice && capabilities->supportsOptionalMaps(*mDevice);
  for (;;) {
    if (!mCancelled && mCurrentMapToDownload < maps.size() && !optionalMaps) {
      const GeneralMapUpdateInfo& info = maps.at(mCurrentMapToDownload++);
      if (info.updateType() == kPurchasableMapType || info.partNumber().isEmpty()) continue;
      auto self = shared_from_this();
      send(std::make_shared<GetMapDownloadDetailsDelegate>(mDevice, info),
           [self](const std::optional<MapUpdateEx>& update, const std::optional<Error>& error) {
             self->mapDetailsAnswered(update, error);
           });
      return;
    }
    if (!mCancelled && mCurrentMapToBuy < products.size()) {
      mMapsForSale.append(products.at(mCurrentMapToBuy++));
      continue;
    }
    updateComplete(mRequestedTypes & (kUpdateCheckMaps | kUpdateCheckSavedMaps));
    return;
  }
}

void UpdateCheck::mapDetailsAnswered(const std::optional<MapUpdateEx>& update, const std::optional<Error>& error) {
  if (error) {
    DLOG_ERROR("Error getting map update details for [{}]: {}", unitID(), error->localizedDescription());
    mMapError = error;
    // The remaining maps are not asked for.
    updateComplete(kUpdateCheckMaps | kUpdateCheckSavedMaps);
    return;
  }
  if (update) {
    findLanguageFilesInMapUpdate(*update);
    const AnyUpdateKey key(update->updateKey());
    if (!update->contents().isEmpty()) {
      if (!update->isReinstall() && !update->canChangeRegion()) mMapUpdates.insert(key, QVariant::fromValue(*update));
      else mMapReinstalls.insert(key, QVariant::fromValue(*update));
    }
    const auto computer = update->computerUpdateEx();
    if (computer && computer->manifestURL()) {
      const AnyUpdateKey computerKey(computer->updateKey());
      const QVariant value = QVariant::fromValue(*computer);
      if (update->contents().isEmpty()) {
        if (update->isReinstall()) mComputerOnlyReinstalls.insert(computerKey, value);
        else mComputerOnlyUpdates.insert(computerKey, value);
      } else {
        mComputerAndDeviceUpdates.insert(computerKey, value);
      }
    }
  }
  getNextMapUpdateDetails();
}

void UpdateCheck::findLanguageFilesInMapUpdate(const MapUpdateEx& update) {
  if (!update.isReinstall()) return;
  const auto recommended = update.recommendedContentEx();
  if (!recommended) return;
  const auto shared = std::make_shared<const MapUpdateEx>(update);
  for (const auto& item : recommended->additionalContentEx()) {
    if (!item || item->locale().isEmpty()) continue;
    const auto locale = LocaleHelper::normalizeLocale(item->locale());
    if (!locale) continue;
    if (!mLanguagePacks) mLanguagePacks.emplace();
    packFor(*mLanguagePacks, *locale).addMapUpdateAdditionalContent(*item, shared);
  }
}

// ---- Firmware and language packs

void UpdateCheck::sortFirmwareUpdates(const FirmwareUpdatesByKey& answer, SortedFirmware& into) {
  for (const MutableFirmwareUpdate& update : answer) {
    const FirmwareUpdateKey& key = update.updateKey();
    if (update.dataType() == QLatin1String(kHuntingAudioDataType)) {
      into.soundFiles.insert(key, update);
    } else if (update.isReinstall()) {
      into.softwareReinstalls.insert(key, update);
    } else if (update.isRecommended()) {
      into.recommendedFirmware.insert(key, update);
    } else if (update.locale().isEmpty()) {
      into.optionalFirmware.insert(key, update);
    } else if (const auto locale = LocaleHelper::normalizeLocale(update.locale())) {
      packFor(into.languagePacks, *locale).addFirmwareUpdate(update);
    }
  }
}

QHash<LanguagePackUpdateKey, MutableLanguagePackUpdate> UpdateCheck::copyPreviousLanguagePacks(
    quint64 requestedTypes, const std::optional<UpdateGroup>& previous) {
  QHash<LanguagePackUpdateKey, MutableLanguagePackUpdate> packs;
  const bool maps = requestedTypes & kUpdateCheckMaps;
  const bool firmware = requestedTypes & kUpdateCheckFirmware;
  if ((maps && firmware) || !previous) return packs;
  for (const LanguagePackUpdate& old : previous->languagePacks()) {
    MutableLanguagePackUpdate pack(old.localeCode());
    if (!maps && !old.mapUpdates().isEmpty()) {
      // The map part of the pack stays as it was.
      pack.setMapUpdates(old.mapUpdates());
      pack.setLanguagePackSize(pack.languagePackSize() + old.languagePackSize() -
                               sizeOfFirmware(old.firmwareUpdates()));
      pack.setEulaUrls(pack.eulaUrls() | old.eulaUrls());
      pack.setHasASRContent(old.hasASRContent());
    }
    if (!firmware) {
      for (const FirmwareUpdate& update : old.firmwareUpdates()) pack.addFirmwareUpdate(update);
    }
    if (!pack.mapUpdates().isEmpty() || !pack.firmwareUpdates().isEmpty()) packs.insert(pack.updateKey(), pack);
  }
  return packs;
}

double UpdateCheck::timeIntervalFrom(qint64 value, qint32 scale) {
  switch (scale) {
    case 0: return double(value * 86400);
    case 1: return double(value * 3600);
    case 2: return double(value * 60);
    case 4: return double(value / 1000);
    case 5: return double(value / 10000 / 1000);
    default: return double(value);
  }
}

// ---- Ending

void UpdateCheck::updateComplete(quint64 types) {
  mPendingUpdateTypes &= ~types;
  if ((types & kUpdateCheckMaps) && (mRequestedTypes & kUpdateCheckMaps)) {
    // The end of the map part: content runs now.
    if (mPendingUpdateTypes & kUpdateCheckContent) checkDLCUpdates();
    else copyPreviousContent();
  }
  if (mPendingUpdateTypes != 0 || mFinished) return;
  if (mCancelled) {
    finish();
    return;
  }
  for (const auto* error : {&mMapError, &mFirmwareError, &mKinexaError, &mZantrioAppsError, &mDLCError}) {
    if (*error) {
      mError = *error;
      break;
    }
  }
  if (!mError) {
    if (mRequestedTypes & kUpdateCheckMaps) storeMapCheckSettings();
    mResult = buildResult();
  }
  finish();
}

void UpdateCheck::storeMapCheckSettings() {
  auto manager = deviceManager();
  if (!manager) return;
  const quint32 unit = unitID();
  manager->settings().setLastMapUpdateCheck(now(), unit);
  if (!mPreloadedMapUpdates || !mPreloadedMapUpdates->hasAutoCheckSettings()) return;
  if (const auto days = mPreloadedMapUpdates->minimumDaysBetweenChecks()) {
    manager->settings().setMapCheckTimeInterval(timeIntervalFrom(*days, 0), unit);
  }
  if (const auto until = mPreloadedMapUpdates->disableChecksUntil())
    manager->settings().setDontCheckBeforeDate(*until, unit);
  manager->settings().setMapAutoCheckAllowed(mPreloadedMapUpdates->isAutoCheckEnabled(), unit);
}

MutableUpdateGroup UpdateCheck::buildResult() const {
  if (mDevice) DLOG_INFO("MapUpdateEx Flow: UpdateCheck mutableCopy {}", mDevice->unitID());
  else DLOG_INFO("MapUpdateEx Flow: UpdateCheck mutableCopy for no device");
  MutableUpdateGroup group;
  group.setMapUpdates(mMapUpdates);
  group.setMapReinstalls(mMapReinstalls);
  group.setMapsForSale(mMapsForSale);
  group.setMapExpirationDate(mMapSubscriptionExpirationDate.value_or(QDateTime()));
  group.setComputerOnlyUpdates(mComputerOnlyUpdates);
  group.setComputerOnlyReinstalls(mComputerOnlyReinstalls);
  group.setComputerAndDeviceUpdates(mComputerAndDeviceUpdates);
  group.setRecommendedFirmware(mRecommendedFirmware.value_or(UpdateGroup::FirmwareByKey{}));
  group.setOptionalFirmware(mOptionalFirmware.value_or(UpdateGroup::FirmwareByKey{}));
  group.setSoftwareReinstalls(mSoftwareReinstalls.value_or(UpdateGroup::FirmwareByKey{}));
  group.setSoundFiles(mSoundFiles.value_or(UpdateGroup::FirmwareByKey{}));
  UpdateGroup::LanguagePacksByKey packs;
  if (mLanguagePacks) {
    for (auto it = mLanguagePacks->cbegin(); it != mLanguagePacks->cend(); ++it) packs.insert(it.key(), it.value());
  }
  group.setLanguagePacks(packs);
  const UpdateGroup previous = mPreviousUpdates.value_or(UpdateGroup());
  group.setMapCheckDate((mRequestedTypes & kUpdateCheckMaps) ? now() : previous.mapCheckDate());
  group.setFirmwareCheckDate((mRequestedTypes & kUpdateCheckFirmware) ? now() : previous.firmwareCheckDate());
  group.setDeviceId(unitID());
  group.setPartialMaps((mRequestedTypes & kUpdateCheckSavedMaps) != 0);
  group.setKinexaQueue(mKinexaQueue);
  group.setZantrioAppUpdates(mZantrioAppUpdates);
  group.setSafetyCameraUpdates(mSafetyCameraUpdates);
  group.setDlcUpdates(mDLCUpdates);
  group.setUniversalMapUpdates(mUniversalMapUpdates);
  group.setUniversalMapReinstalls(mUniversalMapReinstalls);
  return group;
}

void UpdateCheck::finish() {
  mExecuting = false;
  mFinished = true;
  mRequests.clear();
  if (auto completion = std::exchange(mCompletion, nullptr)) completion();
}

#pragma once
// One update check of one device. For each kind it was asked for it runs that kind's queries,
// all sent at once on the main thread, sorts their answers into one MutableUpdateGroup and
// carries every other kind over from the device's previous group. When every kind has answered
// it holds either the new group (`updates`) or, when any kind failed, the first error in the
// order maps, firmware, fitness queue, watch apps, content (`error`), and is finished. Along
// the way it stores the device's last firmware and map check dates and the server's map
// autocheck settings with the device manager.
//
// A cancelled check sends no further map-details queries and finishes, with neither result nor
// error, once its pending parts have answered. The same class serves third-party checks, which
// get a map update URL and a content URL from a web-install manifest.

#include "core/Shared/Query/ServerRequest.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "platform/Error.h"
#include "service/pellamService/updates/check/GetFirmwareUpdatesDelegate.h"
#include "service/pellamService/updates/check/UpdateCheckKinds.h"
#include "service/pellamService/updates/check/UpdateSources.h"
#include "service/pellamService/updates/map/MapUpdateEx.h"

#include <QHash>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class DeviceManager;
class ServerRequest;
class UpdateClock;
class XMLDevice;

class UpdateCheck : public std::enable_shared_from_this<UpdateCheck> {
 public:
  struct Environment {
    UpdateSources sources;
    // Where the check dates and autocheck settings go; none: they are not stored.
    std::weak_ptr<DeviceManager> deviceManager;
    std::shared_ptr<UpdateClock> clock;
    // The user's geolocation country code, for the universal map filters.
    QString countryCode;
  };

  struct Options {
    std::shared_ptr<XMLDevice> device;
    quint64 types = 0;
    std::optional<UpdateGroup> previousUpdates;
    // The device's saved map list (kind 4).
    std::optional<MapUpdateResponse> partialMaps;
    bool userInitiated = false;
    std::optional<QUrl> mapUpdateURL;
    std::optional<QUrl> dlcUpdatesURL;
    QString locale;
  };

  static std::shared_ptr<UpdateCheck> create(Options options, Environment environment);

  // Starts on the main thread (posted there from any other thread).
  void start();
  void cancel();
  bool isCancelled() const { return mCancelled; }
  bool isExecuting() const { return mExecuting; }
  bool isFinished() const { return mFinished; }
  // Called once on the main thread when the check has finished (also when cancelled).
  void setCompletionBlock(std::function<void()> block) { mCompletion = std::move(block); }

  const std::shared_ptr<XMLDevice>& device() const { return mDevice; }
  quint32 unitID() const;
  // The device's description as the check was made for it: its queries ask with this one, so a
  // device read again since (other software, other files) needs a check of its own.
  const QString& deviceDescription() const { return mDeviceDescription; }
  // The result: none until a successful finish.
  const std::optional<MutableUpdateGroup>& updates() const { return mResult; }
  const std::optional<Error>& error() const { return mError; }
  quint64 requestedTypes() const { return mRequestedTypes; }
  bool userInitiated() const { return mUserInitiated; }
  const std::optional<QUrl>& mapUpdateURL() const { return mMapUpdateURL; }
  const std::optional<QUrl>& dlcUpdatesURL() const { return mDLCUpdatesURL; }
  const QString& locale() const { return mLocale; }

  // The firmware of one software answer sorted into sound files, reinstalls, recommended and
  // optional software, and language packs (by normalised locale; unknown locales are dropped).
  struct SortedFirmware {
    UpdateGroup::FirmwareByKey soundFiles;
    UpdateGroup::FirmwareByKey softwareReinstalls;
    UpdateGroup::FirmwareByKey recommendedFirmware;
    UpdateGroup::FirmwareByKey optionalFirmware;
    QHash<LanguagePackUpdateKey, MutableLanguagePackUpdate> languagePacks;
  };
  static void sortFirmwareUpdates(const FirmwareUpdatesByKey& answer, SortedFirmware& into);
  // The language packs of a new check: what the previous group's packs keep of the kinds the
  // check does not ask for.
  static QHash<LanguagePackUpdateKey, MutableLanguagePackUpdate> copyPreviousLanguagePacks(
      quint64 requestedTypes, const std::optional<UpdateGroup>& previous);
  // A server time span in seconds: scale 0 days, 1 hours, 2 minutes, 4 milliseconds, 5 ticks of
  // 100 ns, any other seconds; divisions truncate toward zero.
  static double timeIntervalFrom(qint64 value, qint32 scale);

 private:
  UpdateCheck(Options options, Environment environment);
  void run();
  void runMapPart();
  void runUniversalMaps();
  void runFirmwarePart();
  void runKinexaPart();
  void runZantrioPart();
  void checkDLCUpdates();
  void getNextMapUpdateDetails();
  void mapDetailsAnswered(const std::optional<MapUpdateEx>& update, const std::optional<Error>& error);
  void findLanguageFilesInMapUpdate(const MapUpdateEx& update);
  void updateComplete(quint64 types);
  void copyPreviousMaps();
  void copyPreviousContent();
  void storeMapCheckSettings();
  MutableUpdateGroup buildResult() const;
  void finish();
  // Sends a query of the check on the main thread; the request is kept until the check ends.
  template <class Delegate>
  std::shared_ptr<ServerRequest> send(std::shared_ptr<Delegate> delegate,
                                      TypedRequestBlock<typename Delegate::Result> block) {
    auto request = ServerRequest::create(std::move(delegate));
    mRequests.append(request);
    performUnpackedRequest<typename Delegate::Result>(*request, std::move(block), false);
    return request;
  }
  std::shared_ptr<DeviceManager> deviceManager() const { return mEnvironment.deviceManager.lock(); }
  QDateTime now() const;

  std::shared_ptr<XMLDevice> mDevice;
  QString mDeviceDescription;
  std::optional<UpdateGroup> mPreviousUpdates;
  Environment mEnvironment;
  quint64 mRequestedTypes = 0;
  bool mUserInitiated = false;
  std::optional<QUrl> mMapUpdateURL;
  std::optional<QUrl> mDLCUpdatesURL;
  QString mLocale;

  std::optional<MutableUpdateGroup> mResult;
  std::optional<Error> mError;
  quint64 mPendingUpdateTypes = 0;
  std::optional<MapUpdateResponse> mPreloadedMapUpdates;
  std::optional<QDateTime> mMapSubscriptionExpirationDate;
  qint32 mCurrentMapToDownload = 0;
  qint32 mCurrentMapToBuy = 0;

  UpdateGroup::ObjectsByKey mMapUpdates, mMapReinstalls, mComputerOnlyUpdates, mComputerOnlyReinstalls,
      mComputerAndDeviceUpdates, mZantrioAppUpdates, mSafetyCameraUpdates, mDLCUpdates;
  // Firmware dictionaries are absent when the device gets its software another way.
  std::optional<UpdateGroup::FirmwareByKey> mRecommendedFirmware, mOptionalFirmware, mSoftwareReinstalls, mSoundFiles;
  std::optional<QHash<LanguagePackUpdateKey, MutableLanguagePackUpdate>> mLanguagePacks;
  UpdateGroup::SyncUpdatesByKey mKinexaQueue;
  QList<PurchasableMap> mMapsForSale;
  QList<UniversalMap> mUniversalMapUpdates, mUniversalMapReinstalls;
  std::optional<Error> mMapError, mFirmwareError, mKinexaError, mZantrioAppsError, mDLCError;

  bool mCancelled = false;
  bool mExecuting = false;
  bool mFinished = false;
  std::function<void()> mCompletion;
  QList<std::shared_ptr<ServerRequest>> mRequests;
};

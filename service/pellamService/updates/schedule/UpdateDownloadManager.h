#pragma once
// Downloads, while no user-interface program is connected and the user's schedule allows, the
// map updates and recommended firmware that the update checks found for every known device, so
// they already lie in the download caches when the user comes to install them. It wakes every
// hour (the next full hour plus 30 s, then every 3,600 s), downloads one update at a time,
// tries a failed one once more at once, never downloads one update key twice while the service
// runs, and tells its delegate after each finished download.
//
// The downloads are download-only operations made by a factory. State, queue, indices and the
// current operation belong to the main thread; an operation's end is posted there.

#include "core/updates/UpdateGroup.h"
#include "core/updates/UpdateKey.h"
#include "platform/Error.h"
#include "platform/Expected.h"
#include "service/pellamService/updates/schedule/DownloadSchedule.h"

#include <QList>
#include <QSet>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class CheckUpdatesScheduler;
class DeviceManager;
class UpdateClock;
class UpdateTimer;
class XMLDevice;

// One download-only operation.
class BackgroundDownload {
 public:
  virtual ~BackgroundDownload() = default;
  // `done` is called once, on any thread, unless the download was cancelled first.
  virtual void start(std::function<void(bool succeeded, const std::optional<Error>& error)> done) = 0;
  virtual void cancel() = 0;
};

// Makes the download-only operation of an update (a map update of type 2 or a firmware update
// of type 1). This one makes none: "not available" until the install features supply theirs.
class BackgroundDownloadFactory {
 public:
  virtual ~BackgroundDownloadFactory() = default;
  // The download; null when there is none, with the reason in `error` when it cannot be made.
  virtual std::shared_ptr<BackgroundDownload> downloadForUpdate(const std::shared_ptr<XMLDevice>& device,
                                                                const AnyUpdateKey& key, const QVariant& update,
                                                                Error* error = nullptr);
};

class UpdateDownloadManagerDelegate {
 public:
  virtual ~UpdateDownloadManagerDelegate() = default;
  virtual void updateDownloadCompleteForDevice(quint32 unitID) = 0;
};

inline constexpr qint64 kBackgroundDownloadInterval = 3600;

class UpdateDownloadManager : public std::enable_shared_from_this<UpdateDownloadManager> {
 public:
  enum State { kIdle = 0, kRunning = 1 };

  struct Options {
    // Every device the device manager knows, connected or not, in its order.
    std::function<QList<std::shared_ptr<XMLDevice>>()> devices;
    // A device's filtered update group as the scheduler answers it (none while checking).
    std::function<std::optional<UpdateGroup>(quint32 unitID)> updatesForDevice;
    std::shared_ptr<UpdateClock> clock;
    std::shared_ptr<BackgroundDownloadFactory> factory;
    // Whether a user-interface program is connected; none: never.
    std::function<bool()> isClientConnected;
    // The user's schedule; none: the user-interface program's settings.
    std::function<DownloadSchedule()> schedule;
  };

  // Idle, with the hourly timer armed.
  static std::shared_ptr<UpdateDownloadManager> create(Options options);
  // The devices and groups of a scheduler and its device manager.
  static Options optionsFor(const std::shared_ptr<CheckUpdatesScheduler>& scheduler,
                            const std::shared_ptr<DeviceManager>& deviceManager);
  ~UpdateDownloadManager();

  void setDelegate(std::weak_ptr<UpdateDownloadManagerDelegate> delegate) { mDelegate = std::move(delegate); }

  // The hourly step.
  void timerTick();
  // Fills the queue from every device's update group; true when it is not empty afterwards.
  bool loadUpdates();
  // Reads the schedule and resumes or stops; true when downloads may run now.
  bool checkUpdateSchedule();
  State state() const { return mState; }
  void stop();
  void resume();
  bool startUpdate();

  // For tests and diagnostics.
  qsizetype queuedEntries() const { return mUpdatesQueue.size(); }
  bool isCompleted(const AnyUpdateKey& key) const { return mUpdatesCompleted.contains(key); }
  int retryIndex() const { return mRetryIndex; }

 private:
  struct Update {
    AnyUpdateKey key;
    QVariant value;
  };
  struct Entry {
    std::shared_ptr<XMLDevice> device;
    QList<Update> updates;
  };

  explicit UpdateDownloadManager(Options options);
  void downloadEnded(const AnyUpdateKey& key, quint32 unitID, bool succeeded);
  bool advance();

  Options mOptions;
  QList<Entry> mUpdatesQueue;
  QSet<AnyUpdateKey> mUpdatesCompleted;
  State mState = kIdle;
  std::optional<Entry> mCurrentUpdate;
  int mCurrentUpdateIndex = 0;
  int mRetryIndex = 0;
  std::shared_ptr<BackgroundDownload> mCurrentOperation;
  std::unique_ptr<UpdateTimer> mScheduleTimer;
  std::weak_ptr<UpdateDownloadManagerDelegate> mDelegate;
};

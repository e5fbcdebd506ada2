#pragma once
// The upload cache pod: clears what the activity sync keeps for a device on this computer, the
// files waiting in its "PendingSyncUploads" folder and its records of completed uploads
// ("CompletedUploadsV2_<name>.plist", found anywhere in a file name), after the user confirms.
// Then it returns to the dashboard with a banner: success, nothing found (warning) or failure.
//
// Only regular files directly inside the device's folder and its pending folder are deleted; a
// link or a folder is left alone, so nothing outside the device's own folder can be reached.

#include "client/UI/Manage/DeviceTabParts.h"
#include "client/UI/Manage/Utilities/UtilityPod.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/device/ClientDevice.h"

#include <memory>

class QPushButton;

namespace upload_cache {

inline constexpr char kSyncUploadFolder[] = "PendingSyncUploads";
inline constexpr char kCompletedUploads[] = "CompletedUploadsV2_%@.plist";

// Whether a file name holds a record name of completed uploads (with at least one character
// in place of the placeholder).
bool isCompletedUploadsName(const QString& name);
// Whether the device folder holds cached uploads: its pending folder exists, or a record file.
bool hasUploadCacheFiles(const QString& deviceFolder);

struct ClearResult {
  bool deleted = false;  // at least one file was deleted
  bool failed = false;   // at least one deletion failed
};
ClearResult clear(const QString& deviceFolder);

}  // namespace upload_cache

class ClearUploadCacheViewController : public UtilityPod {
  Q_OBJECT

 public:
  explicit ClearUploadCacheViewController(DeviceTabParts parts, QWidget* parent = nullptr);

  QPushButton* clearButton() const { return mClearButton; }
  const PageNotificationPtr& banner() const { return mBanner; }
  void clearPressed();
  // Clears the upload history the user agreed to clear.
  void clear();

 private:
  DeviceTabParts mParts;
  PageNotificationPtr mBanner;
  QPushButton* mClearButton = nullptr;
};

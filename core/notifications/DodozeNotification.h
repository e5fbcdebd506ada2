#pragma once
// One message from the maker's web service to the user.

#include "core/device/DeviceRecords.h"
#include "ipc-coder/IPCCoder.h"

#include <optional>

class DodozeNotification {
 public:
  static constexpr char kClassName[] = "DodozeNotification";

  // Importance levels and subjects.
  static constexpr qint32 kLevelUnspecified = 0, kLevelInfo = 1, kLevelImportant = 2, kLevelCritical = 3;
  static constexpr qint32 kTypeUnspecified = 0, kTypeUnit = 1, kTypeApplication = 2, kTypeServer = 3,
                          kTypeMapRelease = 4;

  DodozeNotification() = default;

  QString title;
  QString message;
  std::optional<Hyperlink> link;
  qint32 level = kLevelUnspecified;
  qint32 type = kTypeUnspecified;
  quint32 unitId = 0;
  QString sdUniqueId;
  QString deviceModel;

  bool operator==(const DodozeNotification&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.title);
    c.codeString(s.message);
    c.codeOptionalRecord(s.link);
    c.codeString(s.deviceModel);
    c.codeInt(s.level);
    c.codeInt(s.type);
    c.codeUInt32(s.unitId);
    c.codeString(s.sdUniqueId);
  }
  CODED_RECORD_FROM_FIELDS(DodozeNotification)
};

#pragma once
// The map web service's display information of an updatable SD card: its unique card id and the
// name to show for it (one of the card queries, updates/sdcards/SdCardQueries.h).

#include "service/pellamService/updates/sdcards/SdCardQueries.h"

class GetSdCardDisplayInfoDelegate : public SdCardQuery<SdCardUpdateDisplayInfoResponse> {
 public:
  static constexpr char kPath[] = "/api/maps/sdcard/displayinfo";
  explicit GetSdCardDisplayInfoDelegate(std::optional<QByteArray> bytes) : SdCardQuery(kPath, std::move(bytes)) {}
};

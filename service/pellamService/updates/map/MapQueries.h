#pragma once
// The map queries of the update check, all JSON over POST (the JSON form of the map-update
// messages: keys named as the message fields):
//  - GetMapUpdatesDelegate: "Lorvan/ProtobufApi/MapUpdateService/GetPreloadedMapUpdates" with
//    the client, the device's basic description and whether the user asked; the answer is a
//    MapUpdateResponse.
//  - GetMapDownloadDetailsDelegate: "Lorvan/ProtobufApi/MapUpdateService/GetDownloadDetails"
//    with the client, the device's full description and one update's part number; the answer
//    is a MapUpdateEx.
//  - GetSubscriptionInfoDelegate: "Lorvan/ProtobufApi/UnitService/GetSubscriptionInfo"; the
//    answer's first active subscription as a VireloSubscription.
//  - GetThirdPartyMapDelegate: a web-install manifest's map endpoint, asked only when
//    ThirdPartyEndpoint allows it; the answer's "MapUpdateInfo" and "DownloadDetails" make one
//    MapUpdateEx.
// A body that is not JSON fails with the parser's error; an empty body gives nothing.

#include "core/Shared/Query/ServerRequest.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "service/pellamService/updates/map/MapUpdateEx.h"
#include "service/pellamService/updates/map/VireloSubscription.h"

#include <memory>
#include <optional>

class XMLDevice;

class GetMapUpdatesDelegate : public TypedServerRequestDelegate<MapUpdateResponse> {
 public:
  static constexpr const char kPath[] = "Lorvan/ProtobufApi/MapUpdateService/GetPreloadedMapUpdates";

  GetMapUpdatesDelegate(const std::shared_ptr<const XMLDevice>& device, bool userInvoked);
  GetMapUpdatesDelegate(UnitDescription device, bool userInvoked)
      : mDevice(std::move(device)), mUserInvoked(userInvoked) {}

  const UnitDescription& device() const { return mDevice; }
  bool userInvoked() const { return mUserInvoked; }

  std::optional<URLRequest> createRequest(Error* error) override;
  // A MapUpdateResponse.
  std::optional<MapUpdateResponse> translateBody(const QByteArray& data, Error* error) override;

 private:
  UnitDescription mDevice;
  bool mUserInvoked = false;
};

class GetMapDownloadDetailsDelegate : public TypedServerRequestDelegate<MapUpdateEx> {
 public:
  static constexpr const char kPath[] = "Lorvan/ProtobufApi/MapUpdateService/GetDownloadDetails";

  GetMapDownloadDetailsDelegate(const std::shared_ptr<const XMLDevice>& device, GeneralMapUpdateInfo mapInfo);
  GetMapDownloadDetailsDelegate(UnitDescription device, GeneralMapUpdateInfo mapInfo)
      : mDevice(std::move(device)), mMapInfo(std::move(mapInfo)) {}

  const UnitDescription& device() const { return mDevice; }
  const GeneralMapUpdateInfo& mapInfo() const { return mMapInfo; }

  std::optional<URLRequest> createRequest(Error* error) override;
  // A MapUpdateEx; nothing when the summary has no version or the answer no download hosts.
  std::optional<MapUpdateEx> translateBody(const QByteArray& data, Error* error) override;

 private:
  UnitDescription mDevice;
  GeneralMapUpdateInfo mMapInfo;
};

class GetSubscriptionInfoDelegate : public TypedServerRequestDelegate<VireloSubscription> {
 public:
  static constexpr const char kPath[] = "Lorvan/ProtobufApi/UnitService/GetSubscriptionInfo";

  explicit GetSubscriptionInfoDelegate(const std::shared_ptr<const XMLDevice>& device);
  explicit GetSubscriptionInfoDelegate(UnitDescription device) : mDevice(std::move(device)) {}

  const UnitDescription& device() const { return mDevice; }

  std::optional<URLRequest> createRequest(Error* error) override;
  // A VireloSubscription; nothing when the answer lists none.
  std::optional<VireloSubscription> translateBody(const QByteArray& data, Error* error) override;

 private:
  UnitDescription mDevice;
};

class GetThirdPartyMapDelegate : public TypedServerRequestDelegate<MapUpdateEx> {
 public:
  GetThirdPartyMapDelegate(QUrl url, const std::shared_ptr<const XMLDevice>& device);
  GetThirdPartyMapDelegate(QUrl url, UnitDescription device) : mURL(std::move(url)), mDevice(std::move(device)) {}

  const QUrl& URL() const { return mURL; }
  const UnitDescription& device() const { return mDevice; }

  // The manifest's address as it is, with the cache ignored; refused (VastelErrorDomain 1,
  // nothing sent) when ThirdPartyEndpoint does not allow it.
  std::optional<URLRequest> createRequest(Error* error) override;
  // A MapUpdateEx read without a device.
  std::optional<MapUpdateEx> translateBody(const QByteArray& data, Error* error) override;

 private:
  QUrl mURL;
  UnitDescription mDevice;
};

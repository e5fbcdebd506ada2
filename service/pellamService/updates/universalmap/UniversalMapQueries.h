#pragma once
// The two queries of the map-update service about a device's universal maps, JSON over POST
// with the device's description XML:
//  - GetUniversalMapsDelegate: "/api/maps/universal/update", the maps the device may update,
//    with a grouping mode (1 by default, 2 for grouped maps);
//  - GetUniversalMapReinstallsDelegate: "/api/maps/universal/reinstall", the maps it may
//    reinstall.
// The answer of both is a GetUpdatesResponse. An empty answer gives nothing (logged); one that is
// not JSON gives nothing with the parser's error. HTTP failures are the request layer's.
//
// UniversalMapQuerySource is the update check's source of universal maps: the updates without
// grouping (through the universal map helper), then the reinstalls, each through the check's filter. A failed query
// adds no maps.

#include "core/Shared/Query/ServerRequest.h"
#include "service/pellamService/updates/check/UpdateSources.h"

#include <QString>

class GetUniversalMapsDelegate : public TypedServerRequestDelegate<GetUpdatesResponse> {
 public:
  static constexpr char kPath[] = "/api/maps/universal/update";
  static constexpr quint32 kDefaultGroupingMode = 1;
  static constexpr quint32 kGroupedMapsMode = 2;

  explicit GetUniversalMapsDelegate(QString xmlString, quint32 mapGroupingMode = kDefaultGroupingMode)
      : mXmlString(std::move(xmlString)), mMapGroupingMode(mapGroupingMode) {}

  const QString& xmlString() const { return mXmlString; }
  quint32 mapGroupingMode() const { return mMapGroupingMode; }

  // {"dodozeDeviceXml": <xml>, "options": {"groupingMode": <mode>}}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<GetUpdatesResponse> translateBody(const QByteArray& data, Error* error) override;

 private:
  QString mXmlString;
  quint32 mMapGroupingMode;
};

class GetUniversalMapReinstallsDelegate : public TypedServerRequestDelegate<GetUpdatesResponse> {
 public:
  static constexpr char kPath[] = "/api/maps/universal/reinstall";

  explicit GetUniversalMapReinstallsDelegate(QString xmlString) : mXmlString(std::move(xmlString)) {}

  const QString& xmlString() const { return mXmlString; }

  // {"dodozeDeviceXml": <xml>}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<GetUpdatesResponse> translateBody(const QByteArray& data, Error* error) override;

 private:
  QString mXmlString;
};

class UniversalMapHelper;

class UniversalMapQuerySource : public UniversalMapSource {
 public:
  // `helper` null: the service's universal map helper.
  explicit UniversalMapQuerySource(std::shared_ptr<UniversalMapHelper> helper = nullptr) : mHelper(std::move(helper)) {}

  // Updates: installed maps (state 1) that are no reinstall; reinstalls: maps in any state but
  // 0; of each only those not restricted to the country.
  void checkUniversalMaps(const std::shared_ptr<const XMLDevice>& device, const QString& countryCode,
                          Block block) override;

 private:
  const std::shared_ptr<UniversalMapHelper> mHelper;
};

#pragma once
// The map web service's question for the regional-section offers of one unit ("POST
// api/maps/brindle/updates" with the client's and the unit's full information) and its answer:
// the map images grouped into one offer per product group (in the order the groups first
// appear), each offer with the answer's removal lists and download hosts, split into updates
// and reinstalls. A missing part of the answer is a VastelErrorDomain 217 error naming it.

#include "core/Shared/Query/ServerRequest.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/services/brindle/BrindleRecords.h"

#include <QSet>

class XMLDevice;

class BrindleUpdatesDelegate : public TypedServerRequestDelegate<BrindleUpdatesResponse> {
 public:
  static constexpr const char kPath[] = "api/maps/brindle/updates";

  BrindleUpdatesDelegate(quint32 unitId, UnitDescription device) : mUnitId(unitId), mDevice(std::move(device)) {}

  quint32 unitId() const { return mUnitId; }
  std::optional<URLRequest> createRequest(Error* error) override;
  // Nothing, without an error, for an empty body.
  std::optional<BrindleUpdatesResponse> translateBody(const QByteArray& data, Error* error) override;

  static std::optional<QList<BrindleMapSection>> parseMapSections(const QJsonObject& answer, Error* error = nullptr);
  static std::optional<QList<BrindleFileToRemove>> parseFilesToRemove(const QJsonObject& answer,
                                                                      Error* error = nullptr);
  static std::optional<QList<BrindlePurchasableUpdate>> parsePurchasableUpdates(const QJsonObject& answer,
                                                                                Error* error = nullptr);
  static QList<BrindleMapUpdate> parseUpdatesFromMapSections(const QList<BrindleMapSection>& sections,
                                                             const DownloadHosts& hosts,
                                                             const QList<BrindleFileToRemove>& filesToRemove);
  // The part numbers the files to remove name.
  static QStringList getPartNumbersToRemove(const QList<BrindleFileToRemove>& files);
  // The names of the files to remove that name no part number of `partNumbersToRemove`.
  static QStringList getFilesToRemove(const QList<BrindleFileToRemove>& files, const QStringList& partNumbersToRemove);

 private:
  quint32 mUnitId;
  UnitDescription mDevice;
};

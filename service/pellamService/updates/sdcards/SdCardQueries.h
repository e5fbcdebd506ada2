#pragma once
// The map web service's queries about one updatable map SD card, which it knows by the bytes of
// the card's file "DodozeDevice.bin", sent as standard base64 text:
//  - GetSdCardDisplayInfoDelegate (sdcards/): "/api/maps/sdcard/displayinfo", the card's unique
//    id and display name;
//  - GetSdCardReinstallsDelegate: "/api/maps/sdcard/reinstall", the maps it may install again;
//  - GetSdCardUpdateDelegate: "/api/maps/sdcard/update", its map updates, for the account of a
//    customer GUID when one is given.
// Each is a JSON POST ("Accept" and "Content-Type" "application/json") to its path on the host of
// the map-update service (a path of the base URL is replaced). A member whose value was not given
// is left out ("{}" without card bytes); card bytes of zero length give an empty text. The answer
// must parse as JSON (the parser's error otherwise); a top-level object is read into the model,
// any other top level gives the empty model. The queries log nothing: their bodies name the card
// and the customer.

#include "core/Shared/Query/ServerRequest.h"
#include "core/updates/sdcards/SdCardRecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <optional>

namespace sdcard_query {
// The request of a card query.
URLRequest request(const char* path, const std::optional<QByteArray>& sdCardData,
                   const std::optional<QString>& customerGuid);
// The top-level object of an answer (empty for another top level); nothing, with the parser's
// error, when the body is no JSON.
std::optional<QJsonObject> answerObject(const QByteArray& data, Error* error);
}  // namespace sdcard_query

// One query of the family: its path and answer model are all that differ.
template <typename Model>
class SdCardQuery : public TypedServerRequestDelegate<Model> {
 public:
  const std::optional<QByteArray>& sdCardData() const { return mSdCardData; }

  std::optional<URLRequest> createRequest(Error*) override {
    return sdcard_query::request(mPath, mSdCardData, mCustomerGuid);
  }
  std::optional<Model> translateBody(const QByteArray& data, Error* error) override {
    const auto object = sdcard_query::answerObject(data, error);
    if (!object) return std::nullopt;
    return Model::fromJson(*object);
  }

 protected:
  SdCardQuery(const char* path, std::optional<QByteArray> sdCardData, std::optional<QString> customerGuid = {})
      : mPath(path), mSdCardData(std::move(sdCardData)), mCustomerGuid(std::move(customerGuid)) {}
  const std::optional<QString>& guid() const { return mCustomerGuid; }

 private:
  const char* const mPath;
  const std::optional<QByteArray> mSdCardData;
  const std::optional<QString> mCustomerGuid;
};

class GetSdCardReinstallsDelegate : public SdCardQuery<SdCardUpdateResponse> {
 public:
  static constexpr char kPath[] = "/api/maps/sdcard/reinstall";
  explicit GetSdCardReinstallsDelegate(std::optional<QByteArray> sdCardData)
      : SdCardQuery(kPath, std::move(sdCardData)) {}
};

class GetSdCardUpdateDelegate : public SdCardQuery<SdCardUpdateResponse> {
 public:
  static constexpr char kPath[] = "/api/maps/sdcard/update";
  GetSdCardUpdateDelegate(std::optional<QByteArray> sdCardData, std::optional<QString> customerGuid)
      : SdCardQuery(kPath, std::move(sdCardData), std::move(customerGuid)) {}
  const std::optional<QString>& customerGuid() const { return guid(); }
};

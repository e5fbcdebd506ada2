#pragma once
// Links an updatable SD card to a customer's account: a POST of {"sdCardGuid", "customerGuid"}
// to "/api/maps/sdcard/register" on the map-update service. The request layer turns statuses
// other than 200 and 204 into errors; otherwise the result is the HTTP status (an int) and the
// body is not read. The body carries the customer's GUID and is never logged.

#include "core/Shared/Query/ServerRequest.h"

class RegisterSdCardDelegate : public TypedServerRequestDelegate<int> {
 public:
  static constexpr const char kPath[] = "/api/maps/sdcard/register";

  RegisterSdCardDelegate(QString sdCardGuid, QString customerGuid)
      : mSdCardGuid(std::move(sdCardGuid)), mCustomerGuid(std::move(customerGuid)) {}

  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<int> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                            Error* error) override;

 private:
  QString mSdCardGuid;
  QString mCustomerGuid;
};

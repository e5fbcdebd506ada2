// Feeds server answers to the request layer's status table and to the query objects'
// translations: the first byte picks the status, the rest is the body.

#include "core/Shared/Query/DeviceQueries.h"
#include "core/Shared/Query/GetCurrentCountryDelegate.h"
#include "core/consent/ConsentDelegates.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "platform/Log.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    dlog::setMask(0);
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  static const int kStatuses[] = {200, 204, 401, 403, 409, 555, 500, 200};
  HTTPURLResponse response;
  response.url = QUrl(QStringLiteral("https://ardley.dodoze.com/x"));
  response.statusCode = kStatuses[data[0] % 8];
  if (data[0] & 0x80) response.headerFields = {{"Date", "Tue, 15 Nov 1994 08:12:31 GMT"}};
  const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

  const ServicesOAuthInfo tokens;
  std::vector<std::unique_ptr<ServerRequestDelegate>> queries;
  queries.push_back(
      std::make_unique<GetConsentContentDelegate>(kConsentTypeKinexaUpload, data[0] & 1, QStringLiteral("en_US")));
  queries.push_back(std::make_unique<GetConsentContentDelegate>(kConsentTypeDataDeletion, 0, QStringLiteral("en_US")));
  queries.push_back(std::make_unique<GetConsentForAccountDelegate>(1u, kConsentTypeKinexaUpload));
  queries.push_back(std::make_unique<GetConsentForDeviceDelegate>(1u, kConsentTypeKinexaUpload, QStringLiteral("g")));
  queries.push_back(std::make_unique<GetDeviceInfoDelegate>(1u));
  queries.push_back(std::make_unique<RepairDeviceXmlDelegate>(QStringLiteral("<x/>")));
  queries.push_back(std::make_unique<ServicesTicketToTokenDelegate>(QStringLiteral("t")));
  queries.push_back(std::make_unique<ServicesAutoLoginDelegate>(QStringLiteral("t"), QStringLiteral("s")));
  queries.push_back(std::make_unique<DodozeCustomerDelegate>(tokens));
  queries.push_back(std::make_unique<MyDodozeDelegate>(tokens));
  queries.push_back(std::make_unique<ITTokenToJWTDelegate>(QStringLiteral("g"), tokens));
  queries.push_back(std::make_unique<GetWebTokenDelegate>(1u, OAuthInfo()));
  queries.push_back(std::make_unique<GetCurrentCountryDelegate>(QStringLiteral("US")));
  for (auto& query : queries) (void)ServerRequest::outcomeForResponse(*query, response, body);
  return 0;
}

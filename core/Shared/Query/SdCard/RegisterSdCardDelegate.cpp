#include "core/Shared/Query/SdCard/RegisterSdCardDelegate.h"

#include "core/Shared/Query/QueryHelpers.h"

std::optional<URLRequest> RegisterSdCardDelegate::createRequest(Error*) {
  return query::jsonPost(QString::fromLatin1(kPath), {{QStringLiteral("sdCardGuid"), mSdCardGuid},
                                                      {QStringLiteral("customerGuid"), mCustomerGuid}});
}

std::optional<int> RegisterSdCardDelegate::translateTypedResponse(const HTTPURLResponse& response, const QByteArray&,
                                                                  Error*) {
  return response.statusCode;
}

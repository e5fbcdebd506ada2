#include "service/pellamService/query/sync/DeviceXMLUploadDelegate.h"

#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

std::optional<URLRequest> DeviceXMLUploadDelegate::createRequest(Error* error) {
  Error readError;
  const auto info = OAuthUtil::sharedInstance().retrieveInfoForDevice(mUnitID, &readError);
  const QUrl url = query::resolve(QStringLiteral("device-service/softwareupdate/device"), ServerUtil::kinexaURL());
  auto request = query::signedRequest(url, info, mUnitID, "DeviceXMLUploadDelegate", error,
                                      info || readError.domain().isEmpty() ? nullptr : &readError);
  if (!request) return std::nullopt;
  request->setHttpMethod("POST");
  request->setValue(QByteArrayLiteral("application/xml"), QByteArrayLiteral("Content-Type"));
  // Signed before the body is in place: the signature covers the request without it.
  request->prepare();
  request->setHttpBody(mXML.toUtf8());
  return request;
}

std::optional<bool> DeviceXMLUploadDelegate::answer(const HTTPURLResponse&, const QByteArray&, Error*) {
  DLOG_INFO("DeviceXMLUploadDelegate Done");
  return std::nullopt;
}

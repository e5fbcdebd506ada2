#pragma once
// Whether a newer version of the application exists: POST
// "Lorvan/ProtobufApi/ApplicationService/GetApplicationUpdate" with a pretty-printed JSON body
// (application name, the user-initiated flag, the client description and the current
// version); the answer is a binary ApplicationUpdateResponse that becomes an AppUpdate.
// The request goes only to https (or plain http on loopback), and so does a download address
// of the answer.

#include "core/Shared/Query/AbstractProtoDelegate.h"
#include "service/pellamService/query/AppUpdate.h"

class AppUpdateDelegate : public TypedServerRequestDelegate<AppUpdate, AbstractProtoDelegate> {
 public:
  static constexpr const char kPath[] = "ApplicationService/GetApplicationUpdate";
  static constexpr const char kApplicationName[] = "ostrel-mac";

  explicit AppUpdateDelegate(bool isUserInteractive = false);

  bool isUserInteractive() const { return mIsUserInteractive; }

  // Nothing, with the error ("ServerRequest", kServerRequestNoRequestError), for a URL that is
  // neither https nor loopback.
  std::optional<URLRequest> createRequest(Error* error) override;
  // "Content-Type" "application/json" and the JSON body.
  void prepareRequest(URLRequest& request) override;
  // An AppUpdate; nothing when no usable update is offered; the error ("ServerRequest", 0)
  // when the body does not parse.
  std::optional<AppUpdate> translateBody(const QByteArray& data, Error* error) override;

  // The JSON body.
  QJsonObject requestBody() const;

 private:
  bool mIsUserInteractive = false;
};

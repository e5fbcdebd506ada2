#pragma once
// The sync event report: POST "Lorvan/ProtobufApi/ApplicationService/ReportSyncEvent" with an
// OstrelSyncEventRequest: the client, the device, the result (Success, or Failure with the
// error and its chain of causes) and whether it was a sync upload or a sync download. The
// answer is not read.
//
// The report names the error by domain and code with its message; paths and the user's name
// are taken out of every message it carries (a file's place on the computer or the device is
// none of the analytics service's business).

#include "core/Shared/Query/AbstractProtoDelegate.h"
#include "service/pellamService/query/sync/AnalyticsEvents.h"

class SyncEventDelegate : public AbstractProtoDelegate {
 public:
  static constexpr const char kPath[] = "ApplicationService/ReportSyncEvent";

  SyncEventDelegate(AnalyticDevice device, quint64 operationType, std::optional<Error> error);

  std::unique_ptr<google::protobuf::MessageLite> buildMessage() override;
  // The message of an error as the report carries it: absolute paths become "<path>", the
  // user's home folder and login name "<user>".
  static QString scrubbedMessage(const QString& message);

 private:
  AnalyticDevice mDevice;
  quint64 mType;
  std::optional<Error> mError;
};

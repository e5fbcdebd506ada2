#pragma once
// A batch of generic analytics events for the maker's analytics service: each event has a
// type name, a time and a compressed payload passed through unchanged.

#include "core/Shared/Query/ServerRequest.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>

class GenericAnalyticEvent {
 public:
  GenericAnalyticEvent(QString eventType, QDateTime timeStamp, QByteArray zippedPayload)
      : mEventType(std::move(eventType)), mTimeStamp(std::move(timeStamp)), mZippedPayload(std::move(zippedPayload)) {}
  const QString& eventType() const { return mEventType; }
  const QDateTime& timeStamp() const { return mTimeStamp; }
  const QByteArray& zippedPayload() const { return mZippedPayload; }

 private:
  QString mEventType;
  QDateTime mTimeStamp;
  QByteArray mZippedPayload;
};

struct GenericAnalyticEventsRequest {
  QList<GenericAnalyticEvent> events;
};

// POST "Lorvan/ProtobufApi/Analytics/ReportGenericAnalyticEvents" (JSON); the result is the
// reply body (QByteArray).
class GenericAnalyticEventsDelegate : public TypedServerRequestDelegate<QByteArray> {
 public:
  explicit GenericAnalyticEventsDelegate(GenericAnalyticEventsRequest request) : mEventsRequest(std::move(request)) {}
  const GenericAnalyticEventsRequest& eventsRequest() const { return mEventsRequest; }

  QJsonObject getJsonDictionary() const;
  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<QByteArray> translateBody(const QByteArray& data, Error*) override { return data; }

  // "yyyy-MM-dd'T'HH:mm:ssZ" in the computer's time zone with its numeric offset.
  static QString formatTimeStamp(const QDateTime& time);

 private:
  GenericAnalyticEventsRequest mEventsRequest;
};

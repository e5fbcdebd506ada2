#pragma once
// Pieces the crash, log and asset reports share: the process names and version that crash
// files are recognised by, reading a crash file's text, the event request's JSON texts, and
// the rule that reports go only to https (or a loopback host, for local tests).

#include "core/Shared/Query/ServerRequest.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace reporting {

// The user-interface program's process name ("client_application_name" of its defaults,
// else "Dodoze Ostrel") and the service's ("Dodoze Ostrel Service").
QString clientProcessName();
QString serviceProcessName();
// "<short version> (<version>)" of the service's bundle, as crash files name it.
QString expectedCrashVersion();
// The first line that begins with "Version:", if any.
std::optional<QString> versionLine(const QString& crashText);

// The text of a crash file, its encoding detected (byte-order mark, else UTF-8, else Latin-1);
// nothing, with the reason in `error`, when the file cannot be opened.
std::optional<QString> readCrashText(const QString& path, Error* error = nullptr);

// "yyyy-MM-dd'T'HH:mm:ssZ": local time with its offset, as "2024-03-05T14:07:09+0100".
QString eventTimestamp(const QDateTime& date);
// Base64 with CR LF after every 64 characters.
QString base64WithLineBreaks(const QByteArray& data);
// The event's "TimeStamp" and "ErrorData" (the file's bytes as base64 with line breaks), each
// only when there is one.
void insertTimeAndAttachment(QJsonObject& body, const std::optional<QDateTime>& timestamp,
                             const std::optional<QString>& attachmentPath);

// True for https, and for http to a loopback host.
bool isAllowedUploadUrl(const QUrl& url);

// A POST of a compact JSON body with "Content-Type" and "Accept" set to "application/json".
// Refused (an error, nothing sent) when the URL is not allowed for uploads.
class JsonEventDelegate : public TypedServerRequestDelegate<bool> {
 public:
  std::optional<URLRequest> createRequest(Error* error) override;
  // The answer's body is not read; success gives true.
  std::optional<bool> translateBody(const QByteArray&, Error*) override { return true; }

 protected:
  virtual QUrl eventUrl() const = 0;
  virtual QJsonObject body() const = 0;
  virtual void addHeaders(URLRequest&) const {}
};

// Sends the event from the main thread and waits up to `timeoutSeconds` for its outcome; the
// completion runs on the main thread with the error, if any. Not for the main thread itself.
void sendFromMainAndWait(std::shared_ptr<JsonEventDelegate> event,
                         std::function<void(const std::optional<Error>& error)> completion, int timeoutSeconds);

}  // namespace reporting

#include "core/IPC/IPCChannel.h"

#include "core/IPC/IPCCallErrors.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Log.h"

#include <QSet>
#include <mutex>

namespace ipc {

namespace {

thread_local NotServedScope* tCurrentScope = nullptr;

Error noAnswer(const QString& message) {
  return Error::errorWithDomain(QLatin1String(kIPCCallErrorDomain), kIPCCallNoAnswerError, message);
}

// True when the reply is exactly the not-served error, which goes to `error`, or a refusal, whose
// reason goes there.
bool isCallErrorReply(const QByteArray& reply, Error* error, bool* refused) {
  if (!reply.startsWith(coder_codes::kError)) return false;
  Decoder decoder(reply);
  const auto answer = decoder.decodeError();
  if (decoder.finish() || !answer) return false;
  *refused = answer->is(QLatin1String(kIPCCallErrorDomain), kIPCCallRefusedError) ||
             answer->is(QLatin1String(kIPCCallErrorDomain), kIPCCallArgumentsTooLargeError);
  if (!*refused && !isNotServed(*answer)) return false;
  const Error* reason = answer->code() == kIPCCallRefusedError ? answer->underlyingError() : nullptr;
  (reason ? *reason : *answer).assignTo(error);
  return true;
}

}  // namespace

Error notServedError(const QString& selector) {
  return Error::errorWithDomain(QLatin1String(kIPCCallErrorDomain), kIPCCallNotServedError,
                                selector + QStringLiteral(" is not served by this service"));
}

Error connectionLostError() { return noAnswer(QStringLiteral("The connection to the service was lost")); }

bool isNotServed(const Error& error) { return error.is(QLatin1String(kIPCCallErrorDomain), kIPCCallNotServedError); }

Error argumentsTooLargeError(const QString& selector, qint64 size, qint64 limit) {
  return Error::errorWithDomain(QLatin1String(kIPCCallErrorDomain), kIPCCallArgumentsTooLargeError,
                                QStringLiteral("%1 takes at most %2 bytes of arguments; this call carried %3")
                                    .arg(selector)
                                    .arg(limit)
                                    .arg(size));
}

Error refusedError(const Error& reason) {
  Error refusal =
      Error::errorWithDomain(QLatin1String(kIPCCallErrorDomain), kIPCCallRefusedError, reason.localizedDescription());
  refusal.setUnderlyingError(reason);
  return refusal;
}

NotServedScope::NotServedScope() : mOuter(tCurrentScope) { tCurrentScope = this; }
NotServedScope::~NotServedScope() { tCurrentScope = mOuter; }

void refuseCall(const Error& reason) {
  if (tCurrentScope) tCurrentScope->mRefusal = reason;
}

void markNotServed(const char* selector) {
  if (tCurrentScope) tCurrentScope->mNotServed = true;
  // Once per call: a client may ask again and again.
  static std::mutex mutex;
  static QSet<QByteArray> told;
  {
    std::lock_guard lock(mutex);
    if (told.contains(selector)) return;
    told.insert(selector);
  }
  DLOG_WARN("IPC: {} is not served by this service", selector);
}

std::optional<QByteArray> callService(IPCChannel& channel, const QByteArray& selector, const Coder& arguments,
                                      Error* error) {
  auto reply = channel.call(selector, arguments);
  if (!reply) {
    if (error) *error = noAnswer(QString::fromLatin1(selector) + QStringLiteral(" got no answer from the service"));
    return std::nullopt;
  }
  bool refused = false;
  if (isCallErrorReply(*reply, error, &refused)) {
    if (refused) DLOG_INFO("IPC: the service refused {}", selector.constData());
    else DLOG_INFO("IPC: {} is not served by the service", selector.constData());
    return std::nullopt;
  }
  return reply;
}

bool replyDecoded(Decoder& decoder, const char* selector, Error* error) {
  if (auto why = decoder.finish()) {
    DLOG_ERROR("IPC: the reply to {} does not decode: {}", selector, why->message());
    if (error)
      *error = noAnswer(QString::fromLatin1(selector) + QStringLiteral(" got a reply that does not decode: ") +
                        why->message());
    return false;
  }
  return true;
}

}  // namespace ipc

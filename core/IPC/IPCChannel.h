#pragma once
// What the generated senders need of a connection: a synchronous call that waits for the coded
// result of its reply, and a one-way call.

#include <QByteArray>
#include <optional>

class Coder;
class Decoder;
class Error;

class IPCChannel {
 public:
  virtual ~IPCChannel() = default;
  // The coded result of the reply; nothing (after logging an error) when the connection is
  // gone, the arguments could not be coded or no reply came within the time-out.
  virtual std::optional<QByteArray> call(const QByteArray& selector, const Coder& arguments) = 0;
  virtual void sendOneWay(const QByteArray& selector, const Coder& arguments) = 0;
};

namespace ipc {
// A synchronous call over `channel`: the coded result of its reply, or nothing with `error` set
// (IPCCallErrorDomain) when no answer came or the service does not serve the call.
std::optional<QByteArray> callService(IPCChannel& channel, const QByteArray& selector, const Coder& arguments,
                                      Error* error);
// True when a reply decoded completely; otherwise logs an error naming the call and sets `error`.
bool replyDecoded(Decoder& decoder, const char* selector, Error* error);
}  // namespace ipc

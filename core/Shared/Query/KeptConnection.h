#pragma once
// One kept-alive HTTP/1.1 connection for a run of requests that a caller sends one after another
// to a web service (the activity sync's matches, uploads and status checks). The access manager
// hands each request to an HTTP thread of its own, the body in pieces with a round trip between
// the threads for each, and the answer back; here a request is written whole on the socket of the
// one before it, on the request layer's thread, and its answer read there. A body sent from a file
// (URLRequest::httpBodyFile) goes in pieces as the socket takes them, never whole in memory.
//
// Requests are sent in the order given, one at a time, each as soon as the answer before it has
// come (before that answer is handed on), and their answers are handed on in that order. A socket
// is made for the first request to a scheme, host and port and kept for the next ones to the same; a socket that the
// server closed while it was idle is found out by the next request, which is then sent again on a new socket (once, and
// only when nothing of its answer came). An answer that says "Connection: close" (or an HTTP/1.0 answer without
// keep-alive) ends its socket. Bodies framed by Content-Length, chunked and ended by the close are read, gzip and
// deflate bodies decoded; a body beyond the answer cap fails its request (answer::withinAnswerSize). A request fails
// when no byte moves within its time-out, and when it keeps below the program's lowest pace (platform/TransferPace.h:
// interim answers such as "100 Continue" are no progress). Plain HTTP and HTTPS (the default TLS configuration, which
// checks the server's certificate) are spoken; redirections are not followed (their answers are handed on as they are)
// and no cookies are kept; the sockets take the application's proxy setting, as any socket.
//
// The object may be made and dropped on any thread; send() and abort() are called on the request
// layer's thread (in a block given to webnet::async), where the answers are delivered.

#include "core/Shared/Query/HTTPURLResponse.h"
#include "platform/Error.h"

#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class URLRequest;

namespace webnet {

class KeptConnection {
 public:
  KeptConnection();
  // The socket is closed on the request thread; a request still queued is dropped unanswered.
  ~KeptConnection();
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

  // The answer (its URL is the request's), or the transfer's error in the URL-loading domain.
  using Finished = std::function<void(const std::optional<HTTPURLResponse>& response, const QByteArray& body,
                                      const std::optional<Error>& error)>;
  // Queues the request behind those before it; `finished` runs once on the request thread,
  // unless the exchange is aborted first. Returns the exchange's id.
  quint64 send(const URLRequest& request, Finished finished);
  // Ends the exchange without its answer (its socket goes, when it was on it).
  void abort(quint64 exchange);
  // How many sockets were made so far.
  int socketsMade() const;

 private:
  struct Channel;
  std::shared_ptr<Channel> mChannel;
};

}  // namespace webnet

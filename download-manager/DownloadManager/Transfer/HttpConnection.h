#pragma once
// A connection of the download queue's transfer threads to one server, plain TCP or TLS, used by
// one thread at a time and kept open between requests. Its calls block; the transfer that uses
// it ends a wait from another thread by shutting its socket down (watch()).

#include "platform/URLErrors.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

class HttpConnection {
 public:
  // "http://host:port" or "https://host:port": the connections a URL may use.
  static QString originOf(const QUrl& url);

  // Connects to the server of `url` (http or https). `watch` is told of each socket as soon as
  // there is one, before any wait on it, and of -1 before a socket given up is closed; it
  // answers false when the transfer was stopped, and the connection is then given up. On failure
  // `*error` holds the URL-loading code (kURLErrorCancelled when watch refused).
  static std::unique_ptr<HttpConnection> open(const QUrl& url, const std::function<bool(int socket)>& watch,
                                              URLErrorCode* error);
  virtual ~HttpConnection() = default;
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  const QString& origin() const { return mOrigin; }
  int socket() const { return mSocket; }
  // Sends all of it; false when the connection failed.
  virtual bool sendAll(const char* data, qint64 size) = 0;
  // Up to `size` bytes into `into`, waiting for at least one: their number, 0 when the server
  // closed the connection, -1 when it failed.
  virtual qint64 receive(char* into, qint64 size) = 0;
  // An idle connection that may carry another request: the server has neither closed it nor
  // sent anything unasked.
  virtual bool usable() const;
  // Kept aside between requests, the connection belongs to no thread (letGo, on the thread that
  // used it last); the thread that takes it up again, or ends it, adopts it first.
  virtual void letGo() {}
  virtual void adopt() {}

  std::chrono::steady_clock::time_point idleSince;

 protected:
  HttpConnection(QString origin, int socket) : mOrigin(std::move(origin)), mSocket(socket) {}

 private:
  const QString mOrigin;
  const int mSocket;
};

#pragma once
// The head of an HTTP/1.1 answer and the framing of its body, read by the download queue's
// transfer threads: the status line and the fields, whether the connection may carry another
// request, and how the body ends (its length, chunks, or the end of the connection).

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <optional>
#include <utility>

struct HttpHead {
  int status = 0;
  QList<std::pair<QByteArray, QByteArray>> fields;  // names as sent, values without the spaces around them
  // The body's length; -1 when the body is chunked or ends with the connection.
  qint64 contentLength = -1;
  bool chunked = false;
  // The server keeps the connection open after this answer.
  bool keepAlive = false;

  // The first field of that name (compared without regard to case); empty when there is none.
  QByteArray field(const char* name) const;
  // An interim answer ("100 Continue" and the like): the real one follows on the same connection.
  bool isInterim() const { return status >= 100 && status <= 199; }
  bool isRedirection() const {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  }
  // Whether a body follows this head (for an answer to GET).
  bool hasBody() const { return !isInterim() && status != 204 && status != 304; }
};

// Where the head at the start of `data` ends (just after its empty line; bare line feeds are
// taken as well as CR LF), or nothing while it is not whole. `from` is where the search may
// start again after an earlier call on the same bytes (so a head that comes in many pieces is
// searched once).
std::optional<std::size_t> httpHeadEnd(const char* data, std::size_t size, std::size_t* from);
// The head from its bytes (the empty line included); nothing when it is not an HTTP/1.x answer
// or its framing is contradictory (two different lengths, a length that is not a number).
std::optional<HttpHead> parseHttpHead(const char* data, std::size_t size);

// The body of a chunked answer, undone as its bytes arrive: each call takes the next bytes
// received and says where the body's bytes lie among them, in place, so they are written from
// the buffer they were read into.
class ChunkedBody {
 public:
  struct Piece {
    std::size_t offset = 0;
    std::size_t size = 0;
  };
  // Feeds `size` bytes at `data`; `pieces` gets the body bytes among them (appended). Answers
  // false when the framing is broken. done() says when the last chunk and the trailer have
  // passed; the bytes after that (`*used` tells how many were taken) belong to the next answer.
  bool feed(const char* data, std::size_t size, QList<Piece>* pieces, std::size_t* used);
  bool done() const { return mState == State::Done; }

 private:
  enum class State { Size, SizeExtension, SizeLineFeed, Data, DataLineEnd, DataLineFeed, Trailer, Done };
  State mState = State::Size;
  quint64 mLeft = 0;  // bytes of the current chunk still to come
  int mDigits = 0;
  bool mTrailerLineEmpty = true;
};

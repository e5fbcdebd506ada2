#include "download-manager/DownloadManager/Transfer/HttpHead.h"

#include <cstring>
#include <strings.h>

namespace {

QByteArray trimmed(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
  return QByteArray(begin, qsizetype(end - begin));
}

// Whether the comma-separated list `value` holds `token` (without regard to case).
bool listHolds(const QByteArray& value, const char* token) {
  for (const QByteArray& item : value.split(',')) {
    if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The last coding of a Transfer-Encoding list.
QByteArray lastCoding(const QByteArray& value) {
  const QList<QByteArray> codings = value.split(',');
  return codings.isEmpty() ? QByteArray() : codings.last().trimmed();
}

}  // namespace

QByteArray HttpHead::field(const char* name) const {
  for (const auto& [fieldName, value] : fields) {
    if (fieldName.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

std::optional<std::size_t> httpHeadEnd(const char* data, std::size_t size, std::size_t* from) {
  // An empty line: a line feed followed by another, with or without a carriage return between.
  std::size_t at = *from;
  while (at < size) {
    const void* found = std::memchr(data + at, '\n', size - at);
    if (!found) break;
    const std::size_t lineFeed = std::size_t(static_cast<const char*>(found) - data);
    std::size_t next = lineFeed + 1;
    if (next < size && data[next] == '\r') ++next;
    if (next < size && data[next] == '\n') return next + 1;
    if (next >= size) {
      // The line after this one has not come yet: look at this line feed again next time.
      *from = lineFeed;
      return std::nullopt;
    }
    at = lineFeed + 1;
  }
  *from = size;
  return std::nullopt;
}

std::optional<HttpHead> parseHttpHead(const char* data, std::size_t size) {
  const char* const end = data + size;
  const char* lineEnd = static_cast<const char*>(std::memchr(data, '\n', size));
  if (!lineEnd) return std::nullopt;
  // "HTTP/1.x SSS reason"
  const QByteArray statusLine = trimmed(data, lineEnd);
  if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine.at(8) != ' ') return std::nullopt;
  const bool http10 = statusLine.at(7) == '0';
  HttpHead head;
  for (int i = 9; i < 12; ++i) {
    const char c = statusLine.at(i);
    if (c < '0' || c > '9') return std::nullopt;
    head.status = head.status * 10 + (c - '0');
  }
  if (statusLine.size() > 12 && statusLine.at(12) != ' ') return std::nullopt;

  for (const char* line = lineEnd + 1; line < end;) {
    const char* next = static_cast<const char*>(std::memchr(line, '\n', std::size_t(end - line)));
    if (!next) next = end;
    const QByteArray text = trimmed(line, next);
    if (text.isEmpty()) break;  // the empty line that ends the head
    if ((*line == ' ' || *line == '\t') && !head.fields.isEmpty()) {
      // An obsolete continuation of the field above.
      head.fields.last().second += ' ' + text;
    } else {
      const qsizetype colon = text.indexOf(':');
      if (colon <= 0) return std::nullopt;
      const QByteArray name = text.left(colon);
      if (name.contains(' ') || name.contains('\t')) return std::nullopt;
      head.fields.append({name, text.mid(colon + 1).trimmed()});
    }
    line = next + 1;
  }

  const QByteArray connection = head.field("Connection");
  head.keepAlive = http10 ? listHolds(connection, "keep-alive") : !listHolds(connection, "close");
  const QByteArray transferEncoding = head.field("Transfer-Encoding");
  if (!transferEncoding.isEmpty()) {
    // A body whose last coding is not "chunked" ends with the connection.
    head.chunked = lastCoding(transferEncoding).compare("chunked", Qt::CaseInsensitive) == 0;
    if (!head.chunked) head.keepAlive = false;
    return head;
  }
  for (const auto& [name, value] : head.fields) {
    if (name.compare("Content-Length", Qt::CaseInsensitive) != 0) continue;
    bool ok = false;
    const qint64 length = value.toLongLong(&ok);
    if (!ok || length < 0 || (head.contentLength >= 0 && head.contentLength != length)) return std::nullopt;
    head.contentLength = length;
  }
  if (head.contentLength < 0 && head.hasBody()) head.keepAlive = false;  // the body ends with the connection
  return head;
}

bool ChunkedBody::feed(const char* data, std::size_t size, QList<Piece>* pieces, std::size_t* used) {
  std::size_t at = 0;
  while (at < size && mState != State::Done) {
    const char c = data[at];
    switch (mState) {
      case State::Size: {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit >= 0) {
          if (++mDigits > 15) return false;  // no chunk is that large
          mLeft = mLeft * 16 + quint64(digit);
        } else if (mDigits == 0) {
          return false;
        } else if (c == ';' || c == ' ' || c == '\t') {
          mState = State::SizeExtension;
        } else if (c == '\r') {
          mState = State::SizeLineFeed;
        } else if (c == '\n') {
          mState = mLeft == 0 ? State::Trailer : State::Data;
        } else {
          return false;
        }
        ++at;
        break;
      }
      case State::SizeExtension:
        if (c == '\n') mState = mLeft == 0 ? State::Trailer : State::Data;
        ++at;
        break;
      case State::SizeLineFeed:
        if (c != '\n') return false;
        mState = mLeft == 0 ? State::Trailer : State::Data;
        ++at;
        break;
      case State::Data: {
        const std::size_t n = std::size_t(std::min<quint64>(mLeft, size - at));
        if (!pieces->isEmpty() && pieces->last().offset + pieces->last().size == at) pieces->last().size += n;
        else pieces->append({at, n});
        at += n;
        mLeft -= n;
        if (mLeft == 0) mState = State::DataLineEnd;
        break;
      }
      case State::DataLineEnd:
        // A chunk's data end with CR LF (or a bare line feed).
        if (c == '\r') {
          mState = State::DataLineFeed;
          ++at;
          break;
        }
        [[fallthrough]];
      case State::DataLineFeed:
        if (c != '\n') return false;
        mState = State::Size;
        mDigits = 0;
        ++at;
        break;
      case State::Trailer:
        if (c == '\n') {
          if (mTrailerLineEmpty) mState = State::Done;
          mTrailerLineEmpty = true;
        } else if (c != '\r') {
          mTrailerLineEmpty = false;
        }
        ++at;
        break;
      case State::Done: break;
    }
  }
  *used = at;
  return true;
}

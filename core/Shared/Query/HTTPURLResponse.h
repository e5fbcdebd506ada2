#pragma once
// What ServerRequest hands the query objects of a reply: the final URL (after redirections),
// the status code and the header fields.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QUrl>
#include <optional>

struct HTTPURLResponse {
  QUrl url;
  int statusCode = 0;
  QList<QPair<QByteArray, QByteArray>> headerFields;

  // The value of a header field, names compared without regard to case.
  std::optional<QByteArray> valueForHeaderField(const QByteArray& name) const {
    for (const auto& [field, value] : headerFields) {
      if (field.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
  }
};

// Reads an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT", also with full day and month names or
// a numeric zone such as +0000) with English names; nothing when it does not parse.
std::optional<QDateTime> parseHttpDate(const QByteArray& text);

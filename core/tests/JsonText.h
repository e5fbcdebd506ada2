#pragma once
// The JSON object of a text, for the record reader tests; a text that does not parse fails the
// test.

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace recordtest {

inline QJsonObject json(const char* text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  return document.object();
}

}  // namespace recordtest

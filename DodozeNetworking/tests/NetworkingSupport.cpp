#include "NetworkingSupport.h"

#include "tests/support/TestEnv.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace nettest {

bool settle(const Promise<QByteArray>& promise, int seconds) {
  return ostrel::test::waitUntil([&] { return !promise.isPending(); }, std::chrono::seconds(seconds));
}

int callCount(const ostrel::test::Simulator& simulator, const QString& rest) {
  QNetworkAccessManager manager;
  QNetworkReply* reply = manager.get(QNetworkRequest(simulator.url(QStringLiteral("/networking-log/") + rest)));
  ostrel::test::waitUntil([reply] { return reply->isFinished(); });
  const auto calls = QJsonDocument::fromJson(reply->readAll()).array();
  reply->deleteLater();
  return int(calls.size());
}

QByteArray generatedBytes(qint64 size) {
  QByteArray out(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) out[i] = char((i * 31 + 7) & 0xff);
  return out;
}

TestClock::TestClock() {
  setClock([this] { return QDateTime::fromMSecsSinceEpoch(mMs.load(), Qt::UTC); });
}

TestClock::~TestClock() { setClock({}); }

int caseOf(const Promise<QByteArray>& promise) {
  const auto error = promise.error();
  if (!error) return -1;
  const auto c = DodozeNetworkingError::caseOf(*error);
  return c ? int(*c) : -1;
}

qint64 carriedCode(const Promise<QByteArray>& promise) {
  const auto error = promise.error();
  if (!error || !DodozeNetworkingError::carried(*error)) return -1;
  return DodozeNetworkingError::carried(*error)->code();
}

}  // namespace nettest

#include "service/pellamService/operations/tests/support/SimulatorLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <httplib.h>

namespace devicefiles {

QStringList requestsTo(const ostrel::test::Simulator& simulator, const QString& pathPrefix) {
  httplib::Client client("127.0.0.1", simulator.port());
  const auto res = client.Get("/_sim/requests");
  QStringList paths;
  if (!res) return paths;
  for (const QJsonValue& value : QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array()) {
    const QString path = value.toObject().value(QStringLiteral("path")).toString();
    if (path.startsWith(pathPrefix)) paths.append(path);
  }
  return paths;
}

}  // namespace devicefiles

#include "client/tests/support/ScenarioRunner.h"

#include "client/UI/Util/ServiceClient.h"
#include "core/updates/map/MapInstallRequests.h"
#include "platform/Error.h"
#include "platform/VastelErrors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

// The key of the computer's missing space in a disk-full error.
constexpr char kDiskSpaceNeededKey[] = "com.dodoze.service.diskSpaceNeeded";

QList<Prerequisite> prerequisites(const QJsonValue& value) {
  QList<Prerequisite> out;
  for (const QJsonValue& entry : value.toArray()) {
    if (entry.isObject()) {
      const QJsonObject o = entry.toObject();
      out << Prerequisite(o.value(QStringLiteral("type")).toInt(),
                          quint64(o.value(QStringLiteral("minSize")).toDouble()),
                          quint64(o.value(QStringLiteral("maxSize")).toDouble()),
                          quint64(o.value(QStringLiteral("freeSpace")).toDouble()), std::nullopt, std::nullopt);
    } else {
      out << Prerequisite(entry.toInt(), 0, 0, 0, std::nullopt, std::nullopt);
    }
  }
  return out;
}

Error error(const QJsonObject& o) {
  const QString domain = o.value(QStringLiteral("domain")).toString(QString::fromLatin1(kVastelErrorDomain));
  QVariantMap info;
  if (o.contains(QStringLiteral("diskSpaceNeeded")))
    info.insert(QString::fromLatin1(kDiskSpaceNeededKey),
                quint64(o.value(QStringLiteral("diskSpaceNeeded")).toDouble()));
  return Error(domain, qint64(o.value(QStringLiteral("code")).toDouble()), info);
}

// The info of a progress from its keys; the first key the scenarios do not know, when there is one.
ProgressInfo progressInfo(const QJsonObject& o, QString* unknown) {
  ProgressInfo out;
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (it.key() == QLatin1String(kProgressMapPrerequisitesKey)) out.mapPrerequisites = prerequisites(it.value());
    else if (it.key() == QLatin1String(kProgressErrorKey)) out.error = error(it.value().toObject());
    else if (it.key() == QLatin1String(kProgressCompletedTransfersKey))
      out.completedTransfers = quint64(it->toDouble());
    else if (it.key() == QLatin1String(kProgressRequiredSoftwareStatusKey))
      out.requiredSoftwareStatus = quint64(it->toDouble());
    else if (unknown->isEmpty()) *unknown = it.key();
  }
  return out;
}

bool fail(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

std::optional<ScenarioRunner> ScenarioRunner::fromJson(const QByteArray& json, QString* error) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  if (!document.isObject()) {
    fail(error, parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                             : QStringLiteral("the scenario is not an object"));
    return std::nullopt;
  }
  const QJsonObject root = document.object();
  ScenarioRunner runner;
  runner.mUnitID = quint32(root.value(QStringLiteral("unitId")).toDouble());
  for (const QJsonValue& tokenValue : root.value(QStringLiteral("tokens")).toArray()) {
    const QJsonObject t = tokenValue.toObject();
    const QString id = t.value(QStringLiteral("id")).toString();
    const double type = t.value(QStringLiteral("operationType")).toDouble(-1);
    if (id.isEmpty() || type < 0) {
      fail(error, QStringLiteral("a token needs an \"id\" and an \"operationType\""));
      return std::nullopt;
    }
    const OperationToken token(id, quint64(type));
    runner.mTokens << token;
    int place = 0;
    for (const QJsonValue& progressValue : t.value(QStringLiteral("progresses")).toArray()) {
      const QJsonObject p = progressValue.toObject();
      MutableDeviceOpProgress progress(token);
      progress.setPhase(p.value(QStringLiteral("phase")).toInt());
      progress.setBarriers(quint64(p.value(QStringLiteral("barriers")).toDouble()));
      progress.setPercentComplete(p.value(QStringLiteral("percent")).toDouble());
      progress.setTimeRemaining(p.value(QStringLiteral("timeLeft")).toDouble(-1));
      progress.setCurrentTransferRate(p.value(QStringLiteral("rate")).toDouble());
      progress.setDisplayName(p.value(QStringLiteral("displayName")).toString());
      QString unknown;
      progress.setInfo(progressInfo(p.value(QStringLiteral("userInfo")).toObject(), &unknown));
      if (!unknown.isEmpty()) {
        fail(error, QStringLiteral("unknown progress info \"%1\"").arg(unknown));
        return std::nullopt;
      }
      const QString callback = p.value(QStringLiteral("callback")).toString(QStringLiteral("state"));
      if (callback != QLatin1String("state") && callback != QLatin1String("progress")) {
        fail(error, QStringLiteral("unknown callback \"%1\"").arg(callback));
        return std::nullopt;
      }
      runner.mSteps << Step{progress, callback == QLatin1String("state"), p.value(QStringLiteral("step")).toInt(place)};
      ++place;
    }
  }
  std::stable_sort(runner.mSteps.begin(), runner.mSteps.end(),
                   [](const Step& a, const Step& b) { return a.order < b.order; });
  return runner;
}

std::optional<ScenarioRunner> ScenarioRunner::fromFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    fail(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return std::nullopt;
  }
  return fromJson(file.readAll(), error);
}

bool ScenarioRunner::step(FakeIpcClient& fake) {
  if (mNext >= mSteps.size()) return false;
  const Step current = mSteps.at(mNext++);
  const quint32 unit = mUnitID;
  fake.fire([&](IPCClientListener& listener) {
    if (current.stateChange) listener.updateStateChanged(current.progress, unit);
    else listener.updateProgress(current.progress, unit);
  });
  return true;
}

int ScenarioRunner::runAll(FakeIpcClient& fake, const std::function<void()>& between) {
  int fed = 0;
  while (step(fake)) {
    ++fed;
    if (between) between();
  }
  return fed;
}

void ScenarioRunner::feedOnContinue(FakeIpcClient& fake, std::function<void(const FakeIpcClient::Call&)> chained) {
  fake.setOnCall([this, &fake, chained = std::move(chained)](const FakeIpcClient::Call& call) {
    if (chained) chained(call);
    if (!call.selector.startsWith("continue")) return;
    // After the page's call has returned, as the service's answer would arrive.
    QTimer::singleShot(0, [this, &fake] { step(fake); });
  });
}

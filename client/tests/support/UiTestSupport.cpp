#include "client/tests/support/UiTestSupport.h"

#include "client/UI/UIConstants.h"
#include "client/Util/AppKitExtensions.h"
#include "client/tests/support/ShownTexts.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace ostrel::uitest {

namespace {
// A test that sets its own strings table shows the keys it leaves out on purpose.
bool gShippedStrings = true;
}  // namespace

TestClock::TestClock() {
  UIConstants::setClock([this] {
    ++mReads;
    return mNow.load();
  });
}

TestClock::~TestClock() { UIConstants::setClock({}); }

void TestClock::advance(double seconds) { mNow.store(mNow.load() + seconds * UIConstants::timeScale()); }

bool TestClock::waitForReads(int count) {
  const int target = mReads + count;
  return ostrel::test::waitUntil([&] { return mReads >= target; });
}

UiTestEnvironment::UiTestEnvironment(double timeScale) {
  platform::Bundle::setMain(kVastelApplicationClientBundleId, kOstrelShortVersion, kOstrelShortVersion);
  platform::UserDefaults::setStandardDomain(kVastelApplicationClientBundleId);
  useShippedStrings();
  UIConstants::setTimeScale(timeScale);
  UsageTelemetry::setShared(&mTelemetry);
}

UiTestEnvironment::~UiTestEnvironment() {
  UsageTelemetry::setShared(nullptr);
  UIConstants::setTimeScale(1.0);
}

void UiTestEnvironment::useStrings(const QHash<QString, QString>& entries) {
  mStrings = std::make_unique<QTemporaryDir>();
  QString text;
  for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
    auto quote = [](QString s) {
      return s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    };
    text += QStringLiteral("\"%1\" = \"%2\";\n").arg(quote(it.key()), quote(it.value()));
  }
  ostrel::test::writeFile(
      mStrings->filePath(QStringLiteral("en.lproj/%1.strings").arg(QString::fromLatin1(kOstrelStringsTable))),
      text.toUtf8());
  platform::Bundle::main().setResourcePath(mStrings->path());
  gShippedStrings = false;
}

void UiTestEnvironment::useShippedStrings() {
  platform::Bundle::main().setResourcePath(ostrel::test::binaryDir() + QStringLiteral("/share/dodoze-ostrel"));
  gShippedStrings = true;
}

void UiTestEnvironment::runAsInstalled() {
  mInstalled = std::make_unique<QTemporaryDir>();
  const QString bin = mInstalled->filePath(QStringLiteral("bin"));
  QDir().mkpath(bin);
  platform::Bundle::setMain(kVastelApplicationClientBundleId, kOstrelShortVersion, kOstrelShortVersion, bin);
  useShippedStrings();
}

QString snapshotFolder() { return ostrel::test::binaryDir() + QStringLiteral("/ui-snapshots"); }

DeviceOpProgress operationProgress(const OperationToken& token, qint32 phase, double percent,
                                   const QVariantMap& userInfo, quint64 barriers) {
  MutableDeviceOpProgress p(token);
  p.setPhase(phase);
  p.setPercentComplete(percent);
  p.setUserInfo(userInfo);
  p.setBarriers(barriers);
  return p;
}

QString saveSnapshot(QWidget* widget, const QString& name) {
  if (!widget) return {};
  if (!widget->isVisible()) widget->show();
  QApplication::processEvents();
  QDir().mkpath(snapshotFolder());
  const QString path = QDir(snapshotFolder()).filePath(name + QStringLiteral(".png"));
  // What a reviewer would see drawn must never be a class name or a text key.
  const QStringList faults =
      shown_texts::faults(widget->window(), false, gShippedStrings ? shown_texts::kKeys : shown_texts::kClassNamesOnly);
  if (!faults.isEmpty()) ADD_FAILURE() << name.toStdString() << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
  return widget->grab().save(path, "PNG") ? path : QString();
}

}  // namespace ostrel::uitest

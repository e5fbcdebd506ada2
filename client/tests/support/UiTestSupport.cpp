#include "client/tests/support/UiTestSupport.h"

#include "client/UI/AllPages.h"
#include "client/UI/Dashboard/DashboardPodController.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Widgets/ButtonStyle.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/PageInspector.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace ostrel::uitest {

namespace {
// A test that sets its own strings table shows the keys it leaves out on purpose.
bool gShippedStrings = true;

// Puts the registries of makers back as each case found them.
class KeptMakers final : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    mPages = PageFactory::makers();
    mPods = DashboardPodFactory::makers();
    mUtilityPods = UtilitiesViewController::podMakers();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    PageFactory::setMakers(std::move(mPages));
    DashboardPodFactory::setMakers(std::move(mPods));
    UtilitiesViewController::setPodMakers(std::move(mUtilityPods));
  }

  PageFactory::Makers mPages;
  QHash<QString, DashboardPodFactory::PodMaker> mPods;
  QHash<QString, UtilitiesViewController::PodMaker> mUtilityPods;
};

[[maybe_unused]] const bool kKeptMakers = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new KeptMakers);
  return true;
}();
}  // namespace

void standInPage(const QString& name, PageFactory::PageMaker maker) {
  PageFactory::Makers makers = PageFactory::makers();
  makers.pages.remove(name);
  makers.deferredPages.remove(name);
  PageFactory::setMakers(std::move(makers));
  PageFactory::registerPage(name, std::move(maker));
}

void standInWindow(const QString& name, PageFactory::WindowMaker maker) {
  PageFactory::Makers makers = PageFactory::makers();
  makers.windows.remove(name);
  makers.deferredWindows.remove(name);
  PageFactory::setMakers(std::move(makers));
  PageFactory::registerWindow(name, std::move(maker));
}

void standInRecordingWindow(const QString& name, QList<QVariantMap>& opened) {
  standInWindow(name, [name, &opened](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
    opened << arguments;
    auto* window = new QDialog(parent);
    window->setObjectName(name);
    return window;
  });
}

void clearMakers() {
  PageFactory::setMakers({});
  DashboardPodFactory::setMakers({});
  UtilitiesViewController::setPodMakers({});
}

bool registerPagesOf(const char* registration) {
  for (const PageRegistration& part : allPageRegistrations()) {
    if (qstrcmp(part.name, registration) != 0) continue;
    part.registerPages();
    return true;
  }
  return false;
}

TestClock::TestClock() {
  UIConstants::setClock([this] {
    ++mReads;
    return mNow.load();
  });
}

TestClock::~TestClock() { UIConstants::setClock({}); }

void TestClock::advance(double seconds) {
  // A hair more than asked: the interface divides the time passed by the scale again, and its
  // rounding must never leave the time put a fraction short of a minimum it reaches.
  mNow.store(mNow.load() + seconds * UIConstants::timeScale() + 1e-9);
}

bool TestClock::waitForReads(int count) {
  const int target = mReads + count;
  return ostrel::test::waitUntil([&] { return mReads >= target; });
}

void onceRunning(QObject& context, std::function<void()> work) { QTimer::singleShot(0, &context, std::move(work)); }

bool closesByItself(QDialog& window) {
  if (ostrel::test::waitUntil([&] { return !window.isVisible(); })) return true;
  window.reject();
  return false;
}

UiTestEnvironment::UiTestEnvironment(double timeScale) {
  platform::Bundle::setMain(kVastelApplicationClientBundleId, kOstrelShortVersion, kOstrelShortVersion);
  platform::UserDefaults::setStandardDomain(kVastelApplicationClientBundleId);
  useShippedStrings();
  UIConstants::setTimeScale(timeScale);
  UsageTelemetry::setShared(&mTelemetry);
  // Pages are drawn with the program's style, as the program draws them.
  installOstrelStyle();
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

std::optional<bool> leaves(LeaveGuard& page) {
  std::optional<bool> decided;
  page.shouldLeavePage([&decided](bool leave) { decided = leave; });
  return decided;
}

std::optional<bool> goesHome(HomeGuard& page) {
  std::optional<bool> decided;
  page.shouldReturnHomeDisplayingAlert([&decided](bool home) { decided = home; });
  return decided;
}

DeviceOpProgress operationProgress(const OperationToken& token, qint32 phase, double percent, const ProgressInfo& info,
                                   quint64 barriers) {
  MutableDeviceOpProgress p(token);
  p.setPhase(phase);
  p.setPercentComplete(percent);
  p.setInfo(info);
  p.setBarriers(barriers);
  return p;
}

int emptyFilledHeight(QWidget* root) {
  int tallest = 0;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets << root;
  for (QWidget* widget : std::as_const(widgets)) {
    if ((widget != root && !widget->isVisibleTo(root)) || !widget->autoFillBackground()) continue;
    int lowest = -1;
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (child->isVisibleTo(widget)) lowest = std::max(lowest, child->geometry().bottom());
    const int margin = widget->layout() ? widget->layout()->contentsMargins().bottom() : 0;
    if (lowest >= 0) tallest = std::max(tallest, widget->height() - 1 - lowest - margin);
  }
  return tallest;
}

int gapAfterText(const QLabel* label, const QWidget* next) {
  const int textEnd = label->x() + label->contentsRect().left() + label->fontMetrics().horizontalAdvance(label->text());
  return next->x() + next->contentsRect().left() - textEnd;
}

QString saveSnapshot(QWidget* widget, const QString& name) {
  if (!widget) return {};
  // A page is drawn as its user reads it: with a test's own strings table its texts are keys.
  if (!gShippedStrings) {
    ADD_FAILURE() << name.toStdString()
                  << ": drawn while the texts are their keys; draw it with the shipped English strings";
    return {};
  }
  if (!widget->isVisible()) widget->show();
  QApplication::processEvents();
  QDir().mkpath(snapshotFolder());
  const QString path = QDir(snapshotFolder()).filePath(name + QStringLiteral(".png"));
  // What a reviewer would see drawn is true and finished: the inspector reads the drawn widgets
  // (a class name or a text key among them); each finding fails the test and goes to the run's
  // findings file.
  QStringList excepted;
  const QStringList findings = page_inspector::inspect(widget->window(), shown_texts::kKeys, &excepted);
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString where =
      (test ? QStringLiteral("%1.%2 ").arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))
            : QString()) +
      name;
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  page_inspector::record(QDir(snapshotFolder()).filePath(QStringLiteral("inspector-findings.txt")), program, where,
                         findings);
  page_inspector::record(QDir(snapshotFolder()).filePath(QStringLiteral("inspector-excepted.txt")), program, where,
                         excepted);
  if (!findings.isEmpty())
    ADD_FAILURE() << name.toStdString() << ":\n" << findings.join(QLatin1Char('\n')).toStdString();
  return widget->grab().save(path, "PNG") ? path : QString();
}

}  // namespace ostrel::uitest

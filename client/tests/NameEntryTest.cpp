// The name-entry widgets: the typing limit in characters as the user sees them, trimming, the
// default name, the error button, and the nickname's extra step against a fake fitness service
// (read before write, 409, other errors, no credentials, the minimum time of the read).

#include "client/UI/Widgets/ErrorButton.h"
#include "client/UI/Widgets/NameEntry/NameEntryWidget.h"
#include "client/Util/UIConstants.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;

namespace {

struct Outcome {
  bool success;
  QString name;
  std::optional<qint64> errorCode;
};

class RecordingDelegate final : public NameEntryDelegate {
 public:
  void nameEnteredSuccessfully(BaseNameEntryWidget*, const QString& name) override {
    outcomes << Outcome{true, name, {}};
  }
  void nameEnteredError(BaseNameEntryWidget*, const QString& name, const std::optional<Error>& error) override {
    outcomes << Outcome{false, name, error ? std::optional<qint64>(error->code()) : std::nullopt};
  }
  QList<Outcome> outcomes;
};

// The fitness service as the nickname widget sees it; answers on a later turn of the main queue.
class FakeNicknameService final : public NicknameService {
 public:
  bool hasCredentials(quint32) override { return credentials; }
  void readNickname(quint32, std::function<void(std::optional<QString>)> done) override {
    ++reads;
    readAt = UIConstants::now();
    QTimer::singleShot(0, [done, held = held] { done(held); });
  }
  void writeNickname(quint32, const QString& nickname, std::function<void(std::optional<Error>)> done) override {
    written << nickname;
    QTimer::singleShot(0, [done, code = writeError] {
      done(code ? std::optional<Error>(Error(QStringLiteral("KinexaService"), *code)) : std::nullopt);
    });
  }
  bool credentials = true;
  std::optional<QString> held;
  std::optional<qint64> writeError;
  int reads = 0;
  double readAt = 0;
  QStringList written;
};

class NameEntryTest : public ::testing::Test {
 protected:
  NameEntryTest() { env.useStrings({}); }
  Outcome save(BaseNameEntryWidget& widget) {
    const qsizetype before = delegate.outcomes.size();
    widget.saveName();
    EXPECT_TRUE(waitUntil([&] { return delegate.outcomes.size() > before; }));
    return delegate.outcomes.value(before, Outcome{false, QStringLiteral("<none>"), {}});
  }
  ostrel::uitest::UiTestEnvironment env{1.0};
  ScriptedDialogRunner dialogs;
  RecordingDelegate delegate;
};

TEST_F(NameEntryTest, CharactersAreCountedAsTheUserSeesThem) {
  EXPECT_EQ(BaseNameEntryWidget::characterCount(QStringLiteral("abc")), 3);
  EXPECT_EQ(BaseNameEntryWidget::characterCount(QString::fromUtf8("e\u0301te\u0301")), 3) << "combining accents";
  EXPECT_EQ(BaseNameEntryWidget::characterCount(QString::fromUtf8("\U0001F6A4a")), 2) << "a character beyond 16 bits";
  EXPECT_EQ(BaseNameEntryWidget::characterCount(QString()), 0);
}

TEST_F(NameEntryTest, TypingBeyondTheLimitRemovesTheCharacterAndShowsTheLimit) {
  MarineNameEntryWidget widget(&delegate, QStringLiteral("Sea Breeze"));
  widget.show();
  const QString limit(35, QLatin1Char('v'));
  QTest::keyClicks(widget.nameField(), limit);
  EXPECT_EQ(widget.nameField()->text(), limit);
  QTest::keyClicks(widget.nameField(), QStringLiteral("w"));
  EXPECT_EQ(widget.nameField()->text(), limit) << "the 36th character is taken off";
  ASSERT_TRUE(waitUntil([&] { return widget.errorButton()->isVisible(); }));
  EXPECT_EQ(widget.errorButton()->errorText(), "VesselNameInvalid") << "the test table echoes keys";
  EXPECT_EQ(widget.errorButtonMessage(), "VesselNameInvalid");
  const Outcome saved = save(widget);
  EXPECT_TRUE(saved.success);
  EXPECT_EQ(saved.name, limit);
  EXPECT_FALSE(widget.errorButton()->isVisible());
}

TEST_F(NameEntryTest, SaveTrimsUsesTheDefaultAndValidatesOnlyChangedNames) {
  struct Case {
    const char* defaultName;
    const char* typed;
    bool success;
    const char* name;
  };
  static const std::string longDefault(40, 'd');
  const std::vector<Case> cases = {
      {"Sea Breeze", " \tNorth Star\t ", true, "North Star"},
      {"Sea Breeze", "", true, "Sea Breeze"},
      {"Sea Breeze", "  ", true, ""},
      {longDefault.c_str(), "", true, longDefault.c_str()},  // the default is never validated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    MarineNameEntryWidget widget(&delegate, QString::fromLatin1(c.defaultName));
    widget.nameField()->setText(QString::fromLatin1(c.typed));
    const Outcome outcome = save(widget);
    EXPECT_EQ(outcome.success, c.success);
    EXPECT_EQ(outcome.name, QString::fromLatin1(c.name));
  }
  // A changed name over the limit set from code fails on save with no error.
  MarineNameEntryWidget widget(&delegate, QStringLiteral("Sea Breeze"));
  widget.nameField()->setText(QString(36, QLatin1Char('x')));
  const Outcome tooLong = save(widget);
  EXPECT_FALSE(tooLong.success);
  EXPECT_FALSE(tooLong.errorCode.has_value());
}

TEST_F(NameEntryTest, NicknameWithTheFitnessService) {
  struct Case {
    const char* name;
    bool supportsKinexa;
    bool credentials;
    std::optional<QString> held;
    std::optional<qint64> writeError;
    bool success;
    std::optional<qint64> reportedError;
    QStringList written;
    QString shownError;
    QStringList alerts;
  };
  const std::vector<Case> cases = {
      {"unchanged on the service: not sent again",
       true,
       true,
       QStringLiteral("Trail Runner"),
       {},
       true,
       {},
       {},
       {},
       {}},
      {"changed: sent", true, true, QStringLiteral("Old"), {}, true, {}, {"Trail Runner"}, {}, {}},
      {"no answer to the read: sent", true, true, std::nullopt, {}, true, {}, {"Trail Runner"}, {}, {}},
      {"taken (409)",
       true,
       true,
       QStringLiteral("Old"),
       409,
       false,
       409,
       {"Trail Runner"},
       "NicknameDuplicateError",
       {}},
      {"another failure: alert, still saved",
       true,
       true,
       QStringLiteral("Old"),
       500,
       true,
       {},
       {"Trail Runner"},
       {},
       {"NicknameErrorTitle"}},
      {"no credentials: saved locally", true, false, QStringLiteral("Old"), {}, true, {}, {}, {}, {}},
      {"device without the fitness service: never sent", false, true, QStringLiteral("Old"), {}, true, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto service = std::make_shared<FakeNicknameService>();
    service->credentials = c.credentials;
    service->held = c.held;
    service->writeError = c.writeError;
    ScriptedDialogRunner alerts;
    NicknameEntryWidget widget(&delegate, QStringLiteral("Runner"), 4242, c.supportsKinexa, service);
    widget.show();
    widget.nameField()->setText(QStringLiteral("Trail Runner"));
    const double started = UIConstants::now();
    const Outcome outcome = save(widget);
    EXPECT_EQ(outcome.success, c.success);
    EXPECT_EQ(outcome.name, "Trail Runner");
    EXPECT_EQ(outcome.errorCode, c.reportedError);
    EXPECT_EQ(service->written, c.written);
    if (service->reads > 0) {
      EXPECT_GE(UIConstants::now() - started, NicknameEntryWidget::kReadMinimumSeconds - 0.01);
    }
    if (!c.shownError.isEmpty()) {
      EXPECT_TRUE(waitUntil([&] { return widget.errorButton()->isVisible(); }));
      EXPECT_EQ(widget.errorButton()->errorText(), c.shownError);
    }
    ostrel::test::runQueuedWork();
    EXPECT_EQ(alerts.alertMessages(), c.alerts);
  }
}

TEST_F(NameEntryTest, NicknameLimitFollowsTheFitnessService) {
  NicknameEntryWidget synced(&delegate, QString(), 1, true);
  EXPECT_EQ(synced.maximumLength(), 20);
  synced.nameField()->setText(QString(21, QLatin1Char('n')));
  EXPECT_FALSE(synced.validateName());
  NicknameEntryWidget local(&delegate, QString(), 1, false);
  EXPECT_EQ(local.maximumLength(), std::numeric_limits<qint32>::max());
  local.nameField()->setText(QString(500, QLatin1Char('n')));
  EXPECT_TRUE(local.validateName());
  const Outcome saved = save(local);
  EXPECT_TRUE(saved.success) << "the null service: saved locally";
}

TEST_F(NameEntryTest, ReportsNothingToAGoneOwner) {
  auto* widget = new AudioNameEntryWidget(&delegate, QStringLiteral("Chime"));
  widget->saveName();
  delete widget;
  ostrel::test::runQueuedWork();  // the service answers on a later turn
  EXPECT_TRUE(delegate.outcomes.isEmpty());
}

TEST_F(NameEntryTest, ErrorButtonPopoverClosesWhenHidden) {
  QWidget window;
  auto* button = new ErrorButton(&window);
  button->setErrorText(QStringLiteral(
      "A long error text that wraps inside the popover at its fixed width of three hundred and fifty points."));
  ErrorButton loose;
  loose.showPopover();
  EXPECT_FALSE(loose.isPopoverVisible()) << "not in a window: nothing";
  window.show();
  button->showPopover();
  EXPECT_TRUE(button->isPopoverVisible());
  EXPECT_EQ(button->label()->width(), ErrorButton::kPopoverTextWidth);
  button->hide();
  EXPECT_FALSE(button->isPopoverVisible());
}

// The balloon that a field's Return opens stays open past that key (which goes on to the field's
// parents) and closes at the next key, or when its window moves.
TEST_F(NameEntryTest, ErrorButtonPopoverStaysPastTheKeyThatOpenedIt) {
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* field = new QLineEdit(&window);
  auto* button = new ErrorButton(&window);
  layout->addWidget(field);
  layout->addWidget(button);
  button->setErrorText(QStringLiteral("Too short."));
  QObject::connect(field, &QLineEdit::returnPressed, button, &ErrorButton::showPopover);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Return);
  ostrel::test::runQueuedWork();
  EXPECT_TRUE(button->isPopoverVisible()) << "closed by the Return that opened it";
  QTest::keyClick(field, Qt::Key_A);
  EXPECT_FALSE(button->isPopoverVisible()) << "the next key";
  EXPECT_EQ(field->text(), QStringLiteral("a"));

  QTest::keyClick(field, Qt::Key_Return);
  ostrel::test::runQueuedWork();
  ASSERT_TRUE(button->isPopoverVisible());
  window.move(window.pos() + QPoint(40, 0));
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return !button->isPopoverVisible(); })) << "its window moved";
}

}  // namespace

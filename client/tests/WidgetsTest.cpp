// The widget kit: modal windows closed by a posted number, the one way a dialog ends, the page
// frame, button widths, the length formatter, the primary button's fill, and the text fields that
// report clicks and focus; a page keeps the focus when its focused button disables itself.

#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ImportView.h"
#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/UI/Widgets/ButtonKeys.h"
#include "client/UI/Widgets/ButtonStyle.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/UI/Widgets/FocusRing.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/KeyboardList.h"
#include "client/UI/Widgets/MessagePages.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/UI/Widgets/PageFocus.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/UI/Widgets/SpaceMeter.h"
#include "client/Util/Colors.h"
#include "client/Util/TextFieldLengthFormatter.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/PageInspector.h"
#include "client/tests/support/UiTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

class WidgetsTest : public ::testing::Test {
 protected:
  static QWidget* view(int w, int h) {
    auto* v = new QWidget;
    v->resize(w, h);
    return v;
  }
  static void post(const QVariant& object) {
    platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kCloseCustomModalWindow), object);
  }
  ostrel::uitest::UiTestEnvironment env{0.05};
};

TEST_F(WidgetsTest, ModalWindowTakesTheViewsSizeAndClosesWithThePostedNumber) {
  ModalWindowController modal(view(400, 250), false);
  EXPECT_EQ(modal.size(), QSize(496, 250));
  ostrel::uitest::onceRunning(modal, [&] {
    post(QStringLiteral("1"));  // not a number: stays open, stops listening
    ostrel::uitest::onceRunning(modal, [&] {
      EXPECT_TRUE(modal.isVisible());
      EXPECT_FALSE(modal.isListening());
      modal.done(7);
    });
  });
  EXPECT_EQ(modal.exec(), 7);

  ModalWindowController second(view(300, 100), false);
  ostrel::uitest::onceRunning(second, [] { post(1); });
  EXPECT_EQ(second.exec(), 1);
  post(5);  // a later post reaches no closed window
  EXPECT_EQ(second.result(), 1);
}

TEST_F(WidgetsTest, EndDialogEndsTheDialogOrTheModalWindowAViewIsShownIn) {
  QDialog dialog;
  ostrel::uitest::onceRunning(dialog, [&] { endDialog(&dialog, 3); });
  EXPECT_EQ(dialog.exec(), 3);

  QWidget* shown = view(200, 120);
  ModalWindowController modal(shown, false);
  ostrel::uitest::onceRunning(modal, [&] { endDialog(shown, 4); });
  EXPECT_EQ(modal.exec(), 4);
  EXPECT_FALSE(modal.isListening());

  endDialog(nullptr, 5);  // ends nothing
  EXPECT_EQ(modal.result(), 4);
}

TEST_F(WidgetsTest, ThePageFrameEndsWithItsButtonsCodesAndShowsBusyAndErrorUnderTheMessage) {
  QDialog dialog;
  PageFrame frame(&dialog, "FrameDialog", QStringLiteral("Window"));
  QLabel* title = frame.title(QStringLiteral("Title"), "title", 1.5);
  QLabel* message = frame.message(QStringLiteral("Message"), "message");
  QPushButton* later = frame.addButton(new QPushButton(QStringLiteral("Later"), &dialog), "later");
  later->setEnabled(false);
  QPushButton* ok = frame.addButton(new QPushButton(QStringLiteral("OK"), &dialog), "ok", 7);
  EXPECT_EQ(dialog.objectName(), QStringLiteral("FrameDialog"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Window"));
  EXPECT_DOUBLE_EQ(title->font().pointSizeF(), dialog.font().pointSizeF() * 1.5);
  EXPECT_TRUE(message->wordWrap());
  EXPECT_EQ(frame.column()->indexOf(message), 1);

  frame.showError(QStringLiteral("It failed."));
  frame.setBusy(true);
  auto* spinner = dialog.findChild<QProgressBar*>(QStringLiteral("busySpinner"));
  ASSERT_TRUE(spinner);
  // Both under the message, above the buttons.
  EXPECT_EQ(frame.column()->indexOf(spinner), 2);
  EXPECT_EQ(frame.column()->indexOf(frame.errorLabel()), 3);
  EXPECT_EQ(frame.column()->indexOf(frame.buttonRow()), 4);
  EXPECT_FALSE(spinner->isHidden());
  EXPECT_TRUE(frame.errorLabel()->isHidden());  // a new try hides the old error
  EXPECT_FALSE(ok->isEnabled());
  frame.setBusy(false);
  EXPECT_TRUE(spinner->isHidden());
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_FALSE(later->isEnabled());  // disabled before, so still
  frame.showError(QStringLiteral("It failed again."));
  EXPECT_FALSE(frame.errorLabel()->isHidden());
  EXPECT_EQ(frame.errorLabel()->text(), QStringLiteral("It failed again."));

  ostrel::uitest::onceRunning(dialog, [&] { ok->click(); });
  EXPECT_EQ(dialog.exec(), 7);
}

// Cancel stands in one place on every page: first of the buttons at the row's right end,
// whether it was added before or after the others and whatever stands at the row's left.
TEST_F(WidgetsTest, CancelStandsFirstOfTheButtonsAtTheRightEnd) {
  const struct {
    const char* name;
    bool cancelFirst;
    bool leftLink;
  } cases[] = {
      {"cancel added first", true, false}, {"cancel added last", false, false}, {"a link at the left", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDialog dialog;
    PageFrame frame(&dialog, "FrameDialog", QStringLiteral("Window"));
    frame.message(QStringLiteral("Message"), "message");
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    auto* other = new QPushButton(QStringLiteral("Other"), &dialog);
    auto* go = new QPushButton(QStringLiteral("Continue"), &dialog);
    QPushButton* link = nullptr;
    if (c.leftLink) frame.buttonRow()->insertWidget(0, link = new QPushButton(QStringLiteral("Help"), &dialog));
    if (c.cancelFirst) frame.addCancelButton(cancel, "cancelButton");
    frame.addButton(other, "otherButton");
    frame.addButton(go, "continueButton");
    if (!c.cancelFirst) frame.addCancelButton(cancel, "cancelButton");
    dialog.resize(600, 200);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_GT(cancel->x(), dialog.width() / 2) << "at the right end";
    EXPECT_LT(cancel->x(), other->x());
    EXPECT_LT(other->x(), go->x());
    if (link) {
      EXPECT_LT(link->x(), dialog.width() / 4);
    }
  }
}

TEST_F(WidgetsTest, SheetEndsWithThePostedNumber) {
  QWidget page;
  page.resize(600, 400);
  page.show();
  auto* sheet = new ModalWindowController(view(200, 120), true, &page);
  int ended = -99;
  QObject::connect(sheet, &QDialog::finished, [&](int code) { ended = code; });
  sheet->open();
  post(1);
  EXPECT_EQ(ended, 1);
}

// A window with a button outside a page, and the page: a field (where asked), a button and the
// page's default button after it, each counting its presses.
struct PageWithDefault {
  PageWithDefault(bool withField, const char* button, const char* defaultButton) {
    auto* column = new QVBoxLayout(&window);
    outside = new QPushButton(QStringLiteral("Home"), &window);
    column->addWidget(outside);
    page = new QWidget(&window);
    auto* layout = new QVBoxLayout(page);
    if (withField) layout->addWidget(field = new QLineEdit(page));
    back = new QPushButton(QString::fromLatin1(button), page);
    next = new QPushButton(QString::fromLatin1(defaultButton), page);
    layout->addWidget(back);
    layout->addWidget(next);
    column->addWidget(page);
    default_button::set(page, next);
    QObject::connect(next, &QPushButton::clicked, [this] { ++nexts; });
    QObject::connect(back, &QPushButton::clicked, [this] { ++backs; });
    page->hide();
    window.show();
    QApplication::setActiveWindow(&window);
  }
  QWidget window;
  QPushButton* outside;
  QWidget* page;
  QLineEdit* field = nullptr;
  QPushButton* back;
  QPushButton* next;
  int nexts = 0, backs = 0;
};

// Return on a page outside any dialog (a wizard step in the main window): typed in a field, it
// presses the page's default button while that is shown and enabled; on another framed button
// with the focus, that one. Shown with the focus elsewhere, the page takes it to its first field.
TEST_F(WidgetsTest, ReturnPressesThePagesDefaultButton) {
  PageWithDefault w(true, "Back", "Next");
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
  w.outside->setFocus();
  w.page->show();
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return w.field->hasFocus(); })) << "the page takes the focus";
  QTest::keyClick(w.field, Qt::Key_Return);
  EXPECT_EQ(w.nexts, 1);
  QTest::keyClick(w.field, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(w.nexts, 2);
  w.back->setFocus();
  QTest::keyClick(w.back, Qt::Key_Return);
  EXPECT_EQ(w.backs, 1) << "the framed button with the focus";
  EXPECT_EQ(w.nexts, 2);
  w.next->setEnabled(false);
  QTest::keyClick(w.field, Qt::Key_Return);
  EXPECT_EQ(w.nexts, 2) << "a disabled default button is not pressed";
  QTest::keyClick(w.outside, Qt::Key_Return);
  EXPECT_EQ(w.nexts, 2) << "Return outside the page";
}

// A page shown while another window is active (the licence window that led to it, closing) takes
// the focus once its own window is active again, so that Return reaches its default button: also
// where the control that had the focus went with the page it replaced, and the activation puts
// the focus on the page's first button (Cancel).
TEST_F(WidgetsTest, APageShownBehindAnotherWindowTakesTheFocusWhenItsWindowIsActive) {
  for (const bool focusGoesWithTheOldPage : {false, true}) {
    SCOPED_TRACE(focusGoesWithTheOldPage ? "the focused control hidden" : "the focused control stays");
    PageWithDefault w(false, "Cancel", "Continue");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    w.outside->setFocus();
    QWidget licence;
    licence.resize(200, 100);
    licence.show();
    QApplication::setActiveWindow(&licence);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&licence));
    if (focusGoesWithTheOldPage) w.outside->hide();
    w.page->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.next->hasFocus()) << "the focus stays in the window the user works in";
    licence.close();
    QApplication::setActiveWindow(&w.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return w.next->hasFocus(); })) << "the page takes the focus";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.nexts, 1);
    EXPECT_EQ(w.backs, 0) << "Return does not press Cancel";
  }
}

// A page that replaces the one whose control had the focus: Qt hands the focus on to the next
// control in the chain (Cancel), which is not the user's choice, so Return presses the default
// button. Where that is not ready yet (Continue waits for a check), Return presses nothing
// meanwhile, and the default button takes the focus once enabled, unless the user chose another
// control in the meantime.
TEST_F(WidgetsTest, APageTakesTheFocusThatQtHandedOnToItsCancelButton) {
  struct Case {
    const char* name;
    bool ready;
    bool userTabs;
  };
  for (const Case& c : {Case{"Continue enabled", true, false}, Case{"Continue enabled later", false, false},
                        Case{"the user tabs to Cancel first", false, true}}) {
    SCOPED_TRACE(c.name);
    PageWithDefault w(false, "Cancel", "Continue");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    w.next->setEnabled(c.ready);
    w.outside->setFocus();
    w.page->show();
    w.outside->hide();
    if (!c.ready) {
      EXPECT_TRUE(ostrel::test::waitUntil([&] { return w.page->hasFocus(); })) << "the page holds the focus";
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      EXPECT_EQ(w.backs, 0) << "Return does not press Cancel";
      if (c.userTabs) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ASSERT_EQ(w.back->hasFocus(), c.userTabs);
      w.next->setEnabled(true);
    }
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return w.next->hasFocus() != c.userTabs; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.nexts, c.userTabs ? 0 : 1);
    EXPECT_EQ(w.backs, c.userTabs ? 1 : 0) << "Cancel only where the user chose it";
  }
}

// A plain scroll area that Tab reaches (a page's pods, for its arrow keys) shows the focus ring,
// as a button does; a text field shows its own focus and gets none.
TEST_F(WidgetsTest, TheFocusRingShowsOnAScrollAreaTabReaches) {
  focus_ring::install();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* before = new QPushButton(QStringLiteral("Sync"), &window);
  auto* area = new QScrollArea(&window);
  area->setWidget(new QLabel(QStringLiteral("Settings"), area));
  auto* field = new QLineEdit(&window);
  layout->addWidget(before);
  layout->addWidget(area);
  layout->addWidget(field);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  field->setFocus(Qt::OtherFocusReason);
  before->setFocus(Qt::TabFocusReason);
  ASSERT_NE(focus_ring::shownRing(), nullptr) << "the button";
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_TRUE(area->hasFocus());
  QWidget* ring = focus_ring::shownRing();
  ASSERT_NE(ring, nullptr) << "the scroll area";
  EXPECT_TRUE(ring->geometry().contains(area->geometry().center()));
  QTest::keyClick(area, Qt::Key_Tab);
  ASSERT_TRUE(field->hasFocus());
  EXPECT_EQ(focus_ring::shownRing(), nullptr) << "the text field";
  // After a click, the focus the clicked control hands on as it goes (a page replaced by the one
  // it opened) draws no ring; the next key does again.
  QTest::mouseClick(before, Qt::LeftButton);
  ASSERT_TRUE(before->hasFocus());
  before->hide();
  ASSERT_TRUE(area->hasFocus());
  EXPECT_EQ(focus_ring::shownRing(), nullptr) << "the focus handed on after a click";
  QTest::keyClick(area, Qt::Key_Tab);
  QTest::keyClick(field, Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_TRUE(area->hasFocus());
  EXPECT_NE(focus_ring::shownRing(), nullptr) << "the scroll area, back by Shift+Tab";
}

TEST_F(WidgetsTest, MinWidthButtonWidths) {
  MinWidthButton shortTitle(QStringLiteral("OK"));
  EXPECT_EQ(shortTitle.sizeHint().width(), 85);
  shortTitle.setMinimumWidthPoints(120);
  EXPECT_EQ(shortTitle.sizeHint().width(), 120);
  MinWidthButton longTitle(QStringLiteral("Install all available updates now"));
  EXPECT_GT(longTitle.sizeHint().width(), 85);
  EXPECT_EQ(longTitle.sizeHint().width(), longTitle.QPushButton::sizeHint().width());
}

TEST_F(WidgetsTest, AFramedButtonKeepsRoomAroundItsTitle) {
  // The desktop style left a few pixels between a long title and the frame.
  for (const char* title : {"Check for Updates", "Edit Nickname", "View Details", "Remove from Device"}) {
    QPushButton framed(QString::fromLatin1(title));
    const int text = framed.fontMetrics().horizontalAdvance(framed.text());
    EXPECT_GE(framed.sizeHint().width(), text + 2 * OstrelStyle::kButtonPadding) << title;
  }
  // A link draws no frame: it keeps the width of its title.
  LinkButton link(QStringLiteral("Check for Updates"));
  EXPECT_LT(link.sizeHint().width(), link.fontMetrics().horizontalAdvance(link.text()) + OstrelStyle::kButtonPadding);
}

TEST_F(WidgetsTest, AScrollBarsHandleIsDarkerThanItsGroove) {
  ASSERT_TRUE(dynamic_cast<OstrelStyle*>(QApplication::style()));
  const QPalette palette = QApplication::palette();
  const int groove = OstrelStyle::scrollBarGrooveColor(palette).lightness();
  EXPECT_LT(OstrelStyle::scrollBarHandleColor(palette, false, false).lightness(), groove);
  EXPECT_LT(OstrelStyle::scrollBarHandleColor(palette, true, false).lightness(),
            OstrelStyle::scrollBarHandleColor(palette, false, false).lightness());
  // As drawn: the middle of the handle against the groove below it.
  QScrollBar bar(Qt::Vertical);
  bar.setRange(0, 100);
  bar.setPageStep(25);
  bar.setValue(0);
  bar.resize(bar.sizeHint().width(), 300);
  const QImage drawn = bar.grab().toImage();
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.orientation = Qt::Vertical;
  option.minimum = 0;
  option.maximum = 100;
  option.pageStep = 25;
  option.sliderPosition = option.sliderValue = 0;
  option.subControls = QStyle::SC_All;
  const QRect handle = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
  const QRect grooveRect = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &bar);
  ASSERT_TRUE(handle.isValid() && grooveRect.isValid());
  const qreal ratio = drawn.width() / qreal(bar.width());
  const auto at = [&](QPoint p) { return QColor(drawn.pixel((QPointF(p) * ratio).toPoint())).lightness(); };
  const QPoint inHandle = handle.center();
  const QPoint inGroove(grooveRect.center().x(), grooveRect.bottom() - 8);
  ASSERT_GT(inGroove.y(), handle.bottom());
  EXPECT_LT(at(inHandle), at(inGroove)) << "the handle reads lighter than the track it runs in";
}

TEST_F(WidgetsTest, LengthFormatter) {
  struct Case {
    std::optional<qint32> maximum;
    const char* text;
    bool valid;
  };
  for (const Case& c :
       {Case{5, "abcde", true}, Case{5, "abcdef", false}, Case{std::nullopt, "a very long text indeed", true},
        Case{-1, "anything at all", true}, Case{0, "", true}, Case{0, "a", false}}) {
    TextFieldLengthFormatter formatter;
    if (c.maximum) formatter.setMaximumLength(*c.maximum);
    QString text = QString::fromLatin1(c.text);
    int position = 0;
    EXPECT_EQ(formatter.validate(text, position) == QValidator::Acceptable, c.valid) << c.text;
    EXPECT_EQ(formatter.isValid(), c.valid);
  }
  // In a line edit: typing stops at the maximum.
  QLineEdit field;
  TextFieldLengthFormatter formatter;
  formatter.setMaximumLength(5);
  field.setValidator(&formatter);
  QTest::keyClicks(&field, QStringLiteral("abcdefg"));
  EXPECT_EQ(field.text(), "abcde");
}

TEST_F(WidgetsTest, PrimaryButtonFillFollowsHover) {
  const Colors& colors = Colors::sharedInstance();
  PrimaryButton button(QStringLiteral("Continue"));
  PrimaryWarningButton warning(QStringLiteral("Remove"));
  button.setDown(true);
  EXPECT_EQ(button.fillColor(), colors.buttonBlue) << "pressed but not hovered: the flat colour";
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(&button, &enter);
  EXPECT_NE(button.fillColor(), colors.buttonBlue);
  EXPECT_LT(button.fillColor().value(), colors.buttonBlue.value()) << "pressed and hovered: darker";
  button.setDown(false);
  EXPECT_EQ(button.fillColor(), colors.buttonBlueHover);
  EXPECT_EQ(warning.fillColor(), colors.buttonRed);
}

TEST_F(WidgetsTest, ToggleTextFieldReportsClicksWithoutEditing) {
  ToggleTextField field;
  int toggles = 0;
  QObject::connect(&field, &ToggleTextField::toggleTextField, [&](ToggleTextField*) { ++toggles; });
  QTest::mouseClick(&field, Qt::LeftButton);
  EXPECT_EQ(toggles, 1);
  EXPECT_FALSE(field.hasFocus());
  QTest::keyClicks(&field, QStringLiteral("x"));
  EXPECT_TRUE(field.text().isEmpty());
}

TEST_F(WidgetsTest, HoverButtonSwapsThroughItsImageFamily) {
  HoverButton button;
  button.setImageName(QStringLiteral("Ostrel_Home_Normal"));
  EXPECT_EQ(button.shownImageName(), "Ostrel_Home_Normal");
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(button.isHovered());
  EXPECT_EQ(button.shownImageName(), "Ostrel_Home_Highlight");
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&button, &leave);
  EXPECT_EQ(button.shownImageName(), "Ostrel_Home_Normal");
  button.setEnabled(false);
  EXPECT_EQ(button.shownImageName(), "Ostrel_Home_Disabled");
  button.setEnabled(true);
  EXPECT_EQ(button.shownImageName(), "Ostrel_Home_Normal");
  // A name outside a family has no companions.
  button.setImageName(QStringLiteral("Ostrel_Icon_SD_Card"));
  QCoreApplication::sendEvent(&button, &enter);
  EXPECT_EQ(button.shownImageName(), "Ostrel_Icon_SD_Card");
}

TEST_F(WidgetsTest, LinkWidthGrowsBy22WhenExternal) {
  LinkButton internal(QStringLiteral("Change Activity Tracker"));
  int runs = 0;
  LinkButton* external = LinkButton::linkButtonWithTitle(QStringLiteral("Change Activity Tracker"), [&] { ++runs; });
  EXPECT_EQ(external->sizeHint().width(), internal.sizeHint().width() + LinkButton::kExternalIconWidth);
  EXPECT_EQ(external->width(), external->sizeHint().width());
  EXPECT_EQ(external->externalIconName(), "Ostrel_External_Link_Icon_Normal");
  EXPECT_TRUE(internal.externalIconName().isEmpty());
  external->click();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(LinkButton(QString()).sizeHint().width(), -1);
  const Colors& colors = Colors::sharedInstance();
  // The program's blues, as they stand out on the window colour.
  EXPECT_EQ(internal.currentTitleColor(), Colors::asText(colors.buttonBlue));
  EXPECT_GE(page_inspector::contrast(internal.currentTitleColor(), QApplication::palette().color(QPalette::Window)),
            4.5);
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(&internal, &enter);
  EXPECT_EQ(internal.currentTitleColor(), Colors::asText(colors.blue));
  internal.setDown(true);
  EXPECT_EQ(internal.currentTitleColor(), colors.red);
  internal.setDown(false);
  internal.setIsDimming(false);
  internal.setEnabled(false);
  EXPECT_EQ(internal.currentTitleColor(), colors.almostBlack);
  delete external;
}

TEST_F(WidgetsTest, MessagePagesCloseTheirWindowWithTheirCodes) {
  struct Case {
    const char* button;
    int code;
  };
  for (const Case& c : {Case{"primaryButton", 0}, Case{"secondaryButton", 2}}) {
    auto* page = new MultiOptionMessageViewController(
        QStringLiteral("Not Enough Free Space"), QStringLiteral("Delete the data on the card and install the update?"),
        QStringLiteral("Delete and Install"), QStringLiteral("Cancel"));
    ModalWindowController window(page, false);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Not Enough Free Space")) << "titled with the message";
    if (c.code == 2) ostrel::uitest::saveSnapshot(&window, QStringLiteral("message-page-two-options"));
    ostrel::uitest::onceRunning(window, [&] { page->findChild<QPushButton*>(QString::fromLatin1(c.button))->click(); });
    EXPECT_EQ(window.exec(), c.code) << c.button;
  }
  auto* single =
      new SingleOptionMessageViewController(QStringLiteral("Done"), QStringLiteral("All set."), QStringLiteral("OK"));
  ModalWindowController window(single, false);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Done"));
  ostrel::uitest::onceRunning(window, [&] { single->button()->click(); });
  EXPECT_EQ(window.exec(), 0);
}

TEST_F(WidgetsTest, TextColoursStandOutOnTheDesktopsWindowColour) {
  const QColor darkBlue(19, 69, 97), red(0xb0, 0x00, 0x20), orange(255, 153, 0);
  const QPalette desktop = QApplication::palette();
  const QPalette dark(QColor(53, 53, 53), QColor(42, 42, 42));
  for (const QPalette& palette : {desktop, dark}) {
    QApplication::setPalette(palette);
    const QColor window = palette.color(QPalette::Window);
    for (const QColor& colour : {darkBlue, red, orange}) {
      SCOPED_TRACE(QStringLiteral("%1 on %2").arg(colour.name(), window.name()).toStdString());
      const QColor text = Colors::asText(colour);
      EXPECT_GE(page_inspector::contrast(text, window), 4.5);
      // A colour that stands out already is kept.
      if (page_inspector::contrast(colour, window) >= 4.5) {
        EXPECT_EQ(text, colour);
      }
    }
  }
  QApplication::setPalette(desktop);
  EXPECT_EQ(Colors::asText(darkBlue), darkBlue) << "a dark blue on a light window stays";
}

TEST_F(WidgetsTest, SpaceMeterSegmentsInBothDirections) {
  const Colors& colors = Colors::sharedInstance();
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl);
    MultipleTypeSpaceMeter meter(nullptr, rtl);
    meter.resize(200, 14);
    meter.setTotalSize(1000, {{250, colors.blue}, {500, colors.green}});
    EXPECT_EQ(meter.widths(), (QList<float>{50.0f, 100.0f}));
    const QList<QRectF> rects = meter.segmentRects();
    EXPECT_EQ(rects.at(0), rtl ? QRectF(150, 0, 50, 14) : QRectF(0, 0, 50, 14));
    EXPECT_EQ(rects.at(1), rtl ? QRectF(50, 0, 100, 14) : QRectF(50, 0, 100, 14));
    meter.setTotalSize(0, {{1, colors.red}});
    EXPECT_EQ(meter.widths().size(), 2) << "a total of 0 keeps the segments";
    ostrel::uitest::saveSnapshot(&meter, rtl ? QStringLiteral("space-meter-rtl") : QStringLiteral("space-meter"));
  }
}

TEST_F(WidgetsTest, ImportViewTakesLocalFilesInDragOrder) {
  ImportView view;
  QList<QVariantList> posted;
  auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(kDraggedFilesNotification), [&](const platform::Notification& n) {
        posted << n.userInfo.value(QString::fromLatin1(kDraggedFilesKey)).toList();
      });
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/tmp/c.wav"), QUrl::fromLocalFile("/tmp/a.wav"),
                 QUrl(QStringLiteral("https://example.invalid/b.wav")), QUrl::fromLocalFile("/tmp/b.wav")});
  EXPECT_TRUE(view.acceptsDrag(&files));
  EXPECT_TRUE(view.performDrop(&files));
  ASSERT_EQ(posted.size(), 1);
  EXPECT_EQ(posted.at(0), (QVariantList{QUrl::fromLocalFile("/tmp/c.wav"), QUrl::fromLocalFile("/tmp/a.wav"),
                                        QUrl::fromLocalFile("/tmp/b.wav")}))
      << "local files only, in drag order";
  QMimeData text;
  text.setText(QStringLiteral("/tmp/a.wav"));
  EXPECT_FALSE(view.acceptsDrag(&text));
  view.setDragEnabled(false);
  EXPECT_FALSE(view.acceptsDrag(&files));
  EXPECT_FALSE(view.performDrop(&files));
  EXPECT_EQ(posted.size(), 1);
}

// ---- Keys and screen readers

// A list of the program's own rows, worked by keys: which row each key leaves selected and with
// the focus, from a list where nothing is selected yet and Tab reached its first row.
TEST_F(WidgetsTest, TheRowsOfAKeyboardListAreChosenByTheirKeys) {
  const struct {
    const char* what;
    QList<Qt::Key> keys;
    int selected;  // -1: none
    int focused;
  } cases[] = {
      {"Tab alone selects nothing", {}, -1, 0},
      {"Down", {Qt::Key_Down}, 1, 1},
      {"Down twice, then Up", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, 1, 1},
      {"Up at the first row stays on it", {Qt::Key_Up}, 0, 0},
      {"End", {Qt::Key_End}, 3, 3},
      {"End, then Home", {Qt::Key_End, Qt::Key_Home}, 0, 0},
      {"Page Down stops at the last row", {Qt::Key_PageDown}, 3, 3},
      {"Space selects the row with the focus", {Qt::Key_Space}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Before"), &window);
    layout->addWidget(before);
    auto* list = new QWidget(&window);
    auto* rows = new QVBoxLayout(list);
    QList<QWidget*> made;
    for (const char* name : {"Bark", "Hawk Screech", "Quail Call", "Whistle"}) {
      auto* row = new QWidget(list);
      auto* play = new QToolButton(row);
      play->setFocusPolicy(Qt::TabFocus);
      (new QHBoxLayout(row))->addWidget(play);
      keyboard_list::setName(row, QString::fromLatin1(name));
      rows->addWidget(row);
      made << row;
    }
    layout->addWidget(list);
    auto* after = new QPushButton(QStringLiteral("Save"), &window);
    layout->addWidget(after);
    int selected = -1;
    QWidget* last = keyboard_list::install(list, made, [&](int row) {
      if (selected >= 0) keyboard_list::setSelected(made[selected], false);
      selected = row;
      keyboard_list::setSelected(made[row], true);
    });
    QWidget::setTabOrder(last, after);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), made[0]) << "the list is one stop, at its first row";
    for (const Qt::Key key : c.keys) QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(QApplication::focusWidget(), made[c.focused]);
    // A screen reader reads the list as a list, each row as a list item with its name and whether
    // it is selected.
    EXPECT_EQ(accessible_roles::roleOf(list), QAccessible::List);
    for (int i = 0; i < made.size(); ++i) {
      QAccessibleInterface* row = QAccessible::queryAccessibleInterface(made[i]);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->role(), QAccessible::ListItem);
      EXPECT_EQ(row->text(QAccessible::Name), made[i]->accessibleName());
      EXPECT_TRUE(row->state().selectable);
      EXPECT_EQ(bool(row->state().selected), i == c.selected) << i;
    }
    // Tab goes on from the row to its own button and then out of the list: the other rows are
    // no stops of their own.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->parentWidget(), made[c.focused]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
  }
}

// Return and Enter press the button with the focus, wherever it is; a check box keeps Space alone.
TEST_F(WidgetsTest, ReturnPressesTheButtonWithTheFocus) {
  button_keys::install();
  const struct {
    const char* what;
    std::function<QAbstractButton*(QWidget*)> make;
    bool pressed;
  } cases[] = {
      {"a push button", [](QWidget* p) { return new QPushButton(QStringLiteral("View Details"), p); }, true},
      {"a tool button", [](QWidget* p) { return new QToolButton(p); }, true},
      {"a check box", [](QWidget* p) { return new QCheckBox(QStringLiteral("Europe"), p); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      QWidget window;
      auto* layout = new QVBoxLayout(&window);
      QAbstractButton* button = c.make(&window);
      button->setFocusPolicy(Qt::StrongFocus);
      layout->addWidget(button);
      int clicks = 0;
      QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
      window.show();
      QApplication::setActiveWindow(&window);
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      button->setFocus(Qt::TabFocusReason);
      QTest::keyClick(button, key);
      EXPECT_EQ(clicks, c.pressed ? 1 : 0);
      button->setEnabled(false);
      QTest::keyClick(&window, key);
      EXPECT_EQ(clicks, c.pressed ? 1 : 0) << "a disabled button is not pressed";
    }
  }
}

// Escape that no control takes in the main window answers as the shown page's one Cancel does.
TEST_F(WidgetsTest, EscapeInTheMainWindowPressesThePagesCancel) {
  button_keys::install();
  const struct {
    const char* what;
    int cancels;    // shown Cancel buttons
    bool disabled;  // the one Cancel disabled
    int pressed;
  } cases[] = {
      {"one Cancel", 1, false, 1},
      {"no Cancel", 0, false, 0},
      {"two Cancels: which one is not known", 2, false, 0},
      {"a disabled Cancel", 1, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QMainWindow window;
    auto* page = new QWidget(&window);
    auto* layout = new QVBoxLayout(page);
    auto* field = new QLineEdit(page);
    layout->addWidget(field);
    int pressed = 0;
    for (int i = 0; i < c.cancels; ++i) {
      auto* cancel = new QPushButton(text("Cancel"), page);
      cancel->setEnabled(!c.disabled);
      QObject::connect(cancel, &QPushButton::clicked, [&] { ++pressed; });
      layout->addWidget(cancel);
    }
    window.setCentralWidget(page);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(pressed, c.pressed);
  }
}

// A page tab reads as focused only while its bar has the focus; the current one reads as selected.
TEST_F(WidgetsTest, APageTabIsFocusedOnlyWhileItsBarHasTheFocus) {
  accessible_roles::install();
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* tabs = new QTabBar(&window);
  tabs->addTab(QStringLiteral("Info"));
  tabs->addTab(QStringLiteral("&Utilities"));
  auto* other = new QPushButton(QStringLiteral("Sync"), &window);
  layout->addWidget(tabs);
  layout->addWidget(other);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->role(), QAccessible::PageTabList);
  ASSERT_EQ(bar->childCount(), 2);
  EXPECT_EQ(bar->child(1)->text(QAccessible::Name), QStringLiteral("Utilities"));
  for (const bool barFocused : {false, true}) {
    SCOPED_TRACE(barFocused ? "the bar has the focus" : "another control has it");
    (barFocused ? static_cast<QWidget*>(tabs) : other)->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 2; ++i) {
      QAccessibleInterface* tab = bar->child(i);
      EXPECT_EQ(tab->role(), QAccessible::PageTab);
      EXPECT_EQ(bool(tab->state().selected), i == tabs->currentIndex()) << i;
      EXPECT_EQ(bool(tab->state().focused), barFocused && i == tabs->currentIndex()) << i;
    }
    EXPECT_EQ(bar->focusChild() != nullptr, barFocused);
  }
  // Pressed by a screen reader, a tab becomes the current one.
  bar->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(tabs->currentIndex(), 1);
}

// What a screen reader reads for one of several buttons of one title.
TEST_F(WidgetsTest, ARepeatedButtonsNameSaysWhatItActsOn) {
  const struct {
    const char* title;
    const char* thing;
    const char* read;
  } cases[] = {
      {"Settings", "Trail Timer", "Settings: Trail Timer"},
      {"&Delete", "HomeNet", "Delete: HomeNet"},
      {"Change\u2026", "Slot 1, Whistle", "Change: Slot 1, Whistle"},
      {"Edit", "", "Edit"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(actionOn(QString::fromUtf8(c.title), QString::fromUtf8(c.thing)), QString::fromUtf8(c.read)) << c.title;
}

// A Next that disables itself as it is pressed (its page waits for what the press started)
// leaves the focus with its page, wherever the focus chain goes on from it: one Return too many
// presses neither the navigation bar's Home nor another button of the page. A field after it
// takes the focus as before. Enabled again, Next has the focus back.
TEST_F(WidgetsTest, AButtonThatDisablesItselfKeepsTheFocusOnItsPage) {
  button_keys::install();
  page_focus::install();
  enum After { Nothing, AnotherButton, AField };
  const struct {
    const char* what;
    After after;
    bool pageHolds;  // else the control after Next has it
  } cases[] = {
      {"the bar's Home is next in the focus chain", Nothing, true},
      {"the page's Cancel is next", AnotherButton, true},
      {"a field of the page is next", AField, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* home = new QToolButton(&window);
    home->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(home);
    NavigationController stack(QRect(0, 0, 400, 300));
    column->addWidget(stack.view());
    auto* page = new QWidget;
    auto* rows = new QVBoxLayout(page);
    auto* next = new QPushButton(QStringLiteral("Next"), page);
    next->setFocusPolicy(Qt::StrongFocus);
    rows->addWidget(next);
    QWidget* after = nullptr;
    if (c.after == AnotherButton) after = new QPushButton(QStringLiteral("Cancel"), page);
    if (c.after == AField) after = new QLineEdit(page);
    if (after) {
      after->setFocusPolicy(Qt::StrongFocus);
      rows->addWidget(after);
    }
    int homes = 0, nexts = 0, others = 0;
    QObject::connect(home, &QToolButton::clicked, [&] { ++homes; });
    QObject::connect(next, &QPushButton::clicked, [&] {
      ++nexts;
      next->setEnabled(false);
    });
    if (auto* other = qobject_cast<QPushButton*>(after))
      QObject::connect(other, &QPushButton::clicked, [&] { ++others; });
    stack.setRootViewController(page, false);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    next->setFocus(Qt::TabFocusReason);
    QTest::keyClick(next, Qt::Key_Return);
    ASSERT_EQ(nexts, 1);
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus, c.pageHolds ? page : after);
    QTest::keyClick(focus ? focus : &window, Qt::Key_Return);  // one too many
    EXPECT_EQ(homes, 0);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(nexts, 1);
    next->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget() == next, c.pageHolds);
  }
}

}  // namespace

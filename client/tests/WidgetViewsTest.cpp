// The views of the widget kit that follow the pointer or their content: the hover container and
// what it tells its children, hover images, texts and backgrounds, the text with a link part, the
// clickable image, the turning button, the collapsible controls, click pass-through, the
// self-sizing scroll view and table, the large item button and the pop-up placeholder. Drawn
// together for the reviewer.

#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/Hover/HoverViews.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/PageInspector.h"
#include "client/tests/support/UiTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

void enter(QWidget* widget) {
  QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget) {
  QEvent event(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &event);
}

void release(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent event(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

// Records what a container tells it.
class RecordingHovers final : public QWidget, public Hovers {
 public:
  RecordingHovers(QString name, QStringList& log, QWidget* parent = nullptr)
      : QWidget(parent), mName(std::move(name)), mLog(log) {}
  void onHover(bool hovered) override { mLog << mName + (hovered ? ":on" : ":off"); }

 private:
  QString mName;
  QStringList& mLog;
};

// A page around a view that counts the presses reaching it.
class PressPage final : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};

class WidgetViewsTest : public ::testing::Test {
 protected:
  ostrel::uitest::UiTestEnvironment env{0.05};
};

TEST_F(WidgetViewsTest, HoverContainerTellsItsChildrenThenItsDelegate) {
  QStringList log;
  HoverContainerView container;
  RecordingHovers first(QStringLiteral("first"), log, &container);
  auto* plain = new QWidget(&container);  // not a hover view: told nothing
  RecordingHovers second(QStringLiteral("second"), log, &container);
  RecordingHovers delegate(QStringLiteral("delegate"), log);
  container.setHoverDelegate(&delegate);
  Q_UNUSED(plain);

  struct Step {
    const char* what;
    std::function<void()> act;
    bool hoverOn;
  };
  const std::vector<Step> steps = {
      {"pointer in", [&] { enter(&container); }, true},
      {"pointer out", [&] { leave(&container); }, false},
      {"forced", [&] { container.shouldHover(true); }, true},
      {"disabled while forced", [&] { container.setDisabled(true); }, false},
      {"pointer in while disabled", [&] { enter(&container); }, false},
      {"enabled again, pointer inside", [&] { container.setDisabled(false); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    log.clear();
    step.act();
    EXPECT_EQ(container.hoverOn(), step.hoverOn);
    const QString state = step.hoverOn ? QStringLiteral(":on") : QStringLiteral(":off");
    EXPECT_EQ(log, (QStringList{"first" + state, "second" + state, "delegate" + state}));
  }
  // A disabled container lets clicks through to the views below it.
  container.setDisabled(true);
  EXPECT_TRUE(container.testAttribute(Qt::WA_TransparentForMouseEvents));
  container.setHoverDelegate(nullptr);
}

TEST_F(WidgetViewsTest, HoverImagesTextsAndBackgrounds) {
  const Colors& colors = Colors::sharedInstance();
  HoverImageView image;
  image.setImageName(QStringLiteral("Ostrel_Home_Normal"));
  image.onHover(true);
  EXPECT_EQ(image.shownImageName(), "Ostrel_Home_Highlight");
  image.onHover(false);
  EXPECT_EQ(image.shownImageName(), "Ostrel_Home_Normal");
  image.setImageName(QStringLiteral("Ostrel_Icon_SD_Card"));  // outside a family: nothing swaps
  image.onHover(true);
  EXPECT_EQ(image.shownImageName(), "Ostrel_Icon_SD_Card");

  HoverTextField text(QStringLiteral("Forelan 245"));
  // Its colours stand out on the window: the bright blues are darkened there.
  EXPECT_EQ(text.textColor(), Colors::asText(colors.blue));
  EXPECT_GE(page_inspector::contrast(text.textColor(), colors.lightGrey), 3.0);
  text.onHover(true);
  EXPECT_EQ(text.textColor(), Colors::asText(colors.lightBlue));
  EXPECT_GE(page_inspector::contrast(text.textColor(), colors.lightGrey), 3.0);
  text.setNormalColor(colors.almostBlack);  // applies the not-hovered state
  EXPECT_EQ(text.textColor(), colors.almostBlack);
  EXPECT_TRUE(text.testAttribute(Qt::WA_TransparentForMouseEvents));

  HoverView view;
  view.setBackgroundColor(colors.background);
  view.setHoverBackgroundColor(colors.lightGrey);
  enter(&view);
  EXPECT_EQ(view.getCurrentBackgroundColor(), colors.lightGrey);
  leave(&view);
  EXPECT_EQ(view.getCurrentBackgroundColor(), colors.background);
  view.setHoverEnabled(false);
  enter(&view);
  EXPECT_EQ(view.getCurrentBackgroundColor(), colors.background) << "hover disabled";
}

TEST_F(WidgetViewsTest, UrlTextFieldBuildsItsLinkOnlyWithAllThreeParts) {
  const Colors& colors = Colors::sharedInstance();
  QStringList opened;
  const auto previous = web_links::setOpener([&](const QUrl& url) {
    opened << url.toString();
    return true;
  });
  HoverableURLTextField field;
  field.setStringValue(QStringLiteral("Maps <b>2026</b>"), QStringLiteral("Learn More"),
                       QStringLiteral("https://support.example.invalid/maps"));
  EXPECT_EQ(field.textFormat(), Qt::RichText);
  EXPECT_TRUE(field.text().contains(QStringLiteral("Maps &lt;b&gt;2026&lt;/b&gt;"))) << "the plain part stays plain";
  EXPECT_TRUE(field.text().contains(QStringLiteral("href=\"https://support.example.invalid/maps\"")));
  EXPECT_TRUE(field.text().contains(Colors::asText(colors.buttonBlue).name()));
  EXPECT_TRUE(field.text().contains(QStringLiteral("text-decoration:none")));
  field.setIsExternal(true);
  field.setHasLinkImage(true);
  field.updateLink();
  EXPECT_TRUE(field.text().contains(QStringLiteral("text-decoration:underline")));
  EXPECT_TRUE(field.text().contains(QStringLiteral("<img"))) << "the external-link icon";

  emit field.linkHovered(QStringLiteral("https://support.example.invalid/maps"));
  EXPECT_TRUE(field.isHovered());
  EXPECT_EQ(field.currentLinkColor(), Colors::asText(colors.blue));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), field.mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&field, &press);
  EXPECT_EQ(field.currentLinkColor(), colors.red) << "pressed wins over hovered";
  EXPECT_TRUE(field.text().contains(colors.red.name()));
  release(&field, QPoint(3, 3));
  leave(&field);
  EXPECT_EQ(field.currentLinkColor(), Colors::asText(colors.buttonBlue));

  emit field.linkActivated(QStringLiteral("https://support.example.invalid/maps"));
  emit field.linkActivated(QStringLiteral("file:///etc/passwd"));
  EXPECT_EQ(opened, QStringList{"https://support.example.invalid/maps"}) << "only web addresses open";

  field.setPlainString(QStringLiteral("No link <i>here</i>"));
  EXPECT_EQ(field.textFormat(), Qt::PlainText);
  field.updateLink();  // the link parts are gone: nothing is rebuilt
  EXPECT_EQ(field.text(), "No link <i>here</i>");
  web_links::setOpener(previous);
}

TEST_F(WidgetViewsTest, ClickableImageReportsHoverAndClicksInsideOnly) {
  ClickableImageView view;
  view.resize(40, 40);
  int clicks = 0;
  QList<bool> hovers;
  QObject::connect(&view, &ClickableImageView::imageViewClicked, [&] { ++clicks; });
  QObject::connect(&view, &ClickableImageView::imageViewHovered, [&](bool on) { hovers << on; });
  // Without an image: enter and release are ignored.
  enter(&view);
  release(&view, QPoint(5, 5));
  EXPECT_TRUE(hovers.isEmpty());
  EXPECT_EQ(clicks, 0);

  QPixmap picture(20, 20);
  picture.fill(Qt::red);
  view.setPixmap(picture);
  enter(&view);
  release(&view, QPoint(5, 5));
  release(&view, QPoint(80, 5));  // after a drag out of the view
  release(&view, QPoint(5, 5), Qt::RightButton);
  leave(&view);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(hovers, (QList<bool>{true, false}));
}

TEST_F(WidgetViewsTest, RotatingButtonTurnsOnceWithADurationAndOnWithout) {
  RotatingHoverButton button;
  button.setDuration(0.03);  // one turn: 0.1 s at 0.3 speed
  button.click();
  EXPECT_TRUE(button.isAnimating());
  EXPECT_FALSE(button.isIndefinite());
  EXPECT_TRUE(waitUntil([&] { return !button.isAnimating(); }, 2s));

  button.setDuration(std::nullopt);
  button.startAnimation();
  EXPECT_TRUE(button.isIndefinite());
  // A turn goes from a full circle down to none; the next starts at a full circle again.
  double last = button.rotation();
  bool turnedAgain = false;
  ASSERT_TRUE(waitUntil([&] {
    const double now = button.rotation();
    turnedAgain = turnedAgain || now > last;
    last = now;
    return turnedAgain;
  }));
  EXPECT_TRUE(button.isAnimating());
  button.stopAnimation();
  EXPECT_FALSE(button.isAnimating());
  EXPECT_FALSE(button.isIndefinite());
  EXPECT_FALSE(button.duration().has_value());
  EXPECT_EQ(button.rotation(), 0.0);
}

TEST_F(WidgetViewsTest, CollapsibleControlsTakeNoSpaceHiddenOrEmpty) {
  QWidget host;
  auto* text = new CollapsibleTextField(QString(), &host);
  auto* button = new CollapsibleButton(QStringLiteral("Eject"), &host);
  auto* link = new CollapsibleLinkButton(QStringLiteral("Learn More"), &host);
  auto* view = new CollapsibleView(&host);
  view->setMinimumSize(30, 30);
  view->resize(30, 30);
  EXPECT_EQ(text->sizeHint(), QSize(0, 0)) << "no text";
  text->setText(QStringLiteral("Europe"));
  EXPECT_GT(text->sizeHint().width(), 0);
  for (QWidget* w : {static_cast<QWidget*>(text), static_cast<QWidget*>(button), static_cast<QWidget*>(link),
                     static_cast<QWidget*>(view)}) {
    SCOPED_TRACE(w->metaObject()->className());
    w->show();
    EXPECT_NE(w->sizeHint(), QSize(0, 0));
    w->hide();
    EXPECT_EQ(w->sizeHint(), QSize(0, 0));
    EXPECT_EQ(w->minimumSizeHint(), QSize(0, 0));
  }
  link->setText(QString());
  link->show();
  EXPECT_EQ(link->sizeHint(), QSize(0, 0));
}

TEST_F(WidgetViewsTest, ClicksPassThroughNonResponsiveViews) {
  QWidget window;
  window.resize(200, 100);
  auto* button = new QPushButton(QStringLiteral("Install"), &window);
  button->setGeometry(10, 10, 120, 40);
  auto* label = new NonResponsiveTextField(QStringLiteral("over the button"), &window);
  label->setGeometry(10, 10, 120, 40);
  auto* image = new NonResponsiveImageView(&window);
  image->setGeometry(10, 10, 60, 40);
  window.show();
  EXPECT_EQ(window.childAt(QPoint(20, 20)), button);

  // A swallowing view keeps a press from its parent.
  PressPage parent;
  auto* swallow = new NonResponsiveView(&parent);
  swallow->resize(20, 20);
  auto* plain = new QWidget(&parent);
  plain->resize(20, 20);
  for (QWidget* target : {static_cast<QWidget*>(swallow), plain}) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
  }
  EXPECT_EQ(parent.presses, 1) << "only the plain view's press reaches the page";
}

TEST_F(WidgetViewsTest, NoScrollViewSizesToItsContentWithinLimits) {
  struct Case {
    const char* name;
    int contentHeight;
    std::optional<double> minHeight, maxHeight;
    bool compress;
    int height;
    bool scrolls;
  };
  const std::vector<Case> cases = {
      {"taller than the maximum", 500, std::nullopt, 300, false, 300, true},
      {"within the maximum", 200, std::nullopt, 300, false, 200, false},
      {"below the minimum", 40, 100, std::nullopt, false, 100, false},
      {"compressed, no minimum", 40, std::nullopt, std::nullopt, true, -1, false},
      {"compressed, with a minimum", 40, 100, std::nullopt, true, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PressPage page;
    auto* layout = new QVBoxLayout(&page);
    auto* view = new NoScrollView(&page);
    layout->addWidget(view);
    auto* content = new QWidget;
    content->resize(250, c.contentHeight);
    view->setDocumentView(content);
    view->minHeight = c.minHeight;
    view->maxHeight = c.maxHeight;
    view->allowsVerticalCompression = c.compress;
    EXPECT_EQ(view->sizeHint(), QSize(250, c.height));
    EXPECT_EQ(view->enableScrollEvents(), c.scrolls);
    EXPECT_EQ(view->verticalScrollBarPolicy(), c.scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The wheel scrolls the view only while it needs to; otherwise the view leaves the event
    // (ignored, so the window system hands it to the page around).
    page.show();
    QWheelEvent wheel(QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_EQ(wheel.isAccepted(), c.scrolls);
    EXPECT_EQ(view->verticalScrollBar()->value() > 0, c.scrolls);
  }

  // A document whose frame changes: the size follows at the next layout.
  NoScrollView view;
  auto* content = new QWidget;
  content->resize(120, 80);
  view.setDocumentView(content);
  EXPECT_EQ(view.sizeHint(), QSize(120, 80));
  content->resize(120, 160);
  EXPECT_EQ(view.sizeHint(), QSize(120, 160));
  view.maxWidth = 100;
  EXPECT_EQ(view.sizeHint().width(), 100);
  EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

  // Embedded: the document's width follows the scroll view's.
  auto* rows = new QWidget;
  auto* rowsLayout = new QVBoxLayout(rows);
  for (int i = 0; i < 3; ++i) rowsLayout->addWidget(new QLabel(QStringLiteral("Row %1").arg(i)));
  std::unique_ptr<NoScrollView> embedded(NoScrollView::nonScrollingEmbeddedView(rows));
  embedded->resize(300, 200);
  embedded->show();
  EXPECT_EQ(rows->width(), embedded->viewport()->width());
}

TEST_F(WidgetViewsTest, SizedTableFollowsItsRows) {
  SizedTableView table;
  table.horizontalHeader()->hide();
  table.verticalHeader()->hide();
  EXPECT_EQ(table.sizeHint(), QSize(0, 0)) << "no model";
  QStandardItemModel model(0, 2);
  table.setModel(&model);
  EXPECT_EQ(table.sizeHint(), QSize(0, 0)) << "no rows";
  for (int i = 0; i < 3; ++i)
    model.appendRow({new QStandardItem(QStringLiteral("a")), new QStandardItem(QStringLiteral("b"))});
  table.setColumnWidth(0, 100);
  table.setColumnWidth(1, 60);
  table.setRowHeight(0, 20);
  table.setRowHeight(1, 30);
  table.setRowHeight(2, 25);
  EXPECT_EQ(table.sizeHint(), QSize(160, 75));
  model.removeRow(1);
  EXPECT_EQ(table.sizeHint().height(), 45);
}

TEST_F(WidgetViewsTest, LargeItemButtonAndPopUpPlaceholder) {
  LargeItemButton untitled;
  EXPECT_EQ(untitled.sizeHint().width(), -1);
  LargeItemButton tile(QStringLiteral("Music"));
  EXPECT_GT(tile.sizeHint().width(), 0);
  tile.show();
  tile.setDown(true);
  tile.hide();
  tile.show();
  EXPECT_FALSE(tile.isDown()) << "not pressed when it comes back";
  QWidget other;
  auto* moved = new LargeItemButton(QStringLiteral("Photos"));
  moved->setDown(true);
  moved->setParent(&other);  // now owned by `other`
  EXPECT_FALSE(moved->isDown());

  env.useStrings({{QStringLiteral("ChooseVolume"), QStringLiteral("Choose a card")}});
  PopUpButtonWithPlaceholder popUp;
  popUp.addItems({QStringLiteral("Card A"), QStringLiteral("Card B")});
  popUp.setCurrentIndex(-1);
  popUp.setPlaceholderKey(QStringLiteral("ChooseVolume"));
  EXPECT_EQ(popUp.placeholderText(), "Choose a card");
}

TEST_F(WidgetViewsTest, SnapshotOfTheHoverAndPlainViews) {
  env.useShippedStrings();
  const Colors& colors = Colors::sharedInstance();
  ColorView panel;
  panel.resize(460, 360);
  auto* grid = new QGridLayout(&panel);
  auto* container = new HoverContainerView;
  container->setMinimumSize(200, 110);
  auto* containerLayout = new QVBoxLayout(container);
  auto* image = new HoverImageView(container);
  image->setImageName(QStringLiteral("Ostrel_Home_Normal"));
  auto* caption = new HoverTextField(QStringLiteral("Forelan 245"), container);
  containerLayout->addWidget(image);
  containerLayout->addWidget(caption);
  container->shouldHover(true);
  grid->addWidget(container, 0, 0);
  auto* quiet = new HoverContainerView;
  quiet->setMinimumSize(200, 110);
  auto* quietLayout = new QVBoxLayout(quiet);
  quietLayout->addWidget(new HoverTextField(QStringLiteral("Europe SD"), quiet));
  grid->addWidget(quiet, 0, 1);
  auto* link = new HoverableURLTextField;
  link->setIsExternal(true);
  link->setHasLinkImage(true);
  link->setStringValue(QStringLiteral("Your device needs a newer map."), QStringLiteral("Learn More"),
                       QStringLiteral("https://support.example.invalid"));
  grid->addWidget(link, 1, 0, 1, 2);
  auto* rows = new QWidget;
  auto* rowsLayout = new QVBoxLayout(rows);
  for (const char* row : {"City Navigator Europe", "Topo Alps", "Marine Charts North Sea", "Golf Courses"})
    rowsLayout->addWidget(new QLabel(QString::fromLatin1(row)));
  auto* scroll = NoScrollView::nonScrollingEmbeddedView(rows);
  scroll->maxHeight = 70;
  grid->addWidget(scroll, 2, 0);
  auto* hover = new HoverView;
  hover->setBackgroundColor(colors.lightGrey);
  hover->setHoverBackgroundColor(colors.grey);
  hover->setMinimumSize(200, 70);
  grid->addWidget(hover, 2, 1);
  auto* tile = new LargeItemButton(QStringLiteral("Music"));
  tile->setDown(true);
  grid->addWidget(tile, 3, 0);
  auto* spinner = new RotatingHoverButton;
  spinner->setText(QStringLiteral("\u21bb"));
  // As the pages that show one name it: a glyph alone says nothing to a screen reader.
  spinner->setToolTip(localizedString(QStringLiteral("Refresh")));
  spinner->setAccessibleName(localizedString(QStringLiteral("Refresh")));
  grid->addWidget(spinner, 3, 1);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&panel, QStringLiteral("widget-kit-hover-and-plain-views")).isEmpty());
}

}  // namespace

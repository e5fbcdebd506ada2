// The item choice page and its details page: choosing the number asked for, the Return key of a
// chosen row, the identifiers handed back in row order, the store sign-in gate of an idle
// session, the details page with and without its picture, and the loading view's minimum. The
// pages are drawn for the reviewer with three real-looking chart products.

#include "client/UI/Shared/Doors/ShopDoors.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Shop/SelectItemViewController.h"
#include "client/UI/Shop/ShopPages.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/ShownTexts.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr double kTimeScale = 0.05;

// A chart picture of the test's own: sea with depth lines and a stretch of coast.
QByteArray picture(const QColor& sea, const QSize& size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(sea.lighter(140));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = size.width(), h = size.height();
  painter.setPen(QPen(sea.darker(115), 1.5));
  for (int i = 1; i <= 3; ++i) {
    QPainterPath contour(QPointF(0, h * (0.2 + 0.15 * i)));
    contour.cubicTo(QPointF(w * 0.3, h * (0.05 + 0.15 * i)), QPointF(w * 0.6, h * (0.45 + 0.1 * i)),
                    QPointF(w, h * (0.25 + 0.15 * i)));
    painter.drawPath(contour);
  }
  QPainterPath land(QPointF(w * 0.55, 0));
  land.cubicTo(QPointF(w * 0.7, h * 0.3), QPointF(w * 0.6, h * 0.6), QPointF(w * 0.85, h));
  land.lineTo(w, h);
  land.lineTo(w, 0);
  land.closeSubpath();
  painter.setPen(QPen(QColor(120, 100, 60), 1.5));
  painter.setBrush(QColor(233, 216, 166));
  painter.drawPath(land);
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// A store sign-in sheet that the test ends.
class FakeStoreSheet : public QDialog, public StoreSignInSheet {
 public:
  explicit FakeStoreSheet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ITServicesSsoWindowController"));
  }
  const std::optional<ITServicesData>& result() const override { return mResult; }
  std::optional<ITServicesData> mResult;
};

ITServicesData session(double secondsAgo) {
  ServicesOAuthInfo info;
  info.setAccessToken(QStringLiteral("store-access"));
  info.setTokenType(QStringLiteral("Bearer"));
  info.setExpirationTime(timeIntervalSinceReferenceDate() + 7200);
  info.setLastLoginTime(timeIntervalSinceReferenceDate() - secondsAgo);
  return ITServicesData(info, QStringLiteral("rider@example.com"), QString(), QStringLiteral("guid-1"));
}

class SelectItemTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    env.useShippedStrings();
    saved = PageFactory::makers();
    ClientDevice::Fields f;
    f.unitID = sample_device::kUnitId;
    f.model = sample_device::kModel;
    f.name = sample_device::kModel;
    ActiveItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(ClientDevice(f)));
    ostrel::uitest::standInWindow(QString::fromLatin1(kStoreSignInWindow), [this](QWidget* parent, const QVariantMap&) {
      ++sheetsOpened;
      return new FakeStoreSheet(parent);
    });
    root = new QWidget;
    nav.setViewControllers({root}, false);
    nav.view()->resize(900, 640);
    nav.view()->show();
  }
  void TearDown() override {
    ActiveItem::sharedInstance().setDevice(nullptr);
    PageFactory::setMakers(saved);
    webtest::SimulatorTest::TearDown();
  }
  QList<SelectableItem> items() {
    // The purchased-content page's format line: "WlcFormatLabel" filled with "Download".
    const QString format = fillText(QStringLiteral("WlcFormatLabel"), {localizedString(QStringLiteral("Download"))});
    return {{QStringLiteral("BlueChart Adriatic"), format, QStringLiteral("Charts of the coast from Trieste to Corfu."),
             simulator->url("/charts/adriatic-small.png").toString(),
             simulator->url("/charts/adriatic-large.png").toString(), QStringLiteral("010-C1001-00")},
            {QStringLiteral("BlueChart Aegean"), format, QStringLiteral("Every island of the Aegean Sea."),
             simulator->url("/charts/aegean-small.png").toString(), QStringLiteral("not an address"),
             QStringLiteral("010-C1002-00")},
            {QStringLiteral("BlueChart Baltic"), format, QStringLiteral("From Kiel to the Gulf of Finland."),
             QStringLiteral("http://img.example/baltic.png"), QString(), QStringLiteral("010-C1003-00")}};
  }
  SelectItemViewController* open(bool requiresLogin, unsigned number = 1) {
    script(QStringLiteral("GET"), QStringLiteral("/charts/adriatic-small.png"), 200,
           picture(QColor(51, 150, 207), {120, 90}));
    script(QStringLiteral("GET"), QStringLiteral("/charts/aegean-small.png"), 200,
           picture(QColor(20, 130, 160), {120, 90}));
    page = new SelectItemViewController(items(), &nav, requiresLogin, number,
                                        [this](const QStringList& chosen) { confirmed << chosen; });
    nav.pushViewController(page, false);
    return page;
  }
  bool listShown() {
    return QTest::qWaitFor([this] { return !page->showsLoadingView(); }, 15000);
  }
  QList<bool> enabled() const {
    QList<bool> out;
    for (const auto* row : page->itemViews()) out << row->selectButton()->isEnabled();
    return out;
  }

  ostrel::uitest::UiTestEnvironment env{kTimeScale};
  ScriptedDialogRunner dialogs;
  NavigationController nav{QRect(0, 0, 900, 640)};
  QWidget* root = nullptr;
  QPointer<SelectItemViewController> page;
  QList<QStringList> confirmed;
  int sheetsOpened = 0;
  PageFactory::Makers saved;
};

TEST_F(SelectItemTest, ChoosingTheNumberAskedForEnablesConfirm) {
  QElapsedTimer clock;
  clock.start();
  open(false);
  const auto back = nav_bar_aware::wish(page, NavBarPart::kBackButton);
  ASSERT_TRUE(back.has_value()) << "the page shapes the navigation bar's back button";
  EXPECT_TRUE(*back);
  EXPECT_TRUE(page->showsLoadingView());
  ASSERT_TRUE(listShown());
  EXPECT_GE(clock.elapsed(), qint64(UIConstants::kMinimumDisplayShort * kTimeScale * 1000) - 5);
  EXPECT_EQ(page->pageTitle()->text(), fillText(QStringLiteral("ChooseQuantity"), {QStringLiteral("1")}));
  // The title says what is chosen: "Choose 1" alone read as a cut text.
  EXPECT_EQ(page->pageTitle()->text(), QStringLiteral("Choose 1 of These Products"));
  ASSERT_EQ(page->numberOfRows(), 3);
  EXPECT_EQ(page->heightOfRow(0), SelectItemViewController::kItemRowHeight);
  EXPECT_EQ(page->heightOfRow(3), 1);
  EXPECT_FALSE(page->confirmButton()->isEnabled());
  EXPECT_EQ(shown_texts::faults(nav.view()), QStringList());
  EXPECT_LT(ostrel::uitest::emptyFilledHeight(page), 40) << "the list's grey ends with its last row";
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(nav.view(), QStringLiteral("SelectItemViewController")).isEmpty());

  SelectableItemTableCellView* second = page->itemViews().at(1);
  page->itemSelected(second);
  EXPECT_TRUE(second->isSelected());
  EXPECT_EQ(second->selectButton()->text(), localizedString(QStringLiteral("Selected")));
  EXPECT_EQ(second->selectButton()->shortcut(), QKeySequence(Qt::Key_Return));
  EXPECT_EQ(enabled(), (QList<bool>{false, true, false}));
  EXPECT_TRUE(page->confirmButton()->isEnabled());
  page->itemSelected(second);
  EXPECT_EQ(second->selectButton()->text(), localizedString(QStringLiteral("Select")));
  EXPECT_EQ(second->selectButton()->shortcut(), QKeySequence());
  EXPECT_EQ(enabled(), (QList<bool>{true, true, true}));
  EXPECT_FALSE(page->confirmButton()->isEnabled());
}

TEST_F(SelectItemTest, ConfirmHandsBackTheChosenIdentifiersInRowOrder) {
  open(false, 2);
  ASSERT_TRUE(listShown());
  page->itemSelected(page->itemViews().at(2));
  page->itemSelected(page->itemViews().at(0));
  page->confirmButtonPressed();
  ASSERT_EQ(confirmed.size(), 1);
  EXPECT_EQ(confirmed.first(), (QStringList{"010-C1001-00", "010-C1003-00"}));
  EXPECT_TRUE(page->showsLoadingView()) << "the opener moves on";
}

// An opener that cannot take the choice (its sign-in failed) sends the page back to its list, the
// choice kept to be confirmed again.
TEST_F(SelectItemTest, AChoiceItsOpenerCannotTakeGoesBackToTheList) {
  open(false);
  ASSERT_TRUE(listShown());
  page->itemSelected(page->itemViews().at(1));
  page->confirmButtonPressed();
  ASSERT_EQ(confirmed.size(), 1);
  ASSERT_TRUE(page->showsLoadingView());
  ItemChoicePage* asOpenerSeesIt = page.data();
  asOpenerSeesIt->returnToList();
  EXPECT_FALSE(page->showsLoadingView());
  EXPECT_TRUE(page->itemViews().at(1)->isSelected());
  EXPECT_TRUE(page->confirmButton()->isEnabled());
  page->confirmButtonPressed();
  ASSERT_EQ(confirmed.size(), 2);
  EXPECT_EQ(confirmed.last(), QStringList{"010-C1002-00"});
}

TEST_F(SelectItemTest, AnIdleStoreSessionSignsInFirst) {
  const struct {
    double age;
    bool sheet;
  } cases[] = {{3599, false}, {3601, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.age);
    confirmed.clear();
    sheetsOpened = 0;
    ASSERT_TRUE(
        OAuthUtil::sharedInstance().storeItInfo(session(c.age), QString::number(sample_device::kUnitId), nullptr));
    open(true);
    ASSERT_TRUE(listShown());
    page->itemSelected(page->itemViews().at(0));
    page->confirmButtonPressed();
    EXPECT_EQ(sheetsOpened, c.sheet ? 1 : 0);
    EXPECT_EQ(confirmed.size(), c.sheet ? 0 : 1);
    if (!c.sheet) continue;
    // A sheet ended without success leaves the page with its choice.
    endDialog(dialogs.openSheet(), 0);
    ostrel::test::runQueuedWork();
    EXPECT_TRUE(confirmed.isEmpty());
    EXPECT_TRUE(page->itemViews().at(0)->isSelected());
    EXPECT_FALSE(page->showsLoadingView());
    // A new sign-in is kept for the device, then the choice goes.
    page->confirmButtonPressed();
    auto* sheet = dynamic_cast<FakeStoreSheet*>(dialogs.openSheet());
    ASSERT_NE(sheet, nullptr);
    sheet->mResult = session(0);
    endDialog(sheet, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !confirmed.isEmpty(); }, 2000));
    EXPECT_EQ(confirmed.first(), QStringList{"010-C1001-00"});
    const auto kept =
        OAuthUtil::sharedInstance().retrieveItInfoForKey(QString::number(sample_device::kUnitId), nullptr);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->oauthInfo().accountIdleTimeExpired());
  }
}

TEST_F(SelectItemTest, TheDetailsPageAndComingBack) {
  open(false);
  ASSERT_TRUE(listShown());
  page->itemSelected(page->itemViews().at(0));
  EXPECT_TRUE(page->confirmButton()->isEnabled());
  script(QStringLiteral("GET"), QStringLiteral("/charts/adriatic-large.png"), 200,
         picture(QColor(51, 150, 207), {480, 300}));
  page->imagePressed(page->itemViews().at(0));
  auto* details = qobject_cast<SelectableItemDetailsViewController*>(nav.topViewController());
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(nav_bar_aware::wish(details, NavBarPart::kBackButton), std::optional<bool>(true));
  EXPECT_EQ(details->itemTitle()->text(), QStringLiteral("BlueChart Adriatic"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return details->itemImage() && !details->itemImage()->pixmap().isNull(); }, 15000));
  EXPECT_EQ(shown_texts::faults(nav.view()), QStringList());
  EXPECT_FALSE(
      ostrel::uitest::saveSnapshot(nav.view(), QStringLiteral("SelectableItemDetailsViewController")).isEmpty());
  // Back: the choice is kept, the list comes after the loading view again, Confirm waits.
  nav.popViewControllerAnimated(false);
  EXPECT_TRUE(page->showsLoadingView());
  EXPECT_FALSE(page->confirmButton()->isEnabled());
  ASSERT_TRUE(listShown());
  EXPECT_TRUE(page->itemViews().at(0)->isSelected());
  EXPECT_FALSE(page->confirmButton()->isEnabled());

  // A details picture that is not an address, or that cannot be had, is left out.
  page->imagePressed(page->itemViews().at(1));
  details = qobject_cast<SelectableItemDetailsViewController*>(nav.topViewController());
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->itemImage(), nullptr);
  nav.popViewControllerAnimated(false);
  ASSERT_TRUE(listShown());
  SelectableItem missing = items().at(0);
  missing.detailsImageUrl = simulator->url("/charts/gone.png").toString();
  script(QStringLiteral("GET"), QStringLiteral("/charts/gone.png"), 404);
  SelectableItemDetailsViewController gone(missing);
  ASSERT_TRUE(QTest::qWaitFor([&] { return gone.itemImage() == nullptr; }, 15000));
}

// The purchased-content page opens the page through the page factory; as its ItemChoiceDelegate
// it gets the identifiers.
class ChoiceOpener : public QObject, public ItemChoiceDelegate {
  Q_OBJECT

 public:
  void itemsChosen(const QStringList& identifiers) override { chosen << identifiers; }
  QList<QStringList> chosen;
};

TEST_F(SelectItemTest, ThePageFactoryPageHandsTheChoiceToItsOpener) {
  registerShopPages();
  ChoiceOpener opener;
  const QVariant selectables = QVariant::fromValue(items());
  auto* made = qobject_cast<SelectItemViewController*>(
      PageFactory::createPage(QString::fromLatin1(kSelectItemPage), PageContext{&nav, nullptr},
                              {{"selectables", selectables},
                               {"requiresITLogin", false},
                               {"numberToChoose", 1},
                               {"unitId", sample_device::kUnitId},
                               {"delegate", QVariant::fromValue<QObject*>(&opener)}}));
  ASSERT_NE(made, nullptr);
  page = made;
  nav.pushViewController(made, false);
  ASSERT_TRUE(listShown());
  ASSERT_EQ(made->numberOfRows(), 3);
  EXPECT_EQ(made->itemViews().at(1)->itemDescription()->text(), QStringLiteral("Every island of the Aegean Sea."));
  made->itemSelected(made->itemViews().at(1));
  made->confirmButtonPressed();
  EXPECT_EQ(opener.chosen, QList<QStringList>{QStringList{"010-C1002-00"}});
}

}  // namespace

#include "SelectItemTest.moc"

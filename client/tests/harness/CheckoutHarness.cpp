#include "client/tests/harness/CheckoutHarness.h"

#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/DiscountCodeWidget.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/harness/PurchaseHarness.h"
#include "client/tests/support/PageWaits.h"
#include "core/shopservice/ShopRecords.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#ifdef OSTREL_HAS_WEB
#include "client/UI/Shared/SSOViewController.h"
#include "client/UI/WLC/WlcWindowController.h"
#include "core/device/ClientDevice.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#endif

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <functional>

namespace checkout_harness {

namespace {

const QString kWindow = QStringLiteral("WlcWindowController");
const QString kCodeField = QStringLiteral("DiscountCodeWidget");

// Runs the event loop until `done` holds, for `limit` milliseconds at the most.
void waitFor(const std::function<bool()>& done, int limit = 15000) {
  ostrel::test::waitUntil(done, std::chrono::milliseconds(limit));
}

// The owner of the scene's code field: it takes the code of the "applied" scene, refuses that of
// the "refused" one and leaves that of the "applying" one unanswered.
class CodeOwner : public QObject, public DiscountCodeWidgetProtocol {
 public:
  CodeOwner(QString tab, QObject* parent) : QObject(parent), mTab(std::move(tab)) {}
  void codeAdded(const QString&, AddedBlock block) override {
    if (mTab == QLatin1String("applied")) block(true, kDiscountCodeKindDiscount);
    else if (mTab == QLatin1String("refused")) block(false, kDiscountCodeKindDiscount);
    else mPending = std::move(block);
  }
  void discountCodeRemovedWithBlock(RemovedBlock block) override { block(true); }

 private:
  QString mTab;
  AddedBlock mPending;
};

std::unique_ptr<QDialog> codeFieldScene(const QString& tab) {
  auto window = std::make_unique<QDialog>();
  window->setObjectName(kCodeField);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(16, 14, 16, 14);
  auto* owner = new CodeOwner(tab, window.get());
  auto* field = new DiscountCodeWidget(localizedString(QStringLiteral("DiscountCode")),
                                       localizedString(QStringLiteral("Apply")), owner, window.get());
  layout->addWidget(field);
  window->resize(560, 72);
  return window;
}

#ifdef OSTREL_HAS_WEB

// What the scene buys: the navigator's map for sale, as the options page prices it.
StoreProduct mapForSale() {
  StoreProduct product(QStringLiteral("Topo Europe and United Kingdom"), QStringLiteral("010-D9999-00"),
                       shop::productDescription(2, QString()), 2, 2027, 10);
  product.setStoreCode(QStringLiteral("EU"));
  product.setStoreURL(QStringLiteral("https://shop.example/eu"));
  product.setPriceFormatted(QStringLiteral("49,99 €"));
  product.setSalePriceFormatted(QStringLiteral("39,99 €"));
  return product;
}

// Runs the script in the checkout page and waits for its answer.
QVariant evaluate(WlcWindowController& window, const QString& script) {
  std::optional<QVariant> answer;
  QPointer<WlcWindowController> alive(&window);
  window.wlcWebView()->page()->runJavaScript(script, [&answer](const QVariant& value) { answer = value; });
  waitFor([&] { return answer.has_value() || !alive; }, 5000);
  return answer.value_or(QVariant());
}

// The checkout page shown and wired to the window.
bool checkoutPageWired(WlcWindowController& window) {
  bool wired = false;
  waitFor([&] {
    wired = window.currentContent() == window.wlcView() && !window.isWlcLoading() &&
            evaluate(window, QStringLiteral("typeof wired !== 'undefined' && wired === true")).toBool();
    return wired;
  });
  return wired;
}

// Tells the simulator how the next order answers, from the checkout page (the simulator's own).
void scriptNextOrder(WlcWindowController& window, int pendingPolls, const char* status) {
  evaluate(window, QStringLiteral("fetch('/_sim/checkout/next-order', {method: 'POST', headers: {'Content-Type': "
                                  "'application/json'}, body: JSON.stringify({pendingPolls: %1, status: '%2'})})"
                                  ".then(function () { window.nextOrderScripted = true; }); true")
                       .arg(pendingPolls)
                       .arg(QLatin1String(status)));
  waitFor([&] { return evaluate(window, QStringLiteral("window.nextOrderScripted === true")).toBool(); }, 5000);
}

#endif

}  // namespace

bool isCheckoutScene(const QString& pageClass) {
#ifdef OSTREL_HAS_WEB
  if (pageClass == kWindow) return true;
#endif
  return pageClass == kCodeField;
}

std::unique_ptr<QDialog> makeScene(const QString& pageClass, const QString& tab, FakeIpcClient& fake,
                                   NavigationController& navigation, BannerBar* banners) {
  if (pageClass == kCodeField) return codeFieldScene(tab);
#ifdef OSTREL_HAS_WEB
  SSOViewController::setDelayedLoadMilliseconds(50);
  WlcWindowController::setRetryDelayMilliseconds(20);
  // The device's update check after the order reports at once, or the receipt stops waiting.
  platform::UserDefaults::standard().setObject(0.05, QStringLiteral("CheckoutUpdateCheckTimeoutSeconds"));
  Coder yes;
  yes.encodeBool(true);
  fake.setReply("checkUpdatesForDevice:locale:", yes.data());
  WlcWindowController::Inputs inputs;
  inputs.product = mapForSale();
  inputs.country = WlcCountry{QStringLiteral("Germany"), QStringLiteral("de-DE")};
  // Signed in to the store already, but on the sign-in step.
  if (tab != QLatin1String("sign-in"))
    inputs.customerInfo = CustomerAccountInfo{QStringLiteral("C0FFEE00-1234-4321-8888-000000000001"),
                                              QStringLiteral("de-DE"), QStringLiteral("sam.rider@example.test")};
  inputs.skipPurchasedCheck = true;
  inputs.installType = kWlcInstallMap;
  return std::make_unique<WlcWindowController>(std::move(inputs), &navigation, banners, fake,
                                               std::make_shared<const ClientDevice>(purchase_harness::device()),
                                               nullptr);
#else
  (void)tab, (void)fake, (void)navigation, (void)banners;
  return nullptr;
#endif
}

void afterShown(const QString& pageClass, const QString& tab, QDialog* window) {
  if (pageClass == kCodeField) {
    auto* field = window->findChild<DiscountCodeWidget*>();
    if (!field || tab == QLatin1String("empty")) return;
    field->discountInput()->setText(QStringLiteral("SPRING27"));
    field->applyButtonPressed();
    waitFor([field, &tab] { return tab == QLatin1String("applying") || !field->updatingDiscountCodes(); }, 2000);
    return;
  }
#ifdef OSTREL_HAS_WEB
  auto* checkout = qobject_cast<WlcWindowController*>(window);
  if (!checkout) return;
  if (tab == QLatin1String("sign-in")) {
    waitFor([checkout] {
      return checkout->ssoViewController()->isWebViewShown() && !checkout->ssoViewController()->isSsoLoading();
    });
  } else if (checkoutPageWired(*checkout)) {
    if (tab == QLatin1String("receipt-pending")) scriptNextOrder(*checkout, 1000, "pending");
    else if (tab == QLatin1String("error")) scriptNextOrder(*checkout, 0, "canceled");
    else if (tab == QLatin1String("receipt")) scriptNextOrder(*checkout, 1, "complete");
    if (tab != QLatin1String("checkout")) {
      evaluate(*checkout, QStringLiteral("document.getElementById('buy').click(); true"));
      waitFor(
          [checkout] { return checkout->isOnReceiptView() || checkout->currentContent() == checkout->errorView(); });
    }
  }
  // The page paints a moment after its load.
  ostrel::uitest::webPagesDrawn(window);
#else
  (void)tab;
#endif
}

}  // namespace checkout_harness

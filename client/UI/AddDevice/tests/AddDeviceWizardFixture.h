#pragma once
// The add-device wizard over the fake service, for the tests of its steps and of the roads that
// leave it: a wizard for a found device of given traits on the main stack, its steps and pages
// by name, and what it sent.

#include "client/UI/AddDevice/AddDeviceWizardViewController.h"
#include "client/UI/AddDevice/tests/AddDeviceTestSupport.h"
#include "client/UI/Shared/NavBarNotifications.h"

namespace adddevicetest {

class WizardFixture : public Fixture {
 protected:
  WizardFixture() { fake.replyList("getDevices", QList<ClientDevice>{}); }
  ~WizardFixture() override { stack.setViewControllers({}); }

  AddDeviceWizardViewController* wizard(const Traits& traits, std::optional<QVariant> update = std::nullopt,
                                        WebInstallAgent* agent = nullptr) {
    devices.found(device(traits));
    stack.setRootViewController(new QWidget, false);
    auto* w = new AddDeviceWizardViewController(stack, info(traits), fake, banners, OAuthUtil::sharedInstance(),
                                                PendingItem::sharedInstance(), std::move(update), agent);
    show(w);
    return w;
  }
  QStringList pagesOf(const AddDeviceWizardViewController* w) const {
    QStringList out;
    for (const auto& step : w->steps())
      for (const auto& page : step.pages) out << PageStackController::pageName(page);
    return out;
  }
  QString shownStep(AddDeviceWizardViewController* w) const {
    return PageStackController::pageName(w->wizardNavigationController()->topViewController());
  }
  // Moves to the final page.
  void toTheEnd(AddDeviceWizardViewController* w) {
    while (!w->isFinalStep()) w->navigateToNextStep();
  }
  // The texts a call of that name sent, with the unit they were for.
  QList<QPair<QString, quint32>> sentTexts(const QByteArray& selector) const {
    QList<QPair<QString, quint32>> out;
    for (const auto& call : fake.calls()) {
      if (call.selector != selector) continue;
      Decoder d(call.arguments);
      const QString value = d.decodeString();
      out << qMakePair(value, d.decodeUInt32());
    }
    return out;
  }
  void storeSignIn(quint32 unit) {
    ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(
        OAuthInfo(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("u")), unit, nullptr));
  }
  PostedNotifications navigations{kNavigateToDeviceNotification};
};

}  // namespace adddevicetest

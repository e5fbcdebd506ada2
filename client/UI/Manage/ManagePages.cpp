#include "client/UI/Manage/ManagePages.h"

#include "client/UI/Manage/EditNicknameWindowController.h"
#include "client/UI/Manage/ManageDeviceViewController.h"
#include "client/UI/Manage/Marine/EditVesselNameWindowController.h"
#include "client/UI/Manage/Marine/ManageMarineViewController.h"
#include "client/UI/Manage/Privacy/PrivacyViewController.h"
#include "client/UI/Manage/Purchased/OlvaneRedeemedWindowController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCViewController.h"
#include "client/UI/Manage/Utilities/ConfigureSettingsPodViewController.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Manage/WiFiPodViewController.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Colors.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// The tab icons' ink: a dark grey where the window is light, lighter where it is dark (a fixed
// grey drew dark grey on dark grey).
QColor tabColour() { return Colors::asText(QColor(90, 90, 90)); }

void pen(QPainter& p, const QRectF& r, double width = 0.09) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(tabColour(), r.width() * width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
}

QRectF inset(const QRectF& r, double fraction) {
  return r.adjusted(r.width() * fraction, r.height() * fraction, -r.width() * fraction, -r.height() * fraction);
}

void info(QPainter& p, const QRectF& r) {
  pen(p, r);
  p.drawEllipse(inset(r, 0.1));
  p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.45),
             QPointF(r.center().x(), r.top() + r.height() * 0.72));
  p.setBrush(tabColour());
  p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.3), r.width() * 0.03, r.width() * 0.03);
}

void gear(QPainter& p, const QRectF& r) {
  pen(p, r, 0.08);
  const QPointF c = r.center();
  const double outer = r.width() * 0.42;
  const double inner = r.width() * 0.3;
  QPainterPath teeth;
  for (int i = 0; i < 16; ++i) {
    const double a = i * M_PI / 8;
    const double radius = (i % 2 == 0) ? outer : inner;
    const QPointF point(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
    if (i == 0) {
      teeth.moveTo(point);
    } else {
      teeth.lineTo(point);
    }
  }
  teeth.closeSubpath();
  p.drawPath(teeth);
  p.drawEllipse(c, r.width() * 0.11, r.width() * 0.11);
}

void cart(QPainter& p, const QRectF& r) {
  pen(p, r, 0.08);
  const QPainterPath body =
      ostrel_images::pathThrough(r, {{0.08, 0.2}, {0.22, 0.2}, {0.34, 0.64}, {0.8, 0.64}, {0.9, 0.32}, {0.26, 0.32}});
  p.drawPath(body);
  p.setBrush(tabColour());
  p.drawEllipse(QPointF(r.left() + r.width() * 0.4, r.top() + r.height() * 0.8), r.width() * 0.05, r.width() * 0.05);
  p.drawEllipse(QPointF(r.left() + r.width() * 0.74, r.top() + r.height() * 0.8), r.width() * 0.05, r.width() * 0.05);
}

void book(QPainter& p, const QRectF& r) {
  pen(p, r, 0.08);
  const QPointF spineTop(r.center().x(), r.top() + r.height() * 0.25);
  const QPointF spineBottom(r.center().x(), r.top() + r.height() * 0.85);
  p.drawLine(spineTop, spineBottom);
  QPainterPath pages;
  pages.moveTo(spineTop);
  pages.quadTo(QPointF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.15),
               QPointF(r.left() + r.width() * 0.1, r.top() + r.height() * 0.22));
  pages.lineTo(QPointF(r.left() + r.width() * 0.1, r.top() + r.height() * 0.78));
  pages.quadTo(QPointF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.72), spineBottom);
  pages.quadTo(QPointF(r.left() + r.width() * 0.7, r.top() + r.height() * 0.72),
               QPointF(r.left() + r.width() * 0.9, r.top() + r.height() * 0.78));
  pages.lineTo(QPointF(r.left() + r.width() * 0.9, r.top() + r.height() * 0.22));
  pages.quadTo(QPointF(r.left() + r.width() * 0.7, r.top() + r.height() * 0.15), spineTop);
  p.drawPath(pages);
}

void globe(QPainter& p, const QRectF& r) {
  pen(p, r, 0.07);
  const QRectF ball = inset(r, 0.1);
  p.drawEllipse(ball);
  p.drawEllipse(QRectF(ball.center().x() - ball.width() * 0.2, ball.top(), ball.width() * 0.4, ball.height()));
  p.drawLine(QPointF(ball.left(), ball.center().y()), QPointF(ball.right(), ball.center().y()));
}

void profile(QPainter& p, const QRectF& r) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(204, 204, 204));
  p.drawEllipse(r);
  p.setBrush(QColor(253, 253, 253));
  p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.38), r.width() * 0.17, r.width() * 0.17);
  QPainterPath shoulders;
  shoulders.addEllipse(
      QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.6, r.width() * 0.6, r.height() * 0.5));
  QPainterPath clip;
  clip.addEllipse(r);
  p.drawPath(shoulders.intersected(clip));
}

// The device's purchased content, with the part to install when one is given.
struct PurchasedDLCArguments {
  ClientDevicePtr device;
  std::optional<QString> partNumberToInstall;
};

}  // namespace

void registerManageImages() {
  static bool done = false;
  if (done) return;
  done = true;
  const QSize tab(24, 24);
  ostrel_images::registerImage(QStringLiteral("Ostrel_Tab_Icon_Info_Normal"), tab, info);
  ostrel_images::registerImage(QStringLiteral("Ostrel_Tab_Icon_Gear_Normal"), tab, gear);
  ostrel_images::registerImage(QStringLiteral("Ostrel_Tab_Icon_Cart_Normal"), tab, cart);
  ostrel_images::registerImage(QStringLiteral("Ostrel_Tab_Icon_Book_Normal"), tab, book);
  ostrel_images::registerImage(QStringLiteral("Ostrel_Tab_Icon_Globe_Normal"), tab, globe);
  ostrel_images::registerImage(QStringLiteral("Ostrel_Device_Icon_Profile"), QSize(64, 64), profile);
  // The devices tab's icon: a chart plotter, wide, its screen beside its keys (the marine
  // device pictures are drawn alike; an upright body read as a phone).
  ostrel_images::registerImage(
      QStringLiteral("Ostrel_Tab_Icon_Device_Black"), QSize(16, 16), [](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        // Near-black where the window is light; on a dark window, light enough to show.
        const QColor ink = Colors::asText(QColor(40, 40, 40));
        p.setPen(QPen(ink, r.width() * 0.08));
        p.setBrush(Qt::NoBrush);
        const QRectF body(r.left() + r.width() * 0.06, r.top() + r.height() * 0.22, r.width() * 0.88,
                          r.height() * 0.56);
        p.drawRoundedRect(body, r.width() * 0.08, r.width() * 0.08);
        p.drawRect(QRectF(body.left() + body.width() * 0.12, body.top() + body.height() * 0.2, body.width() * 0.56,
                          body.height() * 0.6));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int key = 0; key < 2; ++key)
          p.drawEllipse(QPointF(body.right() - body.width() * 0.14, body.top() + body.height() * (0.33 + 0.34 * key)),
                        r.width() * 0.055, r.width() * 0.055);
      });
}

void registerManagePages() {
  registerManageImages();
  // The page's arguments: the active device, the part numbers it opens for and the tab to show.
  struct PageArguments {
    std::shared_ptr<const ClientDevice> device;
    ManagePageArguments options;
    QString selectedTab;
  };
  PageFactory::registerPage<doors::ManageDevicePage>(
      [](const PageContext&, doors::ManageDevicePage::Args args) -> std::optional<PageArguments> {
        PageArguments page;
        page.device = ActiveItem::sharedInstance().device();
        if (!page.device) {
          DLOG_WARN("ManageDeviceViewController - there is no active device");
          return std::nullopt;
        }
        page.options.partNumberNewItem = std::move(args.partNumberNewItem);
        page.options.partNumberToInstall = std::move(args.partNumberToInstall);
        page.options.shouldStartAtPurchaseTab = page.options.partNumberNewItem || page.options.partNumberToInstall;
        page.selectedTab = std::move(args.selectedTab);
        return page;
      },
      [](const PageContext& context, PageArguments page) -> QWidget* {
        auto* view = new ManageDeviceViewController({page.device, ServiceClient::shared(), OAuthUtil::sharedInstance(),
                                                     context.navigationController, context.notificationCenter},
                                                    page.options);
        if (!page.selectedTab.isEmpty()) view->setSelectedTab(page.selectedTab);
        return view;
      });
  PageFactory::registerWindow<doors::EditNicknameWindow>([](QWidget* parent,
                                                            const doors::EditNicknameWindow::Args& args) -> QDialog* {
    ServiceClient& client = ServiceClient::shared();
    std::shared_ptr<const ClientDevice> device = ActiveItem::sharedInstance().device();
    if (args.unitId) {
      IPCServiceProtocol* service = client.service();
      const std::optional<ClientDevice> named = service ? service->getManagedDeviceWithID(*args.unitId) : std::nullopt;
      device = named ? std::make_shared<const ClientDevice>(*named) : nullptr;
    }
    if (!device) return PageFactory::standInWindow<doors::EditNicknameWindow>(parent, args);
    return new EditNicknameWindowController(device, client, nullptr, parent);
  });
  PageFactory::registerPage<doors::PurchasedContentPage>(
      [](const PageContext&, const doors::PurchasedContentPage::Args& args) -> std::optional<PurchasedDLCArguments> {
        // The active item's device, when the unit (not 0) names no other one.
        const ClientDevicePtr device = ActiveItem::sharedInstance().device();
        if (!device || (args.unitId != 0 && device->unitID() != args.unitId)) return std::nullopt;
        const std::optional<QString>& part = args.partNumberToInstall;
        return PurchasedDLCArguments{device, part && !part->isEmpty() ? part : std::nullopt};
      },
      [](const PageContext& context, PurchasedDLCArguments a) -> QWidget* {
        return new PurchasedDLCViewController({a.device, ServiceClient::shared(), OAuthUtil::sharedInstance(),
                                               context.navigationController, context.notificationCenter},
                                              a.partNumberToInstall);
      });
  PageFactory::registerWindow<doors::OlvaneRedeemedWindow>(
      [](QWidget* parent, const doors::NoArgs&) -> QDialog* { return new OlvaneRedeemedWindowController(parent); });
  // The page's device: the one of "unitId", as the service knows it.
  PageFactory::registerPage<doors::PrivacyPage>(
      [](const PageContext&,
         const doors::PrivacyPage::Args& args) -> std::optional<std::shared_ptr<const ClientDevice>> {
        const quint32 unit = args.unitId;
        IPCServiceProtocol* service = ServiceClient::shared().service();
        Error error;
        std::optional<ClientDevice> device = service ? service->getManagedDeviceWithID(unit, &error) : std::nullopt;
        if (!device) {
          DLOG_WARN("PrivacyViewController - device {} is not known to the service: {}", unit,
                    error.localizedDescription());
          return std::nullopt;
        }
        return std::make_shared<const ClientDevice>(*device);
      },
      [](const PageContext& context, std::shared_ptr<const ClientDevice> device) -> QWidget* {
        return new PrivacyViewController({std::move(device), ServiceClient::shared(), OAuthUtil::sharedInstance(),
                                          context.navigationController, context.notificationCenter});
      });
  UtilitiesViewController::registerPodMaker(QString::fromLatin1(kConfigureSettingsPod),
                                            [](UtilitiesViewController& tab, BannerBar* notificationCenter) {
                                              return new ConfigureSettingsPodViewController(&tab, notificationCenter);
                                            });
  UtilitiesViewController::registerPodMaker(QString::fromLatin1(kWiFiPod),
                                            [](UtilitiesViewController& tab, BannerBar* notificationCenter) {
                                              return new WiFiPodViewController(&tab, notificationCenter);
                                            });
  PageFactory::registerPage<doors::WifiPod>([](const PageContext& context, doors::WifiPod::Args args) -> QWidget* {
    return new WiFiPodViewController(context.notificationCenter, args.wifiResponse, args.wifiOAuth);
  });
  // The page takes no arguments of its own: it needs the navigation and a signed-in account.
  struct VesselPageArguments {
    NavigationController* navigation = nullptr;
  };
  PageFactory::registerPage<doors::ManageMarinePage>(
      [](const PageContext& c, doors::NoArgs) -> std::optional<VesselPageArguments> {
        if (!c.navigationController || !ActiveItem::sharedInstance().account()) return std::nullopt;
        return VesselPageArguments{c.navigationController};
      },
      [](const PageContext& c, VesselPageArguments a) -> QWidget* {
        return new ManageMarineViewController(c.notificationCenter, *a.navigation, ServiceClient::shared(),
                                              ActiveItem::sharedInstance());
      });
  PageFactory::registerWindow<doors::EditVesselNameWindow>(
      [](QWidget* parent, const doors::EditVesselNameWindow::Args& args) -> QDialog* {
        ServiceClient& client = ServiceClient::shared();
        AccountPtr account = ActiveItem::sharedInstance().account();
        // The hub names the account of its entry; else the active account.
        if (args.account) account = std::make_shared<const Account>(*args.account);
        else if (args.customerGuid && (!account || account->customerGuid() != *args.customerGuid)) account = nullptr;
        if (!account) return PageFactory::standInWindow<doors::EditVesselNameWindow>(parent, args);
        return new EditVesselNameWindowController(account, client, parent);
      });
}

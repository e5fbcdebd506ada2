#include "client/UI/OptionalMaps/UniversalMapOptionsViewController.h"

#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/util/DodozeBundles.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel* label(const QString& value, QWidget* parent, bool bold = false, double scale = 1.0) {
  auto* field = new QLabel(value, parent);
  field->setWordWrap(true);
  if (bold) {
    setBoldFont(field, scale);
  }
  return field;
}

}  // namespace

UniversalMapOptionsViewController::UniversalMapOptionsViewController(UniversalMap map, UpdateGroup updateGroup,
                                                                     NavigationController& navController,
                                                                     BannerBar& notificationCenter,
                                                                     ServiceClient& client, ClientDevicePtr device,
                                                                     QWidget* parent)
    : BackButtonPage(parent),
      mMap(std::move(map)),
      mUpdateGroup(std::move(updateGroup)),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mClient(client),
      mDevice(device ? std::move(device) : ActiveItem::sharedInstance().device()) {
  setObjectName(QStringLiteral("UniversalMapOptionsViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPage);
  layout->addWidget(label(text("MapOptions"), this, true, 1.4));
  mMapTitle = label(text("MapLabel") + QLatin1Char(' ') + getDisplayName(mMap), this);
  mMapTitle->setObjectName(QStringLiteral("mapTitle"));
  mMapTitle->setTextFormat(Qt::PlainText);  // the map's name is the service's
  layout->addWidget(mMapTitle);
  layout->addSpacing(16);

  auto* reinstall = new QWidget(this);
  reinstall->setObjectName(QStringLiteral("reinstallMapView"));
  auto* reinstallLayout = new QVBoxLayout(reinstall);
  reinstallLayout->setContentsMargins(0, 0, 0, 0);
  reinstallLayout->addWidget(label(text("ReinstallMap"), reinstall, true));
  reinstallLayout->addWidget(label(text("ReinstallMapBody"), reinstall));
  mReinstallButton = new QPushButton(text("ReinstallMap"), reinstall);
  mReinstallButton->setObjectName(QStringLiteral("reinstallButton"));
  reinstallLayout->addWidget(mReinstallButton, 0, Qt::AlignLeft);
  layout->addWidget(reinstall);
  layout->addSpacing(16);

  mInstallToComputerView = new QWidget(this);
  mInstallToComputerView->setObjectName(QStringLiteral("installToComputerView"));
  auto* computer = new QVBoxLayout(mInstallToComputerView);
  computer->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mInstallToComputerView);
  layout->addStretch(1);
  mInstallToComputerView->hide();
  connect(mReinstallButton, &QPushButton::clicked, this, &UniversalMapOptionsViewController::reinstallButtonClick);
  if (mMap.computerInstall().manifest().isEmpty()) return;
  computer->addWidget(label(text("InstallMapToComputer"), mInstallToComputerView, true));
  computer->addWidget(label(text("QuarrowInfoMac"), mInstallToComputerView));
  auto* learn = new LinkButton(text("LearnAboutQuarrow"), mInstallToComputerView);
  learn->setObjectName(QStringLiteral("learnAboutQuarrowButton"));
  mInstallToComputerButton = new QPushButton(text("InstallToComputer"), mInstallToComputerView);
  mInstallToComputerButton->setObjectName(QStringLiteral("installToComputerButton"));
  computer->addWidget(learn, 0, Qt::AlignLeft);
  computer->addWidget(mInstallToComputerButton, 0, Qt::AlignLeft);
  mInstallToComputerView->show();
  connect(learn, &QPushButton::clicked, this, &UniversalMapOptionsViewController::learnAboutQuarrowButtonClick);
  connect(mInstallToComputerButton, &QPushButton::clicked, this,
          &UniversalMapOptionsViewController::installToComputerButtonClick);
}

QString UniversalMapOptionsViewController::getDisplayName(const UniversalMap& map) {
  const auto preferred = UniversalMap::getPreferredInstallOption(map);
  if (preferred && !preferred->displayName().isEmpty()) return preferred->displayNameWithVersion(map.releaseInfo());
  return map.displayName();
}

void UniversalMapOptionsViewController::promptEulas(std::function<void(bool accepted)> then) {
  QVariantList urls;
  for (const QString& address : mMap.eulaUrls().value_or(QStringList())) {
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.isEmpty()) urls << url;
  }
  QPointer<UniversalMapOptionsViewController> self(this);
  EulaAgent::sharedInstance().showEulaModalForUrls(urls, mClient, [self, then = std::move(then)](bool cancelled) {
    if (self) then(!cancelled);
  });
}

void UniversalMapOptionsViewController::reinstallButtonClick() {
  const UpdateRequest request =
      UpdateRequest::installAllRequestWithUpdateGroup(UpdateGroup::withUniversalMap(mMap, mUpdateGroup));
  using namespace update_pages;
  QPointer<QWidget> intro =
      doors::open<doors::UpdateIntroPage>(PageContext{&mNavController, &mNotificationCenter},
                                          {.updateRequest = request, .isGolfSoftwareUpdateOnly = false});
  if (!intro) return;
  promptEulas([this, intro](bool accepted) {
    if (!intro) return;
    if (accepted) mNavController.pushViewController(intro, true);
    else intro->deleteLater();
  });
}

void UniversalMapOptionsViewController::installToComputerButtonClick() {
  promptEulas([this](bool accepted) {
    if (!accepted) {
      mNavController.popViewControllerAnimated(true);
      return;
    }
    UniversalMapInstallToComputerRequest request;
    request.setMap(mMap);
    request.setUnitID(mDevice ? mDevice->unitID() : mUpdateGroup.deviceId());
    if (QWidget* progress = doors::open<doors::MapChangesProgressPage>(
            PageContext{&mNavController, &mNotificationCenter}, {.computerInstall = request, .device = mDevice}))
      mNavController.pushViewController(progress, true);
  });
}

void UniversalMapOptionsViewController::learnAboutQuarrowButtonClick() { web_links::openWebLink(quarrowUrl()); }

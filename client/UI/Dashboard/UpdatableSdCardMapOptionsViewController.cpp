#include "client/UI/Dashboard/UpdatableSdCardMapOptionsViewController.h"

#include "client/UI/Dashboard/Updates/SdCardMapActions.h"
#include "client/UI/Util/PageLabels.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UpdatableSdCardMapOptionsViewController::UpdatableSdCardMapOptionsViewController(SdCardMap map,
                                                                                 NavigationController& navController,
                                                                                 BannerBar& notificationCenter,
                                                                                 ServiceClient& client, QWidget* parent)
    : QWidget(parent),
      mMap(std::move(map)),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mClient(client) {
  setObjectName(QStringLiteral("UpdatableSdCardMapOptionsViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPage);
  layout->addWidget(pageLabel(text("MapOptions"), this, "pageHeader", title_level::kPage, true));
  mMapTitle = pageLabel(text("MapLabel") + QLatin1Char(' ') + mMap.displayName(), this, "mapTitle", 0.0, true);
  layout->addWidget(mMapTitle);
  layout->addSpacing(16);

  auto* container = new QWidget(this);
  container->setObjectName(QStringLiteral("reinstallMapContainerView"));
  auto* reinstall = new QWidget(container);
  reinstall->setObjectName(QStringLiteral("reinstallMapView"));
  auto* reinstallLayout = new QVBoxLayout(reinstall);
  reinstallLayout->setContentsMargins(0, 0, 0, 0);
  reinstallLayout->addWidget(
      pageLabel(text("ReinstallMap"), reinstall, "reinstallMapHeader", title_level::kBody, true));
  reinstallLayout->addWidget(pageLabel(text("ReinstallMapBody"), reinstall, "reinstallMapBody", 0.0, true));
  mReinstallButton = new QPushButton(text("ReinstallMap"), reinstall);
  mReinstallButton->setObjectName(QStringLiteral("reinstallButton"));
  reinstallLayout->addWidget(mReinstallButton, 0, Qt::AlignLeft);
  setAndPinSubview(container, reinstall);
  layout->addWidget(container);
  layout->addStretch(1);
  connect(mReinstallButton, &QPushButton::clicked, this,
          &UpdatableSdCardMapOptionsViewController::reinstallButtonClick);
}

void UpdatableSdCardMapOptionsViewController::reinstallButtonClick() {
  sd_card_maps::openIntroPage(mMap, mNavController, mNotificationCenter, mClient);
}

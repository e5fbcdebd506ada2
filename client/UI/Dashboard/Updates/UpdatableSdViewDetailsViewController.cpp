#include "client/UI/Dashboard/Updates/UpdatableSdViewDetailsViewController.h"

#include "client/UI/Dashboard/Updates/SdCardMapActions.h"
#include "client/UI/Util/PageLabels.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UpdatableSdViewDetailsViewController::UpdatableSdViewDetailsViewController(SdCardMap map, ServiceClient& client,
                                                                           NavigationController& navController,
                                                                           BannerBar& notificationCenter,
                                                                           QWidget* parent)
    : BackButtonPage(parent),
      mMap(std::move(map)),
      mClient(client),
      mNavController(navController),
      mNotificationCenter(notificationCenter) {
  setObjectName(QStringLiteral("UpdatableSdViewDetailsViewController"));
  mTotalContentSize = sd_card_maps::contentSize(mMap);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPage);
  QLabel* header = pageLabel(text("OneUpdateAvailable"), this, "updatesAvailableHeader");
  QFont font = header->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.4);
  header->setFont(font);
  layout->addWidget(header);
  mMapTitle = pageLabel(mMap.displayName(), this, "mapTitle");
  setBoldFont(mMapTitle);
  layout->addWidget(mMapTitle);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  mMapVersion = pageLabel(mMap.displayVersion(), this, "mapVersion");
  mMapFileSize = pageLabel(UpdateUtilities::getFriendlyUpdateSize(mTotalContentSize), this, "mapFileSize");
  mMapInstallTime =
      pageLabel(UpdateUtilities::stringForTimeInterval(sd_card_maps::installSeconds(mTotalContentSize, mClient), false),
                this, "mapInstallTime");
  grid->addWidget(pageLabel(text("Version"), this, "mapVersionLabel"), 0, 0);
  grid->addWidget(mMapVersion, 0, 1);
  grid->addWidget(pageLabel(text("FileSize"), this, "mapFileSizeLabel"), 1, 0);
  grid->addWidget(mMapFileSize, 1, 1);
  grid->addWidget(pageLabel(text("InstallationTime"), this, "mapInstallTimeLabel"), 2, 0);
  grid->addWidget(mMapInstallTime, 2, 1);
  grid->setColumnStretch(1, 1);
  layout->addSpacing(8);
  layout->addLayout(grid);
  layout->addSpacing(16);
  mInstallButton = new QPushButton(text("Install"), this);
  mInstallButton->setObjectName(QStringLiteral("installButton"));
  layout->addWidget(mInstallButton, 0, Qt::AlignLeft);
  layout->addStretch(1);
  connect(mInstallButton, &QPushButton::clicked, this, &UpdatableSdViewDetailsViewController::installButtonClick);
}

void UpdatableSdViewDetailsViewController::installButtonClick() {
  sd_card_maps::openIntroPage(mMap, mNavController, mNotificationCenter, mClient);
}

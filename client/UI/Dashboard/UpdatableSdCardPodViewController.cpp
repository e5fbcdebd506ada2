#include "client/UI/Dashboard/UpdatableSdCardPodViewController.h"

#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UpdatableSdCardPodViewController::UpdatableSdCardPodViewController(DashboardViewController* dashboard,
                                                                   ServiceClient& client,
                                                                   NavigationController& navController,
                                                                   BannerBar& notificationCenter, HubSdCard card,
                                                                   ActiveItem& activeItem)
    : DashboardPodController(QString::fromLatin1(kSdCardPodName), dashboard, kPodTypeSdCard, activeItem),
      mClient(client),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mSdCard(std::move(card)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(margin_set::kWindow);
  mSdImage = new QLabel(this);
  mSdImage->setObjectName(QStringLiteral("sdImage"));
  mSdImage->setPixmap(ostrel_images::image(QStringLiteral("Ostrel_Icon_SD_Card"), QSize(48, 48)));
  layout->addWidget(mSdImage, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  mPodHeader = new QLabel(localizedString(QStringLiteral("SdCardConnected")), this);
  mPodHeader->setObjectName(QStringLiteral("podHeader"));
  setBoldFont(mPodHeader, title_level::kDialog);
  column->addWidget(mPodHeader);
  auto* name = new QLabel(mSdCard.displayName, this);
  name->setObjectName(QStringLiteral("cardName"));
  name->setTextFormat(Qt::PlainText);  // the card's name comes from the map web service
  column->addWidget(name);
  mCheckForUpdates = new QPushButton(localizedString(QStringLiteral("CheckForUpdates")), this);
  mCheckForUpdates->setObjectName(QStringLiteral("checkForUpdates"));
  auto* row = new QHBoxLayout;
  row->addWidget(mCheckForUpdates);
  row->addStretch(1);
  column->addLayout(row);
  layout->addLayout(column, 1);
  connect(mCheckForUpdates, &QPushButton::clicked, this, &UpdatableSdCardPodViewController::checkForUpdatesButtonClick);
}

void UpdatableSdCardPodViewController::checkForUpdatesButtonClick() {
  ActiveItem& item = activeItem();
  // The same card stays the same item: no card switch is announced for it.
  const UpdatableSdCardPtr active = item.updatableSdCard();
  if (!active || active->uniqueCardId() != mSdCard.uniqueCardId)
    item.setUpdatableSdCard(std::make_shared<const DodozeUpdatableSdCard>(mSdCard.record));
  item.setDevice(nullptr);
  auto* cardDashboard =
      new DashboardViewController(mClient, mNavController, mNotificationCenter, nullptr, item, 0, mSdCard);
  // The device's dashboard that shows this pod goes with the pages above the root.
  mNavController.resetToRootAndPushViewController(cardDashboard, true);
}

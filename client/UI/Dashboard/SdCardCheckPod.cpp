#include "client/UI/Dashboard/SdCardCheckPod.h"

#include "client/IPC/PageListener.h"
#include "client/Util/UIConstants.h"

#include <QStackedWidget>
#include <QVBoxLayout>

SdCardCheckPod::SdCardCheckPod(const char* name, qint32 podType, DashboardViewController* dashboard,
                               ServiceClient& client, NavigationController& navController,
                               BannerBar& notificationCenter, UpdateCheckHelper& updateCheckHelper,
                               DodozeUpdatableSdCard card, ActiveItem& activeItem)
    : DashboardPodController(QString::fromLatin1(name), dashboard, podType, activeItem),
      mClient(client),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mUpdateCheckHelper(updateCheckHelper),
      mSdCard(std::move(card)),
      mListening(client, std::make_shared<PageListener>(this)),
      mRegistration(this, client, mSdCard, [this] { registeredStep(); }) {
  mLayout = new QVBoxLayout(this);
  mLayout->setContentsMargins(margin_set::kWindow);
}

SdCardCheckPod::~SdCardCheckPod() = default;

void SdCardCheckPod::addContainer() {
  mContainerView = new QStackedWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));
  mLayout->addWidget(mContainerView);
  mCheckingView = sd_card_maps::checkingForUpdatesView(mContainerView);
}

void SdCardCheckPod::setViews(std::initializer_list<QWidget*> views) {
  mContainerView->addWidget(mCheckingView);
  for (QWidget* view : views) mContainerView->addWidget(view);
  mContainerView->setCurrentWidget(mCheckingView);
}

void SdCardCheckPod::viewWillDisappear(bool) { mListening.stop(); }

void SdCardCheckPod::updatableSdCardRegistered(bool success) { mRegistration.registrationAnswered(success); }

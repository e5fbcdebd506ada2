#include "client/UI/Update/Interrogator/NoOptionsViewController.h"

#include "client/UI/BannerBar.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

NoOptionsViewController::NoOptionsViewController(std::shared_ptr<WizardHost> wizard, BannerBar* notificationCenter,
                                                 qint32 type, ActiveItem& activeItem, QWidget* parent)
    : QWidget(parent),
      mWizard(wizard ? std::move(wizard) : wizardHostForObject(nullptr)),
      mBanner(notificationCenter),
      mType(type),
      mDevice(activeItem.device()) {
  setObjectName(QStringLiteral("NoOptionsViewController"));
  auto* layout = new QVBoxLayout(this);
  mTitleText = new QLabel(this);
  mTitleText->setObjectName(QStringLiteral("titleText"));
  QFont big = mTitleText->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  mTitleText->setFont(big);
  mBodyText = new QLabel(this);
  mBodyText->setObjectName(QStringLiteral("bodyText"));
  mBodyText->setWordWrap(true);
  mNoteText = new QLabel(this);
  mNoteText->setObjectName(QStringLiteral("noteText"));
  mNoteText->setWordWrap(true);
  mContactUsButton = new QPushButton(this);
  mContactUsButton->setObjectName(QStringLiteral("contactUsButton"));
  mCancelButton = new QPushButton(this);
  mCancelButton->setObjectName(QStringLiteral("cancelButton"));
  layout->addWidget(mTitleText);
  layout->addWidget(mBodyText);
  layout->addWidget(mNoteText);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(mContactUsButton);
  buttons->addStretch();
  buttons->addWidget(mCancelButton);
  layout->addLayout(buttons);
  connect(mCancelButton, &QPushButton::clicked, this, &NoOptionsViewController::cancelPressed);
  connect(mContactUsButton, &QPushButton::clicked, this, &NoOptionsViewController::contactUsPressed);

  if (mType == FileExists) {
    mHasTitle = true;
    mTitleText->setText(localizedString(QStringLiteral("FileAlreadyExists")));
    mBodyText->setText(localizedString(QStringLiteral("FileWithNameExists"))
                           .replace(QLatin1String("%@"), mDevice ? mDevice->model() : QString()));
    mNoteText->setText(localizedString(QStringLiteral("DontDeletePreloadedNote")));
    mCancelButton->setText(localizedString(QStringLiteral("OkButton")));
    mContactUsButton->hide();
  } else {
    mHasTitle = false;
    mTitleText->hide();
    mNoteText->hide();
    mBodyText->setText(localizedString(mType == NoContentOption
                                           ? QStringLiteral("InterrogatorNoOptionsHeader")
                                           : QStringLiteral("InterrogatorNoOptionsHeaderSoftware")));
    mCancelButton->setText(localizedString(QStringLiteral("Cancel")));
    mContactUsButton->setText(localizedString(QStringLiteral("ContactUs")));
  }
}

NoOptionsViewController::~NoOptionsViewController() = default;

void NoOptionsViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const QString key =
      mType == FileExists ? QStringLiteral("CannotInstallContent") : QStringLiteral("NotificationUnableToInstall");
  mBanner.post(mDevice ? mDevice->unitID() : 0, key, kBannerDisplayError);
}

void NoOptionsViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  mBanner.dismiss();
}

void NoOptionsViewController::cancelPressed() { mWizard->cancelWizard(); }

void NoOptionsViewController::contactUsPressed() {
  web_links::openWebLink(web_links::urlFromSetting(client_settings::kProductSupportPageURLKey));
}

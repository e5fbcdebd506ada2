#include "client/UI/Update/Interrogator/NoOptionsViewController.h"

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QLabel>
#include <QPushButton>

NoOptionsViewController::NoOptionsViewController(std::shared_ptr<WizardHost> wizard, BannerBar* notificationCenter,
                                                 qint32 type, ActiveItem& activeItem, QWidget* parent)
    : QWidget(parent),
      mWizard(wizard ? std::move(wizard) : wizardHostForObject(nullptr)),
      mBanner(notificationCenter),
      mType(type),
      mDevice(activeItem.device()) {
  PageFrame frame(this, "NoOptionsViewController", QString());
  QLabel* title = frame.title(QString(), "titleText", title_level::kPage);
  QLabel* body = frame.message(QString(), "bodyText");
  QLabel* note = frame.message(QString(), "noteText");
  frame.column()->addStretch();
  auto* contactUsButton = new QPushButton(this);
  contactUsButton->setObjectName(QStringLiteral("contactUsButton"));
  frame.buttonRow()->insertWidget(0, contactUsButton);
  QPushButton* cancelButton = frame.addButton(new QPushButton(this), "cancelButton");
  connect(cancelButton, &QPushButton::clicked, this, &NoOptionsViewController::cancelPressed);
  connect(contactUsButton, &QPushButton::clicked, this, &NoOptionsViewController::contactUsPressed);

  if (mType == FileExists) {
    mHasTitle = true;
    title->setText(localizedString(QStringLiteral("FileAlreadyExists")));
    body->setText(fillText(QStringLiteral("FileWithNameExists"), {mDevice ? mDevice->model() : QString()}));
    note->setText(localizedString(QStringLiteral("DontDeletePreloadedNote")));
    cancelButton->setText(localizedString(QStringLiteral("OkButton")));
    contactUsButton->hide();
  } else {
    mHasTitle = false;
    title->hide();
    note->hide();
    body->setText(localizedString(mType == NoContentOption ? QStringLiteral("InterrogatorNoOptionsHeader")
                                                           : QStringLiteral("InterrogatorNoOptionsHeaderSoftware")));
    cancelButton->setText(localizedString(QStringLiteral("Cancel")));
    contactUsButton->setText(localizedString(QStringLiteral("ContactUs")));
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

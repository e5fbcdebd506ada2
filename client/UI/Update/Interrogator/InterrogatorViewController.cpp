#include "client/UI/Update/Interrogator/InterrogatorViewController.h"

#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QPushButton* button(QWidget* parent, const char* name) {
  auto* b = new QPushButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

}  // namespace

InterrogatorOptions InterrogatorOptions::choose(const QList<Prerequisite>& prerequisites) {
  InterrogatorOptions options;
  for (const Prerequisite& p : prerequisites) {
    switch (p.prerequisiteType()) {
      case Prerequisite::ConfirmSd:
      case Prerequisite::InsertSd:
      case Prerequisite::UnwritableSd:
      case Prerequisite::InvalidSd: options.sd = p; break;
      case Prerequisite::SmallerRegion: options.region = p; break;
      case Prerequisite::ConfirmInternal: options.device = p; break;
      default: break;
    }
  }
  if (options.sd) DLOG_INFO("InterrogatorViewController - sd option available");
  if (options.region) DLOG_INFO("InterrogatorViewController - region option available");
  if (options.device) DLOG_INFO("InterrogatorViewController - device option available");

  Option second = Option::None;
  if (options.device) second = Option::Device;
  else if (options.region) second = Option::Region;
  if (options.sd) {
    options.firstRow = Option::Sd;
    options.secondRow = second;
  } else {
    options.firstRow = second;
  }
  return options;
}

InterrogatorViewController::InterrogatorViewController(ServiceClient& client, const PageContext& context,
                                                       ActiveItem& activeItem, InstallPageInputs inputs,
                                                       QWidget* parent)
    : QWidget(parent), InstallInputPage(client, context, activeItem, std::move(inputs)) {
  setObjectName(QStringLiteral("InterrogatorViewController"));
  buildViews();
  configureOptions();
  configureStrings();
}

InterrogatorViewController::~InterrogatorViewController() = default;

void InterrogatorViewController::buildViews() {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);

  mArea = makeOptionsArea(this);
  mArea.view->hide();

  mNoOptionsView = new QWidget(this);
  mNoOptionsView->setObjectName(QStringLiteral("noOptionsView"));
  auto* none = new QVBoxLayout(mNoOptionsView);
  mNoOptionHeader = pageLabel(mNoOptionsView, "noOptionHeader");
  mNoOptionCancelButton = button(mNoOptionsView, "noOptionCancelButton");
  none->addWidget(mNoOptionHeader);
  none->addStretch();
  none->addWidget(mNoOptionCancelButton, 0, Qt::AlignRight);
  mNoOptionsView->hide();

  mSdRow = makeOptionRow(this, "sd");
  mDeviceRow = makeOptionRow(this, "device");
  mRegionRow = makeOptionRow(this, "region");
  mRegionRow.image->setPixmap(ostrel_images::image(QStringLiteral("Ostrel_Icon_Region"), QSize(64, 64)));

  connect(mSdRow.button, &QPushButton::clicked, this, &InterrogatorViewController::sdButtonPressed);
  connect(mDeviceRow.button, &QPushButton::clicked, this, &InterrogatorViewController::deviceButtonPressed);
  connect(mRegionRow.button, &QPushButton::clicked, this, &InterrogatorViewController::regionButtonPressed);
  connect(mArea.cancelButton, &QPushButton::clicked, this, &InterrogatorViewController::cancelUpdateButtonPressed);
  connect(mNoOptionCancelButton, &QPushButton::clicked, this, &InterrogatorViewController::cancelUpdateButtonPressed);
}

QWidget* InterrogatorViewController::optionView(InterrogatorOptions::Option option) const {
  switch (option) {
    case InterrogatorOptions::Option::Sd: return mSdRow.view;
    case InterrogatorOptions::Option::Device: return mDeviceRow.view;
    case InterrogatorOptions::Option::Region: return mRegionRow.view;
    case InterrogatorOptions::Option::None: break;
  }
  return nullptr;
}

void InterrogatorViewController::configureOptions() {
  mOptions = InterrogatorOptions::choose(mInputs.prerequisites);
  if (QWidget* first = optionView(mOptions.firstRow)) setAndPinSubview(mArea.firstRow, first);
  if (QWidget* second = optionView(mOptions.secondRow)) setAndPinSubview(mArea.secondRow, second);
  mArea.secondRow->setVisible(mOptions.secondRow != InterrogatorOptions::Option::None);

  if (!mOptions.any()) {
    DLOG_INFO("InterrogatorViewController - no options available");
    postBanner(QStringLiteral("NotificationUnableToInstall"), kBannerDisplayError);
    setAndPinSubview(this, mNoOptionsView);
    mShowsOptions = false;
    return;
  }
  setAndPinSubview(this, mArea.view);
  mShowsOptions = true;
  if (!mInputs.isWebInstall) postBanner(QStringLiteral("NotificationWeNeedYourHelpMap"), kBannerDisplayWarning);
}

void InterrogatorViewController::configureStrings() {
  const QString continueText = localizedString(QStringLiteral("Continue"));
  mSdRow.button->setText(continueText);
  mRegionRow.button->setText(continueText);
  mDeviceRow.button->setText(continueText);
  mArea.cancelButton->setText(localizedString(QStringLiteral("Cancel")));
  mNoOptionCancelButton->setText(localizedString(QStringLiteral("Cancel")));

  // The card the content needs: never smaller than the slot takes, never larger than it holds.
  quint64 minimum = mOptions.sd ? mOptions.sd->freeSpace() : 0;
  quint64 maximum = 0;
  if (mDevice && mDevice->sdCardInfo()) {
    minimum = std::max(minimum, static_cast<quint64>(std::max<qint64>(0, mDevice->sdCardInfo()->minSize())));
    maximum = static_cast<quint64>(std::max<qint64>(0, mDevice->sdCardInfo()->maxSize()));
  }
  const bool microSd = hasMicroSdSlot(mDevice);
  const QString cardWord = localizedString(microSd ? QStringLiteral("AMicroSDCard") : QStringLiteral("AnSDCard"));
  mSdRow.image->setPixmap(ostrel_images::image(
      microSd ? QStringLiteral("Ostrel_Icon_Space_Micro_SD_Card") : QStringLiteral("Ostrel_Icon_Space_SD_Card"),
      QSize(64, 64)));
  mSdRow.body->setText(
      fillText(QStringLiteral("InterrogatorBody"), {cardWord, UpdateUtilities::getFriendlyBase10UpdateSize(minimum),
                                                    UpdateUtilities::getFriendlyBase10UpdateSize(maximum)}));

  mRegionRow.header->setText(localizedString(QStringLiteral("InterrogatorRegionHeader")));
  mRegionRow.body->setText(localizedString(QStringLiteral("InterrogatorRegionBody")));

  if (mInputs.isWebInstall) {
    mArea.stepHeader->setVisible(true);
    mArea.stepHeader->setText(stepTitle(*mInputs.wizard, localizedString(QStringLiteral("PreparingDevice"))));
    mSdRow.header->setText(localizedString(QStringLiteral("InterrogatorMemoryCardHeader")));
    mArea.header->setText(localizedString(QStringLiteral("WhereToInstallContent")));
  } else {
    mArea.stepHeader->setVisible(false);
    mSdRow.header->setText(localizedString(QStringLiteral("InterrogatorSDHeader")));
    mArea.header->setText(localizedString(QStringLiteral("InterrogatorHeader")));
  }
  mNoOptionHeader->setText(localizedString(QStringLiteral("InterrogatorNoOptionsHeader")));

  if (mDevice && !mDevice->imagePath().isEmpty()) {
    const QPixmap picture =
        add_device_images::devicePicture(mDevice->imagePath(), QSize(96, 96), mDeviceRow.image->devicePixelRatioF());
    if (!picture.isNull()) mDeviceRow.image->setPixmap(picture);
  }
  mDeviceRow.header->setText(localizedString(QStringLiteral("Device")));
  mDeviceRow.body->setText(
      fillText(QStringLiteral("ContentWillUseSizeInternal"),
               {UpdateUtilities::getFriendlyUpdateSize(mOptions.device ? mOptions.device->freeSpace() : 0)}));
}

void InterrogatorViewController::postBanner(const QString& key, int displayType) {
  mBanner.post(mDevice ? mDevice->unitID() : mInputs.unitID, key, displayType);
}

void InterrogatorViewController::dismissBanner() { mBanner.dismiss(); }

void InterrogatorViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  configureOptions();
  configureStrings();
}

void InterrogatorViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  dismissBanner();
}

template <typename Door>
void InterrogatorViewController::openPage(const std::optional<Prerequisite>& prerequisite) {
  mInputs.wizard->insertAndNavigateToPage(doors::open<Door>(mContext, mInputs.forNextPage(prerequisite)));
}

void InterrogatorViewController::sdButtonPressed() {
  DLOG_INFO("InterrogatorViewController - display sd view");
  openPage<doors::AddSDCardPage>(mOptions.sd);
}

void InterrogatorViewController::regionButtonPressed() {
  DLOG_INFO("InterrogatorViewController - display region view");
  openPage<doors::ChooseRegionPage>(std::nullopt);
}

void InterrogatorViewController::deviceButtonPressed() {
  const quint32 unit = mDevice ? mDevice->unitID() : mInputs.unitID;
  ensureDeviceConnected(mClient, unit, this, [=, this](bool connected) {
    if (!connected) {
      mInputs.wizard->cancelWizard();
      return;
    }
    DLOG_INFO("Selected device installation.");
    ContinueMapUpdateRequest request;
    request.setUnitID(unit);
    request.setToken(mInputs.token);
    request.setAllowInternalInstall(true);
    if (IPCServiceProtocol* service = mClient.service()) service->continueMapUpdate(request);
    dismissBanner();
    mInputs.wizard->navigateToNextStep();
  });
}

void InterrogatorViewController::cancelUpdateButtonPressed() {
  DLOG_INFO("InterrogatorViewController - cancel update");
  mInputs.wizard->cancelWizard();
}

#include "client/UI/Update/Interrogator/ChooseRegionViewController.h"

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/OperationTypes.h"
#include "core/util/DodozeBundles.h"
#include "platform/Log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

MapContentModel::MapContentModel(MapContentPtr c, bool loss)
    : content(std::move(c)),
      asrFeatureLoss(loss),
      displayName(content->displayName() + (loss ? QStringLiteral("*") : QString())) {}

bool MapContentModel::supportsAsr(const MapContent& content, const QStringList& asrTypes) {
  return std::any_of(
      content.additionalContent().cbegin(), content.additionalContent().cend(),
      [&](const AdditionalContentPtr& extra) { return extra && asrTypes.contains(extra->contentType()); });
}

void RegionListModel::build(const MapUpdate& update, const QStringList& allowedParts, const QStringList& asrTypes) {
  beginResetModel();
  mRegions.clear();
  for (const MapContentPtr& content : update.contents()) {
    if (!content || !allowedParts.contains(content->partNumber())) continue;
    const bool loss = !asrTypes.isEmpty() && !MapContentModel::supportsAsr(*content, asrTypes);
    mRegions.append(MapContentModel(content, loss));
  }
  std::stable_sort(mRegions.begin(), mRegions.end(), [](const MapContentModel& a, const MapContentModel& b) {
    return a.content->totalSizeOfContent() > b.content->totalSizeOfContent();
  });
  endResetModel();
}

void RegionListModel::setPreview(int row, const QImage& image) {
  if (row < 0 || row >= mRegions.size()) return;
  mRegions[row].previewImage = image;
  const QModelIndex changed = index(row);
  emit dataChanged(changed, changed, {Qt::DecorationRole});
}

int RegionListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(mRegions.size()); }

QVariant RegionListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= mRegions.size()) return {};
  const MapContentModel& region = mRegions.at(index.row());
  if (role == Qt::DisplayRole) return region.displayName;
  if (role == Qt::DecorationRole && !region.previewImage.isNull()) return region.previewImage;
  return {};
}

ChooseRegionViewController::ChooseRegionViewController(ServiceClient& client, const PageContext& context,
                                                       ActiveItem& activeItem, InstallPageInputs inputs,
                                                       QStringList allowedImageHosts, QWidget* parent)
    : QWidget(parent),
      InstallInputPage(client, context, activeItem, std::move(inputs)),
      mLoader(new CoveragePreviewLoader(std::move(allowedImageHosts), this)) {
  PageFrame frame(this, "ChooseRegionViewController", QString());
  for (const Prerequisite& p : mInputs.prerequisites) {
    if (p.prerequisiteType() == Prerequisite::SmallerRegion) mSmallerRegionPrereq = p;
    else mHasOtherOptions = true;
  }
  const QStringList allowed =
      mSmallerRegionPrereq ? mSmallerRegionPrereq->regionPartNumbers().value_or(QStringList()) : QStringList();
  mModel.build(mInputs.update, allowed, mDevice ? mDevice->asrDataTypes() : QStringList());

  mMessageText = frame.message(QString(), "messageText");
  mRegionList = new QComboBox(this);
  mRegionList->setObjectName(QStringLiteral("regionList"));
  mMessageText->setBuddy(mRegionList);
  mRegionList->setModel(&mModel);
  frame.column()->addWidget(mRegionList);
  mPreview = new QLabel(this);
  mPreview->setObjectName(QStringLiteral("previewImage"));
  mPreview->setMinimumSize(320, 200);
  mPreview->setAlignment(Qt::AlignCenter);
  frame.column()->addWidget(mPreview, 1);
  mAsrWarningText = frame.message(QString(), "asrWarningText");
  auto* quarrowRow = new QHBoxLayout;
  mQuarrowCheckbox = new QCheckBox(localizedString(QStringLiteral("QuarrowCheckbox")), this);
  mQuarrowCheckbox->setObjectName(QStringLiteral("quarrowCheckbox"));
  mQuarrowHelpButton = new QPushButton(localizedString(QStringLiteral("LearnAboutQuarrow")), this);
  mQuarrowHelpButton->setObjectName(QStringLiteral("quarrowHelpButton"));
  mQuarrowHelpButton->setToolTip(localizedString(QStringLiteral("ChooseRegionHelp1")) + QLatin1Char('\n') +
                                 localizedString(QStringLiteral("ChooseRegionHelp2Mac")));
  quarrowRow->addWidget(mQuarrowCheckbox);
  quarrowRow->addWidget(mQuarrowHelpButton);
  quarrowRow->addStretch();
  frame.column()->addLayout(quarrowRow);
  mBackButton = new QPushButton(this);
  mBackButton->setObjectName(QStringLiteral("backButton"));
  frame.buttonRow()->insertWidget(0, mBackButton);
  QPushButton* continueButton =
      frame.addButton(new QPushButton(localizedString(QStringLiteral("Continue")), this), "continueButton");

  connect(mRegionList, &QComboBox::currentIndexChanged, this, [this] { selectedRegionChanged(); });
  connect(&mModel, &QAbstractItemModel::dataChanged, this, [this] { showPreview(); });
  connect(mLoader, &CoveragePreviewLoader::previewLoaded, this,
          [this](int row, const QImage& image) { mModel.setPreview(row, image); });
  connect(continueButton, &QPushButton::clicked, this, &ChooseRegionViewController::regionSelected);
  connect(mBackButton, &QPushButton::clicked, this, &ChooseRegionViewController::back);
  connect(mQuarrowHelpButton, &QPushButton::clicked, this, &ChooseRegionViewController::quarrowClicked);
  setUp();
}

ChooseRegionViewController::~ChooseRegionViewController() = default;

void ChooseRegionViewController::dismissBanner() { mBanner.dismiss(); }

void ChooseRegionViewController::setUp() {
  const quint32 unit = mDevice ? mDevice->unitID() : mInputs.unitID;
  if (mHasOtherOptions) {
    mBackButton->setText(localizedString(QStringLiteral("Back")));
  } else {
    mBanner.post(unit, QStringLiteral("NotificationWeNeedYourHelpMap"), kBannerDisplayWarning);
    mBackButton->setText(localizedString(QStringLiteral("Cancel")));
  }

  const Capabilities capabilities = mDevice && mDevice->capabilities() ? *mDevice->capabilities() : Capabilities();
  const QString name = mInputs.update.displayName();
  if (capabilities.supportsWorldWideCoverage()) {
    QFont bold = mMessageText->font();
    bold.setBold(true);
    bold.setPointSizeF(22.0);
    mMessageText->setFont(bold);
    mMessageText->setText(localizedString(QStringLiteral("RegionSelectHeader")));
  } else if (capabilities.supportsAutoOemUpdates()) {
    mMessageText->setText(fillText(QStringLiteral("ChooseRegionKenwoodBody"), {name}));
  } else {
    mMessageText->setText(fillText(
        mHasOtherOptions ? QStringLiteral("ChooseRegionBody") : QStringLiteral("ChooseRegionOnlyOptionBody"), {name}));
  }

  if (mModel.rowCount() == 0) {
    DLOG_ERROR("ChoseRegionViewController - no available regions match the allowed part numbers given");
    mBanner.post(unit, QStringLiteral("NotificationUnableToInstall"), kBannerDisplayError);
    // Back runs once the opener has shown this page.
    QMetaObject::invokeMethod(
        this, [this] { back(); }, Qt::QueuedConnection);
    return;
  }
  mRegionList->setCurrentIndex(0);
  selectedRegionChanged();
  for (int row = 0; row < mModel.rowCount(); ++row) {
    const auto& url = mModel.regions().at(row).content->coverageImageUrl();
    if (url) mLoader->load(row, *url);
  }

  bool queued = false;
  const ComputerMapUpdatePtr& computer = mInputs.update.computerUpdate();
  if (mInputs.queueProxy && computer) {
    for (const OperationToken& token : mInputs.queueProxy->mapTokens()) {
      if (token.operationType() != kOperationTypeComputerMapUpdate) continue;
      const QVariant queuedUpdate = mInputs.queueProxy->updateForToken(token);
      if (queuedUpdate.metaType() == QMetaType::fromType<ComputerMapUpdate>() &&
          queuedUpdate.value<ComputerMapUpdate>().updateKey() == computer->updateKey())
        queued = true;
    }
  }
  const bool hide = queued || capabilities.supportsWorldWideCoverage() || !computer;
  mQuarrowCheckbox->setVisible(!hide);
  mQuarrowHelpButton->setVisible(!hide);
}

int ChooseRegionViewController::selectedRow() const { return mRegionList->currentIndex(); }

bool ChooseRegionViewController::computerCheckboxShown() const { return !mQuarrowCheckbox->isHidden(); }

void ChooseRegionViewController::selectRow(int row) { mRegionList->setCurrentIndex(row); }

void ChooseRegionViewController::selectedRegionChanged() {
  const int row = selectedRow();
  if (row >= 0 && row < mModel.rowCount() && mModel.regions().at(row).asrFeatureLoss) {
    mAsrWarningText->setText(
        fillText(QStringLiteral("ASRNotSupported"), {mModel.regions().at(row).content->displayName()}));
    mAsrWarningText->setVisible(true);
  } else {
    mAsrWarningText->setVisible(false);
  }
  showPreview();
}

void ChooseRegionViewController::showPreview() {
  const int row = selectedRow();
  const QImage image = row >= 0 && row < mModel.rowCount() ? mModel.regions().at(row).previewImage : QImage();
  if (image.isNull()) mPreview->clear();
  else
    mPreview->setPixmap(
        QPixmap::fromImage(image).scaled(mPreview->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ChooseRegionViewController::regionSelected() {
  const int row = selectedRow();
  if (mDone || row < 0 || row >= mModel.rowCount()) return;
  const quint32 unit = mDevice ? mDevice->unitID() : mInputs.unitID;
  ensureDeviceConnected(mClient, unit, this, [=, this](bool connected) {
    if (!connected) {
      mDone = true;
      mInputs.wizard->cancelWizard();
      return;
    }
    if (mDone || row >= mModel.rowCount()) return;
    const MapContentPtr& content = mModel.regions().at(row).content;
    DLOG_INFO("Selected region: {}", content->displayName());
    ContinueMapUpdateRequest request;
    request.setUnitID(unit);
    request.setToken(mInputs.token);
    request.setPartNumber(content->partNumber());
    if (IPCServiceProtocol* service = mClient.service()) service->continueMapUpdate(request);
    if (mInputs.queueProxy) {
      mInputs.queueProxy->setSelectedContentPartNumber(content->partNumber(), mInputs.token);
      if (mQuarrowCheckbox->isChecked() && computerCheckboxShown() && mInputs.update.computerUpdate())
        mInputs.queueProxy->addUpdate(QVariant::fromValue(mInputs.update.computerUpdate()->copy()));
    }
    mDone = true;
    dismissBanner();
    mInputs.wizard->navigateToNextStep();
  });
}

void ChooseRegionViewController::back() {
  if (mDone) return;
  mDone = true;
  if (mHasOtherOptions) {
    mInputs.wizard->insertAndNavigateToPage(doors::open<doors::InterrogatorPage>(mContext, mInputs.forNextPage()));
    return;
  }
  dismissBanner();
  mInputs.wizard->cancelWizard();
}

void ChooseRegionViewController::quarrowClicked() {
  DLOG_INFO("ChooseRegionViewController - Quarrow link clicked.");
  web_links::openWebLink(quarrowUrl());
}

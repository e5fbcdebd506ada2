#include "client/UI/Update/Interrogator/ChooseGolfCourseViewController.h"

#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateItems.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/Colors.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/updates/SoftwareRequests.h"
#include "platform/Log.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

void paint(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(role, color);
  widget->setPalette(palette);
}

}  // namespace

// ---- One course

ChooseGolfCourseTab::ChooseGolfCourseTab(MapUpdate update, GolfCourseTabDelegate* delegate, QWidget* parent)
    : QFrame(parent), mUpdate(std::move(update)), mDelegate(delegate) {
  setObjectName(QStringLiteral("ChooseGolfCourseTab"));
  setAutoFillBackground(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(margin_set::kCompact);
  mCheckBox = new QCheckBox(this);
  mCheckBox->setObjectName(QStringLiteral("checkBox"));
  mLabel = new QLabel(mUpdate.displayName(), this);
  mLabel->setObjectName(QStringLiteral("label"));
  mLabel->setBuddy(mCheckBox);
  mLabel->setWordWrap(true);
  row->addWidget(mCheckBox);
  row->addWidget(mLabel, 1);
  mBorder = new QFrame(this);
  mBorder->setObjectName(QStringLiteral("border"));
  mBorder->setFrameShape(QFrame::VLine);
  row->addWidget(mBorder);
  connect(mCheckBox, &QCheckBox::toggled, this, [this] { toggleChecked(); });
  setSelected(false);
}

quint64 ChooseGolfCourseTab::contentSize() const {
  const MapContentPtr root = mUpdate.rootContent();
  return root ? root->totalSizeOfContent() : 0;
}

void ChooseGolfCourseTab::setChecked(bool checked) { mCheckBox->setChecked(checked); }

void ChooseGolfCourseTab::toggleChecked() {
  mChecked = mCheckBox->checkState() != Qt::Unchecked;
  if (mDelegate) mDelegate->checkWasToggledForTab(this);
}

void ChooseGolfCourseTab::setSelected(bool selected) {
  mIsSelected = selected;
  mBorder->setVisible(!selected);
  updateColors();
  update();
}

void ChooseGolfCourseTab::setCheckEnabled(bool enabled) {
  mIsEnabled = enabled;
  mCheckBox->setEnabled(enabled);
  updateColors();
}

void ChooseGolfCourseTab::onHover(bool hovered) {
  mIsHovered = hovered;
  updateColors();
}

QColor ChooseGolfCourseTab::backgroundColor() const {
  const Colors& colors = Colors::sharedInstance();
  if (mIsSelected) return Qt::white;
  return mIsHovered ? colors.background : colors.lightGrey;
}

QColor ChooseGolfCourseTab::textColor() const {
  const Colors& colors = Colors::sharedInstance();
  if (!mIsEnabled) return colors.grey;
  if (mIsSelected || mIsHovered) return palette().color(QPalette::Active, QPalette::ButtonText);
  return colors.darkGrey;
}

void ChooseGolfCourseTab::updateColors() {
  paint(this, QPalette::Window, backgroundColor());
  paint(mLabel, QPalette::WindowText, textColor());
}

void ChooseGolfCourseTab::enterEvent(QEnterEvent* event) {
  QFrame::enterEvent(event);
  onHover(true);
}

void ChooseGolfCourseTab::leaveEvent(QEvent* event) {
  QFrame::leaveEvent(event);
  onHover(false);
}

void ChooseGolfCourseTab::mousePressEvent(QMouseEvent* event) {
  QFrame::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && mDelegate) mDelegate->tabClicked(this);
}

// ---- The page

ChooseGolfCourseViewController::ChooseGolfCourseViewController(ServiceClient& client, const PageContext& context,
                                                               ActiveItem& activeItem, InstallPageInputs inputs,
                                                               const QList<ImmutableInstallOption>& installOptions,
                                                               QStringList allowedImageHosts, QWidget* parent)
    : QWidget(parent),
      InstallInputPage(client, context, activeItem, std::move(inputs)),
      mLoader(new CoveragePreviewLoader(std::move(allowedImageHosts), this)) {
  PageFrame frame(this, "ChooseGolfCourseViewController", QString());
  for (const ImmutableInstallOption& option : installOptions) {
    if (option.installType() != kGolfInstallType) continue;
    mOption = option;
    break;
  }
  buildViews(frame);
  buildTabs();
  connect(mLoader, &CoveragePreviewLoader::previewLoaded, this, [this](int index, const QImage& image) {
    if (index < 0 || index >= mTabs.size()) return;
    mTabs[index]->setImage(image);
    if (mTabs[index] == mSelectedTab)
      mImageView->setPixmap(
          QPixmap::fromImage(image).scaled(mImageView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  });
  setUp();
}

ChooseGolfCourseViewController::~ChooseGolfCourseViewController() = default;

quint32 ChooseGolfCourseViewController::unit() const { return mDevice ? mDevice->unitID() : mInputs.unitID; }

void ChooseGolfCourseViewController::buildViews(PageFrame& frame) {
  mMessageField = frame.message(QString(), "messageField");
  auto* body = new QHBoxLayout;
  mTableView = new QScrollArea(this);
  mTableView->setObjectName(QStringLiteral("tableView"));
  mTableView->setWidgetResizable(true);
  mTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mTableView->setFixedWidth(280);
  auto* column = new QWidget;
  mTabColumn = new QVBoxLayout(column);
  mTabColumn->setContentsMargins(0, 0, 0, 0);
  mTabColumn->setSpacing(0);
  mFillTab = new QFrame(column);
  mFillTab->setObjectName(QStringLiteral("fillTab"));
  mFillTab->setAutoFillBackground(true);
  paint(mFillTab, QPalette::Window, Colors::sharedInstance().grey);
  mTabColumn->addWidget(mFillTab, 1);
  mTableView->setWidget(column);
  mImageView = new QLabel(this);
  mImageView->setObjectName(QStringLiteral("imageView"));
  mImageView->setAlignment(Qt::AlignCenter);
  mImageView->setMinimumSize(320, 240);
  body->addWidget(mTableView);
  body->addWidget(mImageView, 1);
  frame.column()->addLayout(body, 1);
  auto* cancelButton = new QPushButton(localizedString(QStringLiteral("Cancel")), this);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  frame.addCancelButton(cancelButton, nullptr);
  mContinueButton =
      frame.addButton(new QPushButton(localizedString(QStringLiteral("Continue")), this), "continueButton");
  connect(mContinueButton, &QPushButton::clicked, this, &ChooseGolfCourseViewController::continueUpdate);
  connect(cancelButton, &QPushButton::clicked, this, &ChooseGolfCourseViewController::cancelUpdate);
}

void ChooseGolfCourseViewController::buildTabs() {
  IPCServiceProtocol* service = mClient.service();
  const std::optional<UpdateGroup> group = service ? service->updatesForDevice(unit()) : std::nullopt;
  if (group) DLOG_INFO("ChooseGolfCourseVC: Updates = {}", group->description());
  QVariantList updates;
  if (group) {
    updates << update_items::valuesOf(group->mapUpdates()) << update_items::valuesOf(group->mapReinstalls());
    if (isGolfPreparation()) updates << update_items::valuesOf(group->rejectedMaps());
  }
  for (const QVariant& value : updates)
    if (value.canConvert<MapUpdate>()) mTabs << new ChooseGolfCourseTab(value.value<MapUpdate>(), this);
  std::stable_sort(mTabs.begin(), mTabs.end(), [](const ChooseGolfCourseTab* a, const ChooseGolfCourseTab* b) {
    return a->update().totalContentSize() > b->update().totalContentSize();
  });
  int row = 0;
  for (ChooseGolfCourseTab* tab : mTabs) {
    mTabColumn->insertWidget(row, tab);
    const MapContentPtr root = tab->update().rootContent();
    if (root && root->coverageImageUrl()) {
      DLOG_INFO("Downloading golf course region image: {}", root->coverageImageUrl()->toString());
      mLoader->load(row, *root->coverageImageUrl());
    }
    ++row;
  }
}

void ChooseGolfCourseViewController::setUp() {
  if (mTabs.isEmpty()) {
    DLOG_ERROR("ChooseGolfCourseVC: failed to retrieve updates");
    mBanner.post(unit(), QStringLiteral("InstallFailed"), kBannerDisplayError);
    mDone = true;
    // The wizard shows this page once it is made; it is left after that.
    QPointer<ChooseGolfCourseViewController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (self) self->mInputs.wizard->cancelWizard();
        },
        Qt::QueuedConnection);
    return;
  }
  mMessageField->setText(localizedString(isGolfPreparation() ? QStringLiteral("ChooseGolfCourseMessageMaps")
                                                             : QStringLiteral("ChooseGolfCourseMessageSoftware")));
  tabSelected(0);
  updateEnabled();
  mBanner.post(
      unit(),
      isGolfPreparation() ? QStringLiteral("ChooseGolfCourseNotification") : QStringLiteral("NeedHelpNotification"),
      kBannerDisplayWarning, {mDevice ? mDevice->model() : QString()});
}

double ChooseGolfCourseViewController::getTabsHeight() const {
  double height = 0.0;
  for (const ChooseGolfCourseTab* tab : mTabs) height += tab->sizeHint().height();
  return height;
}

bool ChooseGolfCourseViewController::hasFillerRow() const { return mTableView->viewport()->height() > getTabsHeight(); }

void ChooseGolfCourseViewController::tabSelected(int index) {
  if (index < 0 || index >= mTabs.size()) return;
  ChooseGolfCourseTab* tab = mTabs.at(index);
  if (tab == mSelectedTab) return;
  if (mSelectedTab) mSelectedTab->setSelected(false);
  tab->setSelected(true);
  mSelectedTab = tab;
  mImageView->setPixmap(
      tab->image().isNull()
          ? QPixmap()
          : QPixmap::fromImage(tab->image()).scaled(mImageView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ChooseGolfCourseViewController::tabClicked(ChooseGolfCourseTab* tab) { tabSelected(int(mTabs.indexOf(tab))); }

void ChooseGolfCourseViewController::checkWasToggledForTab(ChooseGolfCourseTab*) { updateEnabled(); }

void ChooseGolfCourseViewController::updateEnabled() {
  quint64 total = 0;
  bool anyChecked = false;
  for (const ChooseGolfCourseTab* tab : mTabs) {
    if (!tab->checked()) continue;
    total += tab->contentSize();
    anyChecked = true;
  }
  mContinueButton->setEnabled(anyChecked);
  // No golf option: no room at all.
  const quint64 available = mOption ? mOption->availableInternalSpace() : 0;
  for (ChooseGolfCourseTab* tab : mTabs) {
    if (tab->checked()) {
      tab->setCheckEnabled(true);
      continue;
    }
    // size + total < available, without overflowing.
    const quint64 size = tab->contentSize();
    tab->setCheckEnabled(size < available && total < available - size);
  }
}

void ChooseGolfCourseViewController::continueUpdate() {
  if (mDone || !mContinueButton->isEnabled()) return;
  DLOG_INFO("Continuing update after selecting Golf maps");
  mBanner.dismiss();
  QVariantList selected;
  QList<MapUpdateKey> rejected;
  for (const ChooseGolfCourseTab* tab : mTabs) {
    if (tab->checked()) selected << QVariant::fromValue(tab->update());
    else rejected << tab->update().updateKey();
  }
  ensureDeviceConnected(mClient, unit(), this, [=, this](bool connected) {
    if (!connected) {
      mDone = true;
      mInputs.wizard->cancelWizard();
      return;
    }
    mDone = true;
    IPCServiceProtocol* service = mClient.service();
    if (isGolfPreparation()) {
      ContinuePrepareGolfMapsRequest request;
      request.setUnitID(unit());
      request.setToken(mInputs.token);
      request.setRejectedMaps(rejected);
      if (service) service->continuePrepareGolf(request);
      if (mInputs.queueProxy)
        for (const QVariant& update : selected) mInputs.queueProxy->addUpdate(update);
    } else {
      if (mInputs.queueProxy) {
        const QList<OperationToken> maps = mInputs.queueProxy->mapTokens();
        if (!maps.isEmpty()) mInputs.queueProxy->removeUpdate(maps.first());
        // Each kept course is queued once, pending or not.
        for (const QVariant& update : selected) mInputs.queueProxy->addUpdate(update);
      }
      if (rejected.isEmpty()) {
        DLOG_WARN("ChooseGolfCourseVC: every course is kept; the software update cannot make room");
        if (service) service->cancelOperation(mInputs.token, unit());
      } else {
        if (service)
          service->continueRequiredSoftware(
              ContinueRequiredSoftwareRequest::deleteGolfMapRequest(mInputs.token, rejected), unit());
      }
    }
    mInputs.wizard->navigateToNextStep();
  });
}

void ChooseGolfCourseViewController::cancelUpdate() {
  if (mDone) return;
  mDone = true;
  DLOG_INFO("User canceled update when choosing golf region");
  mBanner.dismiss();
  if (IPCServiceProtocol* service = mClient.service()) service->cancelOperation(mInputs.token, unit());
  mInputs.wizard->cancelWizard();
}

void ChooseGolfCourseViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  mBanner.dismiss();
}

#include "client/UI/Shared/StoreItemViewController.h"

#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/StoreImages.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/Colors.h"
#include "client/Util/DelayedDispatch.h"
#include "client/Util/SoundPlayer.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/CompletionHandlers.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/URLRequest.h"
#include "platform/Log.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr double kActionDelaySeconds = 0.5;
constexpr double kStatusSeconds = 2.0;

QPixmap named(const char* name) { return ostrel_images::image(QLatin1String(name)); }

QToolButton* iconButton(const char* imageName, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  const QPixmap image = named(imageName);
  button->setIcon(image);
  button->setIconSize(image.deviceIndependentSize().toSize());
  return button;
}

void setColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

// The folder of the previews of this run: private to the user (0700), removed at exit.
const QTemporaryDir& previewFolder() {
  static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ostrel-previews-XXXXXX"));
  return folder;
}

}  // namespace

StoreItemViewController::StoreItemViewController(Content content, StoreItemDelegate* delegate, QWidget* parent)
    : StoreItemViewController(std::move(content), delegate, ServiceClient::shared(),
                              ActiveItem::sharedInstance().device(), parent) {}

StoreItemViewController::StoreItemViewController(Content content, StoreItemDelegate* delegate, ServiceClient& client,
                                                 std::shared_ptr<const ClientDevice> device, QWidget* parent)
    : QWidget(parent),
      mUpdate(std::move(content.update)),
      mSubtitle(std::move(content.subtitle)),
      mSize(std::move(content.size)),
      mImage(std::move(content.image)),
      mPreviewUrl(std::move(content.previewUrl)),
      mDescription(std::move(content.description)),
      mBuiltInString(std::move(content.builtInString)),
      mIsPreloadedApp(mBuiltInString.has_value()),
      mIsInstalled(content.isInstalled),
      mIsFavorite(content.isInstalled && content.isFavorite),
      mHasSettings(content.hasSettings),
      mSupportsSettings(device && StoreAppHelper::supportsAppSettingsForDevice(*device)),
      mProgressAggregator(std::make_unique<SimpleProgressAggregator>(QList<OperationToken>{})),
      mDelegate(delegate),
      mDevice(std::move(device)),
      mIpcClient(client),
      mActionDelay(new DelayedDispatch(this)),
      mStatusDelay(new DelayedDispatch(this)) {
  registerStoreImages();
  buildControls();
  setUpContent();
}

StoreItemViewController::~StoreItemViewController() {
  if (mPreviewDownload) mPreviewDownload->cancel();
}

quint64 StoreItemViewController::updateType() const { return isWatchApp() ? kUpdateTypeApp : kUpdateTypeGarage; }

bool StoreItemViewController::actionPending() const { return mActionDelay->pending(); }

QString StoreItemViewController::displayName() const {
  return std::visit([](const auto& item) { return item.displayName(); }, mUpdate);
}

void StoreItemViewController::buildControls() {
  setObjectName(QStringLiteral("storeItemRow"));
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(margin_set::kRow);
  row->setSpacing(10);

  mImageView = new QLabel(this);
  mImageView->setFixedSize(48, 48);
  mImageView->setAlignment(Qt::AlignCenter);
  row->addWidget(mImageView);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  mTitleField = new QLabel(this);
  mTitleField->setTextFormat(Qt::PlainText);  // names come from the store and the device
  setBoldFont(mTitleField);
  mSubtitleField = new QLabel(this);
  mSubtitleField->setTextFormat(Qt::PlainText);
  setColour(mSubtitleField, Colors::sharedInstance().darkGrey);
  auto* builtIn = new QHBoxLayout;
  builtIn->setSpacing(4);
  mBuiltInImage = new QLabel(this);
  mBuiltInImage->setPixmap(named("Ostrel_Icon_Built_In"));
  mBuiltInField = new QLabel(this);
  mBuiltInField->setTextFormat(Qt::PlainText);
  setColour(mBuiltInField, Colors::asText(Colors::sharedInstance().mediumBlue));
  builtIn->addWidget(mBuiltInImage);
  builtIn->addWidget(mBuiltInField);
  builtIn->addStretch(1);
  texts->addWidget(mTitleField);
  texts->addWidget(mSubtitleField);
  texts->addLayout(builtIn);
  row->addLayout(texts, 1);

  mInfoButton = iconButton("Ostrel_Icon_Info", this);
  mInfoButton->setToolTip(text("MoreInformation"));
  mPreviewButton = iconButton("Ostrel_Icon_Preview", this);
  mPreviewButton->setToolTip(text("PreviewApp"));
  row->addWidget(mInfoButton);
  row->addWidget(mPreviewButton);

  mSizeField = new QLabel(this);
  mSizeField->setMinimumWidth(64);
  mSizeField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setColour(mSizeField, Colors::sharedInstance().darkGrey);
  row->addWidget(mSizeField);

  mStatusImage = new QLabel(this);
  mStatusField = new QLabel(this);
  mStatusField->setTextFormat(Qt::PlainText);
  mProgressIndicator = new QProgressBar(this);
  mProgressIndicator->setRange(0, 100);
  mProgressIndicator->setTextVisible(false);
  mProgressIndicator->setFixedSize(96, 8);
  row->addWidget(mStatusImage);
  row->addWidget(mStatusField);
  row->addWidget(mProgressIndicator);

  mSettingsButton = iconButton("Ostrel_Icon_Settings", this);
  mSettingsButton->setObjectName(QStringLiteral("settingsButton"));
  mActionButton = iconButton("Ostrel_Icon_Download_Normal", this);
  mActionButton->setObjectName(QStringLiteral("actionButton"));
  mActionImageName = QStringLiteral("Ostrel_Icon_Download_Normal");
  row->addWidget(mSettingsButton);
  row->addWidget(mActionButton);

  mPopover = new QFrame(this, Qt::Popup);
  mPopover->setFrameShape(QFrame::StyledPanel);
  auto* popoverLayout = new QVBoxLayout(mPopover);
  popoverLayout->setContentsMargins(margin_set::kProduct);
  mPopoverField = new QLabel(mPopover);
  mPopoverField->setTextFormat(Qt::PlainText);
  mPopoverField->setWordWrap(true);
  mPopoverField->setMaximumWidth(320);
  popoverLayout->addWidget(mPopoverField);

  mContextMenu = new QMenu(this);
  mSendMenuItem = mContextMenu->addAction(QString());
  mSettingsMenuItem = mContextMenu->addAction(QString());
  mDeleteMenuItem = mContextMenu->addAction(QString());
  mViewMenuItem = mContextMenu->addAction(QString());

  connect(mActionButton, &QToolButton::clicked, this, [this] { actionClicked(); });
  connect(mSendMenuItem, &QAction::triggered, this, [this] { actionClicked(); });
  connect(mSettingsButton, &QToolButton::clicked, this, [this] { settingsClicked(); });
  connect(mSettingsMenuItem, &QAction::triggered, this, [this] { settingsClicked(); });
  connect(mDeleteMenuItem, &QAction::triggered, this, [this] { deleteFromListClicked(); });
  connect(mViewMenuItem, &QAction::triggered, this, [this] { viewInStoreClicked(); });
  connect(mInfoButton, &QToolButton::clicked, this, [this] { infoClicked(); });
  connect(mPreviewButton, &QToolButton::clicked, this, [this] { previewClicked(); });
}

void StoreItemViewController::setSize(std::optional<QString> size) {
  mSize = std::move(size);
  mSizeField->setText(mSize.value_or(QString()));
  mSizeField->setVisible(mSize.has_value());
}

void StoreItemViewController::setUpContent() {
  mTitleField->setText(displayName());
  mSubtitleField->setText(mSubtitle);
  mSubtitleField->setVisible(!mSubtitle.isEmpty());
  setSize(mSize);
  setImage(mImage);
  if (mDescription) mPopoverField->setText(*mDescription);
  mInfoButton->setVisible(mDescription.has_value());
  mPreviewButton->setVisible(mPreviewUrl.has_value());
  mBuiltInField->setText(mBuiltInString.value_or(QString()));
  mBuiltInField->setVisible(mBuiltInString.has_value());
  mBuiltInImage->setVisible(mBuiltInString.has_value());
  mProgressIndicator->setVisible(false);
  mStatusField->setVisible(false);
  mStatusImage->setVisible(false);

  setInstalled(mIsInstalled);

  if (isWatchApp()) {
    mSettingsMenuItem->setText(text("Settings"));
    mDeleteMenuItem->setText(text("DeleteFromList"));
    mViewMenuItem->setText(text("ViewInAppStore"));
    mViewMenuItem->setEnabled(!mIsPreloadedApp);
    setContextMenuShown(true);
  }
  mSettingsButton->setToolTip(text("Settings"));
  // Every row has these buttons: a screen reader reads the app each acts on, and the app's icon and
  // progress by its name.
  mSettingsButton->setAccessibleName(actionOn(mSettingsButton->toolTip(), displayName()));
  mInfoButton->setAccessibleName(actionOn(mInfoButton->toolTip(), displayName()));
  mPreviewButton->setAccessibleName(actionOn(mPreviewButton->toolTip(), displayName()));
  mActionButton->setAccessibleName(actionOn(mActionButton->toolTip(), displayName()));
  mImageView->setAccessibleName(displayName());
  setAccessibleName(displayName());
  mProgressIndicator->setAccessibleName(displayName());
}

void StoreItemViewController::setImage(const QPixmap& image) {
  mImage = image;
  if (mImage.isNull()) {
    mImageView->clear();
    return;
  }
  const qreal ratio = mImageView->devicePixelRatioF();
  QPixmap shown = mImage.scaled(mImageView->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  shown.setDevicePixelRatio(ratio);
  mImageView->setPixmap(shown);
}

bool StoreItemViewController::settingsAllowed() const { return mSupportsSettings && mHasSettings && mIsInstalled; }

bool StoreItemViewController::cannotBeRemovedWhileInstalled() const {
  const AppItem* app = appItem();
  return app && !app->canBeRemoved() && mIsInstalled;
}

void StoreItemViewController::setActionImage(const QString& name) {
  mActionImageName = name;
  const QPixmap image = ostrel_images::image(name);
  mActionButton->setIcon(image);
  mActionButton->setIconSize(image.deviceIndependentSize().toSize());
}

void StoreItemViewController::setContextMenuShown(bool shown) { mContextMenuShown = shown && isWatchApp(); }

void StoreItemViewController::contextMenuEvent(QContextMenuEvent* event) {
  if (!contextMenu()) return QWidget::contextMenuEvent(event);
  mContextMenu->popup(event->globalPos());
}

void StoreItemViewController::setInstalled(bool installed) {
  mIsInstalled = installed;
  const bool allowed = settingsAllowed();
  if (cannotBeRemovedWhileInstalled()) {
    mActionButton->setEnabled(false);
    setActionImage(QStringLiteral("Ostrel_Icon_Remove_Disabled"));
    mActionButton->setToolTip(text("CannotBeRemoved"));
    mActionButton->setAccessibleName(actionOn(mActionButton->toolTip(), displayName()));
    mSendMenuItem->setVisible(false);
    mSettingsMenuItem->setEnabled(allowed);
    mDeleteMenuItem->setEnabled(false);
    mSettingsButton->setVisible(allowed);
  } else if (installed) {
    setActionImage(QStringLiteral("Ostrel_Icon_Remove_Normal"));
    mActionButton->setToolTip(text("RemoveFromDevice"));
    mActionButton->setAccessibleName(actionOn(mActionButton->toolTip(), displayName()));
    mSendMenuItem->setText(text("RemoveFromDevice"));
    mSettingsMenuItem->setEnabled(allowed);
    mDeleteMenuItem->setEnabled(false);
    mSettingsButton->setVisible(allowed);
  } else {
    setActionImage(QStringLiteral("Ostrel_Icon_Download_Normal"));
    mActionButton->setToolTip(text("SendToDevice"));
    mActionButton->setAccessibleName(actionOn(mActionButton->toolTip(), displayName()));
    mSendMenuItem->setText(text("SendToDevice"));
    mSettingsMenuItem->setEnabled(false);
    mDeleteMenuItem->setEnabled(!mIsPreloadedApp);
    mSettingsButton->setVisible(false);
  }
}

void StoreItemViewController::actionClicked() {
  if (!mActionButton->isEnabled() || !mDevice) return;  // busy, or an app that cannot be removed
  ConnectDeviceWindowController::showModalForDevice(mDevice->unitID(), mIpcClient, this, [this](int answer) {
    if (answer != ConnectDeviceWindowController::kCancelled && mActionButton->isEnabled()) startAction();
  });
}

void StoreItemViewController::startAction() {
  disableActionKeepingFocus();
  mProgressIndicator->setRange(0, 100);
  mProgressIndicator->setValue(0);
  // A removal asks first: its bar shows once the removal starts (setTokens), not under the question.
  mProgressIndicator->setVisible(!mIsInstalled);
  setContextMenuShown(false);
  if (mIsInstalled) {
    mProgressIndicator->setRange(0, 0);  // a removal has no measure: indeterminate
    setActionImage(QStringLiteral("Ostrel_Icon_Remove_Disabled"));
  } else {
    setActionImage(QStringLiteral("Ostrel_Icon_Download_Disabled"));
  }
  mStatusField->setVisible(false);
  mStatusImage->setVisible(false);
  mActionDelay->startWithDelay(kActionDelaySeconds, [this] {
    if (mDelegate) mDelegate->actionClicked(this);
  });
}

// The action button is disabled while its action runs; a keyboard user whose focus was on it keeps
// the focus on this row (Qt would hand it on to the next row's button, where one Space more starts
// that row's action) and gets it back on the button once it is enabled again.
void StoreItemViewController::disableActionKeepingFocus() {
  if (mActionButton->hasFocus()) {
    mFocusParked = true;
    setFocus(Qt::OtherFocusReason);
  }
  mActionButton->setEnabled(false);
}

void StoreItemViewController::enableAction() {
  mActionButton->setEnabled(true);
  if (mFocusParked && hasFocus() && mActionButton->isVisible()) mActionButton->setFocus(Qt::OtherFocusReason);
  mFocusParked = false;
}

void StoreItemViewController::deleteFromListClicked() {
  disableActionKeepingFocus();
  setContextMenuShown(false);
  mProgressIndicator->setVisible(true);
  mProgressIndicator->setRange(0, 0);
  if (mDelegate) mDelegate->removeClicked(this);
}

void StoreItemViewController::settingsClicked() {
  if (mDelegate) mDelegate->settingsClicked(this);
}

void StoreItemViewController::setTokens(const QList<OperationToken>& tokens) {
  const std::lock_guard lock(mLock);
  mProgressAggregator = std::make_unique<SimpleProgressAggregator>(tokens);
  if (!tokens.isEmpty()) mProgressIndicator->setVisible(true);
}

void StoreItemViewController::updateProgress(const DeviceOpProgress& progress, bool deletedFromFavorites) {
  const std::lock_guard lock(mLock);
  const bool followed = mProgressAggregator->updateProgress(progress);
  if (!mProgressAggregator->isComplete()) {
    mProgressIndicator->setValue(int(mProgressAggregator->percentComplete()));
    return;
  }
  if (!followed) return;  // the operations already ended; a late report changes nothing
  enableAction();
  mProgressIndicator->setVisible(false);
  if (mProgressAggregator->allInPhase(kPhaseSucceeded)) {
    setStatusesOnSuccess(deletedFromFavorites);
  } else {
    // The action is offered again as it was before: its picture too, not the busy one.
    setInstalled(mIsInstalled);
    showStatus("Failed", Colors::sharedInstance().red, QStringLiteral("Ostrel_Icon_Install_Failed"));
  }
  setContextMenuShown(true);
  mStatusField->setVisible(true);
  mStatusImage->setVisible(true);
  hideStatusLater();
}

void StoreItemViewController::showStatus(const QString& textKey, const QColor& colour, const QString& imageName) {
  mStatusField->setText(localizedString(textKey));
  setColour(mStatusField, colour);
  mStatusImage->setPixmap(ostrel_images::image(imageName));
}

void StoreItemViewController::showStatus(const char* textKey, const QColor& colour, const QString& imageName) {
  showStatus(QLatin1String(textKey), colour, imageName);
}

void StoreItemViewController::hideStatusLater() {
  mStatusDelay->startWithDelay(kStatusSeconds, [this] {
    mStatusField->setVisible(false);
    mStatusImage->setVisible(false);
  });
}

void StoreItemViewController::setStatusesOnSuccess(bool deletedFromFavorites) {
  const QColor green = Colors::sharedInstance().green;
  const QString image = QStringLiteral("Ostrel_Icon_Install_Complete");
  if (deletedFromFavorites && mIsInstalled) {
    setInstalled(true);
    showStatus("Removed", green, image);
    mIsFavorite = false;
    return;
  }
  setInstalled(!mIsInstalled);
  showStatus(mIsInstalled ? "Installed" : "Removed", green, image);
}

void StoreItemViewController::endBusyState() {
  mProgressIndicator->setVisible(false);
  setActionImage(QStringLiteral("Ostrel_Icon_Download_Normal"));
  enableAction();
}

void StoreItemViewController::installFailed() {
  endBusyState();
  mSendMenuItem->setText(text("SendToDevice"));
  showStatus("Failed", Colors::sharedInstance().red, QStringLiteral("Ostrel_Icon_Install_Failed"));
  mStatusField->setVisible(true);
  mStatusImage->setVisible(true);
  setContextMenuShown(true);
  hideStatusLater();
}

void StoreItemViewController::installDeclined() { endBusyState(); }

void StoreItemViewController::infoClicked() {
  mPopover->adjustSize();
  const QPoint below = mInfoButton->mapToGlobal(QPoint(mInfoButton->width() / 2, mInfoButton->height()));
  mPopover->move(below.x() - mPopover->width() / 2, below.y());
  mPopover->show();
}

QString StoreItemViewController::previewPathForUrl(const QUrl& url) {
  const QByteArray digest = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex();
  QString name = QString::fromLatin1(digest);
  static const QRegularExpression shortExtension(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
  const QString suffix = QFileInfo(url.path()).suffix();
  if (shortExtension.match(suffix).hasMatch()) name += QLatin1Char('.') + suffix.toLower();
  return previewFolder().filePath(name);
}

void StoreItemViewController::previewClicked() {
  if (!mPreviewUrl) return;
  const QUrl url(*mPreviewUrl);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
    DLOG_WARN("Error playing preview: not a web address: {}", *mPreviewUrl);
    return;
  }
  if (!previewFolder().isValid()) {
    DLOG_WARN("Error playing preview: {}", previewFolder().errorString());
    return;
  }
  if (mPreviewDownload) mPreviewDownload->cancel();
  QPointer<StoreItemViewController> self(this);
  mPreviewDownload = URLDownload::downloadWithRequest(
      URLRequest(url), previewPathForUrl(url), true, [self](URLDownload& download, const std::optional<Error>& error) {
        if (error) {
          DLOG_WARN("Error playing preview: {}", error->localizedDescription());
          return;
        }
        if (!self) return;
        SoundPlayer::shared().play(download.destination());
      });
}

QUrl StoreItemViewController::storeUrlForApp(const QString& appId, const QString& locale) {
  return query::resolve(encodeComponent(locale) + QStringLiteral("/apps/") + encodeComponent(appId),
                        ServerUtil::zantrioWebsiteUrl());
}

void StoreItemViewController::viewInStoreClicked() {
  const AppItem* app = appItem();
  if (!app) return;
  web_links::openWebLink(storeUrlForApp(app->appId(), ServerUtil::composeLocaleForServer()));
}

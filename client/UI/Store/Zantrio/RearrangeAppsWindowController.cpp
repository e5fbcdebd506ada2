#include "client/UI/Store/Zantrio/RearrangeAppsWindowController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/StoreItemViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/DelayedDispatch.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/OperationTypes.h"
#include "platform/Log.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr double kWriteDelaySeconds = 0.5;
constexpr int kDragOperationMove = 16;
constexpr int kDragOperationNone = 0;

}  // namespace

// ---- A row

RearrangeAppsItemViewController::RearrangeAppsItemViewController(AppItem item, QPixmap image, QWidget* parent)
    : QWidget(parent), mItem(std::move(item)), mAppId(mItem.appId()), mBox(Colors::sharedInstance().background) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(margin_set::kItemRow);
  layout->setSpacing(10);
  mOrderField = new QLabel(this);
  mImageView = new QLabel(this);
  mImageView->setFixedSize(32, 32);
  if (!image.isNull()) {
    const qreal ratio = mImageView->devicePixelRatioF();
    QPixmap shown = image.scaled(mImageView->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    shown.setDevicePixelRatio(ratio);
    mImageView->setPixmap(shown);
  }
  mNameField = new QLabel(mItem.displayName(), this);
  mNameField->setTextFormat(Qt::PlainText);
  layout->addWidget(mOrderField);
  layout->addWidget(mImageView);
  layout->addWidget(mNameField, 1);
  setCursor(Qt::OpenHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(mItem.displayName());
}

void RearrangeAppsItemViewController::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void RearrangeAppsItemViewController::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void RearrangeAppsItemViewController::setSelected(bool selected) {
  const Colors& colors = Colors::sharedInstance();
  mOrderField->setVisible(!selected);
  mImageView->setVisible(!selected);
  mNameField->setVisible(!selected);
  mBox = selected ? colors.grey : colors.background;
  update();
}

void RearrangeAppsItemViewController::onHover(bool hovered) {
  if (mIgnoreHover) return;
  const Colors& colors = Colors::sharedInstance();
  mBox = hovered ? colors.lightBlue : colors.background;
  update();
}

void RearrangeAppsItemViewController::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  onHover(true);
}

void RearrangeAppsItemViewController::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  onHover(false);
}

void RearrangeAppsItemViewController::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The row with the keyboard's focus has the desktop's focus colour as its edge.
  painter.setPen(hasFocus() ? QPen(palette().color(QPalette::Highlight), 2) : QPen(Colors::sharedInstance().grey, 1));
  painter.setBrush(mBox);
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

// ---- A table

RearrangeAppsTable::RearrangeAppsTable(RearrangeAppsWindowController& owner, QWidget* parent)
    : QWidget(parent), mOwner(owner) {
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addStretch(1);
}

void RearrangeAppsTable::reloadData(const QList<RearrangeAppsItemViewController*>& rows) {
  auto* box = static_cast<QVBoxLayout*>(layout());
  while (box->count() > 0) delete box->takeAt(0);  // the rows stay; only their places go
  mRows = rows;
  for (int i = 0; i < mRows.size(); ++i) {
    RearrangeAppsItemViewController* row = mRows.at(i);
    row->setParent(this);
    row->orderField()->setText(QString::number(i + 1));
    row->installEventFilter(this);
    box->addWidget(row);
    row->show();
  }
  box->addStretch(1);
}

bool RearrangeAppsTable::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const int index = int(mRows.indexOf(watched));
  const int step = key->key() == Qt::Key_Up ? -1 : key->key() == Qt::Key_Down ? 1 : 0;
  if (index < 0 || step == 0) return QWidget::eventFilter(watched, event);
  if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) {
    mOwner.moveRow(this, index, step);
  } else if (index + step >= 0 && index + step < mRows.size()) {
    mRows.at(index + step)->setFocus(Qt::OtherFocusReason);
  }
  return true;
}

RearrangeAppsTable::DropTarget RearrangeAppsTable::dropTargetAt(const QPoint& point) const {
  for (int i = 0; i < mRows.size(); ++i) {
    const QRect place = mRows.at(i)->geometry();
    if (point.y() > place.bottom()) continue;
    const int quarter = std::max(1, place.height() / 4);
    if (point.y() < place.top() + quarter) return {i, kDropAbove};
    if (point.y() > place.bottom() - quarter) return {i + 1, kDropAbove};
    return {i, kDropOn};
  }
  return {int(mRows.size()), kDropAbove};
}

void RearrangeAppsTable::mousePressEvent(QMouseEvent* event) {
  mPressedRow = -1;
  for (int i = 0; i < mRows.size(); ++i) {
    if (mRows.at(i)->geometry().contains(event->position().toPoint())) mPressedRow = i;
  }
  mPressedAt = event->position().toPoint();
  QWidget::mousePressEvent(event);
}

void RearrangeAppsTable::mouseMoveEvent(QMouseEvent* event) {
  if (mPressedRow < 0 || !(event->buttons() & Qt::LeftButton) ||
      (event->position().toPoint() - mPressedAt).manhattanLength() < QApplication::startDragDistance()) {
    return;
  }
  const int row = std::exchange(mPressedRow, -1);
  auto* drag = new QDrag(this);
  drag->setMimeData(mOwner.beginDrag(this, row));
  drag->setPixmap(mRows.at(row)->grab());
  drag->exec(Qt::MoveAction);
}

void RearrangeAppsTable::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(QLatin1String(kAppItemMimeType))) event->acceptProposedAction();
}

void RearrangeAppsTable::dragMoveEvent(QDragMoveEvent* event) {
  const DropTarget target = dropTargetAt(event->position().toPoint());
  if (event->mimeData()->hasFormat(QLatin1String(kAppItemMimeType)) &&
      RearrangeAppsWindowController::validateDrop(target.operation) != 0) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void RearrangeAppsTable::dropEvent(QDropEvent* event) {
  const DropTarget target = dropTargetAt(event->position().toPoint());
  if (!event->mimeData()->hasFormat(QLatin1String(kAppItemMimeType)) ||
      RearrangeAppsWindowController::validateDrop(target.operation) == 0 || !mOwner.acceptDrop(this, target.row)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
}

// ---- The window

RearrangeAppsWindowController::RearrangeAppsWindowController(QHash<QString, ClientAppModelPtr> items, qint32 type,
                                                             QStringList orderedAppIds, bool supportsFavorites,
                                                             QWidget* parent)
    : RearrangeAppsWindowController(std::move(items), ServiceClient::shared(), type, std::move(orderedAppIds),
                                    ActiveItem::sharedInstance().device(), supportsFavorites, parent) {}

RearrangeAppsWindowController::RearrangeAppsWindowController(QHash<QString, ClientAppModelPtr> items,
                                                             ServiceClient& client, qint32 type,
                                                             QStringList orderedAppIds,
                                                             std::shared_ptr<const ClientDevice> device,
                                                             bool supportsFavorites, QWidget* parent)
    : QDialog(parent),
      mItems(std::move(items)),
      mClient(client),
      mType(type),
      mOrderedAppIds(std::move(orderedAppIds)),
      mDevice(std::move(device)),
      mSupportsFavorites(supportsFavorites),
      mListening(client, std::make_shared<PageListener>(this)),
      mWriteDelay(new DelayedDispatch(this)) {
  setObjectName(QStringLiteral("RearrangeAppsWindowController"));
  buildWindow();
  for (const QString& appId : std::as_const(mOrderedAppIds)) {
    const ClientAppModelPtr model = mItems.value(appId);
    if (!model || !model->isInstalled()) continue;
    const std::optional<AppItem> item = model->appItem();
    if (!item || item->appType() != mType) continue;
    const StoreItemViewController* pageRow = model->viewController();
    const std::optional<ClientAppModel::DeviceApp> deviceApp = model->zantrioApp();
    const bool favourite = deviceApp && ClientAppModel::common(*deviceApp).isFavorite();
    QList<RearrangeAppsItemViewController*>& list = favourite ? mFavorites : mOtherInstalled;
    if (std::any_of(list.cbegin(), list.cend(), [&](const auto* row) { return row->appId() == appId; })) continue;
    list.append(new RearrangeAppsItemViewController(*item, pageRow ? pageRow->image() : QPixmap(), this));
  }
  mListening.start();
  reloadTables();
  const QList<RearrangeAppsItemViewController*> rows = mFavorites + mOtherInstalled;
  if (!rows.isEmpty()) rows.first()->setFocus(Qt::OtherFocusReason);
}

RearrangeAppsWindowController::~RearrangeAppsWindowController() { stopListening(); }

void RearrangeAppsWindowController::buildWindow() {
  const bool glances = mDevice && mDevice->capabilities() && mDevice->capabilities()->supportsZantrioGlances(*mDevice);
  setWindowTitle(glances                          ? text("RearrangeGlances")
                 : mType == kZantrioAppTypeWidget ? text("RearrangeWidgets")
                                                  : text("RearrangeApplications"));
  resize(420, 520);
  auto* layout = new QVBoxLayout(this);
  constexpr QMargins kSheet{18, 16, 18, 14};
  layout->setContentsMargins(kSheet);
  mContentView = new QWidget(this);
  auto* content = new QVBoxLayout(mContentView);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(6);
  const auto title = [this](const QString& caption) {
    auto* label = new QLabel(caption, this);
    setBoldFont(label);
    label->setWordWrap(true);
    return label;
  };
  const auto emptyLabel = [this](const char* key) {
    auto* label = new QLabel(text(key), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Colors::sharedInstance().darkGrey);
    label->setPalette(palette);
    return label;
  };
  mFavoritesTitleField = title(text("Favorites"));
  mInstalledTitleField = title(glances                          ? text("RearrangeGlancesBody")
                               : mType == kZantrioAppTypeWidget ? text("RearrangeWidgetsBody")
                                                                : text("OtherInstalled"));
  mFavoritesView = new QWidget(this);
  auto* favourites = new QVBoxLayout(mFavoritesView);
  favourites->setContentsMargins(0, 0, 0, 0);
  mFavoritesTable = new RearrangeAppsTable(*this, mFavoritesView);
  mEmptyFavoritesLabel = emptyLabel("DragToAddFavorite");
  favourites->addWidget(mFavoritesTable);
  favourites->addWidget(mEmptyFavoritesLabel);
  mInstalledView = new QWidget(this);
  auto* installed = new QVBoxLayout(mInstalledView);
  installed->setContentsMargins(0, 0, 0, 0);
  mInstalledTable = new RearrangeAppsTable(*this, mInstalledView);
  mEmptyInstalledLabel = emptyLabel("DragToRemoveFavorite");
  installed->addWidget(mInstalledTable);
  installed->addWidget(mEmptyInstalledLabel);
  content->addWidget(mFavoritesTitleField);
  content->addWidget(mFavoritesView);
  content->addSpacing(8);
  content->addWidget(mInstalledTitleField);
  content->addWidget(mInstalledView, 1);
  if (!mSupportsFavorites) {
    mFavoritesTitleField->hide();
    mFavoritesView->hide();
  }
  layout->addWidget(mContentView, 1);

  mSavingView = new QWidget(this);
  auto* saving = new QVBoxLayout(mSavingView);
  mSavingProgress = busySpinner(mSavingView);
  mSavingField = new QLabel(text("SavingChanges"), mSavingView);
  mSavingField->setAlignment(Qt::AlignCenter);
  saving->addStretch(1);
  saving->addWidget(mSavingProgress);
  saving->addWidget(mSavingField);
  saving->addStretch(1);
  mSavingView->hide();
  layout->addWidget(mSavingView, 1);

  const CancelSaveButtons sheetButtons = addCancelSaveRow(this, layout);
  mCancelButton = sheetButtons.cancel;
  mSaveButton = sheetButtons.save;
  connect(mSaveButton, &QPushButton::clicked, this, [this] { save(); });
  connect(mCancelButton, &QPushButton::clicked, this, [this] { cancel(); });
}

QList<RearrangeAppsItemViewController*> RearrangeAppsWindowController::favorites() const {
  const std::lock_guard lock(mLock);
  return mFavorites;
}

QList<RearrangeAppsItemViewController*> RearrangeAppsWindowController::otherInstalled() const {
  const std::lock_guard lock(mLock);
  return mOtherInstalled;
}

QList<RearrangeAppsItemViewController*>& RearrangeAppsWindowController::listOf(const RearrangeAppsTable* table) {
  return table == mFavoritesTable ? mFavorites : mOtherInstalled;
}

void RearrangeAppsWindowController::reloadTables() {
  const std::lock_guard lock(mLock);
  mFavoritesTable->reloadData(mFavorites);
  mInstalledTable->reloadData(mOtherInstalled);
  mFavoritesTable->setVisible(!mFavorites.isEmpty());
  mInstalledTable->setVisible(!mOtherInstalled.isEmpty());
  mEmptyFavoritesLabel->setVisible(mFavorites.isEmpty());
  mEmptyInstalledLabel->setVisible(mOtherInstalled.isEmpty());
  // Tab goes down the rows as they stand, then to the buttons.
  QWidget* previous = nullptr;
  for (QWidget* next : QList<QWidget*>(mFavorites.cbegin(), mFavorites.cend()) +
                           QList<QWidget*>(mOtherInstalled.cbegin(), mOtherInstalled.cend()) +
                           QList<QWidget*>{mCancelButton, mSaveButton}) {
    if (previous) setTabOrder(previous, next);
    previous = next;
  }
}

QMimeData* RearrangeAppsWindowController::beginDrag(RearrangeAppsTable* table, int index) {
  const std::lock_guard lock(mLock);
  mDragSource = table;
  mDragIndex = index;
  auto* data = new QMimeData;
  const QList<RearrangeAppsItemViewController*>& list = listOf(table);
  if (index >= 0 && index < list.size()) data->setText(list.at(index)->appId());
  data->setData(QLatin1String(kAppItemMimeType), QByteArray());
  return data;
}

int RearrangeAppsWindowController::validateDrop(RearrangeAppsTable::DropOperation operation) {
  return operation == RearrangeAppsTable::kDropAbove ? kDragOperationMove : kDragOperationNone;
}

bool RearrangeAppsWindowController::acceptDrop(RearrangeAppsTable* table, int row) {
  {
    const std::lock_guard lock(mLock);
    if (!mDragSource) return false;
    if (table == mDragSource && row == mDragIndex) return false;
    QList<RearrangeAppsItemViewController*>& source = listOf(mDragSource);
    if (mDragIndex < 0 || mDragIndex >= source.size()) return false;
    RearrangeAppsItemViewController* dragged = source.takeAt(mDragIndex);
    if (table == mDragSource && mDragIndex < row) --row;
    QList<RearrangeAppsItemViewController*>& target = listOf(table);
    if (row >= target.size()) target.append(dragged);
    else target.insert(std::max(row, 0), dragged);
    dragged->setSelected(false);
    mDragSource = nullptr;
    mDragIndex = -1;
  }
  reloadTables();
  return true;
}

bool RearrangeAppsWindowController::moveRow(RearrangeAppsTable* table, int index, int step) {
  RearrangeAppsTable* target = table;
  int row = index + (step > 0 ? 2 : -1);  // the gap the row lands in, counted before it leaves
  {
    const std::lock_guard lock(mLock);
    const qsizetype count = listOf(table).size();
    if (index < 0 || index >= count) return false;
    if (index + step < 0 || index + step >= count) {
      // Past the edge of its list: into the other one, next to that edge.
      if (!mSupportsFavorites) return false;
      const bool fromFavourites = table == mFavoritesTable;
      if (fromFavourites != (step > 0)) return false;
      target = fromFavourites ? mInstalledTable : mFavoritesTable;
      row = fromFavourites ? 0 : int(mFavorites.size());
    }
    mDragSource = table;
    mDragIndex = index;
  }
  RearrangeAppsItemViewController* moved = listOf(table).at(index);
  if (!acceptDrop(target, row)) return false;
  moved->setFocus(Qt::OtherFocusReason);
  return true;
}

void RearrangeAppsWindowController::reject() { cancel(); }

void RearrangeAppsWindowController::save() {
  if (!mDevice) return;
  ConnectDeviceWindowController::showModalForDevice(mDevice->unitID(), mClient, this, [this](int answer) {
    if (answer != ConnectDeviceWindowController::kCancelled) write();
  });
}

void RearrangeAppsWindowController::write() {
  mSaveButton->setEnabled(false);
  mSavingView->show();
  mContentView->hide();
  QVariantList apps;
  {
    const std::lock_guard lock(mLock);
    QStringList order = mOrderedAppIds;
    int n = 0;
    for (RearrangeAppsItemViewController* row : mFavorites + mOtherInstalled) {
      row->setIgnoreHover(true);
      order.removeAll(row->appId());
      if (mType == kZantrioAppTypeApplication) order.insert(std::min<qsizetype>(n++, order.size()), row->appId());
      else order.append(row->appId());
    }
    mOrderedAppIds = order;
    QSet<QString> favourites;
    for (const RearrangeAppsItemViewController* row : std::as_const(mFavorites)) favourites.insert(row->appId());
    for (const QString& appId : std::as_const(mOrderedAppIds)) {
      const ClientAppModelPtr model = mItems.value(appId);
      if (!model) continue;
      std::optional<ClientAppModel::DeviceApp> deviceApp = model->zantrioApp();
      if (!deviceApp) continue;
      if (mType == kZantrioAppTypeApplication) {
        // The page's models and rows take the favourites once the device has them.
        const bool favourite = favourites.contains(appId);
        ClientAppModel::setFavorite(*deviceApp, favourite);
        mPendingFavorites.append({model, favourite});
      }
      apps.append(ClientAppModel::variant(*deviceApp));
    }
  }
  const quint32 unit = mDevice->unitID();
  mWriteDelay->startWithDelay(kWriteDelaySeconds, [this, apps, unit] {
    IPCServiceProtocol* service = mClient.service();
    mToken = service ? service->startWriteAppSettings(WriteAppSettingsRequest(OrderedApp::fromVariants(apps), unit))
                     : std::nullopt;
    if (!mToken) {
      // No operation will report back: the write failed at once.
      DLOG_ERROR("RearrangeAppsWindowController: the service started no write for device {}", unit);
      DialogRunner::shared().ask(
          {QStringLiteral("GenericErrorTitle"), QStringLiteral("GenericErrorMessage"), {QStringLiteral("OkButton")}},
          this, [this](int) { closeWindowWithCode(kNotSaved); });
    }
  });
}

void RearrangeAppsWindowController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (!mToken || progress.token() != *mToken) return;
  if ((progress.barriers() & kBarrierDeviceNotMounted) && !progress.isComplete()) {
    if (IPCServiceProtocol* service = mClient.service()) service->cancelOperation(progress.token(), unitID);
  }
  if (!progress.isComplete()) return;
  stopListening();
  if (progress.phase() == kPhaseSucceeded) {
    for (const auto& [model, favourite] : std::as_const(mPendingFavorites)) {
      std::optional<ClientAppModel::DeviceApp> deviceApp = model->zantrioApp();
      if (!deviceApp) continue;
      ClientAppModel::setFavorite(*deviceApp, favourite);
      model->setZantrioApp(deviceApp);
      if (StoreItemViewController* pageRow = model->viewController()) pageRow->setFavorite(favourite);
    }
    closeWindowWithCode(kSaved);
    return;
  }
  DialogRunner::shared().ask(
      {QStringLiteral("GenericErrorTitle"), QStringLiteral("GenericErrorMessage"), {QStringLiteral("OkButton")}}, this,
      [this](int) { closeWindowWithCode(kNotSaved); });
}

void RearrangeAppsWindowController::deviceDisconnected(const ClientDevice& device) {
  if (mDevice && device.unitID() == mDevice->unitID()) cancel();
}

void RearrangeAppsWindowController::cancel() {
  stopListening();
  closeWindowWithCode(kNotSaved);
}

void RearrangeAppsWindowController::stopListening() { mListening.stop(); }

void RearrangeAppsWindowController::closeWindowWithCode(int code) {
  if (mClosed) return;
  mClosed = true;
  mWriteDelay->cancel();
  emit closedWithCode(code);
  endDialog(this, code);
}

#include "client/UI/Manage/Marine/MarineDevicesViewController.h"

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

namespace {

constexpr int kPictureSize = 64;
constexpr int kSpinnerSpokes = 12;

void askMarineService(const QString& guid, const std::optional<QString>& locale,
                      std::function<void(std::optional<RegisteredMarineDevices>)> done) {
  performTypedRequest(
      std::make_shared<RegisteredDevicesForCustomerDelegate>(guid, locale),
      [done = std::move(done)](const std::optional<RegisteredMarineDevices>& devices,
                               const std::optional<Error>& error) {
        if (error) DLOG_WARN("MarineDevicesViewController: the registered devices are not known: {}", error->code());
        done(devices);
      },
      true);
}

QLabel* centredLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// ---- Spinner

MarineSpinner::MarineSpinner(QWidget* parent) : QWidget(parent), mTimer(new QTimer(this)) {
  setFixedSize(sizeHint());
  mTimer->setInterval(80);
  connect(mTimer, &QTimer::timeout, this, [this] {
    mStep = (mStep + 1) % kSpinnerSpokes;
    update();
  });
}

void MarineSpinner::setAnimating(bool animating) {
  if (animating) mTimer->start();
  else mTimer->stop();
  update();
}

bool MarineSpinner::isAnimating() const { return mTimer->isActive(); }

void MarineSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF c = rect().center() + QPointF(0.5, 0.5);
  const double outer = width() * 0.45;
  const double inner = width() * 0.22;
  QColor colour = Colors::sharedInstance().darkGrey;
  for (int i = 0; i < kSpinnerSpokes; ++i) {
    const double angle = 2 * M_PI * i / kSpinnerSpokes;
    // The spoke the sweep has reached is darkest; the others fade behind it.
    const int age = (mStep - i + kSpinnerSpokes) % kSpinnerSpokes;
    colour.setAlphaF(isAnimating() ? 1.0 - 0.07 * age : 0.35);
    painter.setPen(QPen(colour, width() * 0.09, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(c.x() + inner * std::cos(angle), c.y() + inner * std::sin(angle)),
                     QPointF(c.x() + outer * std::cos(angle), c.y() + outer * std::sin(angle)));
  }
}

// ---- A row

MarineDeviceItemViewController::MarineDeviceItemViewController(std::optional<QString> categoryHeader, QString model,
                                                               QStringList unitIds, QImage image, QWidget* parent)
    : QWidget(parent),
      mCategoryHeader(std::move(categoryHeader)),
      mModel(std::move(model)),
      mUnitIds(std::move(unitIds)) {
  setObjectName(QStringLiteral("MarineDeviceItemViewController"));
  // A row is as high as its content: the list's free height goes below the last row, not into
  // the rows (which drew their pictures halfway down).
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, mCategoryHeader ? 12 : 0, 16, 6);
  if (mCategoryHeader) {
    auto* category = new QLabel(*mCategoryHeader, this);
    category->setObjectName(QStringLiteral("categoryTextField"));
    category->setTextFormat(Qt::PlainText);
    QFont font = category->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.15);
    category->setFont(font);
    layout->addWidget(category);
  }
  auto* row = new QHBoxLayout;
  mImageView = new QLabel(this);
  mImageView->setObjectName(QStringLiteral("deviceImageView"));
  mImageView->setFixedSize(kPictureSize, kPictureSize);
  mImageView->setAlignment(Qt::AlignCenter);
  setImage(image);
  auto* texts = new QVBoxLayout;
  auto* name = new QLabel(mModel, this);
  name->setObjectName(QStringLiteral("deviceModelTextField"));
  name->setTextFormat(Qt::PlainText);
  setBoldFont(name);
  auto* units = new QLabel(unitIdText(), this);
  units->setObjectName(QStringLiteral("unitIDsTextField"));
  units->setTextFormat(Qt::PlainText);
  texts->addWidget(name);
  texts->addWidget(units);
  texts->addStretch();
  row->addWidget(mImageView);
  row->addLayout(texts, 1);
  layout->addLayout(row);
}

QString MarineDeviceItemViewController::unitIdText() const {
  QString text;
  for (const QString& unit : mUnitIds) text += unit + QLatin1Char('\n');
  return text;
}

void MarineDeviceItemViewController::setImage(const QImage& image) {
  // A device the service has no picture of, or whose picture cannot be read, shows the generic
  // marine device picture (a chart plotter): never a blank square beside rows that show theirs.
  QImage shown = image;
  if (shown.isNull()) {
    registerHubImages();
    shown = ostrel_images::image(QStringLiteral("Ostrel_Marine_Device_Generic")).toImage();
  }
  mImageView->setPixmap(
      QPixmap::fromImage(shown.scaled(kPictureSize, kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// ---- The tab

MarineDevicesViewController::MarineDevicesViewController(BannerBar* banners, NavigationController& navigation,
                                                         ActiveItem& activeItem, QWidget* parent)
    : QWidget(parent),
      mBanners(banners),
      mNavigation(navigation),
      mAccount(activeItem.account()),
      mQuery(askMarineService) {
  setObjectName(QStringLiteral("MarineDevicesViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kListTab);
  auto* header = new QLabel(localizedString(QStringLiteral("RegisteredDevices")), this);
  header->setObjectName(QStringLiteral("headerLabel"));
  setBoldFont(header);
  layout->addWidget(header);
  mContainer = new QStackedWidget(this);
  mContainer->setObjectName(QStringLiteral("containerView"));
  layout->addWidget(mContainer, 1);

  mLoadingView = new QWidget(mContainer);
  auto* loading = new QVBoxLayout(mLoadingView);
  loading->addStretch();
  mLoadingProgress = new MarineSpinner(mLoadingView);
  mLoadingProgress->setObjectName(QStringLiteral("loadingProgress"));
  loading->addWidget(mLoadingProgress, 0, Qt::AlignHCenter);
  QLabel* wait = centredLabel(mLoadingView, "delayedLoadLoabel");
  wait->setText(localizedString(QStringLiteral("WaitAMoment")));
  loading->addWidget(wait);
  loading->addStretch();

  auto* scroll = new QScrollArea(mContainer);
  scroll->setObjectName(QStringLiteral("scrollView"));
  scrollsItsControls(scroll);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  mList = new QVBoxLayout(content);
  mList->setContentsMargins(0, 0, 0, 0);
  mList->setSpacing(0);
  mList->addStretch();
  scroll->setWidget(content);
  mScrollView = scroll;

  mRefreshView = new QWidget(mContainer);
  auto* refresh = new QVBoxLayout(mRefreshView);
  refresh->addStretch();
  QLabel* refreshLabel = centredLabel(mRefreshView, "refreshLabel");
  refreshLabel->setText(localizedString(QStringLiteral("RefreshToViewYourDevices")));
  refresh->addWidget(refreshLabel);
  auto* refreshRow = new QHBoxLayout;
  refreshRow->addStretch();
  mRefreshSpinner = new MarineSpinner(mRefreshView);
  mRefreshSpinner->setObjectName(QStringLiteral("refreshGif"));
  auto* refreshButton = new QPushButton(localizedString(QStringLiteral("Refresh")), mRefreshView);
  refreshButton->setObjectName(QStringLiteral("refreshButton"));
  refreshRow->addWidget(mRefreshSpinner);
  refreshRow->addWidget(refreshButton);
  refreshRow->addStretch();
  refresh->addLayout(refreshRow);
  refresh->addStretch();
  connect(refreshButton, &QPushButton::clicked, this, &MarineDevicesViewController::refreshButtonPressed);

  mNoDevicesView = new QWidget(mContainer);
  auto* none = new QVBoxLayout(mNoDevicesView);
  QLabel* noDevices = centredLabel(mNoDevicesView, "noDevicesLabel");
  noDevices->setText(localizedString(QStringLiteral("MarineNoDevicesRegisteredInAccount")));
  none->addStretch();
  none->addWidget(noDevices);
  none->addStretch();

  for (QWidget* view : {mLoadingView, mScrollView, mRefreshView, mNoDevicesView}) mContainer->addWidget(view);

  mPictures = new CoveragePreviewLoader(CoveragePreviewLoader::allowedHostsFromSettings(), this);
  connect(mPictures, &CoveragePreviewLoader::previewLoaded, this, [this](int key, const QImage& image) {
    // Keys carry the load they belong to: a picture of an earlier list is dropped.
    const int load = key >> 16;
    const int row = key & 0xffff;
    if (load == (mLoad & 0x7fff) && row < mDevices.size()) mDevices.at(row)->setImage(image);
  });
}

MarineDevicesViewController::~MarineDevicesViewController() = default;

QString MarineDevicesViewController::title() const { return localizedString(QStringLiteral("Devices")); }

MarineDevicesViewController::Shown MarineDevicesViewController::shown() const {
  QWidget* current = mContainer->currentWidget();
  if (current == mScrollView) return Shown::List;
  if (current == mNoDevicesView) return Shown::NoDevices;
  if (current == mRefreshView) return Shown::Refresh;
  return Shown::Loading;
}

void MarineDevicesViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) viewWillAppear();
}

void MarineDevicesViewController::viewWillAppear() {
  mContainer->setCurrentWidget(mLoadingView);
  mLoadingProgress->setAnimating(true);
  loadRegisteredDevices();
}

void MarineDevicesViewController::viewWillDisappear(bool) { clearBanner(); }

void MarineDevicesViewController::clearBanner() {
  if (mNotification && mBanners) mBanners->dismissNotification(mNotification);
  mNotification.reset();
}

void MarineDevicesViewController::refreshButtonPressed() {
  mRefreshSpinner->setAnimating(true);
  loadRegisteredDevices();
}

void MarineDevicesViewController::loadRegisteredDevices() {
  mIsCheckingForDevices = true;
  const int load = ++mLoad;
  const QString guid = mAccount ? mAccount->customerGuid() : QString();
  const std::optional<QString> locale = mAccount && mAccount->selectedCountry()
                                            ? std::optional<QString>(mAccount->selectedCountry()->locale)
                                            : std::nullopt;
  QPointer<MarineDevicesViewController> self(this);
  mQuery(guid, locale, [self, load](std::optional<RegisteredMarineDevices> devices) {
    QMetaObject::invokeMethod(
        self,
        [self, load, devices] {
          // Only the answer of the latest load counts.
          if (self && load == self->mLoad) self->devicesArrived(devices);
        },
        Qt::QueuedConnection);
  });
}

void MarineDevicesViewController::devicesArrived(const std::optional<RegisteredMarineDevices>& devices) {
  mRefreshSpinner->setAnimating(false);
  mLoadingProgress->setAnimating(false);
  mIsCheckingForDevices = false;
  if (!devices) {
    if (mRefreshErrorShown) {
      clearBanner();
      mNotification = marine_pages::postBanner(mBanners, QStringLiteral("ServerError"), kBannerDisplayError);
    } else {
      mRefreshErrorShown = true;
    }
    mContainer->setCurrentWidget(mRefreshView);
    return;
  }
  clearBanner();
  for (MarineDeviceItemViewController* row : mDevices) row->deleteLater();
  mDevices.clear();
  for (auto category = devices->constBegin(); category != devices->constEnd(); ++category) {
    bool first = true;
    for (const QList<MarineDeviceAccessoryItem>& items : category.value()) {
      if (items.isEmpty()) continue;
      QStringList units;
      for (const MarineDeviceAccessoryItem& item : items) units << item.unitIdFormat();
      const MarineDeviceAccessoryItem& last = items.last();
      auto* row = new MarineDeviceItemViewController(first ? std::optional<QString>(category.key()) : std::nullopt,
                                                     last.deviceModel(), units, last.image());
      first = false;
      if (last.image().isNull() && last.graphicUrl())
        mPictures->load(((mLoad & 0x7fff) << 16) | int(mDevices.size()), *last.graphicUrl());
      mList->insertWidget(int(mDevices.size()), row);
      mDevices << row;
    }
  }
  if (!mDevices.isEmpty()) {
    mContainer->setCurrentWidget(mScrollView);
    return;
  }
  mContainer->setCurrentWidget(mNoDevicesView);
  mNotification = marine_pages::noRegisteredDevicesBanner(this, mNavigation);
  if (mBanners) mBanners->postNotification(mNotification);
}

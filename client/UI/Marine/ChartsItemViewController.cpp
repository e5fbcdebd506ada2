#include "client/UI/Marine/ChartsItemViewController.h"

#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QString versionOf(quint64 major, quint64 minor) {
  return fillPlaceholders(QStringLiteral("%@ %lu.%lu"),
                          {localizedString(QStringLiteral("Version")), QString::number(major), QString::number(minor)});
}

QLabel* colouredLabel(const QString& key, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(localizedString(key), parent);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  setBoldFont(label);
  return label;
}
}  // namespace

ChartsItemViewController::ChartsItemViewController(Chart chart, NavigationController& navigation, BannerBar* banners,
                                                   bool displayNewTag, bool downloadEnabled, QWidget* parent)
    : QWidget(parent),
      mChart(std::move(chart)),
      mNavigation(navigation),
      mBanners(banners),
      mDisplayNewTag(displayNewTag),
      mDownloadEnabled(downloadEnabled) {
  setObjectName(QStringLiteral("ChartsItemViewController"));
}

ChartsItemViewController::ChartsItemViewController(QString displayName, ChartUpdate chartUpdate,
                                                   NavigationController& navigation, BannerBar* banners,
                                                   bool displayNewTag, bool downloadEnabled, QWidget* parent)
    : QWidget(parent),
      mChartUpdate(std::move(chartUpdate)),
      mDisplayName(std::move(displayName)),
      mNavigation(navigation),
      mBanners(banners),
      mDisplayNewTag(displayNewTag),
      mDownloadEnabled(downloadEnabled) {
  setObjectName(QStringLiteral("ChartsItemViewController"));
}

void ChartsItemViewController::loadView() {
  if (mLoaded) return;
  mLoaded = true;
  setFixedHeight(int(kRowHeight));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(margin_set::kThinRow);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  mProductName = new QLabel(this);
  mProductName->setObjectName(QStringLiteral("productName"));
  mProductName->setTextFormat(Qt::PlainText);
  setBoldFont(mProductName);
  mVersion = new QLabel(this);
  mVersion->setObjectName(QStringLiteral("version"));
  mVersion->setTextFormat(Qt::PlainText);
  texts->addWidget(mProductName);
  texts->addWidget(mVersion);
  row->addLayout(texts, 1);
  const Colors& colors = Colors::sharedInstance();
  mStatus = colouredLabel(QStringLiteral("New"), colors.green, this);
  mStatus->setObjectName(QStringLiteral("status"));
  mProcessing = colouredLabel(QStringLiteral("Processing"), colors.darkGrey, this);
  mProcessing->setObjectName(QStringLiteral("processing"));
  row->addWidget(mStatus);
  row->addWidget(mProcessing);
  mDownloadButton = new QPushButton(localizedString(QStringLiteral("Download")), this);
  mDownloadButton->setObjectName(QStringLiteral("downloadButton"));
  row->addWidget(mDownloadButton);
  connect(mDownloadButton, &QPushButton::clicked, this, &ChartsItemViewController::downloadButtonClicked);

  if (mChartUpdate) {
    mProductName->setText(mDisplayName);
    mVersion->setText(versionOf(mChartUpdate->majorVersion(), mChartUpdate->minorVersion()));
    mDownloadButton->hide();
  } else if (mChart) {
    mProductName->setText(mChart->productName());
    // Every chart's row has one: a screen reader reads which chart it downloads.
    mDownloadButton->setAccessibleName(actionOn(mDownloadButton->text(), mChart->productName()));
    mVersion->setText(versionOf(mChart->majorVersion(), mChart->minorVersion()));
  }
  if (mDisplayNewTag) {
    QPointer<ChartsItemViewController> self(this);
    QTimer::singleShot(UIConstants::scaledMilliseconds(kNewTagSeconds), this, [self] {
      if (self) self->setDisplayNewTag(false);
    });
  }
  setDisplayNewTag(mDisplayNewTag);
  setDownloadEnabled(mDownloadEnabled);
}

QString ChartsItemViewController::productText() const { return mProductName ? mProductName->text() : QString(); }
QString ChartsItemViewController::versionText() const { return mVersion ? mVersion->text() : QString(); }

void ChartsItemViewController::setDownloadEnabled(bool enabled) {
  mDownloadEnabled = enabled;
  if (!mDownloadButton) return;
  mDownloadButton->setEnabled(enabled && !mChartUpdate);
  // A disabled button says why: the page's notice, or that the charts are being checked.
  mDownloadButton->setToolTip(enabled                     ? QString()
                              : mDisabledReason.isEmpty() ? localizedString(QStringLiteral("CheckingForUpdates"))
                                                          : mDisabledReason);
}

void ChartsItemViewController::setDisabledReason(const QString& reason) {
  mDisabledReason = reason;
  setDownloadEnabled(mDownloadEnabled);
}

QString ChartsItemViewController::downloadToolTip() const {
  return mDownloadButton ? mDownloadButton->toolTip() : QString();
}

void ChartsItemViewController::setDisplayNewTag(bool shown) {
  mDisplayNewTag = shown;
  if (mStatus) mStatus->setVisible(shown);
  if (mProcessing) mProcessing->setVisible(markAsProcessing());
}

void ChartsItemViewController::downloadButtonClicked() {
  if (!mChart || !mDownloadEnabled) return;
  mNavigation.pushViewController(doors::open<doors::MarineUpdateIntroPage>(PageContext{&mNavigation, mBanners},
                                                                           {.chart = *mChart, .canUseUpdate = false}),
                                 true);
}

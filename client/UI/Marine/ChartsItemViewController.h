#pragma once
// One row of the charts page's chart table: a chart of the account (name, version, a New label
// for 5 seconds after it first shows, a download button that opens the marine update intro
// page), or a bought chart still being processed (the bought product's name, the version of the
// update it becomes, no download).

#include "core/updates/marine/ChartRecords.h"

#include <QWidget>
#include <optional>

class BannerBar;
class NavigationController;
class QLabel;
class QPushButton;

class ChartsItemViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kRowHeight = 56.0;
  static constexpr double kNewTagSeconds = 5.0;

  // A chart row.
  ChartsItemViewController(Chart chart, NavigationController& navigation, BannerBar* banners, bool displayNewTag,
                           bool downloadEnabled, QWidget* parent = nullptr);
  // A processing row.
  ChartsItemViewController(QString displayName, ChartUpdate chartUpdate, NavigationController& navigation,
                           BannerBar* banners, bool displayNewTag, bool downloadEnabled, QWidget* parent = nullptr);

  const std::optional<Chart>& chart() const { return mChart; }
  bool markAsProcessing() const { return mChartUpdate.has_value(); }
  bool displayNewTag() const { return mDisplayNewTag; }
  bool downloadEnabled() const { return mDownloadEnabled; }
  QString productText() const;
  QString versionText() const;

  void setDownloadEnabled(bool enabled);
  // Why the download is off, shown as the disabled button's tooltip (empty: no reason given).
  void setDisabledReason(const QString& reason);
  QString downloadToolTip() const;
  void setDisplayNewTag(bool shown);
  void downloadButtonClicked();
  // Builds the row's views (once); the New period starts here.
  void loadView();

 private:
  std::optional<Chart> mChart;
  std::optional<ChartUpdate> mChartUpdate;
  QString mDisplayName;
  NavigationController& mNavigation;
  BannerBar* mBanners;
  bool mDisplayNewTag = false;
  bool mDownloadEnabled = false;
  QString mDisabledReason;
  bool mLoaded = false;

  QLabel* mProductName = nullptr;
  QLabel* mVersion = nullptr;
  QLabel* mStatus = nullptr;
  QLabel* mProcessing = nullptr;
  QPushButton* mDownloadButton = nullptr;
};

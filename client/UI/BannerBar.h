#pragma once
// The banner area of the main window and what the shell asks of it. Global banners are kept one
// per type; a banner of a type replaces the one shown unless that one has a higher priority.
// The banner bar of the widget kit implements this interface in place of the simple bar here.

#include <QMap>
#include <QString>
#include <QWidget>

class QLabel;

inline constexpr int kBannerTypeGlobal = 2;
inline constexpr int kBannerDisplayError = 0;
inline constexpr int kBannerDisplayInformation = 1;

struct BannerRequest {
  QString text;
  int type = kBannerTypeGlobal;
  int displayType = kBannerDisplayInformation;
  int priority = 0;
  bool dismissible = false;
  bool operator==(const BannerRequest&) const = default;
};

class BannerBar {
 public:
  virtual ~BannerBar() = default;
  virtual QWidget* view() = 0;
  // May be called from any thread; the bar shows banners on the main thread.
  virtual void postNotification(const BannerRequest& banner) = 0;
  virtual void dismissGlobalNotificationOfType(int type) = 0;
  virtual void collapse() = 0;
  virtual void suspendGlobalNotifications() = 0;
  virtual void awakenSuspendedGlobalNotifications() = 0;
};

// A one-line bar showing the global banner of highest priority.
class SimpleBannerBar final : public QWidget, public BannerBar {
  Q_OBJECT

 public:
  explicit SimpleBannerBar(QWidget* parent = nullptr);

  QWidget* view() override { return this; }
  void postNotification(const BannerRequest& banner) override;
  void dismissGlobalNotificationOfType(int type) override;
  void collapse() override;
  void suspendGlobalNotifications() override;
  void awakenSuspendedGlobalNotifications() override;

  // The banner shown, if any.
  std::optional<BannerRequest> shownBanner() const;

 private:
  void refresh();

  QMap<int, BannerRequest> mGlobal;
  bool mSuspended = false;
  QLabel* mLabel = nullptr;
};

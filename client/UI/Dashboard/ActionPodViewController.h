#pragma once
// One action pod: a small tile with an icon, a title and a one-line description that opens a
// page, a window or a web page when clicked. The container (ActionPodContainerViewController)
// chooses them and gives each its action. The marine charts pod is dimmed until the service
// reports charts or chart subscriptions for its account.

#include "client/IPC/ChartAnswerCallbacks.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/services/marine/MarineMessages.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class IPCClientListener;
class QLabel;
class ServiceClient;

class ActionPodViewController : public QWidget, public PageStackViewController, public NamedPage {
  Q_OBJECT
  Q_PROPERTY(bool podEnabled READ podEnabled WRITE setPodEnabled NOTIFY podEnabledChanged)

 public:
  // `className` names the pod (its object name); `action` runs on a click.
  ActionPodViewController(const QString& className, const QString& title, const QString& subtitle,
                          const QString& imageName, std::function<void()> action, bool enabled = true,
                          QWidget* parent = nullptr);

  // NamedPage: recorded under the pod's name.
  QString recordedName() const override { return mName; }
  bool podEnabled() const { return mEnabled; }
  void setPodEnabled(bool enabled);
  const QString& podTitle() const { return mTitle; }
  const QString& podSubTitle() const { return mSubtitle; }
  const QString& imageName() const { return mImageName; }
  // The click: the pod's action while enabled.
  virtual void buttonClicked();
  // Applies the enabled state: the tile refuses clicks and its contents are drawn at half alpha.
  void updateView();
  double contentAlpha() const { return mEnabled ? 1.0 : 0.5; }
  // The icon's distance from the top (40 without a description).
  int imageTop() const { return mImageTop; }

 signals:
  void podEnabledChanged();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  const QString mName;
  QString mTitle;
  QString mSubtitle;
  QString mImageName;
  std::function<void()> mAction;
  bool mEnabled;
  bool mHovered = false;
  int mImageTop = 16;
  QLabel* mImageView = nullptr;
  QLabel* mTitleField = nullptr;
  QLabel* mSubtitleField = nullptr;
};

// Marine charts: created dimmed; while it is shown it listens for the account's chart and chart
// subscription lists and is enabled once one of them is not empty.
class ActionPodMarineChartsViewController : public ActionPodViewController, public ChartAnswerCallbacks {
  Q_OBJECT

 public:
  ActionPodMarineChartsViewController(ServiceClient& client, AccountPtr account, std::function<void()> action,
                                      QWidget* parent = nullptr);
  ~ActionPodMarineChartsViewController() override;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void getChartsComplete(const std::optional<ChartsForCustomerResponse>& response,
                         const QString& customerGuid) override;
  void getChartSubscriptionsComplete(const std::optional<GetChartSubscriptionsResponse>& response,
                                     const QString& customerGuid) override;
  bool isListening() const { return mListening.isListening(); }

 private:
  ServiceClient& mClient;
  ListenerRegistration mListening;
  AccountPtr mAccount;
  bool mChartsFound = false;
  bool mSubscriptionsFound = false;
};

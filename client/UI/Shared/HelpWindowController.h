#pragma once
// The help window: twelve topics in a list and the chosen topic's page beside it. The last
// topic, send reports, sends the program's logs to product support: the user types the code a
// support agent gave them, the service packs and sends the logs (its log reporter) and answers
// with a status (1 sent, 2 invalid code, 3 failed, 4 no logs), which the page shows. A send that
// gets no answer within the time limit (a setting, 10 minutes) shows status 3; an answer that
// comes later still shows its own status.

#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/IPC/IPCSupportCallbacks.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class LinkButton;

class HelpItem {
 public:
  HelpItem(QString title, QWidget* view) : mTitle(std::move(title)), mView(view) {}
  const QString& title() const { return mTitle; }
  QWidget* view() const { return mView; }

 private:
  QString mTitle;
  QPointer<QWidget> mView;
};

class HelpWindowController : public QDialog, public ipc::SupportCallbacks {
  Q_OBJECT

 public:
  static constexpr int kTopicCount = 12;
  static constexpr int kSendReportsTopic = 11;
  static constexpr double kMinimumRowHeight = 14.0;

  // `client` null: the shared client.
  explicit HelpWindowController(qint64 initialCategoryIndex = 0, ServiceClient* client = nullptr,
                                QWidget* parent = nullptr);
  ~HelpWindowController() override;

  int numberOfRows() const { return int(mHelpItems.size()); }
  const HelpItem& helpItem(int row) const { return mHelpItems.at(row); }
  void selectRow(int row);
  int selectedRow() const { return mSelectedRow; }
  QWidget* shownTopicView() const;
  // The height of a row: the title's fitting height, at least 14 points; 0 outside the list.
  double heightOfRow(int row) const;

  void sendLogsToDodozePressed();
  void antPairClicked();
  // Shows a product-support status (table in the header comment; any other value hides it).
  void formatProductSupportVisibilities(qint32 status);
  void sendLogsToProductSupportWithCodeComplete(qint32 status) override;

  // The send-reports widgets, for tests.
  QLineEdit* productSupportTextField() const { return mProductSupportTextField; }
  QPushButton* productSupportSubmitButton() const { return mProductSupportSubmitButton; }
  QLabel* productSupportStatusLabel() const { return mProductSupportStatusLabel; }
  QLabel* productSupportCheckImage() const { return mProductSupportCheckImage; }
  QLabel* productSupportWarningImage() const { return mProductSupportWarningImage; }
  QProgressBar* spinner() const { return mSpinner; }
  QListWidget* tableView() const { return mTableView; }
  QLabel* musicDuplicatePlaylistText() const { return mMusicDupePlaylist2; }

 private:
  QWidget* makeTopic(int index);
  QWidget* makeSendReportsTopic(QWidget* page);
  void setupStrings();

  ServiceClient& mClient;
  ListenerRegistration mListening;
  QList<HelpItem> mHelpItems;
  qint64 mInitialCategoryIndex = 0;
  int mSelectedRow = -1;
  QListWidget* mTableView = nullptr;
  QScrollArea* mScrollView = nullptr;
  QWidget* mContentView = nullptr;
  LinkButton* mSupportLink = nullptr;
  LinkButton* mAntDevicesBody4Link = nullptr;
  QLabel* mMusicDupePlaylist2 = nullptr;
  QLineEdit* mProductSupportTextField = nullptr;
  QPushButton* mProductSupportSubmitButton = nullptr;
  QLabel* mProductSupportStatusLabel = nullptr;
  QLabel* mProductSupportCheckImage = nullptr;
  QLabel* mProductSupportWarningImage = nullptr;
  QProgressBar* mSpinner = nullptr;
  QTimer mSendTimeout;
};

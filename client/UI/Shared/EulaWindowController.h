#pragma once
// The licence-agreement sheet: one agreement page per address, two visible at a time (one
// fills the list), "Accept" (end code 1, every agreement shown counts as accepted) and
// "Cancel" (end code 0, nothing remembered). "Accept" is enabled only while every agreement is
// shown: an agreement that is still loading, or failed to load, cannot be accepted.

#include <QDialog>
#include <QList>
#include <QUrl>

// The page of one agreement, opened through its door (doors::EulaPage: url and isFirstEula), is
// an AgreementView: windowWillClose() is called before the window closes and agreementShown()
// says whether its text shows; followLoads tells of each load.
inline constexpr char kEulaPage[] = "EulaViewController";

class EulaAgent;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ServiceClient;

class EulaWindowController : public QDialog {
  Q_OBJECT

 public:
  EulaWindowController(const QList<QUrl>& eulaUrls, ServiceClient& client, EulaAgent& agent, QWidget* parent = nullptr);

  const QList<QUrl>& eulaUrls() const { return mEulaUrls; }
  int numberOfRows() const { return int(mEulaViews.size()); }
  // The agreement page of a row; null out of range.
  QWidget* itemForRow(int row) const;
  // A row's height for the list's current height.
  int heightOfRow() const;

  QLabel* title() const { return mTitle; }
  QLabel* pageDescription() const { return mPageDescription; }
  QPushButton* acceptButton() const { return mAcceptButton; }
  QPushButton* cancelButton() const { return mCancelButton; }
  QScrollArea* tableView() const { return mTableView; }

  void acceptEula();
  void cancelEula();
  void closeWithReturnCode(int code);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void updateAcceptButton();
  void layOutRows();

  QList<QUrl> mEulaUrls;
  QList<QWidget*> mEulaViews;
  ServiceClient& mClient;
  EulaAgent& mEulaAgent;
  QLabel* mTitle = nullptr;
  QLabel* mPageDescription = nullptr;
  QPushButton* mAcceptButton = nullptr;
  QPushButton* mCancelButton = nullptr;
  QScrollArea* mTableView = nullptr;
  QVBoxLayout* mRows = nullptr;
};

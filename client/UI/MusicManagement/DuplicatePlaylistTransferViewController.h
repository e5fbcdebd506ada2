#pragma once
// Shown in place of a send when two or more ticked playlists share a name: one line per such
// name with its count, a fixed explanation, OK (answer 0) and Read more (answer 3), posted as
// "CloseCustomModalWindow" for the modal window around the view.

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

class DuplicatePlaylistTransferViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kOk = 0;
  static constexpr int kReadMore = 3;
  static constexpr int kRowHeight = 22;

  explicit DuplicatePlaylistTransferViewController(const QStringList& duplicatePlaylists, QWidget* parent = nullptr);

  const QStringList& duplicatePlaylists() const { return mDuplicatePlaylists; }
  QLabel* titleLabel() const { return mTitleLabel; }
  QLabel* messageLabel() const { return mMessageLabel; }
  QTableWidget* dupePlaylistTableView() const { return mTable; }
  QPushButton* okButton() const { return mOkButton; }
  QPushButton* readMoreButton() const { return mReadMoreButton; }

  void okButtonClicked();
  void readMoreButtonClicked();

 private:
  QStringList mDuplicatePlaylists;
  QLabel* mTitleLabel;
  QLabel* mMessageLabel;
  QTableWidget* mTable;
  QPushButton* mOkButton;
  QPushButton* mReadMoreButton;
};

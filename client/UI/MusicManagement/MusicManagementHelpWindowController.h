#pragma once
// The music page's help: where the page's music comes from, and three ways out. Its result:
// 0 read more (the program's help at the music topic), 1 reload the libraries, 2 OK.

#include <QDialog>

class LinkButton;
class QLabel;
class QPushButton;

class MusicManagementHelpWindowController : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kReadMore = 0;
  static constexpr int kReload = 1;
  static constexpr int kOk = 2;

  explicit MusicManagementHelpWindowController(QWidget* parent = nullptr);

  QLabel* headerText() const { return mHeaderText; }
  QLabel* bodyText() const { return mBodyText; }
  LinkButton* readMoreLink() const { return mReadMoreLink; }
  QPushButton* reloadLibraryButton() const { return mReloadLibraryButton; }
  QPushButton* okButton() const { return mOkButton; }

 private:
  QLabel* mHeaderText;
  QLabel* mBodyText;
  LinkButton* mReadMoreLink;
  QPushButton* mReloadLibraryButton;
  QPushButton* mOkButton;
};

#pragma once
// The two short category lists of the music page: the computer's and the device's, each a title
// row followed by the seven categories, so that a category's row equals its type. The page draws
// the chosen row itself (blue with light text); the list's own selection only tells which row
// was clicked.

#include "client/UI/MusicManagement/MediaModelBase.h"

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <memory>

class QWidget;

class MediaCategoryItem {
 public:
  // Types 1 to 7: the category titled with its text; 0 and 8: none; above 8: untitled.
  static std::shared_ptr<MediaCategoryItem> initWithType(quint64 type);
  static std::shared_ptr<MediaCategoryItem> initWithTitle(const QString& title, quint64 type);

  const QString& title() const { return mTitle; }
  QWidget* view() const { return nullptr; }
  quint64 type() const { return mType; }

 private:
  QString mTitle;
  quint64 mType = 0;
};
using MediaCategoryItemPtr = std::shared_ptr<MediaCategoryItem>;

// The data source of one side's list: its rows' texts, colours and heights.
class MediaCategoryTableViewDelegate : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kTitleRowHeight = 30;
  static constexpr int kRowHeight = 25;

  explicit MediaCategoryTableViewDelegate(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  void setItems(const QList<MediaCategoryItemPtr>& items);
  const QList<MediaCategoryItemPtr>& items() const { return mItems; }
  // The row drawn as chosen (-1: none).
  void setChosenRow(int row);
  int chosenRow() const { return mChosenRow; }
  // Height of a row (1.0 outside the list): the text's fitting height, at least the minimum.
  int heightOfRow(int row, const QFont& font) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QList<MediaCategoryItemPtr> mItems;
  int mChosenRow = -1;
};

class LocalMediaTableViewDelegate : public MediaCategoryTableViewDelegate {
  Q_OBJECT
  using MediaCategoryTableViewDelegate::MediaCategoryTableViewDelegate;
};

class DeviceMediaTableViewDelegate : public MediaCategoryTableViewDelegate {
  Q_OBJECT
  using MediaCategoryTableViewDelegate::MediaCategoryTableViewDelegate;
};

// The list view of one side; its selection is the clicked row.
class MediaCategoryTableView : public QListView {
  Q_OBJECT

 public:
  explicit MediaCategoryTableView(QWidget* parent = nullptr);
  // The selected row, -1 for none.
  int selectedRow() const;
  void selectRow(int row);
  void deselectAll();
  // Height for all rows; the list keeps it.
  QSize sizeHint() const override;
  void setModel(QAbstractItemModel* model) override;

 signals:
  void rowClicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The arrow keys choose a row as a click does.
  void keyPressEvent(QKeyEvent* event) override;
};

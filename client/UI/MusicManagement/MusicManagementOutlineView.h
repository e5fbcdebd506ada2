#pragma once
// The content area of the music page: an outline of the chosen side's items of one category,
// groups opening onto their songs (albums and their songs under an artist or a genre, songs
// under an album or a playlist, episodes under a podcast, parts under an audiobook).
//
// MusicManagementOutlineViewDelegate is the outline's model. Its nodes each wrap one media model
// at one position, so a song that sits under an album, an artist and a genre at once is three
// nodes over one model. Each row has a cell kind (its identifier) with its fields' texts, an
// image where the kind shows one, its height, its check box (0/1/-1 shown as Qt's check
// states) and the on-device mark. MusicManagementCellDelegate draws the rows and turns clicks on
// a check box or a row into signals; MusicManagementOutlineView lays groups over the whole width
// without disclosure marks.

#include "client/UI/MusicManagement/MediaModelBase.h"
#include "client/UI/MusicManagement/MusicContentSorting.h"

#include <QAbstractItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <memory>
#include <vector>

class AlbumArtHelper;

// What the outline asks of its page.
class MusicOutlineOwner {
 public:
  virtual ~MusicOutlineOwner() = default;
  // Whether the device's category list has the chosen row (the device's side is shown).
  virtual bool deviceTableHasSelectedRow() const = 0;
  // The tool tip of the on-device mark.
  virtual QString onDeviceToolTip() const = 0;
};

class MusicManagementOutlineViewDelegate : public QAbstractItemModel {
  Q_OBJECT

 public:
  enum Role {
    // The row's cell identifier ("SongCellView" ...), or empty for a row without a view.
    kCellIdentifierRole = Qt::UserRole + 1,
    // Field name -> text of the row's cell.
    kCellFieldsRole,
    // Whether the row's cell has a check box.
    kHasCheckBoxRole,
    // Whether the row's model is on the device.
    kOnDeviceRole,
    // The alpha of the cell's texts (0.2 for a copy-protected song).
    kAlphaRole,
    // The row's model (a MediaModelBase*).
    kModelRole,
  };
  static constexpr char kDefaultAlbumArt[] = "Ostrel_Default_Album_Art";

  // `albumArtHelper` null: the shared cache.
  explicit MusicManagementOutlineViewDelegate(MusicOutlineOwner* owner, AlbumArtHelper* albumArtHelper = nullptr,
                                              QObject* parent = nullptr);
  ~MusicManagementOutlineViewDelegate() override;

  void setMediaItems(const QList<MediaModelPtr>& items, quint64 type);
  const QList<MediaModelPtr>& mediaOutlineViewItems() const { return mItems; }
  quint64 categoryType() const { return mCategoryType; }
  MusicOutlineOwner* owner() const { return mOwner; }
  AlbumArtHelper* albumArtHelper() const { return mAlbumArtHelper; }

  // Every top-level row not on the device takes the state, with its songs.
  void setSelectedStateForAllItems(qint64 state);
  // The state for the header check box (0, 1, -1).
  qint64 aggregateSelectedState() const;
  static QString getFormattedDurationString(quint64 milliseconds);
  // Sorts the top-level rows by the descriptors (the outline's sort descriptors changed).
  void sortDescriptorsDidChange(const QList<MediaSortDescriptor>& descriptors);
  const QList<MediaSortDescriptor>& sortDescriptors() const { return mSortDescriptors; }
  // Tells the rows to draw themselves again (after their models changed).
  void refreshRows();

  // The row's height in points by category and kind.
  int heightOfRowByItem(const MediaModelBase& model) const;
  bool isItemExpandable(const MediaModelBase* model) const;
  // The model of a row.
  static MediaModelBase* modelAt(const QModelIndex& index);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // A row's check box was clicked; the model has not changed yet. `state` is 0 or 1.
  void itemChecked(MediaModelBase* model, qint64 state);

 private:
  struct Node;
  Node* nodeOf(const QModelIndex& index) const;
  Node* childNode(Node* parent, int row) const;
  QVariantMap fieldsOf(const MediaModelBase& model, QString* identifier, bool* checkBox, double* alpha,
                       QImage* image) const;
  QImage artFor(const std::optional<QImage>& own, const QString& artist, const QString& album) const;

  MusicOutlineOwner* mOwner;
  AlbumArtHelper* mAlbumArtHelper;
  quint64 mCategoryType = 0;
  QList<MediaModelPtr> mItems;
  QList<MediaSortDescriptor> mSortDescriptors;
  std::unique_ptr<Node> mRoot;
};

// Draws the rows of the outline: check box, picture, texts and the on-device mark, each kind in
// its own layout.
class MusicManagementCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // Where a row's check box sits.
  static QRect checkBoxRect(const QRect& row, int depth);
  // The same, for tools that click a row's box as a user would (they find it by this name).
  Q_INVOKABLE QRect checkBoxRect(const QRect& row) const { return checkBoxRect(row, 0); }
  // Ticks the row's check box, or clears it when ticked.
  static void toggleCheckBox(QAbstractItemModel* model, const QModelIndex& index);

 signals:
  // A click on a row outside its check box.
  void rowClicked(const QModelIndex& index);
};

class MusicManagementOutlineView : public QTreeView {
  Q_OBJECT

 public:
  explicit MusicManagementOutlineView(QWidget* parent = nullptr);
  MusicManagementCellDelegate* cellDelegate() const { return mCellDelegate; }
  // The sort descriptors; setting them re-sorts the model's top-level rows.
  void setSortDescriptors(const QList<MediaSortDescriptor>& descriptors);
  const QList<MediaSortDescriptor>& sortDescriptors() const { return mSortDescriptors; }

 protected:
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
  // By keys as by the mouse: Space ticks the current row's check box, Return opens the row.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  MusicManagementCellDelegate* mCellDelegate;
  QList<MediaSortDescriptor> mSortDescriptors;
};

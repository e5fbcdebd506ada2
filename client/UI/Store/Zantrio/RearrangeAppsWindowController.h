#pragma once
// The window in which the user puts a device's installed watch apps (or widgets) into a new
// order by dragging rows, and, for watch apps, drags apps into and out of the favourites. Save
// writes the new order and favourites to the device through the service and closes with 1 once
// the write succeeded (only then do the page's apps and rows take the new favourites); a failed
// write shows the generic error and closes with 0, as do Cancel, Escape and the device going away. Drags carry the
// app's id as text and the program's own format, and land only between rows. By keys: Up and Down go from row to row,
// Alt (or Ctrl) with Up or Down moves the row one place, from the top of the other apps into the favourites and from
// the bottom of the favourites out of them.

#include "client/UI/Shared/ClientAppModel.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/device/ClientDevice.h"
#include "core/operation/OperationToken.h"

#include <QDialog>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <memory>
#include <mutex>
#include <optional>

class DelayedDispatch;
class IPCClientListener;
class QLabel;
class QMimeData;
class QProgressBar;
class QPushButton;
class RearrangeAppsWindowController;
class ServiceClient;

// The drag's own format.
inline constexpr char kAppItemMimeType[] = "application/x-dodoze-app-item";

// One row: the order, the icon and the app's name in a box whose fill marks its state.
class RearrangeAppsItemViewController : public QWidget {
  Q_OBJECT

 public:
  RearrangeAppsItemViewController(AppItem item, QPixmap image, QWidget* parent = nullptr);

  const AppItem& item() const { return mItem; }
  const QString& appId() const { return mAppId; }
  bool ignoreHover() const { return mIgnoreHover; }
  void setIgnoreHover(bool ignore) { mIgnoreHover = ignore; }
  // Selected while dragged: only the box, in grey.
  void setSelected(bool selected);
  void onHover(bool hovered);
  QColor boxColor() const { return mBox; }
  QLabel* orderField() const { return mOrderField; }
  QLabel* nameField() const { return mNameField; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  AppItem mItem;
  QString mAppId;
  bool mIgnoreHover = false;
  QColor mBox;
  QLabel* mOrderField = nullptr;
  QLabel* mImageView = nullptr;
  QLabel* mNameField = nullptr;
};

// A list of rows that takes drags between its rows.
class RearrangeAppsTable : public QWidget {
  Q_OBJECT

 public:
  // Where a drop lands: between rows (above `row`), or on a row.
  enum DropOperation { kDropOn = 0, kDropAbove = 1 };
  struct DropTarget {
    int row = 0;
    DropOperation operation = kDropAbove;
  };

  RearrangeAppsTable(RearrangeAppsWindowController& owner, QWidget* parent = nullptr);
  // Shows the rows in this order.
  void reloadData(const QList<RearrangeAppsItemViewController*>& rows);
  // The drop target at a point of the table: the upper or lower quarter of a row is the gap
  // above or below it, its middle is the row itself; below the last row is the end.
  DropTarget dropTargetAt(const QPoint& point) const;
  const QList<RearrangeAppsItemViewController*>& rows() const { return mRows; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  RearrangeAppsWindowController& mOwner;
  QList<RearrangeAppsItemViewController*> mRows;
  QPoint mPressedAt;
  int mPressedRow = -1;
};

class RearrangeAppsWindowController : public QDialog, public ipc::OperationCallbacks, public ipc::DeviceCallbacks {
  Q_OBJECT

 public:
  static constexpr int kSaved = 1;
  static constexpr int kNotSaved = 0;

  // `items`: the page's models of this kind by app id; `orderedAppIds`: the device's whole order.
  RearrangeAppsWindowController(QHash<QString, ClientAppModelPtr> items, qint32 type, QStringList orderedAppIds,
                                bool supportsFavorites, QWidget* parent = nullptr);
  RearrangeAppsWindowController(QHash<QString, ClientAppModelPtr> items, ServiceClient& client, qint32 type,
                                QStringList orderedAppIds, std::shared_ptr<const ClientDevice> device,
                                bool supportsFavorites, QWidget* parent = nullptr);
  ~RearrangeAppsWindowController() override;

  const QStringList& orderedAppIds() const { return mOrderedAppIds; }
  qint32 type() const { return mType; }
  bool supportsFavorites() const { return mSupportsFavorites; }
  QList<RearrangeAppsItemViewController*> favorites() const;
  QList<RearrangeAppsItemViewController*> otherInstalled() const;
  RearrangeAppsTable* favoritesTable() const { return mFavoritesTable; }
  RearrangeAppsTable* installedTable() const { return mInstalledTable; }
  QWidget* favoritesView() const { return mFavoritesView; }
  QLabel* favoritesTitleField() const { return mFavoritesTitleField; }
  QLabel* installedTitleField() const { return mInstalledTitleField; }
  QLabel* emptyFavoritesLabel() const { return mEmptyFavoritesLabel; }
  QLabel* emptyInstalledLabel() const { return mEmptyInstalledLabel; }
  QWidget* savingView() const { return mSavingView; }
  QWidget* contentView() const { return mContentView; }
  QPushButton* saveButton() const { return mSaveButton; }
  QPushButton* cancelButton() const { return mCancelButton; }
  const std::optional<OperationToken>& token() const { return mToken; }

  // A drag began at `index` of `table`: its data, and the source remembered.
  QMimeData* beginDrag(RearrangeAppsTable* table, int index);
  // 16 (move) for a drop between rows, 0 (none) for a drop onto a row.
  static int validateDrop(RearrangeAppsTable::DropOperation operation);
  // Moves the dragged row to `row` of `table`; false (nothing changes) for its own place.
  bool acceptDrop(RearrangeAppsTable* table, int row);
  // Moves the row at `index` of `table` one place up (-1) or down (1), across into the other list
  // at its edge; false when it cannot go further.
  bool moveRow(RearrangeAppsTable* table, int index, int step);

  void save();
  // Writes the order to the device, once it is connected.
  void write();
  void cancel();
  void closeWindowWithCode(int code);
  // Escape and the window's close button cancel.
  void reject() override;

  // ipc::OperationCallbacks
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  // ipc::DeviceCallbacks
  void deviceDisconnected(const ClientDevice& device) override;

 signals:
  void closedWithCode(int code);

 private:
  void buildWindow();
  void reloadTables();
  void stopListening();
  QList<RearrangeAppsItemViewController*>& listOf(const RearrangeAppsTable* table);

  QHash<QString, ClientAppModelPtr> mItems;
  ServiceClient& mClient;
  qint32 mType;
  QStringList mOrderedAppIds;
  std::shared_ptr<const ClientDevice> mDevice;
  bool mSupportsFavorites;
  mutable std::recursive_mutex mLock;  // guards the two lists
  QList<RearrangeAppsItemViewController*> mFavorites;
  QList<RearrangeAppsItemViewController*> mOtherInstalled;
  std::optional<OperationToken> mToken;
  QList<QPair<ClientAppModelPtr, bool>> mPendingFavorites;  // applied when the write succeeded
  QPointer<RearrangeAppsTable> mDragSource;
  int mDragIndex = -1;
  bool mClosed = false;
  ListenerRegistration mListening;
  DelayedDispatch* mWriteDelay = nullptr;

  QLabel* mFavoritesTitleField = nullptr;
  QLabel* mEmptyFavoritesLabel = nullptr;
  RearrangeAppsTable* mFavoritesTable = nullptr;
  QWidget* mFavoritesView = nullptr;
  QWidget* mInstalledView = nullptr;
  QLabel* mInstalledTitleField = nullptr;
  QLabel* mEmptyInstalledLabel = nullptr;
  RearrangeAppsTable* mInstalledTable = nullptr;
  QWidget* mContentView = nullptr;
  QWidget* mSavingView = nullptr;
  QProgressBar* mSavingProgress = nullptr;
  QLabel* mSavingField = nullptr;
  QPushButton* mSaveButton = nullptr;
  QPushButton* mCancelButton = nullptr;
};

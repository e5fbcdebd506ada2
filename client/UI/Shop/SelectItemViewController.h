#pragma once
// A page on which the user chooses a fixed number of items from a list of products, for
// instance the product a voucher is redeemed for. Each row shows a thumbnail (its details page
// with the large picture opens on a click), the texts and a Select button; Confirm is enabled
// once exactly the number asked for is chosen, and then only the chosen rows' buttons stay
// enabled. Confirm may need a store sign-in of the active device that is not idle (signed in
// within the last hour): without one the store sign-in sheet comes first, and a sheet that ends
// without success leaves the page with its choices. Confirm hands the chosen identifiers, in row
// order, to the opener; the page then keeps its loading view until the opener moves on.
//
// Pictures load off the main thread over https (or http to a loopback host) only; a thumbnail
// that cannot be had shows the default picture, a details picture that cannot be had is left
// out. The loading view shows for at least the short minimum display time on each appearance.

#include "client/UI/Shared/Doors/ShopDoors.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/external/PageStackController/PageStackController.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class NavigationController;
class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

inline constexpr char kSelectItemPage[] = "SelectItemViewController";

// An item's title, format and description, as its row and its details page show them: made on
// `parent` and added to `column` in that order, the title bold at `titleScale` times the size,
// the description wrapped with `descriptionStretch` in the column.
struct SelectableItemTexts {
  QLabel* title = nullptr;
  QLabel* format = nullptr;
  QLabel* description = nullptr;
  static SelectableItemTexts add(const SelectableItem& item, QWidget* parent, QBoxLayout* column, double titleScale,
                                 int descriptionStretch);
};

// One row: thumbnail button, title, format, description and the Select button.
class SelectableItemTableCellView : public QWidget {
  Q_OBJECT

 public:
  explicit SelectableItemTableCellView(const SelectableItem& item, QWidget* parent = nullptr);

  QLabel* itemTitle() const { return mTexts.title; }
  QLabel* itemFormat() const { return mTexts.format; }
  QLabel* itemDescription() const { return mTexts.description; }
  QPushButton* itemImage() const { return mImage; }
  QPushButton* selectButton() const { return mSelect; }
  const QString& itemIdentifier() const { return mIdentifier; }
  bool isSelected() const { return mSelected; }
  void setSelected(bool selected);
  void setThumbnail(const QImage& image);

 private:
  SelectableItemTexts mTexts;
  QPushButton* mImage = nullptr;
  QPushButton* mSelect = nullptr;
  QString mIdentifier;
  bool mSelected = false;
};

class SelectItemViewController : public QWidget,
                                 public PageStackViewController,
                                 public ItemChoicePage,
                                 public ShowsBackButton {
  Q_OBJECT

 public:
  static constexpr int kItemRowHeight = 131;
  using CompletionBlock = std::function<void(const QStringList& identifiers)>;

  // `unitId`: the device whose store sign-in counts (0: the active item's device).
  SelectItemViewController(QList<SelectableItem> selectables, NavigationController* navController, bool requiresITLogin,
                           unsigned numberToChoose, CompletionBlock completionBlock, quint32 unitId = 0,
                           QWidget* parent = nullptr);
  ~SelectItemViewController() override;

  bool showBackButton() const override { return true; }
  void viewWillAppear(bool animated) override;

  // The page's state, for its tests.
  const QList<SelectableItem>& selectableItems() const { return mItems; }
  const QList<SelectableItemTableCellView*>& itemViews() const { return mItemViews; }
  QLabel* pageTitle() const { return mPageTitle; }
  QPushButton* confirmButton() const { return mConfirmButton; }
  bool showsLoadingView() const;
  int numberOfRows() const { return int(mItemViews.size()); }
  int heightOfRow(int row) const { return row >= 0 && row < mItemViews.size() ? kItemRowHeight : 1; }

  // ItemChoicePage: the list again, after a confirmed choice the opener could not take.
  void returnToList() override { showList(); }

  // Actions.
  void itemSelected(SelectableItemTableCellView* row);
  void imagePressed(SelectableItemTableCellView* row);
  void confirmButtonPressed();

 private:
  void buildRows();
  void showList();
  void showLoadingView();
  void updateEnabledStates();
  void confirm();

  QList<SelectableItem> mItems;
  NavigationController* mNavController = nullptr;
  bool mRequiresITLogin = false;
  unsigned mNumberToChoose = 1;
  CompletionBlock mCompletionBlock;
  quint32 mUnitId = 0;
  QList<SelectableItemTableCellView*> mItemViews;
  bool mRowsBuilt = false;
  bool mThumbnailsLoaded = false;
  double mAppearedAt = 0;
  int mAppearance = 0;

  QLabel* mPageTitle = nullptr;
  QStackedLayout* mContent = nullptr;
  QWidget* mLoadingView = nullptr;
  QProgressBar* mLoadingSpinner = nullptr;
  QWidget* mItemsContainerView = nullptr;
  QVBoxLayout* mRows = nullptr;
  QPushButton* mConfirmButton = nullptr;
};

// The details page of one item: its texts and large picture.
class SelectableItemDetailsViewController : public QWidget, public PageStackViewController, public ShowsBackButton {
  Q_OBJECT

 public:
  explicit SelectableItemDetailsViewController(SelectableItem item, QWidget* parent = nullptr);

  bool showBackButton() const override { return true; }
  const SelectableItem& item() const { return mItem; }
  QLabel* itemTitle() const { return mTexts.title; }
  QLabel* itemFormat() const { return mTexts.format; }
  QLabel* itemDescription() const { return mTexts.description; }
  // Null once the picture is known to be missing.
  QLabel* itemImage() const { return mImage; }

 private:
  SelectableItem mItem;
  SelectableItemTexts mTexts;
  QLabel* mImage = nullptr;
};

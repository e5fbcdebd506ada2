#include "client/UI/OptionalMaps/MyMapsViewController.h"

#include "client/UI/OptionalMaps/MapItemViewController.h"
#include "client/UI/OptionalMaps/SuperBarViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

constexpr int kSpaceBannerType = 3;

}  // namespace

MyMapsViewController::MyMapsViewController(std::shared_ptr<MyMapsViewModel> viewModel, ServiceClient& client,
                                           BannerBar* banners, CoveragePreviewLoader* loader, QWidget* parent)
    : BackButtonPage(parent), mViewModel(std::move(viewModel)), mClient(client), mBanners(banners), mLoader(loader) {
  setObjectName(QStringLiteral("MyMapsViewController"));
  const Colors& colors = Colors::sharedInstance();
  auto* layout = new QVBoxLayout(this);
  constexpr QMargins kPageColumn{24, 16, 24, 12};
  layout->setContentsMargins(kPageColumn);

  mTabControl = new QTabBar(this);
  mTabControl->setObjectName(QStringLiteral("tabControl"));
  mTabControl->setAccessibleName(localizedString(QStringLiteral("PageSections")));
  mTabControl->setExpanding(false);
  layout->addWidget(mTabControl);

  mSuperBarViewController = new SuperBarViewController(mViewModel->superBarViewModel, this);
  layout->addWidget(mSuperBarViewController);

  // The category table beside the rows of the selected category.
  mMapListView = new QWidget(this);
  mMapListView->setObjectName(QStringLiteral("mapListView"));
  auto* lists = new QHBoxLayout(mMapListView);
  lists->setContentsMargins(margin_set::kBand);
  mCategoryTableView = new QListWidget(mMapListView);
  mCategoryTableView->setObjectName(QStringLiteral("categoryTableView"));
  mCategoryTableView->setAccessibleName(localizedString(QStringLiteral("MapCategories")));
  // Its chosen category is read as focused only while the list has the focus (the focus is on a
  // map's box most of the time): the list's selection says which is chosen.
  accessible_roles::currentRowFollowsFocus(mCategoryTableView);
  mCategoryTableView->setFixedWidth(180);
  mCategoryTableView->setUniformItemSizes(true);
  // A selected row is always drawn emphasised: a plain rectangle of the palette's blue. Every row
  // is drawn by these rules (no border of its own), so every name starts at the same padding.
  mCategoryTableView->setStyleSheet(
      QStringLiteral("QListWidget::item { height: %1px; padding-left: 6px; border: none; }"
                     "QListWidget::item:selected, QListWidget::item:selected:!active"
                     " { background: %2; color: white; border: none; }")
          .arg(kCategoryRowHeight)
          .arg(colors.blue.name()));
  auto* scroll = new QScrollArea(mMapListView);
  scrollsItsControls(scroll);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::StyledPanel);
  auto* stack = new QWidget(scroll);
  stack->setObjectName(QStringLiteral("mapListStackView"));
  mMapListStackView = new QVBoxLayout(stack);
  mMapListStackView->setContentsMargins(0, 0, 0, 0);
  mMapListStackView->setSpacing(1);
  mMapListStackView->addStretch(1);
  scroll->setWidget(stack);
  lists->addWidget(mCategoryTableView);
  lists->addWidget(scroll, 1);
  layout->addWidget(mMapListView, 1);

  // The memory-card tab without a card.
  mInsertSDView = new QWidget(this);
  mInsertSDView->setObjectName(QStringLiteral("insertSDView"));
  auto* insert = new QVBoxLayout(mInsertSDView);
  auto* insertTitle = new QLabel(text("RemovableStorage"), mInsertSDView);
  setBoldFont(insertTitle, title_level::kSection);
  auto* insertHelp = new QLabel(text("InstallRemovableStorage"), mInsertSDView);
  insertHelp->setWordWrap(true);
  auto* helpButton = new QPushButton(text("HowToUseRemovableStorage"), mInsertSDView);
  helpButton->setObjectName(QStringLiteral("insertSDHelpButton"));
  helpButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  insertHelp->setAlignment(Qt::AlignHCenter);
  constexpr QMargins kInsertBand{160, 0, 160, 0};
  insert->setContentsMargins(kInsertBand);
  insert->addStretch(1);
  insert->addWidget(insertTitle, 0, Qt::AlignHCenter);
  insert->addWidget(insertHelp);
  insert->addWidget(helpButton, 0, Qt::AlignHCenter);
  insert->addStretch(2);
  layout->addWidget(mInsertSDView, 1);

  mApplyChangesView = new QWidget(this);
  mApplyChangesView->setObjectName(QStringLiteral("applyChangesView"));
  mApplyChangesView->setAutoFillBackground(true);
  QPalette bar = mApplyChangesView->palette();
  bar.setColor(QPalette::Window, colors.controlBackground);
  mApplyChangesView->setPalette(bar);
  auto* apply = new QHBoxLayout(mApplyChangesView);
  apply->addStretch(1);
  mApplyChangesButton = new QPushButton(text("ApplyChanges"), mApplyChangesView);
  mApplyChangesButton->setObjectName(QStringLiteral("applyChangesButton"));
  default_button::set(this, mApplyChangesButton);
  apply->addWidget(mApplyChangesButton);
  layout->addWidget(mApplyChangesView);

  mLoadingView = new QWidget(this);
  mLoadingView->setObjectName(QStringLiteral("loadingView"));
  mLoadingView->setAutoFillBackground(true);
  auto* loading = new QVBoxLayout(mLoadingView);
  mLoadingSpinner = new QProgressBar(mLoadingView);
  mLoadingSpinner->setObjectName(QStringLiteral("loadingSpinner"));
  mLoadingSpinner->setFixedWidth(160);
  mLoadingSpinner->setTextVisible(false);
  loading->addStretch(1);
  loading->addWidget(mLoadingSpinner, 0, Qt::AlignHCenter);
  loading->addStretch(1);
  mLoadingView->hide();

  connect(mTabControl, &QTabBar::tabBarClicked, this, &MyMapsViewController::tabControlClicked);
  connect(mApplyChangesButton, &QPushButton::clicked, this, &MyMapsViewController::applyChangesClicked);
  connect(helpButton, &QPushButton::clicked, this, &MyMapsViewController::showRemovableStorageHelp);
  connect(mCategoryTableView, &QListWidget::currentRowChanged, this, [this](int row) {
    const QList<MapCategoryPtr>& categories = mViewModel->categories.value();
    if (row >= 0 && row < categories.size()) mViewModel->FilterMapsForSelectedCategory(categories.at(row));
  });

  setupTabs();
  bindToViewModel();
  mMapListView->show();
  mInsertSDView->hide();
}

MyMapsViewController::~MyMapsViewController() {
  // The rows' callbacks end with the page.
  mViewModel->categoryCountUpdated = nullptr;
}

void MyMapsViewController::bindToViewModel() {
  bindOnMain(mViewModel->isLoading, this, [this] { isLoadingChanged(); });
  bindOnMain(mViewModel->filteredMaps, this, [this] { filteredMapsChanged(); });
  bindOnMain(mViewModel->categories, this, [this] { categoriesChanged(); });
  bindOnMain(mViewModel->existsPendingChanges, this,
             [this] { mApplyChangesButton->setEnabled(mViewModel->existsPendingChanges.value()); });
  bindOnMain(mViewModel->isInsertSDShown, this, [this] { isInsertSDShown(); });
  mViewModel->categoryCountUpdated = [this] { updateCategoryCounts(); };
}

void MyMapsViewController::isLoadingChanged() {
  if (mViewModel->isLoading.value()) {
    mLoadingSpinner->setRange(0, 0);
    mLoadingView->setGeometry(rect());
    mLoadingView->show();
    mLoadingView->raise();
    return;
  }
  mLoadingView->hide();
  mLoadingSpinner->setRange(0, 1);
  setupTabs();
}

void MyMapsViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  mLoadingView->setGeometry(rect());
}

void MyMapsViewController::isInsertSDShown() {
  const bool insert = mViewModel->isInsertSDShown.value();
  mMapListView->setHidden(insert);
  mInsertSDView->setVisible(insert);
}

MapItemViewController* MyMapsViewController::rowFor(const MapRowPtr& row) {
  MapItemViewController*& view = mRows[row.get()];
  if (!view) view = new MapItemViewController(row, mLoader);
  return view;
}

void MyMapsViewController::filteredMapsChanged() {
  for (MapItemViewController* shown : shownRows()) {
    mMapListStackView->removeWidget(shown);
    shown->hide();
  }
  int index = 0;
  for (const MapRowPtr& row : mViewModel->filteredMaps.value()) {
    MapItemViewController* view = rowFor(row);
    mMapListStackView->insertWidget(index++, view);
    view->show();
  }
}

QList<MapItemViewController*> MyMapsViewController::shownRows() const {
  QList<MapItemViewController*> rows;
  for (int i = 0; i < mMapListStackView->count(); ++i)
    if (auto* row = qobject_cast<MapItemViewController*>(mMapListStackView->itemAt(i)->widget())) rows << row;
  return rows;
}

void MyMapsViewController::categoriesChanged() {
  const QSignalBlocker quiet(mCategoryTableView);
  mCategoryTableView->clear();
  for (const MapCategoryPtr& category : mViewModel->categories.value()) {
    auto* item = new QListWidgetItem(category->displayName(), mCategoryTableView);
    item->setSizeHint(QSize(0, kCategoryRowHeight));
  }
  if (mCategoryTableView->count() == 0) return;
  mCategoryTableView->setCurrentRow(0);
  mViewModel->FilterMapsForSelectedCategory(mViewModel->categories.value().first());
}

void MyMapsViewController::updateCategoryCounts() {
  const QList<MapCategoryPtr>& categories = mViewModel->categories.value();
  for (int row = 0; row < mCategoryTableView->count() && row < categories.size(); ++row)
    mCategoryTableView->item(row)->setText(categories.at(row)->displayName());
}

void MyMapsViewController::setupTabs() {
  const QSignalBlocker quiet(mTabControl);
  while (mTabControl->count() > 0) mTabControl->removeTab(0);
  for (const MyMapsTabType tab : mViewModel->tabList)
    mTabControl->addTab(text(tab == MyMapsTabType::internalStorage ? "MyMaps" : "RemovableStorage"));
  mTabControl->setCurrentIndex(0);
}

void MyMapsViewController::tabControlClicked(int index) {
  if (index < 0 || index >= mViewModel->tabList.size()) return;
  mViewModel->tabSelected(mViewModel->tabList.at(index));
}

void MyMapsViewController::applyChangesClicked() { mViewModel->applyChanges(); }

void MyMapsViewController::showRemovableStorageHelp() { mViewModel->showDeviceHelp(); }

bool MyMapsViewController::mayLeavePage() {
  return std::none_of(mViewModel->maps().begin(), mViewModel->maps().end(),
                      [](const MapRowPtr& row) { return row->mapAction() != MapAction::None; });
}

void MyMapsViewController::shouldLeavePage(std::function<void(bool)> decided) {
  const auto leave = [this, decided] {
    if (mBanners) mBanners->dismissGlobalNotificationOfType(kSpaceBannerType);
    mViewModel->hasErrors = false;
    decided(true);
  };
  if (mayLeavePage()) return leave();
  const AlertSpec alert{QStringLiteral("ExitWithoutApplying"),
                        QStringLiteral("AnyChangesWillBeLost"),
                        {QStringLiteral("Cancel"), QStringLiteral("Exit")}};
  DialogRunner::shared().ask(alert, this, [decided, leave](int answer) {
    if (answer != 1) return decided(false);
    leave();
  });
}

void MyMapsViewController::viewWillDisappear(bool) { mViewModel->stop(); }

#pragma once
// One map of the My Maps list: the main row (check box, the chosen region's name, a link to
// change the region, a button for the coverage picture, and an info button that says why the
// row is disabled) and below it the update row (its own check box, text and info button),
// shown while an update is offered. It shows what its MapItemViewModel says and forwards
// clicks and the pointer entering or leaving either row to it.

#include "client/UI/OptionalMaps/MapItemViewModel.h"

#include <QWidget>
#include <functional>
#include <memory>

class CoveragePreviewLoader;
class LinkButton;
class QCheckBox;
class QLabel;
class QPushButton;

// A row that reports the pointer entering and leaving it.
class MapItemHoverRow : public QWidget {
  Q_OBJECT

 public:
  explicit MapItemHoverRow(QWidget* parent = nullptr) : QWidget(parent) {}
  std::function<void(bool entered)> onHover;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

class MapItemViewController : public QWidget {
  Q_OBJECT

 public:
  // `loader` null: the coverage window reads its picture with a loader of its own.
  explicit MapItemViewController(std::shared_ptr<MapItemViewModel> viewModel, CoveragePreviewLoader* loader = nullptr,
                                 QWidget* parent = nullptr);

  const std::shared_ptr<MapItemViewModel>& viewModel() const { return mViewModel; }
  QCheckBox* checkBox() const { return mCheckBox; }
  QCheckBox* updateCheckBox() const { return mUpdateCheckBox; }
  QLabel* mapTitle() const { return mMapTitle; }
  QPushButton* infoButton() const { return mInfoButton; }
  QPushButton* updateInfoButton() const { return mUpdateInfoButton; }
  QPushButton* viewCoverageButton() const { return mViewCoverageButton; }
  // Null once taken out (a map with one region).
  LinkButton* changeRegionButton() const { return mChangeRegionButton; }
  MapItemHoverRow* primaryRow() const { return mPrimaryRow; }
  MapItemHoverRow* updateRow() const { return mUpdateRow; }

  void checkBoxPressed();
  void updateCheckBoxPressed();
  void viewCoveragePressed();
  void changeRegionPressed();
  // The region window, and the region chosen there.
  void chooseRegion();

 private:
  void bindToViewModel();
  void installOptionChanged();
  void isDisabledChanged();
  void updateRowChanged();
  void setInfoButtonVisibility(bool visible);
  void setUpdateSectionVisibility(bool isHidden);
  void primaryHover(bool entered);
  void updateHover(bool entered);

  std::shared_ptr<MapItemViewModel> mViewModel;
  CoveragePreviewLoader* mLoader;
  MapItemHoverRow* mPrimaryRow = nullptr;
  MapItemHoverRow* mUpdateRow = nullptr;
  QCheckBox* mCheckBox = nullptr;
  QCheckBox* mUpdateCheckBox = nullptr;
  QLabel* mMapTitle = nullptr;
  QLabel* mUpdateVersionText = nullptr;
  QPushButton* mInfoButton = nullptr;
  QPushButton* mUpdateInfoButton = nullptr;
  QPushButton* mViewCoverageButton = nullptr;
  LinkButton* mChangeRegionButton = nullptr;
};

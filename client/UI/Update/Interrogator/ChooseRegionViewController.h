#pragma once
// The wizard page for a map update that fits on the device only as a smaller region: it lists
// the allowed regions of the update, largest first, warns when the chosen one lacks the
// device's voice-command data ("*" in the list), can add the same map's install to the
// computer, and tells the waiting map operation which region to install. Coverage pictures of
// the regions are read in the background (CoveragePreviewLoader) and shown as they arrive.

#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"

#include <QAbstractListModel>
#include <QImage>
#include <QWidget>

class CoveragePreviewLoader;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class ServiceClient;

// One offered region.
struct MapContentModel {
  MapContentPtr content;
  bool asrFeatureLoss = false;
  QString displayName;  // the content's, with "*" when the region loses voice commands
  QImage previewImage;

  MapContentModel(MapContentPtr content, bool asrFeatureLoss);
  // Whether some additional content of the region is one of these data types.
  static bool supportsAsr(const MapContent& content, const QStringList& asrTypes);
};

// The offered regions for a combo box: display role the name, decoration role the picture.
class RegionListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;
  // The contents of `update` that `allowedParts` names, largest first.
  void build(const MapUpdate& update, const QStringList& allowedParts, const QStringList& asrTypes);
  void setPreview(int row, const QImage& image);
  const QList<MapContentModel>& regions() const { return mRegions; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<MapContentModel> mRegions;
};

class ChooseRegionViewController : public QWidget, public InstallInputPage {
  Q_OBJECT

 public:
  ChooseRegionViewController(ServiceClient& client, const PageContext& context, ActiveItem& activeItem,
                             InstallPageInputs inputs, QStringList allowedImageHosts, QWidget* parent = nullptr);
  ~ChooseRegionViewController() override;

  const RegionListModel& regions() const { return mModel; }
  int selectedRow() const;
  bool hasOtherOptions() const { return mHasOtherOptions; }
  bool computerCheckboxShown() const;
  CoveragePreviewLoader& previewLoader() { return *mLoader; }

  void selectRow(int row);
  void regionSelected();
  void back();
  void quarrowClicked();

 private:
  void setUp();
  void selectedRegionChanged();
  void showPreview();
  void dismissBanner();

  std::optional<Prerequisite> mSmallerRegionPrereq;
  bool mHasOtherOptions = false;
  bool mDone = false;
  RegionListModel mModel;
  CoveragePreviewLoader* mLoader = nullptr;

  QLabel* mMessageText = nullptr;
  QComboBox* mRegionList = nullptr;
  QLabel* mPreview = nullptr;
  QLabel* mAsrWarningText = nullptr;
  QCheckBox* mQuarrowCheckbox = nullptr;
  QPushButton* mQuarrowHelpButton = nullptr;
  QPushButton* mBackButton = nullptr;
};

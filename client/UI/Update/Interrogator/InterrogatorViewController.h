#pragma once
// The wizard page shown while a map update waits for the user to say where its content goes:
// on a memory card, in the device's internal storage, or as a smaller region. It offers at
// most two of the three (internal storage wins over a smaller region); with none it shows only
// Cancel under an error banner. The card and region choices open their own pages
// ("AddSDCardViewController", "ChooseRegionViewController" of the page factory, with this
// page's inputs); the internal-storage choice answers the service at once.

#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"

#include <QWidget>
#include <optional>

class BannerBar;
class QLabel;
class QPushButton;
class ServiceClient;

// Which prerequisites give which option, and where each option goes.
struct InterrogatorOptions {
  enum class Option { None, Sd, Device, Region };

  std::optional<Prerequisite> sd;      // the last of types 2 to 5
  std::optional<Prerequisite> device;  // the last of type 8
  std::optional<Prerequisite> region;  // the last of type 0
  Option firstRow = Option::None;
  Option secondRow = Option::None;

  bool any() const { return firstRow != Option::None; }
  static InterrogatorOptions choose(const QList<Prerequisite>& prerequisites);
};

class InterrogatorViewController : public QWidget, public InstallInputPage {
  Q_OBJECT

 public:
  InterrogatorViewController(ServiceClient& client, const PageContext& context, ActiveItem& activeItem,
                             InstallPageInputs inputs, QWidget* parent = nullptr);
  ~InterrogatorViewController() override;

  const InterrogatorOptions& options() const { return mOptions; }
  bool showsOptions() const { return mShowsOptions; }

  void sdButtonPressed();
  void deviceButtonPressed();
  void regionButtonPressed();
  void cancelUpdateButtonPressed();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void buildViews();
  void configureOptions();
  void configureStrings();
  void postBanner(const QString& key, int displayType);
  void dismissBanner();
  QWidget* optionView(InterrogatorOptions::Option option) const;
  template <typename Door>
  void openPage(const std::optional<Prerequisite>& prerequisite);

  InterrogatorOptions mOptions;
  bool mShowsOptions = false;

  OptionsArea mArea;
  OptionRow mSdRow;
  OptionRow mDeviceRow;
  OptionRow mRegionRow;
  QWidget* mNoOptionsView = nullptr;
  QLabel* mNoOptionHeader = nullptr;
  QPushButton* mNoOptionCancelButton = nullptr;
};

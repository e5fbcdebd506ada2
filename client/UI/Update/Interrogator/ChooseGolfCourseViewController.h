#pragma once
// The wizard page for golf devices whose golf-course maps do not all fit in internal storage.
// Two waiting operations open it with a golf install option (its available internal space):
// the golf-course preparation, which must know which course updates to install, and the
// required software update, which must know which courses may stay. The courses are listed as
// tabs with check boxes, largest first; a course can be checked only while it still fits beside
// the checked ones. Continue tells the service which courses were left out.
//
// When a software update's user keeps every course there is nothing to remove: the page sends
// no removal request (the service fails one without courses) and cancels the waiting software
// operation instead, since it cannot make room without removing a course.

#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "core/updates/InstallRecords.h"

#include <QFrame>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class CoveragePreviewLoader;
class PageFrame;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ServiceClient;

class ChooseGolfCourseTab;

class GolfCourseTabDelegate {
 public:
  virtual ~GolfCourseTabDelegate() = default;
  virtual void checkWasToggledForTab(ChooseGolfCourseTab* tab) = 0;
  virtual void tabClicked(ChooseGolfCourseTab* tab) = 0;
};

// One course: its name and check box; selected, hovered and enabled change its colours.
class ChooseGolfCourseTab : public QFrame {
  Q_OBJECT

 public:
  ChooseGolfCourseTab(MapUpdate update, GolfCourseTabDelegate* delegate, QWidget* parent = nullptr);

  const MapUpdate& update() const { return mUpdate; }
  quint64 contentSize() const;
  const QImage& image() const { return mImage; }
  void setImage(const QImage& image) { mImage = image; }
  bool checked() const { return mChecked; }
  bool isSelected() const { return mIsSelected; }
  bool isCheckEnabled() const { return mIsEnabled; }
  QCheckBox* checkBox() const { return mCheckBox; }

  void setChecked(bool checked);  // as the user would: the delegate is told
  void setSelected(bool selected);
  void setCheckEnabled(bool enabled);
  void onHover(bool hovered);

  // The background and text colours of the tab's present state.
  QColor backgroundColor() const;
  QColor textColor() const;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void toggleChecked();
  void updateColors();

  MapUpdate mUpdate;
  QImage mImage;
  bool mChecked = false;
  GolfCourseTabDelegate* mDelegate;
  bool mIsSelected = false;
  bool mIsEnabled = true;
  bool mIsHovered = false;
  QLabel* mLabel = nullptr;
  QCheckBox* mCheckBox = nullptr;
  QFrame* mBorder = nullptr;
};

class ChooseGolfCourseViewController : public QWidget, public InstallInputPage, public GolfCourseTabDelegate {
  Q_OBJECT

 public:
  static constexpr quint64 kGolfPreparation = 0x2000;
  static constexpr qint32 kGolfInstallType = 11;

  // `inputs`: the waiting operation (token, unit), the wizard and the run's queue;
  // `installOptions`: what the operation reported under "progress_install_options".
  ChooseGolfCourseViewController(ServiceClient& client, const PageContext& context, ActiveItem& activeItem,
                                 InstallPageInputs inputs, const QList<ImmutableInstallOption>& installOptions,
                                 QStringList allowedImageHosts, QWidget* parent = nullptr);
  ~ChooseGolfCourseViewController() override;

  bool isGolfPreparation() const { return mInputs.token.operationType() == kGolfPreparation; }
  const QList<ChooseGolfCourseTab*>& tabs() const { return mTabs; }
  ChooseGolfCourseTab* selectedTab() const { return mSelectedTab; }
  const std::optional<ImmutableInstallOption>& option() const { return mOption; }
  // The filler below the tabs is there only when the tabs leave room in the list.
  bool hasFillerRow() const;
  double getTabsHeight() const;

  void tabSelected(int index);
  void updateEnabled();
  void continueUpdate();
  void cancelUpdate();

  // GolfCourseTabDelegate
  void checkWasToggledForTab(ChooseGolfCourseTab* tab) override;
  void tabClicked(ChooseGolfCourseTab* tab) override;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void buildTabs();
  void buildViews(PageFrame& frame);
  void setUp();
  quint32 unit() const;

  std::optional<ImmutableInstallOption> mOption;
  QList<ChooseGolfCourseTab*> mTabs;
  QPointer<ChooseGolfCourseTab> mSelectedTab;
  CoveragePreviewLoader* mLoader;
  bool mDone = false;

  QLabel* mMessageField = nullptr;
  QLabel* mImageView = nullptr;
  QScrollArea* mTableView = nullptr;
  QVBoxLayout* mTabColumn = nullptr;
  QFrame* mFillTab = nullptr;
  QPushButton* mContinueButton = nullptr;
};

#pragma once
// One device family of the no-devices page: its title, picture and help content, whether it
// pairs over ANT or is marine (marine families open the add-vessel wizard instead), and the
// models it is made of. AddDeviceHelpItemView is the grid cell that shows a family: it lights up
// under the pointer and reports a click.

#include "client/UI/AddDevice/Help/AddDeviceHelpTemplateViewController.h"
#include "client/UI/Widgets/Hover/HoverViews.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <memory>

class AddDeviceHelpItem;
using AddDeviceHelpItemPtr = std::shared_ptr<const AddDeviceHelpItem>;

class AddDeviceHelpItem {
 public:
  AddDeviceHelpItem(QString title, QString itemTitle, QString imageName, bool isAntDevice, bool isMarineDevice,
                    HelpPagePtr destinationViewController, QList<AddDeviceHelpItemPtr> childItems = {})
      : mTitle(std::move(title)),
        mItemTitle(std::move(itemTitle)),
        mImageName(std::move(imageName)),
        mIsAntDevice(isAntDevice),
        mIsMarineDevice(isMarineDevice),
        mDestinationViewController(std::move(destinationViewController)),
        mChildItems(std::move(childItems)) {}

  // The title's key, and its text as shown.
  const QString& title() const { return mTitle; }
  const QString& itemTitle() const { return mItemTitle; }
  const QString& imageName() const { return mImageName; }
  bool isAntDevice() const { return mIsAntDevice; }
  bool isMarineDevice() const { return mIsMarineDevice; }
  const HelpPagePtr& destinationViewController() const { return mDestinationViewController; }
  const QList<AddDeviceHelpItemPtr>& childItems() const { return mChildItems; }
  bool hasChildren() const { return !mChildItems.isEmpty(); }

 private:
  QString mTitle;
  QString mItemTitle;
  QString mImageName;
  bool mIsAntDevice;
  bool mIsMarineDevice;
  HelpPagePtr mDestinationViewController;
  QList<AddDeviceHelpItemPtr> mChildItems;
};

class AddDeviceHelpItemView : public HoverContainerView {
  Q_OBJECT

 public:
  explicit AddDeviceHelpItemView(AddDeviceHelpItemPtr item, QWidget* parent = nullptr);

  const AddDeviceHelpItemPtr& item() const { return mItem; }
  HoverTextField* typeField() const { return mTypeField; }

 signals:
  void helpItemPressed(AddDeviceHelpItemPtr item);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  AddDeviceHelpItemPtr mItem;
  HoverTextField* mTypeField = nullptr;
};

#include "client/UI/AddDevice/Help/AddDeviceHelpItem.h"

#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Widgets/KeyboardTile.h"
#include "client/Util/Colors.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

AddDeviceHelpItemView::AddDeviceHelpItemView(AddDeviceHelpItemPtr item, QWidget* parent)
    : HoverContainerView(parent), mItem(std::move(item)) {
  setObjectName(QStringLiteral("AddDeviceHelpItem"));
  setCursor(Qt::PointingHandCursor);
  keyboard_tile::install(this, [this] { emit helpItemPressed(mItem); });
  keyboard_tile::setName(this, mItem->itemTitle());
  setFixedSize(150, 140);
  auto* layout = new QVBoxLayout(this);
  auto* image = new QLabel(this);
  image->setObjectName(QStringLiteral("itemImage"));
  image->setAlignment(Qt::AlignCenter);
  image->setAttribute(Qt::WA_TransparentForMouseEvents);
  image->setPixmap(add_device_images::image(mItem->imageName()));
  mTypeField = new HoverTextField(mItem->itemTitle(), this);
  mTypeField->setObjectName(QStringLiteral("typeField"));
  mTypeField->setTextFormat(Qt::PlainText);
  mTypeField->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  mTypeField->setWordWrap(true);
  mTypeField->setHoverColor(Colors::sharedInstance().blue);
  mTypeField->setNormalColor(Colors::sharedInstance().almostBlack);
  layout->addWidget(image, 1);
  layout->addWidget(mTypeField);
}

void AddDeviceHelpItemView::mouseReleaseEvent(QMouseEvent* event) {
  HoverContainerView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit helpItemPressed(mItem);
}

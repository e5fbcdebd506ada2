#include "client/UI/AddDevice/DetectedItemViewController.h"

#include "client/Util/Colors.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DetectedItemViewController::DetectedItemViewController(DetectedItemId itemId, const QString& nibName, QWidget* parent)
    : QWidget(parent), mItemId(itemId) {
  setObjectName(nibName);
}

void DetectedItemViewController::setAddingItemToOstrel(bool adding) {
  if (adding == mAddingItemToOstrel) return;
  mAddingItemToOstrel = adding;
  emit addingItemToOstrelChanged(adding);
}

DetectedItemViewController::Frame DetectedItemViewController::layOutFrame() {
  Frame f{};
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(margin_set::kLine);
  f.borderBox = new QFrame(this);
  f.borderBox->setObjectName(QStringLiteral("borderBox"));
  f.borderBox->setStyleSheet(QStringLiteral("#borderBox { border: 1px solid %1; border-radius: 4px; }")
                                 .arg(Colors::sharedInstance().mediumGrey.name()));
  outer->addWidget(f.borderBox);
  f.row = new QHBoxLayout(f.borderBox);
  f.deviceImage = new QLabel(f.borderBox);
  f.deviceImage->setObjectName(QStringLiteral("deviceImage"));
  f.deviceImage->setFixedSize(kPictureHeight + 8, kPictureHeight + 8);
  f.deviceImage->setAlignment(Qt::AlignCenter);
  f.row->addWidget(f.deviceImage, 0, Qt::AlignTop);
  f.texts = new QVBoxLayout;
  f.model = new QLabel(f.borderBox);
  f.model->setObjectName(QStringLiteral("model"));
  f.model->setTextFormat(Qt::PlainText);
  setBoldFont(f.model);
  f.texts->addWidget(f.model);
  f.row->addLayout(f.texts, 1);
  mFrame = f;
  return f;
}

#include "client/UI/AddDevice/AddDeviceLabels.h"

#include <QLabel>

namespace add_device {

QLabel* stepText(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QLabel* stepHeader(const QString& text, const char* name, QWidget* parent) {
  QLabel* label = stepText(text, name, parent);
  QFont big = label->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  label->setFont(big);
  return label;
}

}  // namespace add_device

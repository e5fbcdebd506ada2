#include "client/UI/Manage/ManageTexts.h"

#include "client/Util/WidgetHelpers.h"

#include <QLabel>

namespace manage_texts {

QLabel* plainLabel(QWidget* parent, bool bold) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  if (bold) {
    setBoldFont(label);
  }
  return label;
}

}  // namespace manage_texts

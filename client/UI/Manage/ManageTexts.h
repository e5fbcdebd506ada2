#pragma once
// The wrapping plain-text label the device management page's tabs and pods show their texts in
// (names of devices and accounts included, never read as markup).

class QLabel;
class QWidget;

namespace manage_texts {

QLabel* plainLabel(QWidget* parent, bool bold = false);

}  // namespace manage_texts

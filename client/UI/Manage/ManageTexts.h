#pragma once
// The texts of the device management page's tabs and pods: a key's text from the strings table,
// and the wrapping plain-text label they are shown in (names of devices and accounts included,
// never read as markup).

#include <QString>

class QLabel;
class QWidget;

namespace manage_texts {

QString text(const char* key);
QLabel* plainLabel(QWidget* parent, bool bold = false);

}  // namespace manage_texts

#pragma once
// The parts every purchase options page is built of: the busy indicator, the product table (rows
// stacked without gaps on the control background, in a scroll area) and the discount-code area.

#include <QString>

class DiscountCodeWidget;
class DiscountCodeWidgetProtocol;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace purchase_page {

// An endless bar of fixed width.
QProgressBar* spinner(QWidget* parent);

struct ProductTable {
  QScrollArea* scroll = nullptr;
  QWidget* view = nullptr;
  QVBoxLayout* rows = nullptr;  // ends in a stretch: insert rows before it
};
ProductTable productTable(QWidget* parent, const char* scrollName, const char* viewName);

struct DiscountArea {
  QWidget* container = nullptr;
  DiscountCodeWidget* widget = nullptr;
};
// The widget with these texts (already made) and owner, in its container "discountContainerView".
DiscountArea discountArea(QWidget* parent, const QString& label, const QString& action,
                          DiscountCodeWidgetProtocol* owner);

}  // namespace purchase_page

#pragma once
// The parts every purchase options page is built of: the busy indicator, the product table (rows
// stacked without gaps on the control background, in a scroll area) and the discount-code area.

#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "core/account/Account.h"
#include "core/updates/map/MapUpdateRecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

class DiscountCodeWidget;
class DiscountCodeWidgetProtocol;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The part numbers of maps for sale as the dashboard hands them (map updates, maps with a
// "partNumber", or part numbers).
QStringList partNumbersOfMapsForSale(const QList<PurchasableMap>& maps);

namespace purchase_page {

// An endless bar of fixed width.
QProgressBar* spinner(QWidget* parent);

struct ProductTable {
  QScrollArea* scroll = nullptr;
  QWidget* view = nullptr;
  QVBoxLayout* rows = nullptr;  // the rows, on the table's grey; the room below them is the page's
};
ProductTable productTable(QWidget* parent, const char* scrollName, const char* viewName);

struct DiscountArea {
  QWidget* container = nullptr;
  DiscountCodeWidget* widget = nullptr;
};
// The widget with these texts (already made) and owner, in its container "discountContainerView".
DiscountArea discountArea(QWidget* parent, const QString& label, const QString& action,
                          DiscountCodeWidgetProtocol* owner);

// The store country for these part numbers, from the checkout country window over `parent`'s
// window (chooseCheckoutCountry). When the window could not load its list the user may try
// again (from `beforeEachTry`, which may stop the whole choice by answering false); none when
// cancelled. Logged under `logName`. `chosen` gets it while `asker` lives.
void chooseStoreCountry(const QStringList& partNumbers, quint32 unitId, QWidget* asker, const char* logName,
                        std::function<void(const std::optional<WlcCountry>&)> chosen, BeforeEachTry beforeEachTry = {});

// Takes the rows off the page at once and deletes them once the event loop is back. A row
// waiting for its deletion stays on screen, and can be clicked, beside the rows that replace it
// for as long as a modal window (a nested event loop) runs.
template <class Row>
void discardRows(const QList<Row*>& rows) {
  for (Row* row : rows) {
    row->hide();
    row->deleteLater();
  }
}

}  // namespace purchase_page

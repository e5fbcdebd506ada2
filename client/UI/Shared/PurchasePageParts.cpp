#include "client/UI/Shared/PurchasePageParts.h"

#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "client/UI/Widgets/DiscountCodeWidget.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/UIConstants.h"
#include "core/updates/map/MapUpdateRecords.h"

#include <QFrame>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

QStringList partNumbersOfMapsForSale(const QList<PurchasableMap>& maps) {
  QStringList out;
  for (const PurchasableMap& map : maps) {
    const QString part = map.partNumber();
    if (!part.isEmpty()) out << part;
  }
  return out;
}

namespace purchase_page {

QProgressBar* spinner(QWidget* parent) {
  auto* bar = busySpinner(parent, "spinner");
  bar->setMaximumWidth(200);
  return bar;
}

ProductTable productTable(QWidget* parent, const char* scrollName, const char* viewName) {
  ProductTable table;
  table.scroll = new QScrollArea(parent);
  table.scroll->setObjectName(QString::fromLatin1(scrollName));
  scrollsItsControls(table.scroll);
  table.scroll->setWidgetResizable(true);
  table.scroll->setFrameShape(QFrame::NoFrame);
  table.view = new QWidget(table.scroll);
  table.view->setObjectName(QString::fromLatin1(viewName));
  auto* column = new QVBoxLayout(table.view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The table's grey behind the rows only: below the last row the page shows, so a list of one
  // product is not a grey box the height of the page.
  auto* rows = new QWidget(table.view);
  rows->setObjectName(QStringLiteral("productRows"));
  rows->setAutoFillBackground(true);
  QPalette palette = rows->palette();
  palette.setColor(QPalette::Window, Colors::sharedInstance().controlBackground);
  rows->setPalette(palette);
  table.rows = new QVBoxLayout(rows);
  table.rows->setContentsMargins(0, 0, 0, 0);
  table.rows->setSpacing(0);
  column->addWidget(rows);
  column->addStretch(1);
  table.scroll->setWidget(table.view);
  return table;
}

DiscountArea discountArea(QWidget* parent, const QString& label, const QString& action,
                          DiscountCodeWidgetProtocol* owner) {
  DiscountArea area;
  area.container = new QWidget(parent);
  area.container->setObjectName(QStringLiteral("discountContainerView"));
  auto* layout = new QVBoxLayout(area.container);
  layout->setContentsMargins(margin_set::kBand);
  area.widget = new DiscountCodeWidget(label, action, owner, area.container);
  layout->addWidget(area.widget);
  return area;
}

void chooseStoreCountry(const QStringList& partNumbers, quint32 unitId, QWidget* asker, const char* logName,
                        std::function<void(const std::optional<WlcCountry>&)> chosen, BeforeEachTry beforeEachTry) {
  chooseCheckoutCountry(asker, {.partNumbers = partNumbers, .unitId = unitId}, logName, std::move(chosen), nullptr,
                        std::move(beforeEachTry));
}

}  // namespace purchase_page

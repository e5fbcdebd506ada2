#pragma once
// The doors of the shop's pages (Door.h) that other parts open.

#include "client/UI/Shared/PageFactory.h"
#include "core/account/Account.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// What the item choice's opener hears: the identifiers chosen (SelectItemPage's delegate).
class ItemChoiceDelegate {
 public:
  virtual ~ItemChoiceDelegate() = default;
  virtual void itemsChosen(const QStringList& identifiers) = 0;
};

// The item choice page as its opener sees it: after a confirmed choice the page shows its loading
// view until the opener moves on; an opener that cannot go on (a sign-in that failed) sends it
// back to its list, the choice kept.
class ItemChoicePage {
 public:
  virtual ~ItemChoicePage() = default;
  virtual void returnToList() = 0;
};

// One item to choose; the record owns its texts.
struct SelectableItem {
  QString title;
  QString format;
  QString shortDescription;
  QString thumbnailUrl;
  QString detailsImageUrl;
  QString identifier;  // handed back when the item is chosen
};

namespace doors {

// The shop's categories for the active device in the country chosen; no page without a country's
// name.
struct ShopCategoryPage : PageDoor {
  static constexpr char kName[] = "ShopCategoryViewController";
  struct Args {
    std::optional<WlcCountry> country{};

    static constexpr auto fields() { return std::tuple{field("country", &Args::country)}; }
  };
};

// The choice among items of so many of them; the identifiers chosen go to the delegate, an
// ItemChoiceDelegate. The page is an ItemChoicePage.
struct SelectItemPage : PageDoor {
  static constexpr char kName[] = "SelectItemViewController";
  struct Args {
    QList<SelectableItem> selectables{};
    bool requiresITLogin = false;
    quint32 numberToChoose = 1;
    quint32 unitId = 0;
    QObject* delegate = nullptr;

    static constexpr auto fields() {
      return std::tuple{field("selectables", &Args::selectables), field("requiresITLogin", &Args::requiresITLogin),
                        field("numberToChoose", &Args::numberToChoose), field("unitId", &Args::unitId),
                        field("delegate", &Args::delegate)};
    }
  };
};

}  // namespace doors

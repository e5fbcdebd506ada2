#pragma once
// The doors of the shop's pages (Door.h) that other parts open.

#include "client/UI/Shared/PageFactory.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// What the item choice's opener hears: the identifiers chosen (SelectItemPage's delegate).
class ItemChoiceDelegate {
 public:
  virtual ~ItemChoiceDelegate() = default;
  virtual void itemsChosen(const QStringList& identifiers) = 0;
};

namespace doors {

// The shop's categories for the active device in a country: the one chosen ("selectedCountry"),
// else "country"; each a WlcCountry, a {"name", "locale"} map or a country's name.
struct ShopCategoryPage : PageDoor {
  static constexpr char kName[] = "ShopCategoryViewController";
  struct Args {
    QVariant country{};
    QVariant selectedCountry{};

    static constexpr auto fields() {
      return std::tuple{field("country", &Args::country), field("selectedCountry", &Args::selectedCountry)};
    }
  };
};

// The choice among items ({"title", "format", "description", "thumbnailUrl", "detailsImageUrl",
// "identifier"} maps) of so many of them; the identifiers chosen go to the delegate, an
// ItemChoiceDelegate.
struct SelectItemPage : PageDoor {
  static constexpr char kName[] = "SelectItemViewController";
  struct Args {
    QVariantList selectables{};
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

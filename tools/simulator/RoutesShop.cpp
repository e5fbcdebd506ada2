// The shop's order, voucher, checkout-country, partner-account and vehicle endpoints:
//
//   GET  /Lorvan/ProtobufApi/shop/orders/<order number>/<locale>   shop/order.json; an order the
//        checkout page placed has the status of its poll (RoutesCheckout.cpp); an order number
//        starting "WEB" is an order of the website, shop/web-order.json (safety cameras and charts)
//   GET  /api/vouchers/<code>                                      shop/vouchers/<code>.json for a
//        code of letters, digits and "-" that has one (one voucher of each type 0 to 5), else
//        shop/voucher.json; its products' picture paths ("/files/...") made addresses of this server
//   POST /api/vouchers/<code>/unit/<unit>/product/<part>/customer/<guid>   204, no body; a
//        downloadable-content voucher of shop/vouchers/ adds its product of that part number to
//        what the unit holds (the content routes' associated products, RedeemedContent.h)
//   GET  /Lorvan/ProtobufApi/shop/countries?includeStoreInfo=false[&unitId=<unit>]
//        a WhiteLabelCheckoutCountriesResponse: Norway and Germany, for unit 7 also a country
//        without locale, for unit 8 none
//   POST /Lorvan/ProtobufApi/shop/countries/unit/<unit>/partNumbers   JSON {"ApplicationName",
//        "ClientInfo", "CurrentVersion", "partNumbers"}: the same countries
//   POST /Lorvan/ProtobufApi/ShopService/OptOutOfPartnerAccount   an OptOutOfPartnerAccountRequest
//        with a customer GUID: 200, no body
//   POST /Lorvan/ProtobufApi/ShopService/GetCustomerPartnerStatus   a PartnerStatusRequest: an
//        empty PartnerStatusResponse, "EXPIRED" for customer GUID "expired-guid"
//   POST /Lorvan/ProtobufApi/UnitService/AssociateVehicle   JSON {"ClientInfo", "BasicUnitInfo",
//        "Vin"}: 200 "{}"
//   POST /Lorvan/ProtobufApi/ShopService/GetProductDetails   JSON {"ProductPartNumbers",
//        "CustomerInfo"}: shop/product-details.json; the user interface's binary form (a
//        ProductDetailsRequest) gets the products it names of that fixture and of
//        shop/map-products.json (the maps the map-update service offers for sale) in the
//        interface's own ProductDetailsResponse (name, part number, picture, description, product
//        type), and 404 when it names none of them
//   POST /Lorvan/ProtobufApi/ShopService/GetProductPrice   a ProductPriceRequest: a price of its
//        first cart line (list 49.99, promoted 39.99, store "EU"); part number "010-FAIL"
//        gets 500, "010-OTHER" a price for another part number, "010-NONE" no cart lines
//   GET  /lorvan/protobufapi/products/<parts>/units/<unit>/<locale>/<filter>
//        shop/compatible-products.json
//   POST /Lorvan/ProtobufApi/ShopService/GetRecommendedProducts   JSON {"UnitId" (a decimal
//        text), "Locale"}: shop/recommended.json, its picture paths made addresses of this server,
//        without the products the unit holds already (the part numbers of its
//        content/units/<unit>/associated.json), as the shop recommends nothing a unit has
//   POST /Lorvan/ProtobufApi/ShopService/GetConflictingProducts   JSON {"CustomerInfo",
//        "ProductPartNumber"}: shop/conflicting.json
//   POST /Lorvan/ProtobufApi/ShopService/GetCustomerInactiveProducts   JSON {"CustomerInfo"}:
//        shop/inactive.json
// Requests must accept JSON (the order look-up also sends JSON as its content type), else 400;
// the request log shows each path as sent, so tests see how values were encoded. Tests script
// other answers with /_sim/script.

#include "CheckoutOrders.h"
#include "OptOutOfPartnerAccountRequest.pb.h"
#include "PartnerStatusRequest.pb.h"
#include "PartnerStatusResponse.pb.h"
#include "ProductDetailsRequest.pb.h"
#include "ProductPriceRequest.pb.h"
#include "ProductPriceResponse.pb.h"
#include "RedeemedContent.h"
#include "SimulatorServer.h"
#include "WhiteLabelCheckoutCountriesResponse.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <algorithm>
#include <mutex>
#include <optional>

namespace simulator {
namespace {

// Every "PartNumber" text anywhere in a JSON value.
void collectPartNumbers(const QJsonValue& value, QStringList& parts) {
  if (value.isArray()) {
    for (const QJsonValue& element : value.toArray()) collectPartNumbers(element, parts);
    return;
  }
  if (!value.isObject()) return;
  const QJsonObject object = value.toObject();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == QLatin1String("PartNumber") && it.value().isString()) parts << it.value().toString();
    else collectPartNumbers(it.value(), parts);
  }
}

bool acceptsJson(const httplib::Request& req) { return req.get_header_value("Accept") == "application/json"; }

void answerFixture(const SimulatorServer& server, httplib::Response& res, bool accepted, const char* fixture) {
  if (!accepted) {
    res.status = 400;
    return;
  }
  res.set_content(QJsonDocument(server.fixtureJson(fixture)).toJson(QJsonDocument::Compact).toStdString(),
                  "application/json");
}

// A JSON object body with exactly these keys, sent as JSON.
bool hasJsonKeys(const httplib::Request& req, QStringList keys) {
  if (req.get_header_value("Content-Type") != "application/json") return false;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
  QStringList sent = document.object().keys();
  sent.sort();
  keys.sort();
  return document.isObject() && sent == keys;
}

// Protobuf's wire form, for the interface's product record: the simulator links the service's
// record of the same full name, whose fields differ.
void appendVarint(std::string& out, quint64 value) {
  do {
    char byte = char(value & 0x7f);
    value >>= 7;
    if (value) byte = char(byte | 0x80);
    out.push_back(byte);
  } while (value);
}
void appendText(std::string& out, int field, const QString& text) {
  if (text.isNull()) return;
  const QByteArray bytes = text.toUtf8();
  appendVarint(out, quint64(field) << 3 | 2);
  appendVarint(out, quint64(bytes.size()));
  out.append(bytes.constData(), size_t(bytes.size()));
}

// The fixtures' products the request names, as the interface's ProductDetailsResponse; none
// when it names none of them.
std::optional<std::string> interfaceProductDetails(
    const QList<QJsonObject>& fixtures,
    const Dodoze::Cartography::Services::Interface::Proto::Shop::ProductDetailsRequest& request) {
  QStringList asked;
  for (const std::string& part : request.productpartnumbers()) asked << QString::fromStdString(part);
  QJsonArray products;
  for (const QJsonObject& fixture : fixtures)
    for (const QJsonValue& value : fixture.value(QLatin1String("ProductDetails")).toArray()) products.append(value);
  std::string out;
  bool any = false;
  for (const QJsonValue& value : std::as_const(products)) {
    const QJsonObject product = value.toObject();
    if (!asked.contains(product.value(QLatin1String("PartNumber")).toString())) continue;
    std::string entry;
    appendText(entry, 1, product.value(QLatin1String("Name")).toString());
    appendText(entry, 2, product.value(QLatin1String("PartNumber")).toString());
    appendText(entry, 3, product.value(QLatin1String("ImageUrl")).toString());
    appendText(entry, 4, product.value(QLatin1String("Description")).toString());
    const QJsonValue type = product.value(QLatin1String("ProductType"));
    if (type.isDouble()) {
      appendVarint(entry, 5 << 3);
      appendVarint(entry, quint64(type.toInt()));
    }
    appendVarint(out, 1 << 3 | 2);
    appendVarint(out, entry.size());
    out += entry;
    any = true;
  }
  if (!any) return std::nullopt;
  return out;
}

void answerCountries(httplib::Response& res, const std::string& unitId) {
  using namespace Dodoze::Cartography::Services::Interface::Proto::Shop;
  WhiteLabelCheckoutCountriesResponse response;
  if (unitId != "8") {
    auto* norway = response.add_countries();
    norway->set_name("Norway");
    norway->set_locale("nb_NO");
    norway->set_storeurl("https://shop.example/no");
    auto* germany = response.add_countries();
    germany->set_name("Germany");
    germany->set_locale("de_DE");
  }
  if (unitId == "7") response.add_countries()->set_name("Atlantis");
  res.set_content(response.SerializeAsString(), "application/octet-stream");
}

const RouteRegistration kShop([](SimulatorServer& server) {
  SimulatorServer* s = &server;
  auto& http = server.http();
  http.Get(R"(/Lorvan/ProtobufApi/shop/orders/(.+)/([^/]+))", [s](const httplib::Request& req, httplib::Response& res) {
    const bool accepted = acceptsJson(req) && req.get_header_value("Content-Type") == "application/json";
    if (accepted) {
      if (const auto status = checkoutOrderStatus(req.matches[1].str())) {
        QJsonObject order = s->fixtureJson("shop/order.json").object();
        order.insert(QStringLiteral("OrderStatus"), QString::fromStdString(*status));
        res.set_content(QJsonDocument(order).toJson(QJsonDocument::Compact).toStdString(), "application/json");
        return;
      }
    }
    answerFixture(*s, res, accepted,
                  req.matches[1].str().rfind("WEB", 0) == 0 ? "shop/web-order.json" : "shop/order.json");
  });
  // Paths are matched decoded: a code holding an encoded "/" still names one voucher.
  http.Get(R"(/api/vouchers/(.+))", [s](const httplib::Request& req, httplib::Response& res) {
    const std::string code = req.matches[1].str();
    const bool plain = !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    const std::string own = "shop/vouchers/" + code + ".json";
    if (!acceptsJson(req)) return answerFixture(*s, res, false, "shop/voucher.json");
    // The products' picture paths are made addresses of this server.
    QJsonObject voucher =
        s->fixtureJson(plain && !s->fixtureFile(own).empty() ? own.c_str() : "shop/voucher.json").object();
    const QString site = QStringLiteral("http://") + QString::fromStdString(req.get_header_value("Host"));
    QJsonArray products = voucher.value(QLatin1String("products")).toArray();
    for (QJsonValueRef product : products) {
      QJsonObject object = product.toObject();
      for (const char* key : {"graphicUrl", "coverageUrl"}) {
        const QString picture = object.value(QLatin1String(key)).toString();
        if (picture.startsWith(QLatin1Char('/'))) object.insert(QLatin1String(key), site + picture);
      }
      product = object;
    }
    if (voucher.contains(QLatin1String("products"))) voucher.insert(QStringLiteral("products"), products);
    res.set_content(QJsonDocument(voucher).toJson(QJsonDocument::Compact).toStdString(), "application/json");
  });
  http.Get("/Lorvan/ProtobufApi/shop/countries", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("includeStoreInfo") != "false") {
      res.status = 400;
      return;
    }
    answerCountries(res, req.get_param_value("unitId"));
  });
  http.Post(R"(/Lorvan/ProtobufApi/shop/countries/unit/(\d+)/partNumbers)",
            [](const httplib::Request& req, httplib::Response& res) {
              if (!hasJsonKeys(req, {QStringLiteral("ApplicationName"), QStringLiteral("ClientInfo"),
                                     QStringLiteral("CurrentVersion"), QStringLiteral("partNumbers")})) {
                res.status = 400;
                return;
              }
              answerCountries(res, req.matches[1].str());
            });
  http.Post("/Lorvan/ProtobufApi/ShopService/OptOutOfPartnerAccount",
            [](const httplib::Request& req, httplib::Response& res) {
              Dodoze::Cartography::Services::Interface::Proto::Customer::OptOutOfPartnerAccountRequest request;
              const bool parsed = request.ParseFromArray(req.body.data(), int(req.body.size()));
              res.status = req.get_header_value("Content-Type") == "application/octet-stream" && parsed &&
                                   !request.customerguid().empty()
                               ? 200
                               : 400;
            });
  http.Post("/Lorvan/ProtobufApi/ShopService/GetCustomerPartnerStatus",
            [](const httplib::Request& req, httplib::Response& res) {
              using namespace Dodoze::Cartography::Services::Interface::Proto::Shop;
              PartnerStatusRequest request;
              if (req.get_header_value("Content-Type") != "application/octet-stream" ||
                  !request.ParseFromArray(req.body.data(), int(req.body.size()))) {
                res.status = 400;
                return;
              }
              PartnerStatusResponse response;
              if (request.customerguid() == "expired-guid") response.set_partnerstatus("EXPIRED");
              res.set_content(response.SerializeAsString(), "application/octet-stream");
            });
  http.Post(
      "/Lorvan/ProtobufApi/ShopService/GetProductDetails", [s](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Content-Type") == "application/octet-stream") {
          Dodoze::Cartography::Services::Interface::Proto::Shop::ProductDetailsRequest request;
          if (!request.ParseFromArray(req.body.data(), int(req.body.size()))) {
            res.status = 400;
            return;
          }
          const auto answer = interfaceProductDetails(
              {s->fixtureJson("shop/product-details.json").object(), s->fixtureJson("shop/map-products.json").object()},
              request);
          if (!answer) {
            res.status = 404;
            return;
          }
          res.set_content(*answer, "application/octet-stream");
          return;
        }
        answerFixture(*s, res,
                      acceptsJson(req) &&
                          hasJsonKeys(req, {QStringLiteral("ProductPartNumbers"), QStringLiteral("CustomerInfo")}),
                      "shop/product-details.json");
      });
  http.Post("/Lorvan/ProtobufApi/ShopService/GetProductPrice", [](const httplib::Request& req, httplib::Response& res) {
    using namespace Dodoze::Cartography::Services::Interface::Proto::Shop;
    ProductPriceRequest request;
    if (req.get_header_value("Content-Type") != "application/octet-stream" ||
        !request.ParseFromArray(req.body.data(), int(req.body.size())) || request.cartlines_size() != 1) {
      res.status = 400;
      return;
    }
    const std::string part = request.cartlines(0).productpartnumber();
    if (part == "010-FAIL") {
      res.status = 500;
      return;
    }
    ProductPriceResponse response;
    if (part != "010-NONE") {
      auto* line = response.add_cartlines();
      line->set_productpartnumber(part == "010-OTHER" ? "010-ELSE" : part);
      line->set_quantity(1);
      line->mutable_listprice()->set_price(49.99);
      line->mutable_listprice()->set_formattedprice("49,99 €");
      line->mutable_promotedprice()->set_price(39.99);
      line->mutable_promotedprice()->set_formattedprice("39,99 €");
      line->set_storecode("EU");
      line->set_storeurl("https://shop.example/eu");
    }
    res.set_content(response.SerializeAsString(), "application/octet-stream");
  });
  http.Get(R"(/lorvan/protobufapi/products/([^/]+)/units/(\d+)/([^/]+)/([^/]*))",
           [s](const httplib::Request& req, httplib::Response& res) {
             answerFixture(*s, res, acceptsJson(req), "shop/compatible-products.json");
           });
  http.Post("/Lorvan/ProtobufApi/ShopService/GetRecommendedProducts", [s](const httplib::Request& req,
                                                                          httplib::Response& res) {
    const bool unitIsText =
        QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object().value(QLatin1String("UnitId")).isString();
    if (!acceptsJson(req) || !unitIsText || !hasJsonKeys(req, {QStringLiteral("UnitId"), QStringLiteral("Locale")})) {
      res.status = 400;
      return;
    }
    QJsonObject answer = s->fixtureJson("shop/recommended.json").object();
    const QString unit =
        QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object().value(QLatin1String("UnitId")).toString();
    QStringList held;
    const bool plainUnit =
        !unit.isEmpty() && std::all_of(unit.begin(), unit.end(), [](QChar c) { return c.isDigit(); });
    if (plainUnit)
      collectPartNumbers(s->fixtureJson("content/units/" + unit.toStdString() + "/associated.json").object(), held);
    QJsonArray products;
    const QString site = QStringLiteral("http://") + QString::fromStdString(req.get_header_value("Host"));
    for (const QJsonValue& product : answer.value(QLatin1String("Products")).toArray()) {
      QJsonObject object = product.toObject();
      if (held.contains(object.value(QLatin1String("PartNumber")).toString())) continue;
      const QString picture = object.value(QLatin1String("ImageUrl")).toString();
      if (picture.startsWith(QLatin1Char('/'))) object.insert(QStringLiteral("ImageUrl"), site + picture);
      products.append(object);
    }
    answer.insert(QStringLiteral("Products"), products);
    res.set_content(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(), "application/json");
  });
  http.Post("/Lorvan/ProtobufApi/ShopService/GetConflictingProducts",
            [s](const httplib::Request& req, httplib::Response& res) {
              answerFixture(*s, res,
                            acceptsJson(req) &&
                                hasJsonKeys(req, {QStringLiteral("CustomerInfo"), QStringLiteral("ProductPartNumber")}),
                            "shop/conflicting.json");
            });
  http.Post("/Lorvan/ProtobufApi/ShopService/GetCustomerInactiveProducts",
            [s](const httplib::Request& req, httplib::Response& res) {
              answerFixture(*s, res, acceptsJson(req) && hasJsonKeys(req, {QStringLiteral("CustomerInfo")}),
                            "shop/inactive.json");
            });
  http.Post(
      "/Lorvan/ProtobufApi/UnitService/AssociateVehicle", [](const httplib::Request& req, httplib::Response& res) {
        if (!acceptsJson(req) ||
            !hasJsonKeys(req, {QStringLiteral("ClientInfo"), QStringLiteral("BasicUnitInfo"), QStringLiteral("Vin")})) {
          res.status = 400;
          return;
        }
        res.set_content("{}", "application/json");
      });
  http.Post(R"(/api/vouchers/(.+)/unit/(\d+)/product/(.+)/customer/(.+))", [s](const httplib::Request& req,
                                                                               httplib::Response& res) {
    res.status = acceptsJson(req) && req.body.empty() ? 204 : 400;
    if (res.status != 204) return;
    const std::string own = "shop/vouchers/" + req.matches[1].str() + ".json";
    if (req.matches[1].str().find('/') != std::string::npos || s->fixtureFile(own).empty()) return;
    const QJsonObject voucher = s->fixtureJson(own).object();
    const QString type = voucher.value("type").toString();
    if (type != QLatin1String("DownloadableContent") && type != QLatin1String("TrunnelfitjrDlc")) return;
    for (const QJsonValue& value : voucher.value("products").toArray()) {
      const QJsonObject product = value.toObject();
      if (product.value("partNumber").toString().toStdString() != req.matches[3].str()) continue;
      rememberRedeemedContent(req.matches[2].str(), QJsonObject{{"Name", product.value("name")},
                                                                {"PartNumber", product.value("partNumber")},
                                                                {"Description", product.value("shortDescription")},
                                                                {"ProductType", 6}});
    }
  });
});

}  // namespace

namespace {

struct RedeemedState {
  std::mutex mutex;
  QMap<std::string, QJsonArray> products;
};

RedeemedState& redeemedState() {
  static RedeemedState s;
  return s;
}

}  // namespace

void rememberRedeemedContent(const std::string& unit, const QJsonObject& product) {
  std::lock_guard lock(redeemedState().mutex);
  redeemedState().products[unit].append(product);
}

QJsonArray redeemedContentOf(const std::string& unit) {
  std::lock_guard lock(redeemedState().mutex);
  return redeemedState().products.value(unit);
}

}  // namespace simulator

// The maker's web checkout as the checkout window sees it:
//   GET  /shared/us/wlc-client.html?config=<JSON>   the checkout widget: it reads the
//        configuration, lists its products by the names the shop sells them under
//        (shop/product-details.json and shop/map-products.json) with a price and the promotion
//        codes, defines WLC_Events, calls setupListeners() and, on its buttons, fires "success" (with a new
//        order id), "canceled", "error", "invalid" or "dpl"
//   POST /shared/us/wlc-order                        a new order id ({"orderId": "WLC-<n>"}); the
//        widget sends its products ({"products": [{"pn": ...}]}), bought once the order is
//        reported complete (the content routes then show a bought subscription as active)
//   GET  /order-details.ep, /group-membership.ep, /account   plain pages of the store
//   POST /_sim/checkout/next-order   {"pendingPolls": n, "status": "complete"|"canceled"|
//        "pending"}: how the next placed order answers the order route (default: pending once,
//        then complete)
// The shop's order route answers a placed order's status from here (CheckoutOrders.h).

#include "CheckoutOrders.h"
#include "SimulatorServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <mutex>

namespace simulator {
namespace {

struct OrderScript {
  int pendingPolls = 1;
  std::string finalStatus = "Complete";
};

struct Order {
  OrderScript script;
  int polls = 0;
  QStringList partNumbers;
  bool complete = false;
};

struct CheckoutState {
  std::mutex mutex;
  int counter = 1000;
  OrderScript next;
  QMap<std::string, Order> orders;
};

CheckoutState& checkoutState() {
  static CheckoutState s;
  return s;
}

std::string statusName(const QString& text) {
  const QString lower = text.toLower();
  if (lower == QLatin1String("canceled")) return "Canceled";
  if (lower == QLatin1String("pending")) return "Pending";
  return "Complete";
}

// The widget. Everything it shows is written with textContent: the configuration is data.
constexpr char kWidgetPage[] = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="color-scheme" content="light dark"><title>Dodoze Checkout</title><style>
body{font-family:sans-serif;background:#ebebeb;color:#222;margin:0;padding:28px;}
.card{background:#fff;max-width:560px;margin:0 auto;padding:22px 26px;border-radius:6px;box-shadow:0 1px 4px rgba(0,0,0,.2);}
h1{font-size:20px;margin:0 0 14px;}table{width:100%;border-collapse:collapse;font-size:14px;}
td{padding:8px 0;border-bottom:1px solid #ddd;}td.price{text-align:right;font-weight:bold;}
.codes{font-size:12px;color:#555;margin-top:10px;}.status{font-size:12px;color:#555;margin-top:12px;}
button{margin:16px 8px 0 0;padding:9px 16px;font-size:14px;border:0;border-radius:3px;background:#0a5eb0;color:#fff;}
button.plain{background:#ddd;color:#222;}
.sim{margin-top:18px;background:#f6f6f6;box-shadow:none;border:1px dashed #aaa;}.simhead{font-size:12px;color:#555;}
.sim button{margin-top:10px;font-size:12px;padding:6px 12px;}
@media (prefers-color-scheme:dark){body{background:#1f1f1f;color:#e8e8e8;}
.card{background:#2d2d2d;box-shadow:0 1px 4px rgba(0,0,0,.6);}td{border-bottom-color:#4a4a4a;}
.codes,.status,.simhead{color:#b0b0b0;}button.plain{background:#4a4a4a;color:#e8e8e8;}
.sim{background:#262626;border-color:#6a6a6a;}}
</style></head><body><div class="card">
<h1>Review your order</h1>
<table id="products"></table>
<div class="codes" id="codes"></div>
<div>
<button id="buy">Place Order</button><button id="cancel" class="plain">Cancel</button>
</div>
<div class="status" id="status"></div>
</div>
<div class="card sim"><div class="simhead">This shop is the simulator's. Answer as the real one can:</div>
<button id="error" class="plain">Payment declined</button><button id="invalid" class="plain">Order no longer valid</button>
<button id="dpl" class="plain">Shipping details</button>
</div><script>
var WLC_Events = (function () {
  var listeners = {};
  return {
    addListener: function (name, callback) { (listeners[name] = listeners[name] || []).push(callback); },
    fire: function (name, data) { (listeners[name] || []).forEach(function (l) { l({type: name}, data || {}); }); },
    count: function (name) { return (listeners[name] || []).length; }
  };
})();
var config = {};
try { config = JSON.parse(new URLSearchParams(location.search).get('config') || '{}'); } catch (e) { config = {}; }
var names = @PRODUCT_NAMES@;
var table = document.getElementById('products');
(config.products || []).forEach(function (p) {
  var row = table.insertRow();
  var pn = String(p.pn);
  var title = Object.prototype.hasOwnProperty.call(names, pn) ? names[pn] : pn;
  var name = row.insertCell(); name.textContent = title + ' \u00d7 ' + String(p.q);
  var price = row.insertCell(); price.className = 'price'; price.textContent = '39,99 \u20ac';
});
var codes = (config.promotionCodes || []).map(String);
document.getElementById('codes').textContent = codes.length ? 'Promotion code: ' + codes.join(', ') : 'No promotion code';
var wired = false;
function wire() {
  wired = typeof setupListeners === 'function' && setupListeners() === true;
  document.getElementById('status').textContent = wired ? 'Connected to Dodoze Ostrel' : 'Not connected';
}
wire();
document.getElementById('buy').onclick = function () {
  var order = JSON.stringify({products: (config.products || []).map(function (p) { return {pn: String(p.pn)}; })});
  fetch('/shared/us/wlc-order', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: order}).then(function (r) { return r.json(); }).then(function (o) {
    WLC_Events.fire('success', {orderId: [o.orderId]});
  });
};
document.getElementById('cancel').onclick = function () { WLC_Events.fire('canceled', {}); };
document.getElementById('error').onclick = function () { WLC_Events.fire('error', {errorCode: 'PAYMENT_DECLINED'}); };
document.getElementById('invalid').onclick = function () { WLC_Events.fire('invalid', {}); };
document.getElementById('dpl').onclick = function () { WLC_Events.fire('dpl', {}); };
</script></body></html>
)HTML";

std::string plainPage(const char* title, const char* body) {
  return std::string(
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"color-scheme\" content=\"light "
             "dark\"><title>") +
         title + "</title></head><body style=\"font-family:sans-serif;padding:32px\"><h1>" + title + "</h1><p>" + body +
         "</p></body></html>";
}

const RouteRegistration kCheckout([](SimulatorServer& server) {
  auto& http = server.http();
  SimulatorServer* s = &server;
  http.Get("/shared/us/wlc-client.html", [s](const httplib::Request&, httplib::Response& res) {
    // The order names each product as the shop sells it, by the part number the widget is given.
    QJsonObject names;
    for (const char* fixture : {"shop/product-details.json", "shop/map-products.json"})
      for (const QJsonValue& product :
           s->fixtureJson(fixture).object().value(QStringLiteral("ProductDetails")).toArray())
        names.insert(product.toObject().value(QStringLiteral("PartNumber")).toString(),
                     product.toObject().value(QStringLiteral("Name")).toString());
    const std::string table = QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact))
                                  .replace(QStringLiteral("</"), QStringLiteral("<\\/"))
                                  .toStdString();
    std::string page(kWidgetPage);
    const std::string marker = "@PRODUCT_NAMES@";
    page.replace(page.find(marker), marker.size(), table);
    res.set_content(page, "text/html; charset=utf-8");
  });
  http.Post("/shared/us/wlc-order", [](const httplib::Request& req, httplib::Response& res) {
    QStringList parts;
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    for (const QJsonValue& product : body.value(QStringLiteral("products")).toArray())
      parts << product.toObject().value(QStringLiteral("pn")).toString();
    auto& state = checkoutState();
    std::lock_guard lock(state.mutex);
    const std::string id = "WLC-" + std::to_string(++state.counter);
    state.orders.insert(id, Order{state.next, 0, parts, false});
    state.next = OrderScript{};
    res.set_content(QJsonDocument(QJsonObject{{"orderId", QString::fromStdString(id)}})
                        .toJson(QJsonDocument::Compact)
                        .toStdString(),
                    "application/json");
  });
  http.Post("/_sim/checkout/next-order", [](const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    auto& state = checkoutState();
    std::lock_guard lock(state.mutex);
    state.next.pendingPolls = body.value(QStringLiteral("pendingPolls")).toInt(1);
    state.next.finalStatus = statusName(body.value(QStringLiteral("status")).toString());
    res.status = 204;
  });
  http.Get("/order-details.ep", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(plainPage("Order details", "Your order and its receipt."), "text/html; charset=utf-8");
  });
  http.Get("/group-membership.ep", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(plainPage("Partner membership", "Renew your partner membership here."), "text/html; charset=utf-8");
  });
  http.Get("/account", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(plainPage("Your account", "Your orders and settings."), "text/html; charset=utf-8");
  });
});

}  // namespace

std::optional<std::string> checkoutOrderStatus(const std::string& orderId) {
  auto& state = checkoutState();
  std::lock_guard lock(state.mutex);
  auto it = state.orders.find(orderId);
  if (it == state.orders.end()) return std::nullopt;
  Order& order = it.value();
  const std::string status =
      order.polls++ < order.script.pendingPolls ? std::string("Pending") : order.script.finalStatus;
  if (status == "Complete") order.complete = true;
  return status;
}

bool checkoutBoughtPart(const std::string& partNumber) {
  auto& state = checkoutState();
  std::lock_guard lock(state.mutex);
  const QString part = QString::fromStdString(partNumber);
  return std::any_of(state.orders.cbegin(), state.orders.cend(),
                     [&](const Order& order) { return order.complete && order.partNumbers.contains(part); });
}

}  // namespace simulator

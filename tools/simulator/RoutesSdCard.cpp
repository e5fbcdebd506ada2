// The map SD-card registration of the map web service:
//
//   POST /api/maps/sdcard/register   {"sdCardGuid", "customerGuid"} -> 200 with an empty object
//
// The route checks "Accept" and "Content-Type" "application/json" and a JSON object with exactly
// the two keys, both non-empty strings (400 otherwise). Tests script other statuses (204, 500)
// with /_sim/script.

#include "JsonRoutes.h"

namespace simulator {
namespace {

const RouteRegistration kSdCard([](SimulatorServer& server) {
  const QStringList keys{QStringLiteral("sdCardGuid"), QStringLiteral("customerGuid")};
  server.http().Post("/api/maps/sdcard/register", [keys](const httplib::Request& req, httplib::Response& res) {
    const auto body = jsonRequestObject(req, keys);
    const bool valid = body && !body->value(keys[0]).toString().isEmpty() && !body->value(keys[1]).toString().isEmpty();
    res.status = valid ? 200 : 400;
    if (valid) res.set_content("{}", "application/json");
  });
});

}  // namespace
}  // namespace simulator

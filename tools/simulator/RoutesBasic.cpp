// Routes every simulator has: a health check and the fixture files.

#include "SimulatorServer.h"

namespace simulator {
namespace {

const RouteRegistration kBasic([](SimulatorServer& server) {
  server.http().Get("/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"status\":\"ok\"}", "application/json");
  });
  server.http().Get(R"(/files/(.+))", [&server](const httplib::Request& req, httplib::Response& res) {
    const auto file = server.fixtureFile(req.matches[1].str());
    if (file.empty()) {
      res.status = 404;
      return;
    }
    server.serveFile(req, res, file);
  });
});

}  // namespace
}  // namespace simulator

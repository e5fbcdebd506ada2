// Routes every simulator has: a health check and the fixture files.

#include "SimulatorServer.h"

#include <cctype>
#include <filesystem>

namespace simulator {
namespace {

// The type a web server gives a file of this extension: a web page must come as a page for the
// program's web views to show it, a picture as a picture.
std::string contentTypeOf(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {{".html", "text/html; charset=utf-8"},
                {".htm", "text/html; charset=utf-8"},
                {".txt", "text/plain; charset=utf-8"},
                {".json", "application/json"},
                {".xml", "application/xml"},
                {".png", "image/png"},
                {".jpg", "image/jpeg"},
                {".svg", "image/svg+xml"},
                {".wav", "audio/wav"},
                {".mp3", "audio/mpeg"}};
  for (const auto& known : kTypes)
    if (extension == known.extension) return known.type;
  return "application/octet-stream";
}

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
    server.serveFile(req, res, file, contentTypeOf(file));
  });
});

}  // namespace
}  // namespace simulator

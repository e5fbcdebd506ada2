// Licence agreements of the simulator's own: GET /eula/<name> answers an HTML agreement page
// for the names below, /eula/oversized a page larger than the user interface reads (3 MiB),
// anything else 404. /eula/unavailable-once/<name> answers 503 to its first request, as a licence
// server that is briefly away, and the page of <name> from then on (so a retry shows it). The pages read as a real
// licence does (the demo shows them): a link to the maker's site and a mail address. They also hold what the
// agreement view keeps out, a remote style sheet, a remote image and a script of their own, none of which draws.

#include "SimulatorServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace simulator {
namespace {

struct Agreement {
  const char* title;
  const char* body;
};

const std::map<std::string, Agreement>& agreements() {
  static const std::map<std::string, Agreement> pages = {
      {"software",
       {"Dodoze Software License Agreement",
        "<p>This agreement covers the software installed on your Dodoze device. You may use the "
        "software only with the device it was installed on.</p>"
        "<p>The software is provided as is; Dodoze is not liable for indirect damages.</p>"}},
      {"maps",
       {"Dodoze Map Data License Agreement",
        "<p>The map data is licensed, not sold. You may not copy, extract or resell it.</p>"
        "<p>Roads, points of interest and other map content can change; drive with care.</p>"}},
      {"vehicle-maps",
       {"Dodoze Map Data License Agreement for Vehicles",
        "<p>The map data is licensed for the head unit of the vehicle it was prepared for. You may not copy, "
        "extract or resell it.</p>"
        "<p>Follow the traffic rules and the road signs; the map's guidance does not replace them.</p>"}},
      {"content",
       {"Dodoze Content Terms", "<p>Content bought in the Dodoze store is for your own, non-commercial use.</p>"}},
      {"marine",
       {"Dodoze Marine Chart License Agreement",
        "<p>The charts of your subscription are licensed for use on your own vessel's chartplotters only.</p>"
        "<p>Charts are an aid to navigation; they do not replace official charts, a lookout or good "
        "seamanship.</p>"}},
  };
  return pages;
}

std::string page(const Agreement& agreement) {
  return std::string(
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"color-scheme\" content=\"light "
             "dark\"><title>") +
         agreement.title + "</title><link rel=\"stylesheet\" href=\"http://127.0.0.1:1/remote.css\"></head><body><h1>" +
         agreement.title + "</h1>" + agreement.body +
         "<p><img src=\"http://127.0.0.1:1/remote-logo.png\" alt=\"\"></p>"
         "<p>Read more at <a href=\"https://www.dodoze.com/legal\">dodoze.com/legal</a> or write to "
         "<a href=\"mailto:legal@dodoze.com\">legal@dodoze.com</a>.</p>"
         "<script>document.title = 'the page script ran';</script></body></html>";
}

// The names whose page was asked for once already.
struct AskedOnce {
  std::mutex mutex;
  std::set<std::string> names;
};

const RouteRegistration kAgreements([](SimulatorServer& server) {
  auto asked = std::make_shared<AskedOnce>();
  server.http().Get(R"(/eula/unavailable-once/([A-Za-z0-9_-]+))",
                    [asked](const httplib::Request& req, httplib::Response& res) {
                      const std::string name = req.matches[1].str();
                      const auto it = agreements().find(name);
                      if (it == agreements().end()) {
                        res.status = 404;
                        return;
                      }
                      {
                        std::lock_guard lock(asked->mutex);
                        if (asked->names.insert(name).second) {
                          res.status = 503;
                          res.set_content("The licence server is not available.", "text/plain; charset=utf-8");
                          return;
                        }
                      }
                      res.set_content(page(it->second), "text/html; charset=utf-8");
                    });
  server.http().Get(R"(/eula/([A-Za-z0-9_-]+))", [](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1].str();
    if (name == "oversized") {
      std::string text = "<html><body>";
      text.append(3 * 1024 * 1024, 'x');
      text += "</body></html>";
      res.set_content(text, "text/html; charset=utf-8");
      return;
    }
    const auto it = agreements().find(name);
    if (it == agreements().end()) {
      res.status = 404;
      return;
    }
    res.set_content(page(it->second), "text/html; charset=utf-8");
  });
});

}  // namespace
}  // namespace simulator

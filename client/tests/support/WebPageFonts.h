#pragma once
// Whether a web page draws its text in the program's font: a line put into the page's body is as
// wide as the same line in the program's family named outright (the engine's own default is a
// serif face, wider or narrower by many pixels).

#include "tests/support/TestEnv.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWebEnginePage>
#include <memory>
#include <optional>
#include <utility>

namespace ostrel::uitest {

// The widths of the line in the body's own font and in the program's family; none when the page
// did not answer within the waiting limit of waitUntil.
inline std::optional<std::pair<double, double>> bodyAndProgramFontWidths(QWebEnginePage* page) {
  const QString script = QStringLiteral(
                             "(function () { var out = [];"
                             " for (const family of ['', %1]) {"
                             "  var line = document.createElement('span');"
                             "  line.textContent = 'Harbour settings of the Trail Timer 0123456789';"
                             "  if (family) line.style.fontFamily = family;"
                             "  document.body.appendChild(line);"
                             "  out.push(line.getBoundingClientRect().width); line.remove(); }"
                             " return out; })()")
                             .arg(QStringLiteral("\"'%1'\"").arg(QGuiApplication::font().family()));
  const auto answer = std::make_shared<std::optional<QVariantList>>();
  page->runJavaScript(script, [answer](const QVariant& value) { *answer = value.toList(); });
  if (!ostrel::test::waitUntil([&] { return answer->has_value(); }) || (*answer)->size() != 2) return std::nullopt;
  return std::make_pair((*answer)->at(0).toDouble(), (*answer)->at(1).toDouble());
}

}  // namespace ostrel::uitest

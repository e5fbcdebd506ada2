// The web pages' module loaded as the program loads it: its pages count as part of the program
// from the start, and the module (and with it the web engine) is loaded only when the first of
// them is asked for; it then registers exactly those names, with the program's page factory.
// This test program is linked as the program is, so the build's module loads into it.

#include "client/ClientModules.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/WebPages.h"
#include "tests/support/TestEnv.h"

#include <QDialog>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace ostrel::test;

namespace {

bool mapped(const char* name) { return readFile(QStringLiteral("/proc/self/maps")).contains(name); }

QSet<QString> names(const auto& list) {
  QSet<QString> out;
  for (const char* name : list) out << QString::fromLatin1(name);
  return out;
}

TEST(WebModule, WithoutItsFileTheWebPagesAreNotPartOfTheProgram) {
  PageFactory::setStandInsAllowed(false);
  QTemporaryDir folder;
  EXPECT_FALSE(client_modules::deferWebPages(folder.filePath(QStringLiteral("libdodoze-ostrel-web.so"))));
  for (const QString& name : names(kWebWindowNames)) EXPECT_FALSE(PageFactory::isWindowAvailable(name));
  for (const QString& name : names(kWebPageNames)) EXPECT_FALSE(PageFactory::isAvailable(name));
  PageFactory::setStandInsAllowed(true);
}

TEST(WebModule, TheWebPagesLoadWithTheFirstOneAskedFor) {
  PageFactory::setStandInsAllowed(false);
  ASSERT_TRUE(client_modules::deferWebPages());
  for (const QString& name : names(kWebWindowNames)) EXPECT_TRUE(PageFactory::isWindowAvailable(name));
  for (const QString& name : names(kWebPageNames)) EXPECT_TRUE(PageFactory::isAvailable(name));
  EXPECT_TRUE(PageFactory::makers().pages.isEmpty());
  EXPECT_FALSE(mapped("libdodoze-ostrel-web"));
  EXPECT_FALSE(mapped("libQt6WebEngineCore"));

  QTemporaryDir folder;
  const QString agreement = folder.filePath(QStringLiteral("agreement.html"));
  writeFile(agreement, "<html><body><p>The agreement.</p></body></html>");
  std::unique_ptr<QWidget> page(PageFactory::createPage(
      QString::fromLatin1(kEulaPage), PageContext{},
      {{QStringLiteral("url"), QUrl::fromLocalFile(agreement)}, {QStringLiteral("isFirstEula"), true}}));
  ASSERT_NE(page, nullptr);
  EXPECT_STREQ(page->metaObject()->className(), "EulaViewController");
  EXPECT_TRUE(mapped("libdodoze-ostrel-web"));
  EXPECT_TRUE(mapped("libQt6WebEngineCore"));

  // The module registered its pages with this program's page factory, exactly the names the
  // program deferred.
  const PageFactory::Makers makers = PageFactory::makers();
  EXPECT_EQ(QSet<QString>(makers.pages.keyBegin(), makers.pages.keyEnd()), names(kWebPageNames));
  EXPECT_EQ(QSet<QString>(makers.windows.keyBegin(), makers.windows.keyEnd()), names(kWebWindowNames));
  EXPECT_TRUE(makers.deferredPages.isEmpty());
  EXPECT_TRUE(makers.deferredWindows.isEmpty());
  page.reset();
  PageFactory::setStandInsAllowed(true);
}

}  // namespace

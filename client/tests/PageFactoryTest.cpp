// The page factory's typed makers: a maker reads its arguments struct from the map, and the
// factory alone gives the stand-in (or nothing, in the program) when they cannot be read.

#include "client/UI/Shared/PageFactory.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct NamedArguments {
  QString title;
};

// A maker that needs a title and a navigation controller; it counts the pages it made.
void registerTitlePage(int& made) {
  PageFactory::registerPage<NamedArguments>(
      QStringLiteral("TitlePage"),
      [](const PageContext& context, const QVariantMap& arguments) -> std::optional<NamedArguments> {
        const QString title = arguments.value(QStringLiteral("title")).toString();
        if (title.isEmpty() || !context.navigationController) return std::nullopt;
        return NamedArguments{title};
      },
      [&made](const PageContext&, NamedArguments args) -> QWidget* {
        ++made;
        auto* page = new QWidget();
        page->setObjectName(args.title);
        return page;
      });
}

TEST(PageFactory, ATypedMakerGetsItsArgumentsOrTheStandInIsGiven) {
  const PageFactory::Makers saved = PageFactory::makers();
  PageFactory::setMakers({});
  int made = 0;
  registerTitlePage(made);
  // Any non-null pointer serves: the maker only checks that there is one.
  auto* navigation = reinterpret_cast<NavigationController*>(&made);
  const QVariantMap titled{{QStringLiteral("title"), QStringLiteral("Charts")}};

  std::unique_ptr<QWidget> page(PageFactory::createPage(QStringLiteral("TitlePage"), {navigation, nullptr}, titled));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->objectName(), QStringLiteral("Charts"));
  EXPECT_EQ(made, 1);

  struct Case {
    const char* what;
    PageContext context;
    QVariantMap arguments;
  };
  for (const Case& c : {Case{"no title", {navigation, nullptr}, {}}, Case{"no navigation", {}, titled}}) {
    SCOPED_TRACE(c.what);
    for (const bool allowed : {true, false}) {
      PageFactory::setStandInsAllowed(allowed);
      std::unique_ptr<QWidget> standIn(PageFactory::createPage(QStringLiteral("TitlePage"), c.context, c.arguments));
      auto* placeholder = dynamic_cast<PlaceholderPage*>(standIn.get());
      EXPECT_EQ(placeholder != nullptr, allowed);
      EXPECT_EQ(standIn != nullptr, allowed);
      if (placeholder) {
        EXPECT_EQ(placeholder->name(), QStringLiteral("TitlePage"));
        EXPECT_EQ(placeholder->arguments(), c.arguments);
      }
    }
  }
  EXPECT_EQ(made, 1);
  PageFactory::setStandInsAllowed(true);
  PageFactory::setMakers(saved);
}

}  // namespace

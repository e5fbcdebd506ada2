// The page factory's typed makers: a maker reads its arguments struct from the map, and the
// factory alone gives the stand-in (or nothing, in the program) when they cannot be read. And the
// doors: a page opened by its key and arguments struct reaches its maker with that struct, and
// its stand-in carries the struct's fields under their names.

#include "client/UI/Shared/PageFactory.h"

#include <QDialog>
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

// A door whose arguments have a plain field of each kind the doors use and an optional one.
struct ChartsDoor : doors::PageDoor {
  static constexpr char kName[] = "DoorChartsPage";
  struct Args {
    QStringList newPartNumbers{};
    quint32 unitId = 0;
    std::optional<bool> canUseUpdate{};

    static constexpr auto fields() {
      return std::tuple{doors::field("newPartNumbers", &Args::newPartNumbers), doors::field("unitId", &Args::unitId),
                        doors::field("canUseUpdate", &Args::canUseUpdate)};
    }
  };
};

struct NoteWindow : doors::WindowDoor {
  static constexpr char kName[] = "DoorNoteWindow";
  struct Args {
    QString note{};

    static constexpr auto fields() { return std::tuple{doors::field("note", &Args::note)}; }
  };
};

TEST(PageFactory, ADoorHandsItsMakerTheArgumentsItWasOpenedWith) {
  const PageFactory::Makers saved = PageFactory::makers();
  PageFactory::setMakers({});
  std::optional<ChartsDoor::Args> got;
  PageFactory::registerPage<ChartsDoor>([&got](const PageContext&, ChartsDoor::Args args) -> QWidget* {
    got = args;
    return new QWidget();
  });
  PageFactory::registerWindow<NoteWindow>([](QWidget* parent, NoteWindow::Args args) -> QDialog* {
    auto* window = new QDialog(parent);
    window->setObjectName(args.note);
    return window;
  });

  struct Case {
    const char* what;
    ChartsDoor::Args args;
  };
  for (const Case& c : {Case{"all given", {.newPartNumbers = {"010-1"}, .unitId = 7, .canUseUpdate = false}},
                        Case{"the optional left out", {.newPartNumbers = {"010-1", "010-2"}, .unitId = 0}},
                        Case{"nothing given", {}}}) {
    SCOPED_TRACE(c.what);
    got.reset();
    std::unique_ptr<QWidget> page(doors::open<ChartsDoor>(PageContext{}, c.args));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->newPartNumbers, c.args.newPartNumbers);
    EXPECT_EQ(got->unitId, c.args.unitId);
    EXPECT_EQ(got->canUseUpdate, c.args.canUseUpdate);
  }
  std::unique_ptr<QDialog> window(doors::open<NoteWindow>(nullptr, {.note = QStringLiteral("Hello")}));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->objectName(), QStringLiteral("Hello"));
  EXPECT_TRUE(doors::isAvailable<ChartsDoor>());
  PageFactory::setMakers(saved);
}

TEST(PageFactory, ADoorsStandInCarriesItsFieldsByNameAndLeavesEmptyOptionalsOut) {
  const PageFactory::Makers saved = PageFactory::makers();
  PageFactory::setMakers({});
  std::unique_ptr<QWidget> given(doors::open<ChartsDoor>(PageContext{}, {.unitId = 7, .canUseUpdate = true}));
  auto* placeholder = dynamic_cast<PlaceholderPage*>(given.get());
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->name(), QStringLiteral("DoorChartsPage"));
  EXPECT_EQ(placeholder->arguments().value(QStringLiteral("unitId")).toUInt(), 7u);
  EXPECT_EQ(placeholder->arguments().value(QStringLiteral("canUseUpdate")), QVariant(true));
  EXPECT_EQ(doors::argumentsOf<ChartsDoor>(placeholder->arguments()).unitId, 7u);

  std::unique_ptr<QWidget> plain(doors::open<ChartsDoor>(PageContext{}));
  placeholder = dynamic_cast<PlaceholderPage*>(plain.get());
  ASSERT_NE(placeholder, nullptr);
  EXPECT_FALSE(placeholder->arguments().contains(QStringLiteral("canUseUpdate")));
  EXPECT_TRUE(placeholder->arguments().contains(QStringLiteral("newPartNumbers")));

  // A map from elsewhere (the web module, a test) lacking a field: the field keeps its default.
  const ChartsDoor::Args read = doors::argumentsOf<ChartsDoor>({{QStringLiteral("unitId"), QStringLiteral("12")}});
  EXPECT_EQ(read.unitId, 12u);
  EXPECT_TRUE(read.newPartNumbers.isEmpty());
  EXPECT_FALSE(read.canUseUpdate);

  PageFactory::setStandInsAllowed(false);
  EXPECT_EQ(doors::open<ChartsDoor>(PageContext{}), nullptr);
  EXPECT_EQ(doors::open<NoteWindow>(nullptr), nullptr);
  EXPECT_FALSE(doors::isAvailable<ChartsDoor>());
  PageFactory::setStandInsAllowed(true);
  PageFactory::setMakers(saved);
}

}  // namespace

// Every door of the floor (client/UI/Shared/Doors) has one maker in the program: after
// registerAllPages() and the web pages' registration each door's page or window is registered,
// and no two of the registration functions register the same door. Every registry of makers (and
// the program's named images) refuses a second maker for a name and keeps the first, and
// registerAllPages() registers no name twice.

#include "AllDoors.h"
#include "client/UI/AddDevice/DDViewProvider.h"
#include "client/UI/AllPages.h"
#include "client/UI/Dashboard/DashboardPodController.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/MakerRegistry.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/tests/support/UiTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

struct DoorEntry {
  const char* type;
  QString name;
  bool window;
};

template <typename Door>
DoorEntry entryOf(const char* type) {
  return {type, doors::nameOf<Door>(), doors::Window<Door>};
}

// Every door type of the headers, as the build lists them (AllDoors.h); DoorTypesAreTheHeadersOnes
// holds the list to the headers.
QList<DoorEntry> allDoors() {
#define DOOR(type) entryOf<doors::type>(#type),
  return {OSTREL_EACH_DOOR(DOOR)};
#undef DOOR
}

// The door types the headers declare: the structs that derive, directly or through a base of the
// headers, from PageDoor or WindowDoor and name their page (kName); bases without a name are not
// doors.
QSet<QString> doorTypesOfTheHeaders() {
  const QDir folder(ostrel::test::sourceDir() + QStringLiteral("/client/UI/Shared/Doors"));
  const QRegularExpression declaration(QStringLiteral(R"(^struct (\w+) : (\w+) \{(.*)$)"));
  QHash<QString, QString> baseOf;
  QSet<QString> named;
  for (const QString& file : folder.entryList({QStringLiteral("*.h")}, QDir::Files)) {
    QFile header(folder.filePath(file));
    EXPECT_TRUE(header.open(QIODevice::ReadOnly)) << file.toStdString();
    const QStringList lines = QString::fromUtf8(header.readAll()).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const auto found = declaration.match(lines.at(i));
      if (!found.hasMatch()) continue;
      baseOf.insert(found.captured(1), found.captured(2));
      // The body runs to the struct's closing line (none for "{};").
      if (found.captured(3).startsWith(QLatin1Char('}'))) continue;
      for (qsizetype j = i + 1; j < lines.size() && !lines.at(j).startsWith(QStringLiteral("};")); ++j)
        if (lines.at(j).contains(QStringLiteral("kName"))) named.insert(found.captured(1));
    }
  }
  QSet<QString> types;
  for (const QString& type : named) {
    QString base = baseOf.value(type);
    while (baseOf.contains(base)) base = baseOf.value(base);
    if (base == QStringLiteral("PageDoor") || base == QStringLiteral("WindowDoor")) types.insert(type);
  }
  return types;
}

// Each test starts from no makers (the makers before it come back when it ends); the refusals of
// second makers are recorded rather than stopping the program.
class PageRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ostrel::uitest::clearMakers();
    previousHandler = maker_registry::setRefusalHandler([this](const char* registry, const QString& name) {
      refused << QString::fromLatin1(registry) + QLatin1Char(' ') + name;
    });
  }
  void TearDown() override { maker_registry::setRefusalHandler(std::move(previousHandler)); }

  maker_registry::RefusalHandler previousHandler;
  QStringList refused;
};

QList<PageRegistration> everyRegistration() {
  QList<PageRegistration> registrations(allPageRegistrations().begin(), allPageRegistrations().end());
#ifdef OSTREL_HAS_WEB
  registrations.append(QList<PageRegistration>(allWebPageRegistrations().begin(), allWebPageRegistrations().end()));
#endif
  return registrations;
}

}  // namespace

TEST(DoorTypes, AreTheHeadersOnes) {
  QSet<QString> listed;
  for (const DoorEntry& door : allDoors()) listed.insert(QString::fromLatin1(door.type));
  const QSet<QString> declared = doorTypesOfTheHeaders();
  EXPECT_GT(declared.size(), 50) << "the headers' doors were not found";
  for (const QString& type : declared - listed)
    ADD_FAILURE() << "the door " << type.toStdString() << " is missing from the built list (AllDoors.h)";
  for (const QString& type : listed - declared)
    ADD_FAILURE() << "the door " << type.toStdString() << " is no longer in the headers";
}

TEST(DoorTypes, NameDifferentPages) {
  QHash<QString, QString> typeOf;
  for (const DoorEntry& door : allDoors()) {
    const QString key = (door.window ? QStringLiteral("window ") : QStringLiteral("page ")) + door.name;
    EXPECT_FALSE(typeOf.contains(key)) << door.type << " and " << typeOf.value(key).toStdString() << " open "
                                       << key.toStdString();
    typeOf.insert(key, QString::fromLatin1(door.type));
  }
}

TEST_F(PageRegistrationTest, EveryDoorHasAMakerAfterRegisterAllPages) {
  registerAllPages();
#ifdef OSTREL_HAS_WEB
  registerAllWebPages();
#endif
  for (const DoorEntry& door : allDoors()) {
    SCOPED_TRACE(door.type);
    const bool made = door.window ? PageFactory::hasWindow(door.name) : PageFactory::hasPage(door.name);
    EXPECT_TRUE(made) << door.name.toStdString() << " has no maker";
  }
}

TEST_F(PageRegistrationTest, NoTwoRegistrationsRegisterTheSameDoor) {
  QHash<QString, QString> registeredBy;
  for (const PageRegistration& registration : everyRegistration()) {
    ostrel::uitest::clearMakers();
    registration.registerPages();
    const PageFactory::Makers made = PageFactory::makers();
    QStringList keys;
    for (auto it = made.pages.keyBegin(); it != made.pages.keyEnd(); ++it) keys << QStringLiteral("page ") + *it;
    for (auto it = made.windows.keyBegin(); it != made.windows.keyEnd(); ++it) keys << QStringLiteral("window ") + *it;
    for (const QString& key : keys) {
      EXPECT_FALSE(registeredBy.contains(key)) << key.toStdString() << " is registered by " << registration.name
                                               << " and by " << registeredBy.value(key).toStdString();
      registeredBy.insert(key, QString::fromLatin1(registration.name));
    }
  }
  EXPECT_GT(registeredBy.size(), 50);
}

// Each registry of makers with a maker registered for a name and a second one after it: the
// second is refused, named by its registry, and the first stays. `registerMaker(n)` registers the
// maker that records `n` when it makes; `kept()` says which of them the registry makes from now.
TEST_F(PageRegistrationTest, ASecondMakerForANameIsRefusedAndTheFirstStays) {
  const QString name = QStringLiteral("RegisteredTwice");
  static int made = 0;
  struct Case {
    const char* registry;
    std::function<void(int)> registerMaker;
    std::function<int()> kept;
  };
  const auto page = [](int n) {
    return [n](const PageContext&, const QVariantMap&) -> QWidget* {
      made = n;
      return nullptr;
    };
  };
  using UtilityPodMaker = QWidget* (*)(UtilitiesViewController&, BannerBar*);
  static const UtilityPodMaker utilityPods[] = {
      [](UtilitiesViewController&, BannerBar*) -> QWidget* {
        made = 1;
        return nullptr;
      },
      [](UtilitiesViewController&, BannerBar*) -> QWidget* {
        made = 2;
        return nullptr;
      },
  };
  const Case cases[] = {
      {"page", [&](int n) { PageFactory::registerPage(name, page(n)); },
       [&] {
         PageFactory::createPage(name, {});
         return made;
       }},
      {"window",
       [&](int n) {
         PageFactory::registerWindow(name, [n](QWidget*, const QVariantMap&) -> QDialog* {
           made = n;
           return nullptr;
         });
       },
       [&] {
         PageFactory::createWindow(name, nullptr);
         return made;
       }},
      // A page of a part loaded on first use: its name counts as taken before the part registers it.
      {"page",
       [&](int n) {
         if (n == 1) {
           PageFactory::registerDeferred({name}, {}, [&, page] {
             PageFactory::registerPage(name, page(1));
             return true;
           });
         } else {
           PageFactory::registerPage(name, page(n));
         }
       },
       [&] {
         PageFactory::createPage(name, {});
         return made;
       }},
      {"dashboard pod",
       [&](int n) {
         DashboardPodFactory::registerPod(name, [n](const DashboardPodContext&) -> DashboardPodController* {
           made = n;
           return nullptr;
         });
       },
       [&] {
         const DashboardPodFactory::PodMaker maker = DashboardPodFactory::makers().value(name);
         if (maker) maker(DashboardPodContext{});
         return made;
       }},
      {"utility pod", [&](int n) { UtilitiesViewController::registerPodMaker(name, utilityPods[n - 1]); },
       [&] {
         // The function is held while its target is read: target() points into it.
         const auto kept = UtilitiesViewController::podMakers().value(name);
         const auto* maker = kept.target<UtilityPodMaker>();
         return maker == nullptr ? 0 : *maker == utilityPods[0] ? 1 : 2;
       }},
      // The search makes its providers in order: the first keeps its place (before the other name)
      // rather than the second's (after it).
      {"device search provider",
       [&](int n) {
         view_provider_registry::registerProvider(
             n == 1 ? 1000 : 1002, name,
             [](const DDViewProviderContext&, const DeviceSearchKind&) { return std::shared_ptr<DDViewProvider>{}; });
       },
       [&] {
         const QStringList names = view_provider_registry::registeredNames();
         if (names.count(name) != 1) return 0;
         return names.indexOf(name) < names.indexOf(QStringLiteral("RegisteredBetween")) ? 1 : 2;
       }},
      // The program's named images: the first painter draws the image (red, or blue for the second).
      {"image",
       [&](int n) {
         ostrel_images::registerImage(
             name, QSize(4, 4), [n](QPainter& p, const QRectF& r) { p.fillRect(r, n == 1 ? Qt::red : Qt::blue); });
       },
       [&] {
         const QColor drawn = ostrel_images::image(name).toImage().pixelColor(1, 1);
         return drawn == QColor(Qt::red) ? 1 : drawn == QColor(Qt::blue) ? 2 : 0;
       }},
  };
  view_provider_registry::registerProvider(
      1001, QStringLiteral("RegisteredBetween"),
      [](const DDViewProviderContext&, const DeviceSearchKind&) { return std::shared_ptr<DDViewProvider>{}; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registry);
    ostrel::uitest::clearMakers();
    refused.clear();
    made = 0;
    c.registerMaker(1);
    c.registerMaker(2);
    EXPECT_EQ(refused, QStringList{QString::fromLatin1(c.registry) + QStringLiteral(" RegisteredTwice")});
    EXPECT_EQ(c.kept(), 1) << "the first maker stays";
  }
  view_provider_registry::unregisterProvider(name);
  view_provider_registry::unregisterProvider(QStringLiteral("RegisteredBetween"));
}

// An empty maker takes the name's maker away: a maker for the name after it is no second one.
TEST_F(PageRegistrationTest, AMakerTakenAwayLeavesTheNameFree) {
  const QString name = QStringLiteral("RegisteredAgain");
  int made = 0;
  PageFactory::registerPage(name, [&](const PageContext&, const QVariantMap&) -> QWidget* {
    made = 1;
    return nullptr;
  });
  PageFactory::registerPage(name, nullptr);
  EXPECT_FALSE(PageFactory::hasPage(name));
  PageFactory::registerPage(name, [&](const PageContext&, const QVariantMap&) -> QWidget* {
    made = 2;
    return nullptr;
  });
  PageFactory::createPage(name, {});
  EXPECT_EQ(made, 2);
  EXPECT_EQ(refused, QStringList{});
}

TEST_F(PageRegistrationTest, RegisterAllPagesRegistersNoNameTwice) {
  registerAllPages();
#ifdef OSTREL_HAS_WEB
  registerAllWebPages();
#endif
  EXPECT_EQ(refused, QStringList{});
}

// The release program logs a refusal as an error and goes on with the first maker.
TEST_F(PageRegistrationTest, TheReleaseProgramLogsARefusalAndKeepsTheFirstMaker) {
  const QString name = QStringLiteral("RegisteredTwice");
  int made = 0;
  ostrel::test::LogCapture log("%l %v");
  maker_registry::logRefusals();
  PageFactory::registerPage(name, [&](const PageContext&, const QVariantMap&) -> QWidget* {
    made = 1;
    return nullptr;
  });
  PageFactory::registerPage(name, [&](const PageContext&, const QVariantMap&) -> QWidget* {
    made = 2;
    return nullptr;
  });
  EXPECT_EQ(log.text(),
            "error A second page maker for \"RegisteredTwice\" was refused: the first one registered stays\n");
  PageFactory::createPage(name, {});
  EXPECT_EQ(made, 1);
}

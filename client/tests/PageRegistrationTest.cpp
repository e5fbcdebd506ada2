// Every door of the floor (client/UI/Shared/Doors) has one maker in the program: after
// registerAllPages() and the web pages' registration each door's page or window is registered,
// and no two of the registration functions register the same door.

#include "AllDoors.h"
#include "client/UI/AllPages.h"
#include "client/UI/Shared/PageFactory.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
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

// Each test starts from no makers and puts the ones before it back.
class PageRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override { PageFactory::setMakers({}); }
  void TearDown() override { PageFactory::setMakers(std::move(saved)); }

  PageFactory::Makers saved = PageFactory::makers();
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
    PageFactory::setMakers({});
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

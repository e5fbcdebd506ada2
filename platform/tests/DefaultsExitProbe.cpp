// A program that stores a user default and ends at once, for the user-defaults tests: the write
// is still to be made when it returns from main.
//   defaults_exit_probe application KEY VALUE [batch]   with an application object, which goes first
//   defaults_exit_probe plain KEY VALUE [batch]         without one: the process's end waits
// With "batch" the write is held by a batch that never goes. The value goes into the domain
// "test.exit-probe".

#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::unique_ptr<QCoreApplication> app;
  if (std::strcmp(argv[1], "application") == 0) app = std::make_unique<QCoreApplication>(argc, argv);
  platform::UserDefaults::setStandardDomain(QStringLiteral("test.exit-probe"));
  if (argc > 4 && std::strcmp(argv[4], "batch") == 0)
    new platform::UserDefaults::Batch(platform::UserDefaults::standard());
  platform::UserDefaults::standard().setString(QString::fromUtf8(argv[3]), QString::fromUtf8(argv[2]));
  return 0;
}

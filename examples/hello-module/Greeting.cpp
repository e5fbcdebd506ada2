#include "examples/hello-module/Greeting.h"

#include "examples/hello-module/GreetingErrors.h"

namespace hello {

bool checkName(const QString& name, Error* error) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) {
    greetingError(kGreetingEmptyNameError, QStringLiteral("The name is empty")).assignTo(error);
    return false;
  }
  if (trimmed.size() > kMaximumNameLength) {
    greetingError(
        kGreetingNameTooLongError,
        QStringLiteral("The name has %1 characters, at most %2 fit").arg(trimmed.size()).arg(kMaximumNameLength))
        .assignTo(error);
    return false;
  }
  return true;
}

QString greeting(const QString& name, Error* error) {
  if (!checkName(name, error)) return QString();
  return QStringLiteral("Hello, %1!").arg(name.trimmed());
}

}  // namespace hello

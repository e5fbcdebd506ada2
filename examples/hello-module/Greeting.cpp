#include "examples/hello-module/Greeting.h"

#include "examples/hello-module/GreetingErrors.h"

namespace hello {

std::optional<Error> checkName(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return greetingError(kGreetingEmptyNameError, QStringLiteral("The name is empty"));
  if (trimmed.size() > kMaximumNameLength) {
    return greetingError(
        kGreetingNameTooLongError,
        QStringLiteral("The name has %1 characters, at most %2 fit").arg(trimmed.size()).arg(kMaximumNameLength));
  }
  return std::nullopt;
}

Expected<QString> greeting(const QString& name) {
  if (auto error = checkName(name)) return *error;
  return QStringLiteral("Hello, %1!").arg(name.trimmed());
}

}  // namespace hello

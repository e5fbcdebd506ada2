// A program that decides a reply's outcome while it has no file descriptor left, as the service
// does when a flood of connections took them all: the query object's first dynamic type check
// comes then (in a sanitizer build that check opens a pipe, which it cannot). Prints the outcome;
// exit code 0 when the program came through and the outcome is the one the status table gives.

#include "core/Shared/Query/ServerRequest.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// A query object of its own type, so no call before the one without descriptors checked it.
class AcceptsNotFound : public TypedServerRequestDelegate<QString> {
 public:
  std::optional<URLRequest> createRequest(Error*) override { return std::nullopt; }
  std::optional<QString> translateBody(const QByteArray& data, Error*) override { return QString::fromUtf8(data); }
  bool handleStatus(int status) override { return status == 404; }
};

}  // namespace

int main() {
  auto query = std::make_shared<AcceptsNotFound>();
  HTTPURLResponse response;
  response.statusCode = 404;
  const QByteArray body("missing");

  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 64);
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
  std::vector<int> taken;
  for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC))
    taken.push_back(fd);
  const bool exhausted = errno == EMFILE;

  const ServerRequest::Outcome outcome = ServerRequest::outcomeForResponse(*query, response, body);

  for (const int fd : taken) ::close(fd);
  const QString* text = std::any_cast<QString>(&outcome.result);
  std::printf("descriptors exhausted: %s, result: %s, error: %s\n", exhausted ? "yes" : "no",
              text ? qPrintable(*text) : "none", outcome.error ? "yes" : "no");
  return exhausted && text && *text == QStringLiteral("missing") && !outcome.error ? 0 : 1;
}

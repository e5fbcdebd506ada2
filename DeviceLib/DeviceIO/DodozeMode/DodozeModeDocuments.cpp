#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeDocuments.h"

#include "DeviceLib/DeviceErrors.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace {

std::atomic<DodozeModeDocuments*> gDocuments{nullptr};
// One load at a time: two links that need the module at once load it once.
std::mutex gLoading;

}  // namespace

void DodozeModeDocuments::registerDocuments(DodozeModeDocuments* documents) { gDocuments.store(documents); }

QString DodozeModeDocuments::modulePath() {
  return QDir::cleanPath(platform::Bundle::executableFolder() + QStringLiteral("/../lib/dodoze-ostrel/") +
                         QLatin1String(kFitnessDocumentsModuleName));
}

DodozeModeDocuments* DodozeModeDocuments::shared(qint64 code, Error* error) {
  if (DodozeModeDocuments* documents = gDocuments.load()) return documents;
  std::lock_guard lock(gLoading);
  if (DodozeModeDocuments* documents = gDocuments.load()) return documents;
  const QString path = modulePath();
  // Every symbol is bound now, so a module that does not fit the program fails here and not in
  // the middle of a transfer. It is never closed: its transfers stay registered.
  if (!::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL)) {
    const char* reason = ::dlerror();
    const QString text = QStringLiteral("The fitness documents module %1 could not be loaded: %2")
                             .arg(path, QString::fromLocal8Bit(reason ? reason : "no reason given"));
    DLOG_ERROR("{}", text);
    Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), code, text).assignTo(error);
    return nullptr;
  }
  DodozeModeDocuments* documents = gDocuments.load();
  if (!documents) {
    const QString text = QStringLiteral("The fitness documents module %1 registered no transfers").arg(path);
    DLOG_ERROR("{}", text);
    Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), code, text).assignTo(error);
    return nullptr;
  }
  DLOG_INFO("Loaded the fitness documents module {}", path);
  return documents;
}

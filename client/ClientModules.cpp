#include "client/ClientModules.h"

#include "client/UI/Shared/PageFactory.h"
#include "client/UI/WebPages.h"
#include "client/Util/SoundPlayer.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>

namespace client_modules {

namespace {
// The modules loaded so far, by file; they are never unloaded (their code runs as long as the
// program does).
struct Loaded {
  QMutex mutex;
  QHash<QString, QLibrary*> libraries;
};
Loaded& loaded() {
  static Loaded* modules = new Loaded();  // lives as long as the program
  return *modules;
}
}  // namespace

QString modulePath(const QString& programFolder, const QString& name) {
  return QDir::cleanPath(programFolder + QStringLiteral("/../libexec/dodoze-ostrel/libdodoze-ostrel-") + name +
                         QStringLiteral(".so"));
}

QString modulePath(const QString& name) { return modulePath(platform::Bundle::executableFolder(), name); }

void* loadEntry(const QString& path, const char* symbol) {
  QMutexLocker lock(&loaded().mutex);
  QLibrary*& library = loaded().libraries[path];
  if (!library) {
    library = new QLibrary(path);
    // Every symbol now: a module that does not fit the program fails here, not in the middle
    // of a page.
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
  }
  if (!library->isLoaded() && !library->load()) {
    DLOG_ERROR("ClientModules - cannot load {}: {}", path, library->errorString());
    return nullptr;
  }
  void* entry = reinterpret_cast<void*>(library->resolve(symbol));
  if (!entry) DLOG_ERROR("ClientModules - {} has no entry {}", path, symbol);
  return entry;
}

bool deferWebPages(const QString& path) {
  if (!QFileInfo(path).isFile()) {
    DLOG_INFO("ClientModules - no web pages: {} is not there", path);
    return false;
  }
  QStringList pages, windows;
  for (const char* name : kWebPageNames) pages << QString::fromLatin1(name);
  for (const char* name : kWebWindowNames) windows << QString::fromLatin1(name);
  PageFactory::registerDeferred(pages, windows, [path] {
    auto* registerPages = reinterpret_cast<void (*)()>(loadEntry(path, kWebPagesEntry));
    if (!registerPages) return false;
    registerPages();
    return true;
  });
  return true;
}

void useSoundModule(const QString& path) {
  SoundPlayer::setMaker([path]() -> SoundPlayer* {
    auto* makePlayer = reinterpret_cast<SoundPlayer* (*)()>(loadEntry(path, kSoundEntry));
    return makePlayer ? makePlayer() : nullptr;
  });
}

}  // namespace client_modules

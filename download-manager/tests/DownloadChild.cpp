// A program that downloads files with the shared download manager until it is killed, for the
// restart test: download_child <folder> (<url> <relative path> <md5>)...
// Prints "P <index> <bytes>" after every chunk and "E <index> <ok|failed>" at each end.
// Files already in place with their MD5 are skipped.

#include "TestFile.h"
#include "download-manager/DownloadManager/DownloadManager.h"
#include "download-manager/DownloadManager/Util/FileMD5.h"

#include <QCoreApplication>
#include <QStringList>
#include <atomic>
#include <cstdio>

namespace {

class Printer : public DownloadManagerDelegate {
 public:
  QHash<const FileInfo*, int> index;
  std::atomic<int> left{0};
  void downloadProgress(const QString&, const FileInfoPtr& info, quint64 bytes) override {
    std::printf("P %d %llu\n", index.value(info.get()), static_cast<unsigned long long>(bytes));
    std::fflush(stdout);
  }
  void downloadEnded(const QString&, const FileInfoPtr& info) override { end(info, "ok"); }
  void download(const QString&, const FileInfoPtr& info, const Error&) override { end(info, "failed"); }
  void downloadCancelled(const QString&, const FileInfoPtr& info) override { end(info, "failed"); }

 private:
  void end(const FileInfoPtr& info, const char* how) {
    std::printf("E %d %s\n", index.value(info.get()), how);
    std::fflush(stdout);
    if (--left == 0)
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() < 4 || (args.size() - 1) % 3 != 0) {
    std::fprintf(stderr, "usage: download_child <folder> (<url> <relative path> <md5>)...\n");
    return 2;
  }
  const QString folder = args[0];
  auto printer = std::make_shared<Printer>();
  QList<FileInfoPtr> files;
  for (int i = 1; i + 2 < args.size(); i += 3) {
    auto file = std::make_shared<dltest::TestFile>(QUrl(args[i]), args[i + 1], args[i + 2], 0);
    printer->index.insert(file.get(), int(files.size()));
    files.append(file);
  }
  auto manager = DownloadManager::sharedInstance();
  manager->addDownloadEventDelegate(printer);
  for (const auto& file : files) {
    if (md5ForFileAtPath(folder + QLatin1Char('/') + file->relativePath()) == file->md5()) continue;
    ++printer->left;
    manager->addDownload(file, folder, {}, true, true);
  }
  if (printer->left == 0) return 0;
  return app.exec();
}

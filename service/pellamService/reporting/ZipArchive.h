#pragma once
// Writing zip archives (minizip, deflate at the default level) on files this program opened
// itself: a fresh temporary file made from a template, or a new file made exclusively. The
// archive writes through the descriptor it was given, so nothing can swap the file between
// its creation and the writing.

#include "platform/Error.h"
#include "platform/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

// A file created by this program and still open.
struct OpenedFile {
  int fd = -1;
  QString path;
};

// Makes a unique file in the temporary folder from `nameTemplate` (ending in "XXXXXX"),
// readable only by the user.
Expected<OpenedFile> createTemporaryFile(const QString& nameTemplate);
// Creates a new file at `path`; fails when anything exists there (a link is not followed).
Expected<OpenedFile> createFileExclusively(const QString& path);

class ZipWriter;

// An archive on a new temporary file made from `nameTemplate`. When that fails, logs a warning
// with `createFailure` and the template's path, or with `openFailure` and the file's path
// (both fmt texts with one "{}"), removes what it made and gives nothing.
std::unique_ptr<ZipWriter> openTemporaryArchive(const QString& nameTemplate, const char* createFailure,
                                                const char* openFailure);

class ZipWriter {
 public:
  // Takes the descriptor; the error (and the descriptor closed) when no archive could be begun.
  static Expected<std::unique_ptr<ZipWriter>> open(OpenedFile file);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  const QString& path() const { return mPath; }
  // Adds a file under `entryName`, with its modification time.
  std::optional<Error> addFile(const QString& filePath, const QString& entryName);
  // Adds bytes under `entryName` with the given time.
  std::optional<Error> addData(const QByteArray& data, const QString& entryName, const QDateTime& time);
  // Writes the central directory and closes the file.
  std::optional<Error> close();

 private:
  ZipWriter(void* zip, void* stream, QString path) : mZip(zip), mStream(stream), mPath(std::move(path)) {}
  void* mZip;
  void* mStream;
  QString mPath;
};

#include "core/util/DodozeLogs.h"

#include "UtilLib/SafeMethods.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <mutex>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <typeinfo>
#include <unistd.h>

namespace {

const QString kNameDateFormat = QStringLiteral("yyyy-MM-dd HH.mm.ss");

std::mutex gSinkMutex;
std::weak_ptr<VastelFileSink> gCurrentSink;

unsigned flagForLevel(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::critical:
    case spdlog::level::err: return 1;
    case spdlog::level::warn: return 2;
    case spdlog::level::info: return 4;
    case spdlog::level::debug: return 8;
    default: return 16;
  }
}

}  // namespace

// ---- DodozeLogs ----

void DodozeLogs::initLogLevel() {
  const QVariant value = platform::UserDefaults::standard().objectForKey(QStringLiteral("logLevel"));
  if (!value.isValid()) return;
  bool ok = false;
  qint64 mask = value.toLongLong(&ok);
  if (!ok && value.typeId() == QMetaType::QString) mask = value.toString().trimmed().toLongLong(&ok);
  if (!ok && value.typeId() == QMetaType::Bool) mask = value.toBool() ? 1 : 0;
  dlog::setMask(unsigned(mask));
}

QString DodozeLogs::logsDirectory() {
  static QString path;
  static std::once_flag once;
  std::call_once(once, [] {
    path = NonVol::logsPath();
    safelyCreateDirectoryAtPath(path, true);
  });
  return path;
}

bool DodozeLogs::isLogFile(const QString& fileName, const QString& prefix) {
  if (!fileName.startsWith(prefix)) return false;
  const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
  if (dot < 0 || fileName.mid(dot + 1) != QLatin1String("txt")) return false;
  const QFileInfo info(logsDirectory() + QLatin1Char('/') + fileName);
  return info.exists() && !info.isDir();
}

QStringList DodozeLogs::unsortedLogsWithPrefix(const QString& prefix) {
  QStringList out;
  const QString dir = logsDirectory();
  const QStringList names =
      QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QString& name : names) {
    if (isLogFile(name, prefix)) out << dir + QLatin1Char('/') + name;
  }
  return out;
}

QStringList DodozeLogs::sortedLogsWithPrefix(const QString& prefix) {
  QStringList paths = unsortedLogsWithPrefix(prefix);
  std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) { return a > b; });
  return paths;
}

bool DodozeLogs::setUpLogging(const QString& prefix, bool consoleFirst, bool clientFormatter) {
  initLogLevel();
  auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  std::vector<spdlog::sink_ptr> sinks;
  const QString dir = logsDirectory();
  const bool usable = directoryExistsAtPath(dir) && ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0;
  std::shared_ptr<VastelFileSink> fileSink;
  if (usable) {
    auto manager = std::make_shared<VastelLogFileManager>(prefix);
    manager->setMaximumNumberOfLogFiles(kMaximumNumberOfLogFiles);
    std::shared_ptr<VastelLogFormatter> formatter =
        clientFormatter ? std::make_shared<UILogFormatter>() : std::make_shared<VastelLogFormatter>();
    fileSink = std::make_shared<VastelFileSink>(manager, formatter);
    fileSink->rollLogFile();
  }
  if (consoleFirst || !fileSink) {
    sinks.push_back(console);
    if (fileSink) sinks.push_back(fileSink);
  } else {
    sinks.push_back(fileSink);
    sinks.push_back(console);
  }
  auto logger = std::make_shared<spdlog::logger>("dodoze", sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::err);
  dlog::setLogger(logger);
  {
    std::lock_guard lock(gSinkMutex);
    gCurrentSink = fileSink;
  }
  if (!usable) DLOG_WARN("The logs folder {} cannot be written; logging to standard error only", dir);
  return usable;
}

void DodozeLogs::setUpServiceLogging(const QString& shortVersion) {
  setUpLogging(QStringLiteral("Service"), true, false);
  DLOG_INFO("Dodoze Ostrel Service {} has started.", shortVersion);
}

void DodozeLogs::setUpClientLogging() { setUpLogging(QStringLiteral("Client"), false, true); }

void DodozeLogs::rollLogFile() {
  std::shared_ptr<VastelFileSink> sink;
  {
    std::lock_guard lock(gSinkMutex);
    sink = gCurrentSink.lock();
  }
  if (sink) sink->rollLogFile();
}

QString DodozeLogs::currentCallStack() {
  void* frames[128];
  const int count = backtrace(frames, 128);
  char** symbols = backtrace_symbols(frames, count);
  QString out;
  for (int i = 0; i < count; ++i) {
    out += QString::fromLocal8Bit(symbols ? symbols[i] : "?") + QLatin1Char('\n');
  }
  free(symbols);
  return out;
}

namespace {
std::function<void()> gBeforeLogging;

QString demangle(const char* name) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  QString out = QString::fromLatin1(status == 0 && demangled ? demangled : name);
  free(demangled);
  return out;
}

[[noreturn]] void terminateHandler() {
  QString name = QStringLiteral("std::terminate");
  QString reason = QStringLiteral("terminate called without an active exception");
  if (auto current = std::current_exception()) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    name = type ? demangle(type->name()) : QStringLiteral("unknown");
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      reason = QString::fromUtf8(e.what());
    } catch (...) {
      reason = QStringLiteral("unknown exception");
    }
  }
  if (gBeforeLogging) gBeforeLogging();
  DLOG_WARN("***Exception: name:{} reason:{}", name, reason);
  DLOG_ERROR("***Stack:\n{}", DodozeLogs::currentCallStack());
  std::abort();
}
}  // namespace

void DodozeLogs::installUncaughtExceptionHandler(std::function<void()> beforeLogging) {
  gBeforeLogging = std::move(beforeLogging);
  std::set_terminate(terminateHandler);
}

// ---- VastelLogFileManager ----

VastelLogFileManager::VastelLogFileManager(QString prefix) : mPrefix(std::move(prefix)) {}

QString VastelLogFileManager::fileNameFor(const QString& prefix, const QDateTime& date) {
  return QStringLiteral("%1_%2.%3").arg(prefix, date.toString(kNameDateFormat), QStringLiteral("txt"));
}

std::optional<QDateTime> VastelLogFileManager::dateFromFileName(const QString& fileName) {
  const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
  const QString base = dot < 0 ? fileName : fileName.left(dot);
  const QStringList parts = base.split(QLatin1Char('_'));
  if (parts.size() < 2) return std::nullopt;
  const QDateTime date = QDateTime::fromString(parts.at(1), kNameDateFormat);
  if (!date.isValid()) return std::nullopt;
  return date;
}

QStringList VastelLogFileManager::unsortedLogFileNames() const {
  QStringList names;
  for (const QString& path : unsortedLogFilePaths()) names << QFileInfo(path).fileName();
  return names;
}

QStringList VastelLogFileManager::sortedLogFileNames() const {
  QStringList names = unsortedLogFileNames();
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a > b; });
  return names;
}

QList<LogFileInfo> VastelLogFileManager::unsortedLogFileInfos() const {
  QList<LogFileInfo> infos;
  for (const QString& path : unsortedLogFilePaths()) {
    const QFileInfo fi(path);
    LogFileInfo info;
    info.filePath = path;
    info.fileName = fi.fileName();
    info.creationDate = dateFromFileName(info.fileName).value_or(fi.lastModified());
    info.fileSize = fi.size();
    infos << info;
  }
  return infos;
}

QList<LogFileInfo> VastelLogFileManager::sortedLogFileInfos() const {
  QList<LogFileInfo> infos = unsortedLogFileInfos();
  std::sort(infos.begin(), infos.end(),
            [](const LogFileInfo& a, const LogFileInfo& b) { return a.fileName > b.fileName; });
  return infos;
}

QString VastelLogFileManager::createNewLogFile(const QDateTime& now) {
  QDateTime whole = now;
  whole.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
  const QString path = logsDirectory() + QLatin1Char('/') + fileNameFor(mPrefix, whole);
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.close();
  deleteOldLogFiles();
  return path;
}

void VastelLogFileManager::deleteOldLogFiles() {
  if (mMaximum == 0) return;
  // Stray files of the prefix (no date after the first "_") go; of the well-named ones the
  // newest up to the maximum stay.
  QStringList kept;
  for (const QString& path : sortedLogFilePaths()) {
    if (dateFromFileName(QFileInfo(path).fileName())) {
      kept << path;
    } else {
      safelyRemoveItemAtPath(path);
    }
  }
  for (qsizetype i = qsizetype(mMaximum); i < kept.size(); ++i) safelyRemoveItemAtPath(kept.at(i));
}

// ---- VastelLogFormatter ----

QString VastelLogFormatter::gmtOffsetText(const QDateTime& date) {
  const int offset = date.offsetFromUtc();
  if (offset == 0) return QStringLiteral("GMT");
  const int minutes = std::abs(offset) / 60;
  return QStringLiteral("GMT%1%2:%3")
      .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
      .arg(minutes / 60, 2, 10, QLatin1Char('0'))
      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QChar VastelLogFormatter::levelLetter(unsigned flag) {
  switch (flag) {
    case 1: return QLatin1Char('E');
    case 2: return QLatin1Char('W');
    case 4: return QLatin1Char('I');
    default: return QLatin1Char('V');
  }
}

QString VastelLogFormatter::formatLogMessage(const LogMessage& message) const {
  const QDateTime local = message.timestamp.toLocalTime();
  const QString date = local.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) + QStringLiteral(" (") +
                       gmtOffsetText(local) + QLatin1Char(')');
  return QStringLiteral("%1 | %2 | %3 | %4")
      .arg(date, QString::number(message.threadId), QString(levelLetter(message.flag)), message.text);
}

// ---- VastelFileSink ----

VastelFileSink::VastelFileSink(std::shared_ptr<VastelLogFileManager> manager,
                               std::shared_ptr<VastelLogFormatter> formatter, qint64 rollingPeriodSeconds,
                               qint64 maximumFileSize)
    : mManager(std::move(manager)),
      mFormatter(std::move(formatter)),
      mPeriod(rollingPeriodSeconds),
      mMaxSize(maximumFileSize) {}

VastelFileSink::~VastelFileSink() { closeFile(); }

void VastelFileSink::rollLogFile() {
  std::lock_guard lock(mutex_);
  closeFile();
}

QString VastelFileSink::currentFilePath() {
  std::lock_guard lock(mutex_);
  return mPath;
}

void VastelFileSink::write(const LogMessage& message) {
  std::lock_guard lock(mutex_);
  writeLocked(message);
}

void VastelFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  LogMessage m;
  m.flag = flagForLevel(msg.level);
  m.timestamp = QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(msg.time.time_since_epoch()).count());
  m.threadId = msg.thread_id;
  m.text = QString::fromUtf8(msg.payload.data(), qsizetype(msg.payload.size()));
  writeLocked(m);
}

void VastelFileSink::flush_() {
  if (mFile) std::fflush(mFile);
}

void VastelFileSink::closeFile() {
  if (mFile) std::fclose(mFile);
  mFile = nullptr;
  mPath.clear();
  mSize = 0;
}

void VastelFileSink::openFile(const QDateTime& now) {
  QString path;
  if (!mOpenedBefore) {
    // At launch the newest file is continued while it is young and small enough.
    const QList<LogFileInfo> infos = mManager->sortedLogFileInfos();
    if (!infos.isEmpty()) {
      const LogFileInfo& newest = infos.first();
      if (newest.fileSize < mMaxSize && newest.creationDate.secsTo(now) < mPeriod &&
          newest.creationDate.secsTo(now) >= 0) {
        path = newest.filePath;
        mCreated = newest.creationDate;
      }
    }
  }
  if (path.isEmpty()) {
    path = mManager->createNewLogFile(now);
    mCreated = VastelLogFileManager::dateFromFileName(QFileInfo(path).fileName()).value_or(now);
  }
  mOpenedBefore = true;
  mFile = std::fopen(QFile::encodeName(path).constData(), "ae");
  if (!mFile) return;
  mPath = path;
  mSize = QFileInfo(path).size();
}

void VastelFileSink::writeLocked(const LogMessage& message) {
  const QDateTime now = message.timestamp.isValid() ? message.timestamp : QDateTime::currentDateTime();
  if (mFile && mCreated.secsTo(now) >= mPeriod) closeFile();
  if (!mFile) openFile(now);
  if (!mFile) return;
  QByteArray line = mFormatter->formatLogMessage(message).toUtf8();
  if (!line.endsWith('\n')) line.append('\n');
  std::fwrite(line.constData(), 1, size_t(line.size()), mFile);
  mSize += line.size();
  std::fflush(mFile);  // the other program reads these files while we run
  if (mSize >= mMaxSize) closeFile();
}

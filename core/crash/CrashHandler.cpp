#include "core/crash/CrashHandler.h"

#include "UtilLib/StringAdditions.h"
#include "core/util/DodozeLogs.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <atomic>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kMaxFrames = 128;
constexpr size_t kPathSize = 4096;
constexpr size_t kTextSize = 2048;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

// Prepared at install; read by the crash paths.
char gDirectory[kPathSize];
char gProcessName[256];
char gHostName[256];
char gHeader[kTextSize];  // identity lines, written as they are
char gReporterPath[kPathSize];
char* gReporterArgv[2];
const void* gProgramBase = nullptr;
long gUtcOffsetSeconds = 0;
const char* const volatile* gApplicationInformation = nullptr;
std::atomic<bool> gCrashFileWritten{false};
std::atomic<bool> gHandlingSignal{false};

// --- async-signal-safe text output

// Bounded string building into a fixed buffer.
struct Builder {
  char* buf;
  size_t size;
  size_t len = 0;
  void text(const char* s) {
    while (*s && len + 1 < size) buf[len++] = *s++;
    buf[len] = '\0';
  }
  void character(char c) {
    const char one[2] = {c, 0};
    text(one);
  }
  // Decimal, zero-padded to `width` digits.
  void number(unsigned long long v, int width = 0) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = char('0' + v % 10);
      v /= 10;
    } while (v > 0 && n < 24);
    for (int i = n; i < width; ++i) character('0');
    while (n > 0) character(digits[--n]);
  }
  // "0x" and every hex digit of the address.
  void hex(uintptr_t v) {
    text("0x");
    for (int i = int(2 * sizeof(uintptr_t)) - 1; i >= 0; --i) character("0123456789abcdef"[(v >> (4 * i)) & 0xf]);
  }
};

// Writing to the crash file.
struct Out {
  int fd;
  void text(const char* s) const {
    size_t left = std::strlen(s);
    while (left > 0) {
      const ssize_t n = ::write(fd, s, left);
      if (n <= 0) return;
      s += n;
      left -= size_t(n);
    }
  }
  void number(unsigned long long v, int width = 0) const {
    char buf[48];
    Builder b{buf, sizeof(buf)};
    b.number(v, width);
    text(buf);
  }
  void hex(uintptr_t v) const {
    char buf[24];
    Builder b{buf, sizeof(buf)};
    b.hex(v);
    text(buf);
  }
};

struct CivilTime {
  long long year;
  unsigned month, day, hour, minute, second;
};

// Local time from the offset known at install (no time-zone database in a signal handler).
CivilTime civilTime(time_t t) {
  long long secs = (long long)t + gUtcOffsetSeconds;
  long long days = secs / 86400;
  long long rem = secs % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  // Days to civil date (proleptic Gregorian), after H. Hinnant's algorithm.
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = unsigned(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {
      (long long)yoe + era * 400 + (m <= 2), m, d, unsigned(rem / 3600), unsigned(rem % 3600 / 60), unsigned(rem % 60)};
}

// "yyyy-MM-dd<between>HH<clock>mm<clock>ss" into a Builder or an Out.
template <typename Sink>
void putCivilTime(Sink& sink, const CivilTime& when, const char* between, const char* clock) {
  sink.number((unsigned long long)when.year, 4);
  sink.text("-");
  sink.number(when.month, 2);
  sink.text("-");
  sink.number(when.day, 2);
  sink.text(between);
  sink.number(when.hour, 2);
  sink.text(clock);
  sink.number(when.minute, 2);
  sink.text(clock);
  sink.number(when.second, 2);
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
  }
}

int openCrashFile(const CivilTime& when) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    char path[kPathSize];
    Builder b{path, sizeof(path)};
    b.text(gDirectory);
    b.text("/");
    b.text(gProcessName);
    b.text("_");
    putCivilTime(b, when, "-", "");
    b.text("_");
    b.text(gHostName);
    if (attempt > 0) {
      b.text("-");
      b.number((unsigned long long)attempt, 1);
    }
    b.text(".crash");
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The program exports only what its modules use, so the dynamic loader cannot name most of its
// functions: they are looked up in the symbol table of the program's file, read with plain reads
// (no allocation, nothing loaded). Fills `name` and the function's start address; false when
// the file has no symbol table or no function holds the address.
bool nameInProgramFile(uintptr_t lookup, char* name, size_t nameSize, uintptr_t* start) {
  const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto readAt = [fd](void* to, size_t size, off_t at) { return ::pread(fd, to, size, at) == ssize_t(size); };
  bool found = false;
  Elf64_Ehdr header{};
  Elf64_Shdr symbols{}, strings{};
  bool haveSymbols = false;
  if (readAt(&header, sizeof header, 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
      header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_shentsize == sizeof(Elf64_Shdr)) {
    for (unsigned i = 0; i < header.e_shnum && !haveSymbols; ++i) {
      Elf64_Shdr section{};
      if (!readAt(&section, sizeof section, off_t(header.e_shoff + i * sizeof section))) break;
      haveSymbols = section.sh_type == SHT_SYMTAB && section.sh_entsize == sizeof(Elf64_Sym) &&
                    readAt(&strings, sizeof strings, off_t(header.e_shoff + section.sh_link * sizeof strings));
      if (haveSymbols) symbols = section;
    }
  }
  // A position-independent program's symbols are offsets from where it is loaded.
  const uintptr_t value = lookup - (header.e_type == ET_DYN ? uintptr_t(gProgramBase) : 0);
  Elf64_Sym batch[64];
  const size_t count = haveSymbols ? symbols.sh_size / sizeof(Elf64_Sym) : 0;
  for (size_t first = 0; first < count && !found; first += 64) {
    const size_t n = count - first < 64 ? count - first : 64;
    if (!readAt(batch, n * sizeof(Elf64_Sym), off_t(symbols.sh_offset + first * sizeof(Elf64_Sym)))) break;
    for (size_t i = 0; i < n && !found; ++i) {
      const Elf64_Sym& symbol = batch[i];
      if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0) continue;
      if (value < symbol.st_value || value - symbol.st_value >= (symbol.st_size ? symbol.st_size : 1)) continue;
      const ssize_t got = symbol.st_name < strings.sh_size
                              ? ::pread(fd, name, nameSize - 1, off_t(strings.sh_offset + symbol.st_name))
                              : -1;
      if (got <= 0) break;
      name[got] = '\0';
      *start = lookup - (value - symbol.st_value);
      found = name[0] != '\0';
    }
  }
  ::close(fd);
  return found;
}

// A return address points after its call, which may be the first byte of the next function:
// it is looked up one byte earlier.
void writeFrame(const Out& out, int number, void* address, bool isReturnAddress) {
  Dl_info info{};
  const uintptr_t lookup = uintptr_t(address) - (isReturnAddress ? 1 : 0);
  const bool known = ::dladdr(reinterpret_cast<void*>(lookup), &info) != 0;
  const char* image = "???";
  if (known && info.dli_fbase == gProgramBase) {
    image = gProcessName;
  } else if (known && info.dli_fname && *info.dli_fname) {
    image = std::strrchr(info.dli_fname, '/') ? std::strrchr(info.dli_fname, '/') + 1 : info.dli_fname;
  }
  out.number((unsigned long long)number);
  out.text(number < 10 ? "   " : number < 100 ? "  " : " ");
  out.text(image);
  const size_t width = std::strlen(image);
  for (size_t i = width; i < 30; ++i) out.text(" ");
  out.text("   ");
  out.hex(uintptr_t(address));
  out.text(" ");
  char name[512];
  uintptr_t start = 0;
  if (known && info.dli_sname) {
    out.text(info.dli_sname);
    out.text(" + ");
    out.number((unsigned long long)(uintptr_t(address) - uintptr_t(info.dli_saddr)));
  } else if (known && info.dli_fbase == gProgramBase && nameInProgramFile(lookup, name, sizeof name, &start)) {
    out.text(name);
    out.text(" + ");
    out.number((unsigned long long)(uintptr_t(address) - start));
  } else {
    out.hex(known ? uintptr_t(info.dli_fbase) : 0);
    out.text(" + ");
    out.number((unsigned long long)(uintptr_t(address) - (known ? uintptr_t(info.dli_fbase) : 0)));
  }
  out.text("\n");
}

// Writes the crash file once; the frames from `first` on are the crashed thread's, the first of
// them the interrupted instruction itself when `firstIsExact`.
void writeCrashFile(const char* exceptionType, const char* reason, void* const* frames, int count, int first,
                    bool firstIsExact) {
  if (gCrashFileWritten.exchange(true)) return;
  const CivilTime when = civilTime(::time(nullptr));
  const int fd = openCrashFile(when);
  if (fd < 0) return;
  const Out out{fd};
  out.text("Process:               ");
  out.text(gProcessName);
  out.text(" [");
  out.number((unsigned long long)::getpid());
  out.text("]\n");
  out.text(gHeader);
  out.text("Date/Time:             ");
  putCivilTime(out, when, " ", ":");
  out.text(gUtcOffsetSeconds < 0 ? " -" : " +");
  const long offset = gUtcOffsetSeconds < 0 ? -gUtcOffsetSeconds : gUtcOffsetSeconds;
  out.number((unsigned long long)(offset / 3600), 2);
  out.number((unsigned long long)(offset % 3600 / 60), 2);
  out.text("\n\nException Type:        ");
  out.text(exceptionType);
  out.text("\nCrashed Thread:        0\n\nApplication Specific Information:\n");
  out.text(reason);
  if (gApplicationInformation && *gApplicationInformation && **gApplicationInformation) {
    out.text("\n");
    out.text(*gApplicationInformation);
  }
  out.text("\n\nThread 0 Crashed:\n");
  for (int i = first, n = 0; i < count; ++i, ++n) writeFrame(out, n, frames[i], !(firstIsExact && i == first));
  out.text("\n");
  ::fsync(fd);
  ::close(fd);
}

void startReporter() {
  if (!gReporterPath[0]) return;
  const pid_t pid = ::_Fork();
  if (pid == 0) {
    ::execve(gReporterPath, gReporterArgv, environ);
    ::_exit(127);
  }
}

uintptr_t faultingAddress(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (!uc) return 0;
#if defined(__x86_64__)
  return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return uintptr_t(uc->uc_mcontext.pc);
#else
  return 0;
#endif
}

void signalHandler(int sig, siginfo_t* info, void* context) {
  if (!gHandlingSignal.exchange(true)) {
    if (!gCrashFileWritten.load()) {
      void* frames[kMaxFrames];
      const int count = ::backtrace(frames, kMaxFrames);
      // The crashed thread's frames start at the interrupted instruction.
      int first = count > 2 ? 2 : 0;
      bool exact = false;
      const uintptr_t pc = faultingAddress(context);
      for (int i = 0; i < count && pc; ++i) {
        if (uintptr_t(frames[i]) == pc) {
          first = i;
          exact = true;
          break;
        }
      }
      char reason[256];
      Builder b{reason, sizeof(reason)};
      b.text("Crashed on signal ");
      b.number((unsigned long long)sig, 1);
      b.text(" (");
      b.text(signalName(sig));
      b.text(")");
      if (info && (sig == SIGSEGV || sig == SIGBUS)) {
        b.text(" at address ");
        b.hex(uintptr_t(info->si_addr));
      }
      writeCrashFile(signalName(sig), reason, frames, count, first, exact);
    }
    startReporter();
  }
  // The default action ends the program once this handler returns.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

QString demangled(const char* name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  QString out = QString::fromLatin1(status == 0 && text ? text : name);
  std::free(text);
  return out;
}

bool inStandardLibrary(void* returnAddress) {
  Dl_info info{};
  return ::dladdr(static_cast<char*>(returnAddress) - 1, &info) && info.dli_fname &&
         std::strstr(info.dli_fname, "libstdc++");
}

// Before the log set-up logs an uncaught exception and aborts: the crash file with the
// exception's name and reason. The reporter starts from the abort that follows.
void terminateHook() {
  QString reason = QStringLiteral("*** std::terminate called without an active exception");
  if (auto current = std::current_exception()) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    const QString name = type ? demangled(type->name()) : QStringLiteral("unknown");
    QString what = QStringLiteral("unknown exception");
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      what = QString::fromUtf8(e.what());
    } catch (...) {}
    reason = QStringLiteral("*** Terminating app due to uncaught exception '%1', reason: '%2'").arg(name, what);
  }
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  // Skip this hook and the terminate machinery: start after the standard library's frames.
  int first = 0;
  int i = 0;
  while (i < count && i < 16 && !inStandardLibrary(frames[i])) ++i;
  if (i < count && i < 16) {
    while (i < count && inStandardLibrary(frames[i])) ++i;
    first = i;
  }
  const QByteArray text = reason.left(int(kTextSize) - 1).toUtf8();
  writeCrashFile("EXC_CRASH (SIGABRT)", text.constData(), frames, count, first, false);
}

void copyInto(char* target, size_t size, const QByteArray& value) {
  const size_t n = std::min(size - 1, size_t(value.size()));
  std::memcpy(target, value.constData(), n);
  target[n] = '\0';
}

// A part of the crash file's name: no path separator, no "_" (it separates the parts), no
// control character.
QByteArray fileNamePart(const QString& text, QChar replacement, const char* fallback) {
  QString out;
  for (const QChar c : text)
    out += (c == QLatin1Char('/') || c == QLatin1Char('_') || c.unicode() < 0x20) ? replacement : c;
  out = out.trimmed();
  if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) return QByteArray(fallback);
  return out.toUtf8();
}

}  // namespace

void CrashHandler::setApplicationSpecificInformation(const char* const volatile* text) {
  gApplicationInformation = text;
}

QString CrashHandler::crashReportDirectory() {
  return stringByAppendingPath(NonVol::appSupportPath(), QStringLiteral("DiagnosticReports"));
}

QString CrashHandler::demangledSymbols(const QString& text) {
  static const QRegularExpression symbol(QStringLiteral("(?<![A-Za-z0-9_])_Z[A-Za-z0-9_.$]+"));
  QString out;
  qsizetype last = 0;
  for (auto it = symbol.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    out += QStringView(text).mid(last, match.capturedStart() - last);
    out += demangled(match.captured().toLatin1().constData());
    last = match.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out;
}

QString CrashHandler::crashFilePath(const QString& processName, const QString& directory) {
  const QString folder = directory.isEmpty() ? crashReportDirectory() : directory;
  const QString name =
      QStringLiteral("%1_%2_%3.crash")
          .arg(QString::fromUtf8(fileNamePart(processName, QLatin1Char(' '), "program")),
               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")),
               QString::fromUtf8(fileNamePart(QSysInfo::machineHostName(), QLatin1Char('-'), "computer")));
  return stringByAppendingPath(folder, name);
}

QString CrashHandler::crashReporterPath() {
  return platform::Bundle::helperProgramPath(platform::Bundle::executableFolder(), kCrashReporterProgramName);
}

void CrashHandler::install(const Options& options) {
  const QString directory =
      options.crashReportDirectory.isEmpty() ? crashReportDirectory() : options.crashReportDirectory;
  QDir().mkpath(directory);
  copyInto(gDirectory, sizeof(gDirectory), QFile::encodeName(directory));
  // The process name goes into the file name as it is; it must not name another folder.
  copyInto(gProcessName, sizeof(gProcessName), fileNamePart(options.processName, QLatin1Char(' '), "program"));
  copyInto(gHostName, sizeof(gHostName), fileNamePart(QSysInfo::machineHostName(), QLatin1Char('-'), "computer"));
  copyInto(gReporterPath, sizeof(gReporterPath), QFile::encodeName(options.reporterPath));
  gReporterArgv[0] = gReporterPath;
  gReporterArgv[1] = nullptr;

  const platform::Bundle& bundle = platform::Bundle::main();
  const QString header =
      QStringLiteral(
          "Path:                  %1\n"
          "Identifier:            %2\n"
          "Version:               %3 (%4)\n"
          "OS Version:            %5 %6\n")
          .arg(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), bundle.bundleIdentifier(),
               bundle.shortVersionString(), bundle.bundleVersion(), QSysInfo::kernelType(), QSysInfo::kernelVersion());
  copyInto(gHeader, sizeof(gHeader), header.toUtf8());

  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  gUtcOffsetSeconds = local.tm_gmtoff;

  // Warm up what the signal path uses, so nothing is loaded or allocated there.
  Dl_info self{};
  if (::dladdr(reinterpret_cast<void*>(&CrashHandler::install), &self)) gProgramBase = self.dli_fbase;
  void* frames[4];
  ::backtrace(frames, 4);

  // Room to run the handler when the stack itself overflowed.
  static char* alternateStack = new char[1 << 16];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = 1 << 16;
  ::sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = signalHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int sig : kSignals) ::sigaction(sig, &action, nullptr);

  DodozeLogs::installUncaughtExceptionHandler(terminateHook);
}

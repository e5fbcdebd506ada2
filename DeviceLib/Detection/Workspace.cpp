#include "DeviceLib/Detection/Workspace.h"

#include "DeviceLib/Detection/UdisksEject.h"
#include "platform/Log.h"
#include "platform/Modules.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/sysmacros.h>
#include <unistd.h>

QUrl VolumeInfo::url() const { return QUrl::fromLocalFile(QDir::cleanPath(path)); }

namespace {

// Mount tables escape blanks, tabs, line breaks and backslashes as octal.
QString unescapeField(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int value = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        out.append(char(value));
        i += 3;
        continue;
      }
    }
    out.append(field[i]);
  }
  return QFile::decodeName(out);
}

QByteArray escapeField(const QString& text) {
  QByteArray out;
  for (char c : QFile::encodeName(text)) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
      out.append(QByteArray("\\") + QByteArray::number(int(uchar(c)), 8).rightJustified(3, '0'));
    else out.append(c);
  }
  return out;
}

std::optional<VolumeInfo> parseLine(const QByteArray& line) {
  const QList<QByteArray> fields = line.simplified().split(' ');
  const qsizetype separator = fields.indexOf(QByteArray("-"));
  if (fields.size() < 7 || separator < 6 || separator + 2 >= fields.size()) return std::nullopt;
  VolumeInfo volume;
  volume.mountId = fields[0].toULongLong();
  const QList<QByteArray> numbers = fields[2].split(':');
  if (numbers.size() != 2) return std::nullopt;
  volume.major = numbers[0].toUInt();
  volume.minor = numbers[1].toUInt();
  volume.path = unescapeField(fields[4]);
  volume.readOnly = fields[5].split(',').contains("ro");
  volume.fsType = unescapeField(fields[separator + 1]);
  volume.source = unescapeField(fields[separator + 2]);
  if (volume.path.isEmpty()) return std::nullopt;
  return volume;
}

QString resolvedMountTablePath(const QString& given) {
  if (!given.isEmpty()) return given;
  if (!platform::UserDefaults::standardDomain().isEmpty()) {
    const QString configured = platform::UserDefaults::standard().stringForKey(kMountTablePathDefaultsKey);
    if (!configured.isEmpty()) return configured;
  }
  return kSystemMountTablePath;
}

std::mutex gSharedMutex;
std::shared_ptr<Workspace> gShared;

// The eject module (UdisksEject.h), loaded at the first eject; null (said in the log) when it is
// missing or does not fit. It is never closed.
OstrelUdisksEject udisksEjectModule() {
  static const OstrelUdisksEject entry = []() -> OstrelUdisksEject {
    const platform::ModuleEntry module = platform::loadModuleEntry(QLatin1String(kUdisksEjectModuleName),
                                                                   kUdisksEjectModuleEntry, QStringLiteral("eject"));
    if (!module.entry) {
      DLOG_ERROR("{}", module.fault);
      return nullptr;
    }
    DLOG_INFO("Loaded the eject module {}", module.path);
    return reinterpret_cast<OstrelUdisksEject>(module.entry);
  }();
  return entry;
}

bool udisksEject(const VolumeInfo& volume) {
  const OstrelUdisksEject eject = udisksEjectModule();
  if (!eject) return false;
  char note[1024];
  int noteKind = OstrelEjectNoNote;
  const bool ejected =
      eject(volume.source.toUtf8().constData(), volume.path.toUtf8().constData(), note, sizeof note, &noteKind) == 1;
  if (noteKind == OstrelEjectWarning) DLOG_WARN("{}", note);
  else if (noteKind == OstrelEjectInfo) DLOG_INFO("{}", note);
  return ejected;
}

}  // namespace

QList<VolumeInfo> parseMountTable(const QByteArray& text) {
  QList<VolumeInfo> out;
  const QList<QByteArray> lines = text.split('\n');
  // A last line without its line break may still be being written.
  const qsizetype complete = text.endsWith('\n') ? lines.size() : lines.size() - 1;
  for (qsizetype i = 0; i < complete; ++i) {
    if (auto volume = parseLine(lines[i])) out.append(*volume);
  }
  return out;
}

QByteArray mountTableLine(const QString& path, quint32 major, quint32 minor, const QString& source,
                          const QString& fsType) {
  const QByteArray src = source.isEmpty() ? QByteArray("none") : escapeField(source);
  return QByteArray("100 1 ") + QByteArray::number(major) + ':' + QByteArray::number(minor) + " / " +
         escapeField(QDir::cleanPath(path)) + " rw,relatime shared:1 - " + escapeField(fsType) + ' ' + src + " rw\n";
}

Workspace::Workspace(Options options)
    : mMountTablePath(resolvedMountTablePath(options.mountTablePath)), mUdev(std::move(options.udev)) {}

Workspace::~Workspace() { stopWatching(); }

std::shared_ptr<Workspace> Workspace::shared() {
  std::lock_guard lock(gSharedMutex);
  if (!gShared) gShared = std::make_shared<Workspace>();
  return gShared;
}

void Workspace::setShared(std::shared_ptr<Workspace> workspace) {
  std::lock_guard lock(gSharedMutex);
  gShared = std::move(workspace);
}

std::shared_ptr<UdevSource> Workspace::udev() const {
  std::call_once(mUdevMade, [this] {
    if (!mUdev) mUdev = UdevSource::configured();
  });
  return mUdev;
}

bool Workspace::usesSystemMountTable() const { return mMountTablePath.startsWith(QLatin1String("/proc/")); }

VolumeInfo Workspace::identify(VolumeInfo volume) const {
  if (const auto identity = udev()->blockDevice(volume.major, volume.minor)) {
    volume.hasUdevEntry = true;
    volume.identity = *identity;
    volume.removable = identity->removable;
  } else {
    volume.removable = !usesSystemMountTable();
  }
  return volume;
}

QList<VolumeInfo> Workspace::readTable() const {
  QFile file(mMountTablePath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return parseMountTable(file.readAll());
}

QList<VolumeInfo> Workspace::mountedVolumes() const {
  QList<VolumeInfo> out;
  for (const VolumeInfo& volume : readTable()) out.append(identify(volume));
  return out;
}

std::optional<VolumeInfo> Workspace::volumeForPath(const QString& path) const {
  const QString clean = QDir::cleanPath(path);
  const QList<VolumeInfo> volumes = readTable();
  // The last mount at a path hides the earlier ones.
  for (auto it = volumes.crbegin(); it != volumes.crend(); ++it) {
    if (QDir::cleanPath(it->path) == clean) return identify(*it);
  }
  return std::nullopt;
}

DetectedVolume Workspace::detectedVolume(const QString& path) const {
  const QString clean = QDir::cleanPath(path);
  std::optional<VolumeInfo> mount;
  bool gone = false;
  {
    std::lock_guard lock(mMountedMutex);
    if (const auto it = mMounted.constFind(clean); it != mMounted.constEnd()) {
      mount = it->volume;
      gone = it->gone;
    }
  }
  if (!mount) mount = volumeForPath(clean);
  DetectedVolume out = DetectedVolume::at(clean);
  if (!mount || !out.identity.valid()) return out;
  if (usesSystemMountTable()) {
    // The system's table names the mount and its file system's device: the folder at the path is
    // that volume only when the kernel says the same of it now.
    const quint64 device = quint64(makedev(mount->major, mount->minor));
    const std::optional<quint64> tableId = mountTableId(clean);
    if (gone || out.identity.device != device || (tableId && *tableId != mount->mountId)) {
      DLOG_WARN("The volume at {} is no longer the one mounted there when it was detected", clean);
      out.identity.left = true;
    }
  }
  if (mount->hasUdevEntry) {
    out.identity.fsUuid = mount->identity.fsUuid;
    out.identity.fsLabel = mount->identity.fsLabel;
    out.identity.usbSerial = mount->identity.usbSerial;
  }
  return out;
}

void Workspace::recordMounted(const VolumeInfo& volume) {
  if (!volume.removable) return;
  std::lock_guard lock(mMountedMutex);
  mMounted.insert(QDir::cleanPath(volume.path), MountRecord{volume, false});
}

void Workspace::forgetMounted(const VolumeInfo& volume) {
  const QString clean = QDir::cleanPath(volume.path);
  std::lock_guard lock(mMountedMutex);
  const auto it = mMounted.find(clean);
  if (it == mMounted.end() || it->gone || !(it->volume == volume)) return;
  if (!usesSystemMountTable()) {
    mMounted.erase(it);
    return;
  }
  it->gone = true;
  mGone.push_back(clean);
  while (int(mGone.size()) > kKeptGone) {
    const auto old = mMounted.constFind(mGone.front());
    if (old != mMounted.constEnd() && old->gone) mMounted.erase(old);
    mGone.pop_front();
  }
}

void Workspace::setEjectHandler(EjectHandler handler) {
  std::lock_guard lock(mMutex);
  mEjectHandler = std::move(handler);
}

bool Workspace::unmountAndEjectVolume(const QString& path) {
  const auto volume = volumeForPath(path);
  if (!volume) {
    DLOG_WARN("Cannot eject {}: it is not mounted", path);
    return false;
  }
  EjectHandler handler;
  {
    std::lock_guard lock(mMutex);
    handler = mEjectHandler;
  }
  return handler ? handler(*volume) : udisksEject(*volume);
}

void Workspace::startWatching() {
  std::lock_guard lock(mMutex);
  if (mThread.joinable()) return;
  // The watch is set up before the table is first read, so no change falls between the two.
  const QByteArray path = QFile::encodeName(mMountTablePath);
  if (usesSystemMountTable()) {
    // The kernel marks a mount-table descriptor with POLLPRI when the table changes.
    mWatchFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    mWatchEvents = POLLPRI;
  } else {
    // A table file of one's own: watch its folder, so appends and replacements are both seen.
    mWatchFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    mWatchEvents = POLLIN;
    const QByteArray folder = QFile::encodeName(QFileInfo(mMountTablePath).absolutePath());
    if (mWatchFd >= 0 &&
        ::inotify_add_watch(mWatchFd, folder.constData(),
                            IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM) < 0) {
      ::close(mWatchFd);
      mWatchFd = -1;
    }
  }
  if (mWatchFd < 0) DLOG_WARN("Cannot watch the mount table {}; looking every second", mMountTablePath);
  mKnown = readTable();
  mStop = false;
  mWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  mThread = std::thread([this] { watchLoop(); });
}

void Workspace::stopWatching() {
  std::thread thread;
  {
    std::lock_guard lock(mMutex);
    if (!mThread.joinable()) return;
    mStop = true;
    if (mThread.get_id() == std::this_thread::get_id()) {
      // Released from its own notification: the thread ends after this call returns.
      DLOG_ERROR("The workspace was released on its own watching thread");
      mThread.detach();
      return;
    }
    const quint64 one = 1;
    if (::write(mWakeFd, &one, sizeof one) < 0) DLOG_WARN("Could not wake the volume watcher");
    thread = std::move(mThread);
  }
  thread.join();
  ::close(mWakeFd);
  mWakeFd = -1;
  std::lock_guard lock(mMountedMutex);
  mMounted.clear();
  mGone.clear();
}

void Workspace::watchLoop() {
  const bool inotify = !usesSystemMountTable();
  // The volumes there at the start, as they are mounted now.
  for (const VolumeInfo& volume : std::as_const(mKnown)) recordMounted(identify(volume));
  while (!mStop) {
    pollfd fds[2] = {{mWakeFd, POLLIN, 0}, {mWatchFd, mWatchEvents, 0}};
    const int ready = ::poll(fds, mWatchFd >= 0 ? 2 : 1, mWatchFd >= 0 ? -1 : 1000);
    if (mStop) break;
    if (ready < 0 && errno != EINTR) break;
    if (mWatchFd >= 0 && inotify && (fds[1].revents & POLLIN)) {
      char buffer[4096];
      while (::read(mWatchFd, buffer, sizeof buffer) > 0) {}
    }
    if (ready == 0 || (mWatchFd >= 0 && fds[1].revents)) checkForChanges();
  }
  if (mWatchFd >= 0) ::close(mWatchFd);
  mWatchFd = -1;
}

void Workspace::checkForChanges() {
  const QList<VolumeInfo> current = readTable();
  QList<VolumeInfo> gone;
  for (const VolumeInfo& known : std::as_const(mKnown)) {
    if (!current.contains(known)) gone.append(known);
  }
  QList<VolumeInfo> added;
  for (const VolumeInfo& volume : current) {
    if (!mKnown.contains(volume)) added.append(volume);
  }
  mKnown = current;
  for (const VolumeInfo& volume : gone) {
    forgetMounted(volume);
    mCenter.post(kVolumeDidUnmount, {}, {{kVolumeURLKey, volume.url()}, {kVolumeInfoKey, QVariant::fromValue(volume)}});
  }
  for (const VolumeInfo& volume : added) {
    const VolumeInfo identified = identify(volume);
    recordMounted(identified);
    mCenter.post(kVolumeDidMount, {},
                 {{kVolumeURLKey, identified.url()}, {kVolumeInfoKey, QVariant::fromValue(identified)}});
  }
}

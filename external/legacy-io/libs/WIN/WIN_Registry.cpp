#include "WIN/WIN_Registry.h"

#include "WIN/WIN_File.h"
#include "WIN/WIN_Resource.h"

#include <cstring>

namespace win {

RegDictionary_t DeepCopy(const RegDictionary_t& tree) {
  RegDictionary_t copy;
  for (const auto& [name, entry] : tree) {
    if (const auto* key = std::get_if<std::shared_ptr<RegDictionary_t>>(&entry.value))
      copy[name].value = std::make_shared<RegDictionary_t>(*key ? DeepCopy(**key) : RegDictionary_t());
    else copy[name] = entry;
  }
  return copy;
}

MacRegistryStore_t::MacRegistryStore_t() : mRoot(std::make_shared<RegDictionary_t>()) { SetHandler(this); }

MacRegistryStore_t::~MacRegistryStore_t() { SetHandler(nullptr); }

void MacRegistryStore_t::Reset(std::shared_ptr<RegDictionary_t> root) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  mRoot = std::move(root);
}

void MacRegistryStore_t::Save() {
  {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mPending = true;
    ++mSaveCount;
  }
  Stop();
  Start(1);
}

void MacRegistryStore_t::HandleTimeout() {
  // Stopped first: a Save that comes while the tree is written starts the timer again. A timer
  // that fired while a burst held the tree waits for it, and the burst's later saves start the
  // timer again: the write of the first timeout takes the whole burst, the next one finds nothing.
  Stop();
  WriteBack(true);
}

void MacRegistryStore_t::Synchronize() const { WriteBack(false); }

void MacRegistryStore_t::WriteBack(bool onlyIfPending) const {
  std::lock_guard<std::mutex> writing(mWriteLock);
  std::function<void(const RegDictionary_t&)> store;
  RegDictionary_t copy;
  {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (onlyIfPending && !mPending) return;
    mPending = false;
    if (!mBackend.store || !mRoot) return;
    store = mBackend.store;
    copy = DeepCopy(*mRoot);
  }
  try {
    store(copy);
    ++mWriteCount;
  } catch (...) {
    // The store reports nothing; the next save tries again.
  }
}

void MacRegistryStore_t::Flush() {
  bool pending = false;
  {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    pending = mPending;
  }
  Stop();
  if (pending) WriteBack(true);
}

void MacRegistryStore_t::SetBackend(RegistryBackend_t backend) {
  std::optional<RegDictionary_t> loaded;
  if (backend.load) {
    try {
      loaded = backend.load();
    } catch (...) {
      loaded.reset();
    }
  }
  std::lock_guard<std::recursive_mutex> guard(mLock);
  mBackend = std::move(backend);
  mRoot = std::make_shared<RegDictionary_t>(loaded ? DeepCopy(*loaded) : RegDictionary_t());
}

std::optional<bool> MacRegistryStore_t::ReadBool(const std::string& key) const {
  std::function<std::optional<bool>(const std::string&)> read;
  {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    read = mBackend.readBool;
  }
  if (!read) return std::nullopt;
  try {
    return read(key);
  } catch (...) {
    return std::nullopt;
  }
}

MacRegistryStore_t& MacRegistryStore() {
  static MacRegistryStore_t* store = new MacRegistryStore_t;  // kept until the program ends
  return *store;
}

void SetRegistryBackend(RegistryBackend_t backend) { MacRegistryStore().SetBackend(std::move(backend)); }

void FlushRegistryStore() { MacRegistryStore().Flush(); }

std::optional<bool> UserDefaultBool(const std::string& key) { return MacRegistryStore().ReadBool(key); }

}  // namespace win

namespace {

glo::PlatformString slashes(const TXString& path) {
  glo::PlatformString p = path.GetAsNative();
  for (auto& c : p)
    if (c == u'\\') c = u'/';
  return p;
}

win::RegDictionary_t* subKey(win::RegDictionary_t& dictionary, const glo::PlatformString& name) {
  const auto it = dictionary.find(name);
  if (it == dictionary.end() || !it->second.IsKey()) return nullptr;
  return std::get<std::shared_ptr<win::RegDictionary_t>>(it->second.value).get();
}

}  // namespace

CRegistry::CRegistry(uint32_t hive)
    : mLock(win::MacRegistryStore().Lock()),
      mHive(hive),
      mApplicationId(glo::StringWithWString(win::MainBundleIdentifier()).value_or(u"")) {}

CRegistry::~CRegistry() {
  if (mModified) win::MacRegistryStore().Save();
  CloseKeyPath();
}

bool CRegistry::OpenKeyPath(const TXString& path, bool create) {
  CloseKeyPath();
  win::RegDictionary_t* root = win::MacRegistryStore().Root();
  if (!root) return false;
  return RecursivePathOpener(*root, TXString(slashes(path), false), create);
}

bool CRegistry::RecursivePathOpener(win::RegDictionary_t& dictionary, const TXString& path, bool create) {
  const glo::PlatformString& p = path.GetAsNative();
  if (p.empty() || p == u"/") {
    mOpenKey = &dictionary;
    return true;
  }
  const size_t slash = p.find(u'/');
  const glo::PlatformString head = p.substr(0, slash);
  const glo::PlatformString rest = slash == glo::PlatformString::npos ? glo::PlatformString() : p.substr(slash + 1);
  win::RegDictionary_t* next = subKey(dictionary, head);
  if (!next && create && dictionary.find(head) == dictionary.end()) {
    auto made = std::make_shared<win::RegDictionary_t>();
    next = made.get();
    dictionary[head].value = made;
    mModified = true;
  }
  return next && RecursivePathOpener(*next, TXString(rest, false), create);
}

bool CRegistry::Read(const TXString& name, TXString& value) {
  if (!mOpenKey) return false;
  const auto it = mOpenKey->find(name.GetAsNative());
  if (it == mOpenKey->end()) return false;
  const auto* text = std::get_if<glo::PlatformString>(&it->second.value);
  if (!text) return false;
  value = TXString(*text, false);
  return true;
}

bool CRegistry::Read(const TXString& name, int& value) {
  if (!mOpenKey) return false;
  const auto it = mOpenKey->find(name.GetAsNative());
  if (it == mOpenKey->end()) return false;
  if (const auto* number = std::get_if<int64_t>(&it->second.value)) {
    value = int(int32_t(*number));
    return true;
  }
  const auto* data = std::get_if<std::vector<uint8_t>>(&it->second.value);
  if (!data || data->size() != 4) return false;
  std::memcpy(&value, data->data(), 4);
  return true;
}

uint32_t CRegistry::Read(const TXString& name, void* buffer, uint32_t bufferSize) {
  if (!mOpenKey) return 0xFFFFFFFFu;
  const auto it = mOpenKey->find(name.GetAsNative());
  if (it == mOpenKey->end()) return 0xFFFFFFFFu;
  const auto* data = std::get_if<std::vector<uint8_t>>(&it->second.value);
  if (!data) return 0;
  if (buffer && bufferSize != 0 && data->size() <= bufferSize) std::memcpy(buffer, data->data(), data->size());
  return uint32_t(data->size());
}

bool CRegistry::Write(const TXString& name, const TXString& value) {
  if (!mOpenKey) return false;
  (*mOpenKey)[name.GetAsNative()].value = value.GetAsNative();
  mModified = true;
  return true;
}

bool CRegistry::Write(const TXString& name, int value) { return Write(name, &value, 4); }

bool CRegistry::Write(const TXString& name, const void* bytes, uint32_t count) {
  if (!mOpenKey) return false;
  const auto* p = static_cast<const uint8_t*>(bytes);
  (*mOpenKey)[name.GetAsNative()].value = std::vector<uint8_t>(p, p + count);
  mModified = true;
  return true;
}

bool CRegistry::Exists(const TXString& name) const { return mOpenKey && mOpenKey->count(name.GetAsNative()) != 0; }

bool CRegistry::Remove(const TXString& name) {
  if (!mOpenKey) return false;
  mOpenKey->erase(name.GetAsNative());
  mModified = true;
  return true;
}

bool CRegistry::RemoveTerminalNodeOfPath(const TXString& path) {
  if (!win::MacRegistryStore().Root()) return false;
  glo::PlatformString p = slashes(path);
  while (!p.empty() && p.back() == u'/') p.pop_back();
  const size_t slash = p.rfind(u'/');
  if (slash == glo::PlatformString::npos) return false;
  if (!OpenKeyPath(TXString(p.substr(0, slash), false), false)) return false;
  Remove(TXString(p.substr(slash + 1), false));
  return true;
}

uint32_t CRegistry::ValueCount() const {
  uint32_t n = 0;
  if (mOpenKey)
    for (const auto& [name, entry] : *mOpenKey) n += entry.IsKey() ? 0 : 1;
  return n;
}

uint32_t CRegistry::SubKeyCount() const {
  uint32_t n = 0;
  if (mOpenKey)
    for (const auto& [name, entry] : *mOpenKey) n += entry.IsKey() ? 1 : 0;
  return n;
}

namespace {
bool nthName(const win::RegDictionary_t* key, uint32_t index, bool keys, TXString& name) {
  if (!key) return false;
  uint32_t seen = 0;
  for (const auto& [entryName, entry] : *key) {
    if (entry.IsKey() != keys) continue;
    if (seen++ == index) {
      name = TXString(entryName, false);
      return true;
    }
  }
  return false;
}
}  // namespace

bool CRegistry::ValueName(uint32_t index, TXString& name) const { return nthName(mOpenKey, index, false, name); }
bool CRegistry::SubKeyName(uint32_t index, TXString& name) const { return nthName(mOpenKey, index, true, name); }

namespace RegistryUtils {

namespace {
bool PrepRegistry(CRegistry& registry, const wchar_t* path, bool create) {
  return registry.OpenKeyPath(TXString(path ? path : L""), create);
}
}  // namespace

bool PathExists(uint32_t hive, const wchar_t* path) {
  CRegistry registry(hive);
  return PrepRegistry(registry, path, false);
}

bool KeyExists(uint32_t hive, const wchar_t* path, const wchar_t* name) {
  CRegistry registry(hive);
  return PrepRegistry(registry, path, false) && registry.Exists(TXString(name));
}

uint32_t GetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, void* buffer, uint32_t bufferSize) {
  CRegistry registry(hive);
  if (!PrepRegistry(registry, path, false)) return 0xFFFFFFFFu;
  return registry.Read(TXString(name), buffer, bufferSize);
}

bool GetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, TXString& value) {
  CRegistry registry(hive);
  return PrepRegistry(registry, path, false) && registry.Read(TXString(name), value);
}

bool GetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, std::string& value) {
  TXString text;
  if (!GetRegistryValue(hive, path, name, text)) return false;
  value = text.GetAsChars();
  return true;
}

bool GetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, int& value) {
  CRegistry registry(hive);
  return PrepRegistry(registry, path, false) && registry.Read(TXString(name), value);
}

bool GetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, unsigned int& value) {
  int signedValue = 0;
  if (!GetRegistryValue(hive, path, name, signedValue)) return false;
  value = unsigned(signedValue);
  return true;
}

bool GetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, bool& value) {
  int number = 0;
  if (!GetRegistryValue(hive, path, name, number)) return false;
  value = number != 0;
  return true;
}

void SetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, const TXString& value) {
  CRegistry registry(hive);
  if (PrepRegistry(registry, path, true)) registry.Write(TXString(name), value);
}

void SetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, const std::string& value) {
  SetRegistryValue(hive, path, name, TXString(value));
}

void SetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, unsigned int value) {
  CRegistry registry(hive);
  if (PrepRegistry(registry, path, true)) registry.Write(TXString(name), int(value));
}

void SetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, const void* bytes, uint32_t count) {
  CRegistry registry(hive);
  if (PrepRegistry(registry, path, true)) registry.Write(TXString(name), bytes, count);
}

void RemoveRegistryKeyAndValue(uint32_t hive, const wchar_t* path, const wchar_t* name) {
  CRegistry registry(hive);
  if (PrepRegistry(registry, path, false)) registry.Remove(TXString(name));
}

bool RemoveTerminlNodeOfPath(uint32_t hive, const wchar_t* path) {
  CRegistry registry(hive);
  return registry.RemoveTerminalNodeOfPath(TXString(path));
}

uint32_t ValueCount(uint32_t hive, const wchar_t* path) {
  CRegistry registry(hive);
  return PrepRegistry(registry, path, false) ? registry.ValueCount() : 0;
}

uint32_t SubKeyCount(uint32_t hive, const wchar_t* path) {
  CRegistry registry(hive);
  return PrepRegistry(registry, path, false) ? registry.SubKeyCount() : 0;
}

bool ValueName(uint32_t hive, const wchar_t* path, uint32_t index, TXString& name) {
  CRegistry registry(hive);
  return PrepRegistry(registry, path, false) && registry.ValueName(index, name);
}

bool SubKeyName(uint32_t hive, const wchar_t* path, uint32_t index, TXString& name) {
  CRegistry registry(hive);
  return PrepRegistry(registry, path, false) && registry.SubKeyName(index, name);
}

}  // namespace RegistryUtils

namespace win {

namespace {
std::wstring toWide(const TXString& text) { return glo::WStringWithString(text.GetAsNative()); }
}  // namespace

RegKey_t::RegKey_t(const RegKey_t& parent, const std::wstring& name)
    : mHive(parent.mHive), mPath(name.empty() ? parent.mPath : parent.mPath + L"\\" + name) {}

RegKey_t::RegKey_t(const RegKey_t& parent, uint32_t subKeyIndex) : RegKey_t(parent, parent.SubKeyName(subKeyIndex)) {}

std::wstring RegKey_t::SubKeyName(uint32_t index) const {
  TXString name;
  if (!RegistryUtils::SubKeyName(mHive, mPath.c_str(), index, name)) throw RegException_t(__FILE__, __LINE__, mPath);
  return toWide(name);
}

std::wstring RegKey_t::ValueName(uint32_t index) const {
  TXString name;
  if (!RegistryUtils::ValueName(mHive, mPath.c_str(), index, name)) throw RegException_t(__FILE__, __LINE__, mPath);
  return toWide(name);
}

bool RegKey_t::ValueExists(const std::wstring& name) const {
  return RegistryUtils::KeyExists(mHive, mPath.c_str(), name.c_str());
}

uint32_t RegKey_t::GetBinaryValue(const std::wstring& name, void* buffer, uint32_t size) const {
  const uint32_t stored = RegistryUtils::GetRegistryValue(mHive, mPath.c_str(), name.c_str(), buffer, size);
  if (stored == 0) throw RegError_t(__FILE__, __LINE__, name);
  return stored;
}

void RegKey_t::SetBinaryValue(const std::wstring& name, const void* bytes, uint32_t size) const {
  RegistryUtils::SetRegistryValue(mHive, mPath.c_str(), name.c_str(), bytes, size);
}

void RegKey_t::DeleteSubKey(const std::wstring& name) const {
  RegistryUtils::RemoveTerminlNodeOfPath(mHive, (mPath + L"\\" + name).c_str());
}

void RegKey_t::DeleteSubKey(uint32_t index) const { DeleteSubKey(SubKeyName(index)); }

void RegKey_t::Delete(const std::wstring& valueName) const {
  RegistryUtils::RemoveRegistryKeyAndValue(mHive, mPath.c_str(), valueName.c_str());
}

uint32_t RegKey_t::ValueCount() const { return RegistryUtils::ValueCount(mHive, mPath.c_str()); }
uint32_t RegKey_t::SubKeyCount() const { return RegistryUtils::SubKeyCount(mHive, mPath.c_str()); }

const RegKey_t& CurrentUserKey() {
  static const RegKey_t key(eHiveCurrentUser, L"HKEY_CURRENT_USER");
  return key;
}
const RegKey_t& LocalMachineKey() {
  static const RegKey_t key(eHiveLocalMachine, L"HKEY_LOCAL_MACHINE");
  return key;
}
const RegKey_t& DodozeCurrentUserKey() {
  static const RegKey_t key(eHiveCurrentUser, L"Software\\Dodoze");
  return key;
}
const RegKey_t& DodozeLocalMachineKey() {
  static const RegKey_t key(LocalMachineKey(), L"Software\\Dodoze");
  return key;
}
const RegKey_t& CommonCurrentUserKey() {
  static const RegKey_t key(DodozeCurrentUserKey(), L"Common");
  return key;
}
const RegKey_t& SettingsKey() {
  static const RegKey_t key(RegKey_t(DodozeCurrentUserKey(), L""), L"Settings");
  return key;
}
const RegKey_t& DataKey() {
  static const RegKey_t key(RegKey_t(DodozeCurrentUserKey(), L""), L"Data");
  return key;
}
const RegKey_t& SharedSettingsKey() {
  static const RegKey_t key(DodozeCurrentUserKey(), L"SharedSettings");
  return key;
}
bool DodozeCurrentUserKeyExists() { return RegistryUtils::PathExists(eHiveCurrentUser, L"Software\\Dodoze"); }
bool DodozeLocalMachineKeyExists() { return RegistryUtils::PathExists(eHiveLocalMachine, L"Software\\Dodoze"); }
bool AppLocalMachineKeyExists() {
  return RegistryUtils::PathExists(eHiveLocalMachine, (L"Software\\Dodoze\\" + AppMetaData().InternalName()).c_str());
}

// ---- typed values

namespace {

void readInto(const RegKey_t& key, const std::wstring& name, std::optional<bool>& value) {
  uint8_t byte = 0;
  key.GetBinaryValue(name, &byte, 1);
  value = byte != 0;
}

void readInto(const RegKey_t& key, const std::wstring& name, std::optional<glo::TimeSpan_t>& value) {
  double seconds = 0.0;
  key.GetBinaryValue(name, &seconds, 8);
  value = glo::TimeSpan_t(seconds);
}

void readInto(const RegKey_t& key, const std::wstring& name, std::optional<std::wstring>& value) {
  TXString text;
  RegistryUtils::GetRegistryValue(key.Hive(), key.Path().c_str(), name.c_str(), text);
  value = glo::WStringWithString(text.GetAsNative());
}

void writeOut(const RegKey_t& key, const std::wstring& name, bool value) {
  const uint8_t byte = value ? 1 : 0;
  key.SetBinaryValue(name, &byte, 1);
}
void writeOut(const RegKey_t& key, const std::wstring& name, const glo::TimeSpan_t& value) {
  const double seconds = value.Seconds();
  key.SetBinaryValue(name, &seconds, 8);
}
void writeOut(const RegKey_t& key, const std::wstring& name, const std::wstring& value) {
  RegistryUtils::SetRegistryValue(key.Hive(), key.Path().c_str(), name.c_str(), TXString(value));
}

}  // namespace

template <typename T>
ConstRegValue_t<T>::ConstRegValue_t(const RegKey_t& key, const std::wstring& name) : mKey(key), mName(name) {
  try {
    Refresh();
  } catch (const RegException_t&) {}
}

template <typename T>
void ConstRegValue_t<T>::Refresh() const {
  if (!RegistryUtils::KeyExists(mKey.Hive(), mKey.Path().c_str(), mName.c_str())) return;
  readInto(mKey, mName, mValue);
}

template <typename T>
const T& ConstRegValue_t<T>::Get() const {
  if (!mValue) throw RegException_t(__FILE__, __LINE__, mName);
  return *mValue;
}

template <typename T>
RegValue_t<T>::RegValue_t(const RegKey_t& key, const std::wstring& name, std::optional<T> defaultValue)
    : ConstRegValue_t<T>(key, name), mDefault(std::move(defaultValue)) {
  try {
    this->Refresh();
    if (this->mValue || !mDefault) return;
  } catch (const RegException_t&) {
    if (!mDefault) throw;
  }
  this->mValue = mDefault;
  Flush();
}

template <typename T>
void RegValue_t<T>::Set(const T& value) {
  this->mValue = value;
  Flush();
}

template <typename T>
void RegValue_t<T>::SetToDefault() {
  if (mDefault) {
    Set(*mDefault);
    return;
  }
  this->mValue.reset();
  this->mKey.Delete(this->mName);
}

template <typename T>
void RegValue_t<T>::Flush() const {
  if (this->mValue) writeOut(this->mKey, this->mName, *this->mValue);
}

template class ConstRegValue_t<bool>;
template class ConstRegValue_t<glo::TimeSpan_t>;
template class ConstRegValue_t<std::wstring>;
template class RegValue_t<bool>;
template class RegValue_t<glo::TimeSpan_t>;
template class RegValue_t<std::wstring>;

// A stored switch byte that is neither 0 nor 1 is repaired.
Registry_t::Registry_t(const RegKey_t& key)
    : UseLocalTime(key, L"UseLocalTime", true),
      UserUtcOffset(key, L"UserUtcOffset", glo::TimeSpan_t(0.0)),
      UserTimeZoneId(key, L"UserTimeZoneId", std::nullopt),
      ShowDebug(key, L"ShowDebug", std::nullopt),
      ShowUsbDebug(key, L"ShowUsbDebug", std::nullopt) {
  const auto badByte = [&](const wchar_t* name) {
    uint8_t byte = 0;
    const uint32_t stored = RegistryUtils::GetRegistryValue(key.Hive(), key.Path().c_str(), name, &byte, 1);
    return stored == 1 && byte > 1;
  };
  if (badByte(L"UseLocalTime")) UseLocalTime.SetToDefault();
  if (ShowDebug.IsPresent() && badByte(L"ShowDebug")) ShowDebug.SetToDefault();
  if (ShowUsbDebug.IsPresent() && badByte(L"ShowUsbDebug")) ShowUsbDebug.SetToDefault();
}

Registry_t& Registry() {
  static Registry_t* registry = new Registry_t(SettingsKey());
  return *registry;
}

}  // namespace win

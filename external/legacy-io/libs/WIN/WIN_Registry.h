#pragma once
// The emulated registry: a tree of keys (nested dictionaries) and named values (text, bytes or
// numbers) held by the process-wide registry store. Key paths use "/" or "\" between names.
//
// The store keeps the tree in memory and writes it back through the backend the program
// installs (SetRegistryBackend); every cursor holds the store's lock from its construction to its destruction, so a
// walk of the tree never meets another thread's change half-way.

#include "GLO/GLO_Exception.h"
#include "GLO/GLO_Time.h"
#include "WIN/TXString.h"
#include "WIN/WIN_Timer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace win {

struct RegEntry_t;
using RegDictionary_t = std::map<glo::PlatformString, RegEntry_t>;
// A value (text, bytes, number) or a subkey.
struct RegEntry_t {
  std::variant<glo::PlatformString, std::vector<uint8_t>, int64_t, std::shared_ptr<RegDictionary_t>> value;
  bool IsKey() const { return std::holds_alternative<std::shared_ptr<RegDictionary_t>>(value); }
};

// Where the tree lives between runs: the program's preferences under the key "RegistryRoot"
// (the service installs a backend over its user defaults; without one the tree stays in memory).
struct RegistryBackend_t {
  // The stored tree; none when there is none or it is not a dictionary.
  std::function<std::optional<RegDictionary_t>()> load;
  // Writes the tree under "RegistryRoot", keeping every other key of the preferences.
  std::function<void(const RegDictionary_t& tree)> store;
  // A boolean preference of the program ("AppTestReleaseBuild"); none when it is not set.
  std::function<std::optional<bool>(const std::string& key)> readBool;
};

// A copy of a tree whose subkeys are copies too.
RegDictionary_t DeepCopy(const RegDictionary_t& tree);

// The one tree of the process under one lock. Save asks for a write-back about 1 ms later on the
// callback timer; every further Save before it fires pushes it back, so a burst writes once.
class MacRegistryStore_t : public CallbackTimer_t, public TimerEventIntf_t {
 public:
  MacRegistryStore_t();
  ~MacRegistryStore_t() override;
  // The root dictionary; null when the store has none. Use it under Lock().
  RegDictionary_t* Root() { return mRoot.get(); }
  void Save();
  // Writes the tree to the backend now.
  void Synchronize() const;
  // Writes a change still waiting for the timer now (the program's shutdown).
  void Flush();
  void HandleTimeout() override;
  // Installs the backend and loads its tree (an empty tree when it has none).
  void SetBackend(RegistryBackend_t backend);
  std::optional<bool> ReadBool(const std::string& key) const;
  uint64_t SaveCount() const { return mSaveCount; }
  uint64_t WriteCount() const { return mWriteCount; }
  std::recursive_mutex& Lock() { return mLock; }
  // Replaces the whole tree (tests).
  void Reset(std::shared_ptr<RegDictionary_t> root);

 private:
  // Writes the tree; with onlyIfPending, only while a save has not been written yet.
  void WriteBack(bool onlyIfPending) const;
  mutable std::recursive_mutex mLock;
  mutable std::mutex mWriteLock;  // one write at a time, in order
  std::shared_ptr<RegDictionary_t> mRoot;
  RegistryBackend_t mBackend;
  std::atomic<uint64_t> mSaveCount{0};
  mutable std::atomic<uint64_t> mWriteCount{0};
  mutable bool mPending = false;
};

// Installs the program's backend in the process-wide store.
void SetRegistryBackend(RegistryBackend_t backend);
// Writes a pending change of the process-wide store now.
void FlushRegistryStore();
// A boolean preference of the program through the backend.
std::optional<bool> UserDefaultBool(const std::string& key);

MacRegistryStore_t& MacRegistryStore();

enum Hive_t : uint32_t { eHiveCurrentUser = 1, eHiveLocalMachine = 2 };

}  // namespace win

// A cursor on one key of the tree. Saves the store on destruction when something changed.
class CRegistry {
 public:
  explicit CRegistry(uint32_t hive);
  ~CRegistry();
  CRegistry(const CRegistry&) = delete;
  CRegistry& operator=(const CRegistry&) = delete;

  bool OpenKeyPath(const TXString& path, bool create);
  void CloseKeyPath() { mOpenKey = nullptr; }
  bool RecursivePathOpener(win::RegDictionary_t& dictionary, const TXString& path, bool create);

  bool Read(const TXString& name, TXString& value);
  bool Read(const TXString& name, int& value);
  // The stored length; 0 for an entry that is not binary; 0xFFFFFFFF for none.
  uint32_t Read(const TXString& name, void* buffer, uint32_t bufferSize);
  bool Write(const TXString& name, const TXString& value);
  bool Write(const TXString& name, int value);
  bool Write(const TXString& name, const void* bytes, uint32_t count);
  bool Remove(const TXString& name);
  // An entry of that name (a value of any kind or a subkey) in the open key.
  bool Exists(const TXString& name) const;
  bool RemoveTerminalNodeOfPath(const TXString& path);

  uint32_t ValueCount() const;
  uint32_t SubKeyCount() const;
  bool ValueName(uint32_t index, TXString& name) const;
  bool SubKeyName(uint32_t index, TXString& name) const;

 private:
  std::unique_lock<std::recursive_mutex> mLock;
  TXString mRootName{"RegistryRoot"};
  win::RegDictionary_t* mOpenKey = nullptr;
  bool mModified = false;
  uint32_t mHive;
  glo::PlatformString mApplicationId;
};

namespace RegistryUtils {
bool PathExists(uint32_t hive, const wchar_t* path);
bool KeyExists(uint32_t hive, const wchar_t* path, const wchar_t* name);
uint32_t GetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, void* buffer, uint32_t bufferSize);
bool GetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, std::string& value);
bool GetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, TXString& value);
bool GetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, bool& value);
bool GetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, int& value);
bool GetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, unsigned int& value);
void SetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, const std::string& value);
void SetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, const TXString& value);
void SetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, unsigned int value);
void SetRegistryValue(uint32_t hive, const wchar_t* path, const wchar_t* name, const void* bytes, uint32_t count);
void RemoveRegistryKeyAndValue(uint32_t hive, const wchar_t* path, const wchar_t* name);
bool RemoveTerminlNodeOfPath(uint32_t hive, const wchar_t* path);
uint32_t ValueCount(uint32_t hive, const wchar_t* path);
uint32_t SubKeyCount(uint32_t hive, const wchar_t* path);
bool ValueName(uint32_t hive, const wchar_t* path, uint32_t index, TXString& name);
bool SubKeyName(uint32_t hive, const wchar_t* path, uint32_t index, TXString& name);
}  // namespace RegistryUtils

namespace win {

class RegException_t : public glo::Exception_t {
 public:
  RegException_t(const char* file, uint16_t line, const std::wstring& name)
      : glo::Exception_t(file, line, L"Reg name: '" + name + L"'; ") {}
};

class RegError_t : public RegException_t {
 public:
  using RegException_t::RegException_t;
};

class RegKey_t {
 public:
  RegKey_t(uint32_t hive, const std::wstring& path) : mHive(hive), mPath(path) {}
  RegKey_t(const RegKey_t& parent, const std::wstring& name);
  RegKey_t(const RegKey_t& parent, uint32_t subKeyIndex);
  uint32_t Hive() const { return mHive; }
  const std::wstring& Path() const { return mPath; }

  std::wstring SubKeyName(uint32_t index) const;
  std::wstring ValueName(uint32_t index) const;
  bool ValueExists(const std::wstring& name) const;
  uint32_t GetBinaryValue(const std::wstring& name, void* buffer, uint32_t size) const;
  void SetBinaryValue(const std::wstring& name, const void* bytes, uint32_t size) const;
  void DeleteSubKey(const std::wstring& name) const;
  void DeleteSubKey(uint32_t index) const;
  void Delete(const std::wstring& valueName) const;
  uint32_t ValueCount() const;
  uint32_t SubKeyCount() const;

 private:
  uint32_t mHive;
  std::wstring mPath;
};

const RegKey_t& CurrentUserKey();
const RegKey_t& LocalMachineKey();
const RegKey_t& DodozeCurrentUserKey();
const RegKey_t& DodozeLocalMachineKey();
const RegKey_t& CommonCurrentUserKey();
const RegKey_t& SettingsKey();
const RegKey_t& DataKey();
const RegKey_t& SharedSettingsKey();
bool DodozeCurrentUserKeyExists();
bool DodozeLocalMachineKeyExists();
bool AppLocalMachineKeyExists();

// A typed value of a key, read at construction (bool, glo::TimeSpan_t, std::wstring).
template <typename T>
class ConstRegValue_t {
 public:
  ConstRegValue_t(const RegKey_t& key, const std::wstring& name);
  virtual ~ConstRegValue_t() = default;
  void Refresh() const;
  // Raises RegException_t when the value is absent.
  const T& Get() const;
  bool IsPresent() const { return mValue.has_value(); }

 protected:
  RegKey_t mKey;
  std::wstring mName;
  mutable std::optional<T> mValue;
};

// With a default that is written when the value is missing.
template <typename T>
class RegValue_t : public ConstRegValue_t<T> {
 public:
  RegValue_t(const RegKey_t& key, const std::wstring& name, std::optional<T> defaultValue);
  void Set(const T& value);
  void SetToDefault();
  void Flush() const;

 private:
  std::optional<T> mDefault;
};

class Registry_t {
 public:
  explicit Registry_t(const RegKey_t& key);
  RegValue_t<bool> UseLocalTime;
  RegValue_t<glo::TimeSpan_t> UserUtcOffset;
  RegValue_t<std::wstring> UserTimeZoneId;
  RegValue_t<bool> ShowDebug;
  RegValue_t<bool> ShowUsbDebug;
};

Registry_t& Registry();

}  // namespace win

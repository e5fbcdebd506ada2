#include "WIN/WIN_Resource.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"

#include <mutex>

#ifndef LEGACY_IO_PRODUCT_NAME
#define LEGACY_IO_PRODUCT_NAME "Dodoze Ostrel"
#endif
#ifndef LEGACY_IO_INTERNAL_NAME
#define LEGACY_IO_INTERNAL_NAME "dodoze-ostrel"
#endif
#ifndef LEGACY_IO_VERSION
#define LEGACY_IO_VERSION "1.0.0.0"
#endif
#ifndef LEGACY_IO_BUILD_TYPE
#define LEGACY_IO_BUILD_TYPE "Release"
#endif

namespace win {

namespace {

std::mutex gLookupMutex;
ResourceLookup_t& lookupSlot() {
  static ResourceLookup_t lookup;
  return lookup;
}

std::mutex gMetaDataMutex;
std::unique_ptr<AppMetaDataContainer_t>& installedContainer() {
  static std::unique_ptr<AppMetaDataContainer_t> container;
  return container;
}

std::wstring wide(const char* text) { return glo::wstring(text, Utf8Encoding()); }

}  // namespace

void SetResourceStringSource(ResourceLookup_t lookup) {
  std::lock_guard<std::mutex> guard(gLookupMutex);
  lookupSlot() = std::move(lookup);
}

std::wstring ResourceTableName(const std::wstring& module) {
  if (module.empty()) return {};
  const std::wstring upper = glo::toupperstr(module);
  return upper == L"CRL" ? L"CRL_Common" : upper;
}

std::wstring LocalizedString(const std::wstring& table, const std::wstring& key) {
  ResourceLookup_t lookup;
  {
    std::lock_guard<std::mutex> guard(gLookupMutex);
    lookup = lookupSlot();
  }
  if (lookup) {
    if (auto text = lookup(table, key)) return *text;
  }
  return key;
}

WResourceStringImpl_t::WResourceStringImpl_t(const wchar_t* module, const wchar_t* key, const char*, unsigned)
    : mText(LocalizedString(ResourceTableName(module ? module : L""), key ? key : L"")) {}

std::wstring WResourceStringImpl_t::Replace(const std::wstring& argument, const char* file, unsigned line) const {
  return glo::StringReplaceCopy(mText, argument, file, line);
}

std::wstring WResourceString_t::Replace(const std::wstring& argument, const char* file, unsigned line) const {
  return mImpl->Replace(argument, file, line);
}

std::wstring WResourceString_t::Replace(const std::vector<std::wstring>& arguments, const char* file, unsigned line) const {
  return glo::StringReplaceCopy(mImpl->Str(), arguments, file, line);
}

std::wstring ResourceString(const wchar_t* module, const wchar_t* key, const char* file, unsigned line) {
  return WResourceString_t(module, key, file, line).Str();
}
std::wstring ResourceString(const wchar_t* module, const wchar_t* key, const std::wstring& a1, const char* file, unsigned line) {
  return ResourceString(module, key, std::vector<std::wstring>{a1}, file, line);
}
std::wstring ResourceString(const wchar_t* module, const wchar_t* key, const std::wstring& a1, const std::wstring& a2,
                            const char* file, unsigned line) {
  return ResourceString(module, key, std::vector<std::wstring>{a1, a2}, file, line);
}
std::wstring ResourceString(const wchar_t* module, const wchar_t* key, const std::wstring& a1, const std::wstring& a2,
                            const std::wstring& a3, const char* file, unsigned line) {
  return ResourceString(module, key, std::vector<std::wstring>{a1, a2, a3}, file, line);
}
std::wstring ResourceString(const wchar_t* module, const wchar_t* key, const std::vector<std::wstring>& arguments,
                            const char* file, unsigned line) {
  return WResourceString_t(module, key, file, line).Replace(arguments, file, line);
}

std::wstring AppMetaData_t::FormattedVersion() const {
  const auto& p = mData->version.parts;
  std::wstring out = std::to_wstring(p[0]) + L"." + std::to_wstring(p[1]) + L"." + std::to_wstring(p[2]);
  if (!IsReleaseBuildType(mData->buildType)) out += L"." + std::to_wstring(p[3]) + L" " + mData->buildType;
  return out;
}

std::optional<std::wstring> AppMetaData_t::FormattedDateTime() const {
  if (mData->buildType != L"Internal" && mData->buildType != L"Alpha") return std::nullopt;
  return mData->buildDate + L" " + mData->buildTime;
}

std::optional<std::wstring> AppMetaData_t::FormattedUserId() const {
  if (mData->buildType != L"Internal") return std::nullopt;
  return L"(" + mData->buildUserId + L")";
}

bool AppMetaData_t::IsRelease() const {
  return IsReleaseBuildType(mData->buildType) && glo::toupperstr(mData->buildUserId) == L"SQA";
}

void SetAppMetaDataContainer(std::unique_ptr<AppMetaDataContainer_t> container) {
  std::lock_guard<std::mutex> guard(gMetaDataMutex);
  installedContainer() = std::move(container);
}

bool HasInstalledAppMetaData() {
  std::lock_guard<std::mutex> guard(gMetaDataMutex);
  return installedContainer() != nullptr;
}

std::unique_ptr<AppMetaDataContainer_t> CreateAppMetaData() {
  auto data = std::make_unique<AppMetaDataContainer_t>();
  data->productName = wide(LEGACY_IO_PRODUCT_NAME);
  data->internalName = wide(LEGACY_IO_INTERNAL_NAME);
  const std::string version = LEGACY_IO_VERSION;
  data->version = Version_t(version);
  const size_t blank = version.find(' ');
  std::string type = blank == std::string::npos ? "Release" : version.substr(blank + 1);
  type = type.substr(0, type.find(' '));
  if (blank == std::string::npos) type = LEGACY_IO_BUILD_TYPE;
  glo::Assert(type == "Release" || type == "Internal" || type == "Alpha" || type == "Beta", __FILE__, __LINE__);
  data->buildType = wide(type.c_str());
  data->copyright = L"Copyright Dodoze";
  data->buildDate = wide(__DATE__);
  data->buildTime = wide(__TIME__);
  return data;
}

const AppMetaData_t& AppMetaData() {
  static const AppMetaData_t* metaData = [] {
    std::unique_ptr<AppMetaDataContainer_t> container;
    {
      std::lock_guard<std::mutex> guard(gMetaDataMutex);
      container = std::move(installedContainer());
    }
    if (!container) container = CreateAppMetaData();
    return new AppMetaData_t(std::move(container));
  }();
  return *metaData;
}

}  // namespace win

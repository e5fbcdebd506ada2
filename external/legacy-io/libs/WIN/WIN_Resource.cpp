#include "WIN/WIN_Resource.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "LegacyBuildInfo.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Registry.h"

#include <mutex>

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

std::wstring WResourceString_t::Replace(const std::vector<std::wstring>& arguments, const char* file,
                                        unsigned line) const {
  return glo::StringReplaceCopy(mImpl->Str(), arguments, file, line);
}

std::wstring ResourceString(const wchar_t* module, const wchar_t* key, const char* file, unsigned line) {
  return WResourceString_t(module, key, file, line).Str();
}
std::wstring ResourceString(const wchar_t* module, const wchar_t* key, const std::wstring& a1, const char* file,
                            unsigned line) {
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

std::unique_ptr<AppMetaDataContainer_t> MetaDataFromBundleInfo(const BundleInfo_t& info) {
  auto data = std::make_unique<AppMetaDataContainer_t>();
  data->buildDate = wide(info.buildDate.c_str());
  data->buildTime = wide(info.buildTime.c_str());
  data->buildUserId = info.testReleaseBuild ? L"SQA" : wide(info.buildUserId.c_str());
  data->productName = wide(info.name.c_str());
  data->internalName = wide(info.executable.c_str());
  data->version = StringToVersion(wide(info.version.c_str()));
  std::vector<std::string> pieces;
  for (size_t start = 0;;) {
    const size_t blank = info.version.find(' ', start);
    pieces.push_back(info.version.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  std::wstring type = pieces.size() >= 2 ? wide(pieces[1].c_str()) : std::wstring();
  if (type != L"Internal" && type != L"Alpha" && type != L"Beta") {
    glo::Assert(type.empty() && pieces.size() < 2, __FILE__, __LINE__);
    type = L"Release";
  }
  data->buildType = type;
  data->partNumber = wide(info.partNumber.c_str());
  data->copyright = wide(info.copyright.c_str());
  return data;
}

BundleInfo_t BuildBundleInfo() {
  BundleInfo_t info;
  info.name = LEGACY_IO_PRODUCT_NAME;
  info.executable = LEGACY_IO_INTERNAL_NAME;
  info.version = LEGACY_IO_BUNDLE_VERSION;
  info.partNumber = LEGACY_IO_PART_NUMBER;
  info.copyright = LEGACY_IO_COPYRIGHT;
  info.buildDate = __DATE__;
  info.buildTime = __TIME__;
  info.buildUserId = LEGACY_IO_BUILD_USER;
  info.testReleaseBuild = IsTestReleaseBuildType(L"");
  return info;
}

bool IsTestReleaseBuildType(const std::wstring&) { return UserDefaultBool("AppTestReleaseBuild").value_or(false); }

std::unique_ptr<AppMetaDataContainer_t> CreateAppMetaData() { return MetaDataFromBundleInfo(BuildBundleInfo()); }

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

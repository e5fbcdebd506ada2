#pragma once
// Resource strings and the application's metadata.
//
// Resource strings are looked up by module and key through the source the program installs at
// start-up (its strings tables); a key the table lacks gives the key itself. Module "crl" (any
// case) reads the table "CRL_Common", any other module its name in upper case, the empty module
// the default table.

#include "WIN/WIN_Misc.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace win {

using ResourceLookup_t = std::function<std::optional<std::wstring>(const std::wstring& table, const std::wstring& key)>;
void SetResourceStringSource(ResourceLookup_t lookup);

// The table a module's strings live in ("" for the default table).
std::wstring ResourceTableName(const std::wstring& module);
// The text of the key in the table; the key itself when there is none.
std::wstring LocalizedString(const std::wstring& table, const std::wstring& key);

class WResourceStringImpl_t {
 public:
  WResourceStringImpl_t(const wchar_t* module, const wchar_t* key, const char* file, unsigned line);
  const std::wstring& Str() const { return mText; }
  std::wstring Replace(const std::wstring& argument, const char* file, unsigned line) const;

 private:
  std::wstring mText;
};

class WResourceString_t {
 public:
  WResourceString_t(const wchar_t* module, const wchar_t* key, const char* file, unsigned line)
      : mImpl(std::make_unique<WResourceStringImpl_t>(module, key, file, line)) {}
  WResourceString_t(const WResourceString_t& other) : mImpl(std::make_unique<WResourceStringImpl_t>(*other.mImpl)) {}
  WResourceString_t& operator=(const WResourceString_t& other) {
    *mImpl = *other.mImpl;
    return *this;
  }
  const std::wstring& Str() const { return mImpl->Str(); }
  std::wstring Replace(const std::wstring& argument, const char* file, unsigned line) const;
  std::wstring Replace(const std::vector<std::wstring>& arguments, const char* file, unsigned line) const;

 private:
  std::unique_ptr<WResourceStringImpl_t> mImpl;
};

std::wstring ResourceString(const wchar_t* module, const wchar_t* key, const char* file, unsigned line);
std::wstring ResourceString(const wchar_t* module, const wchar_t* key, const std::wstring& a1, const char* file,
                            unsigned line);
std::wstring ResourceString(const wchar_t* module, const wchar_t* key, const std::wstring& a1, const std::wstring& a2,
                            const char* file, unsigned line);
std::wstring ResourceString(const wchar_t* module, const wchar_t* key, const std::wstring& a1, const std::wstring& a2,
                            const std::wstring& a3, const char* file, unsigned line);
std::wstring ResourceString(const wchar_t* module, const wchar_t* key, const std::vector<std::wstring>& arguments,
                            const char* file, unsigned line);

// ---- Application metadata.

struct AppMetaDataContainer_t {
  std::wstring productName;
  std::wstring internalName;
  Version_t version;
  std::wstring partNumber;
  std::wstring betaEmail;
  std::wstring buildDate;
  std::wstring buildTime;
  std::wstring buildUserId;
  std::wstring classNameGuid;
  std::wstring buildType = L"Release";  // "Release", "Beta", "Alpha" or "Internal"
  std::wstring copyright;
};

class AppMetaData_t {
 public:
  explicit AppMetaData_t(std::unique_ptr<AppMetaDataContainer_t> container) : mData(std::move(container)) {}
  const std::wstring& ProductName() const { return mData->productName; }
  const std::wstring& InternalName() const { return mData->internalName; }
  const Version_t& Version() const { return mData->version; }
  const std::wstring& PartNumber() const { return mData->partNumber; }
  const std::wstring& BetaEmail() const { return mData->betaEmail; }
  const std::wstring& BuildDate() const { return mData->buildDate; }
  const std::wstring& BuildTime() const { return mData->buildTime; }
  const std::wstring& BuildUserId() const { return mData->buildUserId; }
  const std::wstring& BuildType() const { return mData->buildType; }
  const std::wstring& ClassNameGuid() const { return mData->classNameGuid; }
  const std::wstring& Copyright() const { return mData->copyright; }
  // "4.3.1" for a release; "4.3.1.17 Beta" otherwise.
  std::wstring FormattedVersion() const;
  // Build date and time for "Internal" and "Alpha" builds.
  std::optional<std::wstring> FormattedDateTime() const;
  // "(<user>)" for "Internal" builds.
  std::optional<std::wstring> FormattedUserId() const;
  bool IsBeta() const { return mData->buildType == L"Beta"; }
  // A release built by "SQA" (any case).
  bool IsRelease() const;
  static bool IsReleaseBuildType(const std::wstring& type) { return type == L"Release"; }

 private:
  std::unique_ptr<AppMetaDataContainer_t> mData;
};

// Installs the record the first AppMetaData() takes (the service does this at start-up).
void SetAppMetaDataContainer(std::unique_ptr<AppMetaDataContainer_t> container);
// The information keys of the program, as the build records them.
struct BundleInfo_t {
  std::string name;        // the product name
  std::string executable;  // the internal name
  std::string version;     // "4.2.1", or "4.2.1 Beta" with the build type after one blank
  std::string partNumber;
  std::string copyright;
  std::string buildDate;  // as the compiler writes it ("Dec 18 2026")
  std::string buildTime;  // "01:02:03"
  std::string buildUserId;
  bool testReleaseBuild = false;  // the user default "AppTestReleaseBuild": the builder shows as "SQA"
};
// The record of those keys. The build type after the version is "Internal", "Alpha" or "Beta";
// without one it is "Release"; any other word raises glo::Assert_t.
std::unique_ptr<AppMetaDataContainer_t> MetaDataFromBundleInfo(const BundleInfo_t& info);
// The keys of this build (constants generated by the build system).
BundleInfo_t BuildBundleInfo();
// The record made from the build's own keys, when the program installs none.
std::unique_ptr<AppMetaDataContainer_t> CreateAppMetaData();
// The user default "AppTestReleaseBuild"; the build type is not looked at.
bool IsTestReleaseBuildType(const std::wstring& buildType);
const AppMetaData_t& AppMetaData();
// Whether a container is installed and not yet taken.
bool HasInstalledAppMetaData();

}  // namespace win

#include "FDB/FDB_Exceptions.h"
#include "FDB/FDB_Source.h"
#include "FDB/FDB_Utilities.h"
#include "GLO/GLO_String.h"
#include "WIN/WIN_Encoding.h"
#include "WIN/WIN_Language.h"
#include "WIN/WIN_Resource.h"

namespace fdb {

namespace {

// Trimmed, and every run of white space cut to its first character.
std::wstring buildTimeText(const std::wstring& date, const std::wstring& time) {
  const std::wstring trimmed = glo::TrimWhiteSpace(date + L", " + time);
  std::wstring out;
  for (const wchar_t c : trimmed)
    if (!(glo::IsWhitespace(c) && !out.empty() && glo::IsWhitespace(out.back()))) out += c;
  return out;
}

template <typename T>
glo::Optional_t<std::wstring> optionalText(const xml::Optional_t<T>& token) {
  if (!token) return {};
  return token->Value();
}

}  // namespace

ApplicationSource_t::ApplicationSource_t() {
  const win::AppMetaData_t& meta = win::AppMetaData();
  mName = meta.ProductName();
  mBuildTime = buildTimeText(meta.BuildDate(), meta.BuildTime());
  mBuilder = meta.BuildUserId();
  mBuildType = meta.BuildType();
  mLanguageId = win::AppISOLangID();
  mVersion = meta.Version();
  mPartNumber = meta.PartNumber();
  initManufacturer();
}

ApplicationSource_t::ApplicationSource_t(const std::wstring& name, const std::wstring& partNumber,
                                         const win::Version_t& version, const std::wstring& languageId,
                                         const glo::Optional_t<std::wstring>& buildTime,
                                         const glo::Optional_t<std::wstring>& builder,
                                         const glo::Optional_t<std::wstring>& buildType)
    : mPartNumber(partNumber),
      mBuildTime(buildTime),
      mBuilder(builder),
      mBuildType(buildType),
      mLanguageId(languageId),
      mVersion(version) {
  mName = name;
  initManufacturer();
}

ApplicationSource_t::ApplicationSource_t(const tc2::Application_t& element) {
  mName = element.Name.Value();
  mVersion = versionOf(element.Build.Version);
  mBuildType = optionalText(element.Build.Type);
  mBuildTime = optionalText(element.Build.Time);
  mBuilder = optionalText(element.Build.Builder);
  mLanguageId = element.LangID.Value();
  mPartNumber = element.PartNumber.Value();
  initManufacturer();
}

ApplicationSource_t::ApplicationSource_t(const ApplicationSource_t& other)
    : AbstractSource_t(),
      mPartNumber(other.mPartNumber),
      mBuildTime(other.mBuildTime),
      mBuilder(other.mBuilder),
      mBuildType(other.mBuildType),
      mLanguageId(other.mLanguageId),
      mVersion(other.mVersion) {
  copyBase(other);
}

ApplicationSource_t& ApplicationSource_t::operator=(const ApplicationSource_t& other) {
  if (this == &other) return *this;
  copyBase(other);
  mPartNumber = other.mPartNumber;
  mBuildTime = other.mBuildTime;
  mBuilder = other.mBuilder;
  mBuildType = other.mBuildType;
  mLanguageId = other.mLanguageId;
  mVersion = other.mVersion;
  return *this;
}

void ApplicationSource_t::initManufacturer() {
  mManufacturer = mPartNumber.find(L"006-A") != std::wstring::npos || mPartNumber == L"TOR-VEKCN-CT" ? 1 : 0;
}

uint16_t ApplicationSource_t::ProductId() const { return GetProductId(mPartNumber, true); }

tc2::AbstractSourcePtr_t ApplicationSource_t::Xml() const {
  const auto token = [](const std::wstring& text) { return tc2::Token_t(text); };
  xml::Optional_t<tc2::BuildType_t> type;
  if (mBuildType) type = tc2::BuildType_t(token(*mBuildType));
  xml::Optional_t<tc2::Token_t> time, builder;
  if (mBuildTime) time = token(*mBuildTime);
  if (mBuilder) builder = token(*mBuilder);
  const tc2::Application_t element(token(mName), tc2::Build_t(xmlVersion(mVersion), type, time, builder),
                                   tc2::LangID_t(token(mLanguageId)), tc2::PartNumber_t(token(mPartNumber)));
  return tc2::AbstractSourcePtr_t(&element);
}

void ApplicationSource_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.Encoding(win::SystemEncoding());
  out.WString(mPartNumber);
  doc::WriteOptional(out, mBuildTime);
  doc::WriteOptional(out, mBuilder);
  doc::WriteOptional(out, mBuildType);
  out.WString(mLanguageId);
  writeVersionNameMarker(out, mVersion);
}

void ApplicationSource_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  ApplicationSource_t read;
  in.Encoding(win::SystemEncoding());
  in.WString(read.mPartNumber);
  doc::ReadOptional(in, read.mBuildTime);
  doc::ReadOptional(in, read.mBuilder);
  doc::ReadOptional(in, read.mBuildType);
  in.WString(read.mLanguageId);
  read.readVersionNameMarker(in, read.mVersion);
  *this = read;
}

bool ApplicationSource_t::Equal(const AbstractSource_t& other) const {
  if (other.Type() != eApplication) return false;
  const auto& app = static_cast<const ApplicationSource_t&>(other);
  const auto same = [](const glo::Optional_t<std::wstring>& a, const glo::Optional_t<std::wstring>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
  };
  return mName == app.mName && mPartNumber == app.mPartNumber && same(mBuildTime, app.mBuildTime) &&
         same(mBuilder, app.mBuilder) && same(mBuildType, app.mBuildType) && mLanguageId == app.mLanguageId &&
         !mVersion.LessThan(app.mVersion) && !app.mVersion.LessThan(mVersion);
}

std::unique_ptr<AbstractSource_t> ApplicationSource_t::Clone() const {
  return std::make_unique<ApplicationSource_t>(*this);
}

}  // namespace fdb

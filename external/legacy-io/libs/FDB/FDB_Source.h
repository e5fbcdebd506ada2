#pragma once
// The sources of fitness data: the application (name, part number, version and build) or the
// device (name, unit id, product id, version) that made a run, a course or a workout. Both
// convert to and from the TCX source elements and have a binary form (see FDB_Creator.h for the
// creator that holds one).

#include "FDB/FDB_DocStreams.h"
#include "TCX/TC2/TC2_AbstractSourcePtr_t.h"
#include "TCX/TC2/TC2_Application_t.h"
#include "TCX/TC2/TC2_Device_t.h"
#include "WIN/WIN_Misc.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fdb {

class AbstractSource_t : public glo::NonCopyable_t {
 public:
  enum Type_t : uint8_t { eApplication = 0, eDevice = 1 };

  virtual ~AbstractSource_t() = default;
  virtual Type_t Type() const = 0;
  // The TCX source element.
  virtual tc2::AbstractSourcePtr_t Xml() const = 0;
  virtual void Read(doc::Input_t& in) = 0;
  virtual void Write(doc::Output_t& out) const = 0;
  virtual bool Equal(const AbstractSource_t& other) const = 0;
  virtual std::unique_ptr<AbstractSource_t> Clone() const = 0;

  const std::wstring& Name() const { return mName; }
  void Name(const std::wstring& name) { mName = name; }
  // 1 when the source is known to be the maker's; kept in the binary form only.
  uint16_t Manufacturer() const { return mManufacturer; }

 protected:
  AbstractSource_t() = default;
  // The four components as the TCX Version element carries them (build numbers always written,
  // 0 when read without).
  static tc2::Version_t xmlVersion(const win::Version_t& version);
  static win::Version_t versionOf(const tc2::Version_t& element);
  // The end both binary forms share: the four version components, the name (data version 112
  // on) and the manufacturer marker (114 on); fdb::BadStream_t on a failed stream.
  void writeVersionNameMarker(doc::Output_t& out, const win::Version_t& version) const;
  void readVersionNameMarker(doc::Input_t& in, win::Version_t& version);
  void copyBase(const AbstractSource_t& other) {
    mName = other.mName;
    mManufacturer = other.mManufacturer;
  }

  std::wstring mName;
  uint16_t mManufacturer = 0;
};

class ApplicationSource_t : public AbstractSource_t {
 public:
  // The running application, from its metadata.
  ApplicationSource_t();
  ApplicationSource_t(const std::wstring& name, const std::wstring& partNumber, const win::Version_t& version,
                      const std::wstring& languageId, const glo::Optional_t<std::wstring>& buildTime = {},
                      const glo::Optional_t<std::wstring>& builder = {},
                      const glo::Optional_t<std::wstring>& buildType = {});
  explicit ApplicationSource_t(const tc2::Application_t& element);
  ApplicationSource_t(const ApplicationSource_t& other);
  ApplicationSource_t& operator=(const ApplicationSource_t& other);

  Type_t Type() const override { return eApplication; }
  // glo::OutOfRange_t from the bindings for a part number, language id or build type that TCX
  // refuses.
  tc2::AbstractSourcePtr_t Xml() const override;
  void Read(doc::Input_t& in) override;
  void Write(doc::Output_t& out) const override;
  bool Equal(const AbstractSource_t& other) const override;
  std::unique_ptr<AbstractSource_t> Clone() const override;

  // The product id in the part number (GetProductId with "A").
  uint16_t ProductId() const;

  const std::wstring& PartNumber() const { return mPartNumber; }
  const glo::Optional_t<std::wstring>& BuildTime() const { return mBuildTime; }
  const glo::Optional_t<std::wstring>& Builder() const { return mBuilder; }
  const glo::Optional_t<std::wstring>& BuildType() const { return mBuildType; }
  const std::wstring& LanguageId() const { return mLanguageId; }
  const win::Version_t& Version() const { return mVersion; }

 private:
  void initManufacturer();

  std::wstring mPartNumber;
  glo::Optional_t<std::wstring> mBuildTime;
  glo::Optional_t<std::wstring> mBuilder;
  glo::Optional_t<std::wstring> mBuildType;
  std::wstring mLanguageId;
  win::Version_t mVersion;
};

class DeviceSource_t : public AbstractSource_t {
 public:
  DeviceSource_t() = default;
  DeviceSource_t(const std::wstring& name, uint32_t unitId, uint16_t productId, const win::Version_t& version);
  explicit DeviceSource_t(const tc2::Device_t& element);
  DeviceSource_t(const DeviceSource_t& other);
  DeviceSource_t& operator=(const DeviceSource_t& other);

  Type_t Type() const override { return eDevice; }
  tc2::AbstractSourcePtr_t Xml() const override;
  // Relies on the encoding its enclosing record set.
  void Read(doc::Input_t& in) override;
  void Write(doc::Output_t& out) const override;
  // Devices are the same device when their unit ids are.
  bool Equal(const AbstractSource_t& other) const override;
  std::unique_ptr<AbstractSource_t> Clone() const override;

  // The maker's part number of the product id.
  std::wstring PartNumber() const;

  uint32_t UnitId() const { return mUnitId; }
  uint16_t ProductId() const { return mProductId; }
  const win::Version_t& Version() const { return mVersion; }

 private:
  uint32_t mUnitId = 0;
  uint16_t mProductId = 0;
  win::Version_t mVersion;
};

}  // namespace fdb

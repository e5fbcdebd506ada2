#pragma once
// The update-key classes of device software, language packs and generic updates.

#include "core/updates/UpdateKey.h"

class FirmwareUpdateKey final : public UpdateKeyBase<FirmwareUpdateKey> {
 public:
  static constexpr char kClassName[] = "FirmwareUpdateKey";

  FirmwareUpdateKey() = default;
  FirmwareUpdateKey(QString partNumber, QString versionString)
      : mPartNumber(std::move(partNumber)), mVersionString(std::move(versionString)) {}

  const QString& partNumber() const { return mPartNumber; }
  const QString& versionString() const { return mVersionString; }
  // "FW-<part number>-v<version>"
  QString identifier() const override;
  quint64 updateType() const override { return kUpdateTypeFirmware; }
  // 31 × hash(part number) + hash(version) + 961
  quint64 hash() const override;
  friend bool operator==(const FirmwareUpdateKey& a, const FirmwareUpdateKey& b) {
    return a.mPartNumber == b.mPartNumber && a.mVersionString == b.mVersionString;
  }

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mPartNumber);
    c.codeString(s.mVersionString);
  }
  CODED_RECORD_FROM_FIELDS(FirmwareUpdateKey)

 private:
  QString mPartNumber;
  QString mVersionString;
};

class LanguagePackUpdateKey final : public UpdateKeyBase<LanguagePackUpdateKey> {
 public:
  static constexpr char kClassName[] = "LanguagePackUpdateKey";

  LanguagePackUpdateKey() = default;
  explicit LanguagePackUpdateKey(QString localeCode) : mLocaleCode(std::move(localeCode)) {}

  const QString& localeCode() const { return mLocaleCode; }
  // "LP-<locale code>"
  QString identifier() const override { return QStringLiteral("LP-") + mLocaleCode; }
  quint64 updateType() const override { return kUpdateTypeLanguagePack; }
  quint64 hash() const override { return stringHash(mLocaleCode) + 31; }
  friend bool operator==(const LanguagePackUpdateKey& a, const LanguagePackUpdateKey& b) {
    return a.mLocaleCode == b.mLocaleCode;
  }

  void encodeWithCoder(Coder& coder) const { coder.encodeString(mLocaleCode); }
  static LanguagePackUpdateKey initWithCoder(Decoder& decoder) { return LanguagePackUpdateKey(decoder.decodeString()); }

 private:
  QString mLocaleCode;
};

class GenericUpdateKey final : public UpdateKeyBase<GenericUpdateKey> {
 public:
  static constexpr char kClassName[] = "GenericUpdateKey";

  GenericUpdateKey() = default;
  GenericUpdateKey(QString identifier, quint64 updateType)
      : mIdentifier(std::move(identifier)), mUpdateType(updateType) {}

  QString identifier() const override { return mIdentifier; }
  quint64 updateType() const override { return mUpdateType; }
  // 31 × hash(identifier) + update type + 961
  quint64 hash() const override { return 31 * stringHash(mIdentifier) + mUpdateType + 961; }
  friend bool operator==(const GenericUpdateKey& a, const GenericUpdateKey& b) {
    return a.mUpdateType == b.mUpdateType && a.mIdentifier == b.mIdentifier;
  }

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mIdentifier);
    c.codeUint64(s.mUpdateType);
  }
  CODED_RECORD_FROM_FIELDS(GenericUpdateKey)

 private:
  QString mIdentifier;
  quint64 mUpdateType = 0;
};

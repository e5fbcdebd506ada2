#pragma once
// A device's settings menu (a tree of FitMenuGroup holding FitMenuField leaves), the settings it
// accepts per FIT file type (DeviceFitSetting) and one setting value (FitSetting).

#include "ipc-coder/IPCCoder.h"

#include <QList>
#include <QMap>
#include <QVariant>
#include <optional>

class FitMenuField {
 public:
  static constexpr char kClassName[] = "FitMenuField";

  FitMenuField() = default;
  FitMenuField(qint32 type, qint32 applicability) : mType(type), mApplicability(applicability) {}

  qint32 type() const { return mType; }
  qint32 applicability() const { return mApplicability; }
  QString description() const;

  bool operator==(const FitMenuField&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeInt(s.mType);
    c.codeInt(s.mApplicability);
  }
  CODED_RECORD_FROM_FIELDS(FitMenuField)

 private:
  qint32 mType = 0;
  qint32 mApplicability = 0;
};

class FitMenuGroup {
 public:
  static constexpr char kClassName[] = "FitMenuGroup";
  // The index of the root group the reader makes.
  static constexpr qint64 kRootIndex = 65535;

  FitMenuGroup() = default;
  explicit FitMenuGroup(qint64 index) : mIndex(index) {}
  FitMenuGroup(QList<FitMenuGroup> groups, QList<FitMenuField> fields, qint64 index)
      : mIndex(index), mFields(std::move(fields)), mChildGroups(std::move(groups)) {}

  qint64 index() const { return mIndex; }
  const QList<FitMenuField>& fields() const { return mFields; }
  void setFields(const QList<FitMenuField>& v) { mFields = v; }
  const QList<FitMenuGroup>& childGroups() const { return mChildGroups; }
  void setChildGroups(const QList<FitMenuGroup>& v) { mChildGroups = v; }

  // Appends unless a child of the same index (a field of the same type) is there.
  void addChildGroup(const FitMenuGroup& group);
  void addField(const FitMenuField& field);
  bool containsGroup(const FitMenuGroup& group) const;
  bool containsField(const FitMenuField& field) const;
  // The part of the tree whose fields share a bit with the mask; nothing when none does.
  std::optional<FitMenuGroup> getMenu(qint32 applicabilityMask) const;
  bool hasApplicability(qint32 applicabilityMask) const;
  QString description() const;

  bool operator==(const FitMenuGroup&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeInt64(s.mIndex);
    c.codeRecordArray(s.mFields);
    c.codeRecordArray(s.mChildGroups);
  }
  CODED_RECORD_FROM_FIELDS(FitMenuGroup)

 private:
  qint64 mIndex = 0;
  QList<FitMenuField> mFields;
  QList<FitMenuGroup> mChildGroups;
};

class DeviceFitSetting {
 public:
  static constexpr char kClassName[] = "DeviceFitSetting";

  DeviceFitSetting() = default;
  DeviceFitSetting(qint32 type, quint8 scope, qint32 applicability)
      : mType(type), mScope(scope), mApplicability(applicability) {}

  qint32 type() const { return mType; }
  quint8 scope() const { return mScope; }
  qint32 applicability() const { return mApplicability; }
  QString description() const;

  bool operator==(const DeviceFitSetting&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeInt(s.mType);
    c.codeUInt8(s.mScope);
    c.codeInt(s.mApplicability);
  }
  CODED_RECORD_FROM_FIELDS(DeviceFitSetting)

 private:
  qint32 mType = 0;
  quint8 mScope = 0;
  qint32 mApplicability = 0;
};

// "FIT_TYPE_<n>" to the settings the device accepts for that FIT file type.
using SupportedSettings = QMap<QString, QList<DeviceFitSetting>>;

// One setting value (not coded).
struct FitSetting {
  static constexpr qint32 kValueTypeBoolean = 1;
  qint32 type = 0;
  QVariant value;
  qint32 valueType = 0;
};

#include "DeviceFoundation/FitMenu.h"

QString FitMenuField::description() const {
  return QStringLiteral("FitMenuField:\n\ntype: %1\napplicability: %2").arg(mType).arg(mApplicability);
}

QString DeviceFitSetting::description() const {
  return QStringLiteral("DeviceFitSetting:\n\ntype: %1\nscope: %2\napplicability: %3")
      .arg(mType)
      .arg(uint(mScope))
      .arg(mApplicability);
}

void FitMenuGroup::addChildGroup(const FitMenuGroup& group) {
  if (!containsGroup(group)) mChildGroups.append(group);
}

void FitMenuGroup::addField(const FitMenuField& field) {
  if (!containsField(field)) mFields.append(field);
}

bool FitMenuGroup::containsGroup(const FitMenuGroup& group) const {
  return std::any_of(mChildGroups.cbegin(), mChildGroups.cend(),
                     [&](const FitMenuGroup& child) { return child.index() == group.index(); });
}

bool FitMenuGroup::containsField(const FitMenuField& field) const {
  return std::any_of(mFields.cbegin(), mFields.cend(), [&](const FitMenuField& f) { return f.type() == field.type(); });
}

std::optional<FitMenuGroup> FitMenuGroup::getMenu(qint32 mask) const {
  QList<FitMenuGroup> groups;
  for (const FitMenuGroup& child : mChildGroups) {
    if (auto kept = child.getMenu(mask)) groups.append(*kept);
  }
  QList<FitMenuField> fields;
  for (const FitMenuField& field : mFields) {
    if ((field.applicability() & mask) != 0) fields.append(field);
  }
  if (groups.isEmpty() && fields.isEmpty()) return std::nullopt;
  return FitMenuGroup(groups, fields, mIndex);
}

bool FitMenuGroup::hasApplicability(qint32 mask) const {
  for (const FitMenuField& field : mFields) {
    if ((field.applicability() & mask) != 0) return true;
  }
  return std::any_of(mChildGroups.cbegin(), mChildGroups.cend(),
                     [&](const FitMenuGroup& child) { return child.hasApplicability(mask); });
}

QString FitMenuGroup::description() const {
  return QStringLiteral("FitMenuGroup:\n\nindex: %1\nfields count: %2\nchild groups count: %3")
      .arg(mIndex)
      .arg(mFields.size())
      .arg(mChildGroups.size());
}

#pragma once
// Requests that carry a user's decision about device software to the service.

#include "core/operation/OperationToken.h"
#include "core/updates/FirmwareUpdate.h"
#include "ipc-coder/IPCCoder.h"

class UpdateSoftwareRequest {
 public:
  static constexpr char kClassName[] = "UpdateSoftwareRequest";

  UpdateSoftwareRequest() = default;
  UpdateSoftwareRequest(quint32 unitID, FirmwareUpdate update, bool isAutomatic)
      : mUnitID(unitID), mUpdate(std::move(update)), mIsAutomatic(isAutomatic) {}

  quint32 unitID() const { return mUnitID; }
  const FirmwareUpdate& update() const { return mUpdate; }
  // True when the sync manager starts the install by itself.
  bool isAutomatic() const { return mIsAutomatic; }

  bool operator==(const UpdateSoftwareRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecord(s.mUpdate);
    c.codeBool(s.mIsAutomatic);
  }
  CODED_RECORD_FROM_FIELDS(UpdateSoftwareRequest)

 private:
  quint32 mUnitID = 0;
  FirmwareUpdate mUpdate;
  bool mIsAutomatic = false;
};

class UpdateImportantSoftwareRequest {
 public:
  static constexpr char kClassName[] = "UpdateImportantSoftwareRequest";

  UpdateImportantSoftwareRequest() = default;
  UpdateImportantSoftwareRequest(quint32 unitID, QList<FirmwareUpdate> updates)
      : mUnitID(unitID), mUpdates(std::move(updates)) {}

  quint32 unitID() const { return mUnitID; }
  const QList<FirmwareUpdate>& updates() const { return mUpdates; }

  bool operator==(const UpdateImportantSoftwareRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecordArray(s.mUpdates);
  }
  CODED_RECORD_FROM_FIELDS(UpdateImportantSoftwareRequest)

 private:
  quint32 mUnitID = 0;
  QList<FirmwareUpdate> mUpdates;
};

class InstallLanguagePackRequest {
 public:
  static constexpr char kClassName[] = "InstallLanguagePackRequest";

  InstallLanguagePackRequest() = default;
  InstallLanguagePackRequest(quint32 unitID, LanguagePackUpdate update) : mUnitID(unitID), mUpdate(std::move(update)) {}

  quint32 unitID() const { return mUnitID; }
  const LanguagePackUpdate& update() const { return mUpdate; }

  bool operator==(const InstallLanguagePackRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeRecord(s.mUpdate);
  }
  CODED_RECORD_FROM_FIELDS(InstallLanguagePackRequest)

 private:
  quint32 mUnitID = 0;
  LanguagePackUpdate mUpdate;
};

// The answer to a question a waiting required-software operation asked. Made through the three
// factories; a default-made request (status 0) answers no question.
class ContinueRequiredSoftwareRequest {
 public:
  static constexpr char kClassName[] = "ContinueRequiredSoftwareRequest";

  ContinueRequiredSoftwareRequest() = default;

  static constexpr quint64 kDeleteActivities = 1;
  static constexpr quint64 kPendingGolfMaps = 2;
  static constexpr quint64 kDeleteGolfMaps = 3;

  static ContinueRequiredSoftwareRequest deleteActivitiesRequest(const OperationToken& token);
  static ContinueRequiredSoftwareRequest pendingGolfMapRequest(const OperationToken& token,
                                                               const QVariantList& pendingCourses);
  static ContinueRequiredSoftwareRequest deleteGolfMapRequest(const OperationToken& token,
                                                              const QVariantList& coursesToRemove);

  quint64 originalStatus() const { return mOriginalStatus; }
  const OperationToken& token() const { return mToken; }
  const QVariantList& pendingCourses() const { return mPendingCourses; }
  const QVariantList& coursesToRemove() const { return mCoursesToRemove; }

  bool operator==(const ContinueRequiredSoftwareRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUint64(s.mOriginalStatus);
    c.codeRecord(s.mToken);
    c.codeArray(s.mPendingCourses);
    c.codeArray(s.mCoursesToRemove);
  }
  CODED_RECORD_FROM_FIELDS(ContinueRequiredSoftwareRequest)

 private:
  static ContinueRequiredSoftwareRequest make(quint64 status, const OperationToken& token,
                                              const QVariantList& pendingCourses, const QVariantList& coursesToRemove);

  quint64 mOriginalStatus = 0;
  OperationToken mToken;
  QVariantList mPendingCourses;
  QVariantList mCoursesToRemove;
};

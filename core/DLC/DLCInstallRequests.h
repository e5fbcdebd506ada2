#pragma once
// The download details of bought content, and the requests by which the user-interface program
// installs content (startInstallDLCUpdate:) and answers a waiting install's prerequisites
// (continueDLCInstall:). The requests are immutable once sent.

#include "core/DLC/SafetyCameraRecords.h"
#include "core/operation/OperationToken.h"
#include "core/updates/map/MapInstallRequests.h"

// Progress user-info key under which a waiting content install publishes its InstallDLCResponse.
inline constexpr char kProgressDLCPrerequisitesKey[] = "progress_dlc_prerequisites";

// The reply of the download-details query: bought safety-camera content and other bought content.
class DlcDownloadDetailsResponse {
 public:
  static constexpr char kClassName[] = "DlcDownloadDetailsResponse";

  DlcDownloadDetailsResponse() = default;
  DlcDownloadDetailsResponse(QList<SafetyCameraUpdate> safetyCameras, QList<FirstPartyDlcDownloadDetails> contents)
      : mSafetyCameraUpdateDetails(std::move(safetyCameras)), mDownloadableContents(std::move(contents)) {}
  // "SafetyCameraUpdateDetails" and "DownloadableContents"; a missing key gives an empty list and
  // an element that is no object makes the whole response nothing.
  static std::optional<DlcDownloadDetailsResponse> fromJson(const QJsonObject& json);

  const QList<SafetyCameraUpdate>& safetyCameraUpdateDetails() const { return mSafetyCameraUpdateDetails; }
  const QList<FirstPartyDlcDownloadDetails>& downloadableContents() const { return mDownloadableContents; }

  bool operator==(const DlcDownloadDetailsResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mSafetyCameraUpdateDetails);
    c.codeRecordArray(s.mDownloadableContents);
  }
  CODED_RECORD_FROM_FIELDS(DlcDownloadDetailsResponse)

 private:
  QList<SafetyCameraUpdate> mSafetyCameraUpdateDetails;
  QList<FirstPartyDlcDownloadDetails> mDownloadableContents;
};

class ContinueInstallDLCRequest;

// Install one content update, safety-camera update or bought product (exactly one is set).
class InstallDLCRequest {
 public:
  static constexpr char kClassName[] = "InstallDLCRequest";

  InstallDLCRequest() = default;

  quint32 unitID() const { return mUnitID; }
  void setUnitID(quint32 v) { mUnitID = v; }
  const std::optional<GeneralDLCUpdate>& generalUpdate() const { return mGeneralUpdate; }
  void setGeneralUpdate(const std::optional<GeneralDLCUpdate>& v) { mGeneralUpdate = v; }
  const std::optional<SafetyCameraUpdate>& safetyCamUpdate() const { return mSafetyCamUpdate; }
  void setSafetyCamUpdate(const std::optional<SafetyCameraUpdate>& v) { mSafetyCamUpdate = v; }
  const std::optional<FirstPartyDlcDownloadDetails>& firstPartyDlc() const { return mFirstPartyDlc; }
  void setFirstPartyDlc(const std::optional<FirstPartyDlcDownloadDetails>& v) { mFirstPartyDlc = v; }
  bool allowInternalInstall() const { return mAllowInternalInstall; }
  void setAllowInternalInstall(bool v) { mAllowInternalInstall = v; }
  bool allowSDInstall() const { return mAllowSDInstall; }
  void setAllowSDInstall(bool v) { mAllowSDInstall = v; }

  // The request an install runs again with after the user's answer: the unit id and content of
  // this one, each permission from the answer where it carries one and from this request
  // otherwise.
  InstallDLCRequest continuedWith(const ContinueInstallDLCRequest& answer) const;

  bool operator==(const InstallDLCRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeOptionalRecord(s.mGeneralUpdate);
    c.codeOptionalRecord(s.mSafetyCamUpdate);
    c.codeOptionalRecord(s.mFirstPartyDlc);
    c.codeBool(s.mAllowInternalInstall);
    c.codeBool(s.mAllowSDInstall);
  }
  CODED_RECORD_FROM_FIELDS(InstallDLCRequest)

 private:
  quint32 mUnitID = 0;
  std::optional<GeneralDLCUpdate> mGeneralUpdate;
  std::optional<SafetyCameraUpdate> mSafetyCamUpdate;
  std::optional<FirstPartyDlcDownloadDetails> mFirstPartyDlc;
  bool mAllowInternalInstall = false;
  bool mAllowSDInstall = false;
};

// The prerequisites of a waiting content install (published under kProgressDLCPrerequisitesKey
// while the install waits on barrier 16).
class InstallDLCResponse {
 public:
  static constexpr char kClassName[] = "InstallDLCResponse";

  InstallDLCResponse() = default;
  InstallDLCResponse(OperationToken token, QList<Prerequisite> prerequisites)
      : mToken(std::move(token)), mPrerequisites(std::move(prerequisites)) {}

  const OperationToken& token() const { return mToken; }
  const QList<Prerequisite>& prerequisites() const { return mPrerequisites; }

  bool operator==(const InstallDLCResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mToken);
    c.codeRecordArray(s.mPrerequisites);
  }
  CODED_RECORD_FROM_FIELDS(InstallDLCResponse)

 private:
  OperationToken mToken;
  QList<Prerequisite> mPrerequisites;
};

// The user's answer to a waiting content install; a permission that is none keeps what the first
// request said.
class ContinueInstallDLCRequest {
 public:
  static constexpr char kClassName[] = "ContinueInstallDLCRequest";

  ContinueInstallDLCRequest() = default;

  const std::optional<bool>& allowInternalInstall() const { return mAllowInternalInstall; }
  void setAllowInternalInstall(const std::optional<bool>& v) { mAllowInternalInstall = v; }
  const std::optional<bool>& allowSDInstall() const { return mAllowSDInstall; }
  void setAllowSDInstall(const std::optional<bool>& v) { mAllowSDInstall = v; }
  const OperationToken& token() const { return mToken; }
  void setToken(const OperationToken& v) { mToken = v; }
  quint32 unitID() const { return mUnitID; }
  void setUnitID(quint32 v) { mUnitID = v; }

  bool operator==(const ContinueInstallDLCRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeOptionalBoolNumber(s.mAllowInternalInstall);
    c.codeOptionalBoolNumber(s.mAllowSDInstall);
    c.codeRecord(s.mToken);
    c.codeUInt32(s.mUnitID);
  }
  CODED_RECORD_FROM_FIELDS(ContinueInstallDLCRequest)

 private:
  std::optional<bool> mAllowInternalInstall;
  std::optional<bool> mAllowSDInstall;
  OperationToken mToken;
  quint32 mUnitID = 0;
};

// Registers the content records with the coder registry and the content-size functions of the
// content and safety-camera updates with UpdateGroup (registerSharedRecordClasses calls it).
void registerDLCRecordClasses();

#pragma once
// A TCX user-profile file: a TCX v2 root whose Extensions hold one UserProfile Profile element
// (version 2 when written, 1 or 2 when read), opened and validated against the profile schemas
// (tc2, up1, up2, upx1, nlfcb1, upx2).

#include "FDB/FDB_UserProfileData.h"
#include "TCX/Documents/TCX_Document.h"
#include "XML/XML_Writer.h"

#include <string>

namespace tcx {

class UserProfileDocument_t : public Document_t {
 public:
  UserProfileDocument_t() = default;
  explicit UserProfileDocument_t(const std::wstring& path);
  explicit UserProfileDocument_t(const std::string& text);

  // The profile of the root's Extensions (a version 1 Profile before a version 2 one); an empty
  // profile for another root or none.
  void Read(fdb::UserProfileData_t& profile) const;
  // As a file with an empty Folders element and this application as Author.
  void Write(const fdb::UserProfileData_t& profile, const std::wstring& path) const;
  // The same root without Folders.
  static void WriteStream(xml::OStream_t& stream, const fdb::UserProfileData_t& profile);
};

}  // namespace tcx

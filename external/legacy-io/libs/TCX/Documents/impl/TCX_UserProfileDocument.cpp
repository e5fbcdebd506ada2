#include "TCX/Documents/TCX_UserProfileDocument.h"

#include "FDB/FDB_DocumentRoot.h"
#include "TCX/Documents/TCX_Namespaces.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/UP2/UP2_All.h"

#include <memory>

namespace tcx {

UserProfileDocument_t::UserProfileDocument_t(const std::wstring& path) : Document_t(path, UserProfileNamespaces()) {}

UserProfileDocument_t::UserProfileDocument_t(const std::string& text) : Document_t(text, UserProfileNamespaces()) {}

void UserProfileDocument_t::Read(fdb::UserProfileData_t& profile) const {
  profile = fdb::UserProfileData_t();
  if (const auto* root = Tc2Root()) profile = fdb::UserProfileData_t(root->Extensions);
}

void UserProfileDocument_t::Write(const fdb::UserProfileData_t& profile, const std::wstring& path) const {
  Document_t::Write(path, fdb::XmlDocumentRoot(tc2::Folders_t({}, {}, {}), {}, {}, {}, profile.XmlExtension()));
}

void UserProfileDocument_t::WriteStream(xml::OStream_t& stream, const fdb::UserProfileData_t& profile) {
  const auto element = std::make_shared<up2::ProfileData_t>(profile.Xml());
  fdb::XmlDocumentRoot({}, {}, {}, {}, tc2::Extensions_t(xml::Wildcards_t({xml::WildcardPtr_t(element)})))
      .Write(stream);
}

}  // namespace tcx

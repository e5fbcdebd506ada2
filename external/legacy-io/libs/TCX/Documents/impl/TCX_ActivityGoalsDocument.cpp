#include "TCX/Documents/TCX_ActivityGoalsDocument.h"

#include "FDB/FDB_DocumentRoot.h"
#include "TCX/AG1/AG1_All.h"
#include "TCX/Documents/TCX_Namespaces.h"
#include "TCX/TC2/TC2_All.h"

#include <memory>

namespace tcx {

ActivityGoalsDocument_t::ActivityGoalsDocument_t(const std::wstring& path)
    : Document_t(path, ActivityGoalsNamespaces()) {}

ActivityGoalsDocument_t::ActivityGoalsDocument_t(const std::string& text)
    : Document_t(text, ActivityGoalsNamespaces()) {}

void ActivityGoalsDocument_t::Read(fdb::ActivityGoals_t& goals) const {
  goals = fdb::ActivityGoals_t();
  if (const auto* root = Tc2Root()) goals = fdb::ActivityGoals_t(root->Extensions);
}

void ActivityGoalsDocument_t::Write(const fdb::ActivityGoals_t& goals, const std::wstring& path) const {
  Document_t::Write(path, fdb::XmlDocumentRoot(tc2::Folders_t({}, {}, {}), {}, {}, {}, goals.XmlExtension()));
}

void ActivityGoalsDocument_t::WriteStream(xml::OStream_t& stream, const fdb::ActivityGoals_t& goals) {
  const auto element = std::make_shared<ag1::ActivityGoals_t>(goals.Xml());
  fdb::XmlDocumentRoot({}, {}, {}, {}, tc2::Extensions_t(xml::Wildcards_t({xml::WildcardPtr_t(element)})))
      .Write(stream);
}

}  // namespace tcx

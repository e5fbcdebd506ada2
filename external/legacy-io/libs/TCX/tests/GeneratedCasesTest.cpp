// The cases that the generator derives from the schema descriptions: each checked facet at its
// boundary (the last value accepted, the first refused at its file and line), and each choice
// holder with every type of its family and with an unknown xsi:type.

#include "LegacyTestEnv.h"
#include "TCX/TCX_GeneratedCases.h"
#include "TcxTestSupport.h"

#include <gtest/gtest.h>

namespace {

template <typename Exception>
void expectFailure(const std::function<void()>& f, const std::string& file, unsigned line, const std::string& what) {
  try {
    f();
    ADD_FAILURE() << what << ": nothing raised";
  } catch (const Exception& e) {
    EXPECT_EQ(e.File(), file) << what;
    EXPECT_EQ(e.Line(), line) << what;
    EXPECT_TRUE(e.Message().empty()) << what;
  }
}

TEST(TcxGeneratedCases, EveryCheckedFacetHoldsAtItsBoundary) {
  const auto cases = tcxcases::FacetCases();
  ASSERT_GT(cases.size(), 30u);
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.accepted.size(); ++i) EXPECT_NO_THROW(c.accepted[i]()) << c.name << " value " << i;
    for (size_t i = 0; i < c.refused.size(); ++i)
      expectFailure<glo::OutOfRange_t>(c.refused[i], c.file, c.line, c.name + " refused value " + std::to_string(i));
  }
}

TEST(TcxGeneratedCases, EveryHolderChoosesByXsiTypeAndGuardsItsAccessors) {
  const auto cases = tcxcases::HolderCases();
  ASSERT_GT(cases.size(), 10u);
  for (const auto& c : cases) {
    std::string element = c.element;
    element.insert(std::string("<Holder").size(), " xmlns=\"" + legacytest::Narrow(xml::XercesToWide(c.ns)) +
                                                      "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
    const tcxtest::Dom dom(element);
    if (c.held == std::string::npos) {
      expectFailure<glo::Assert_t>([&] { c.tests(dom.Root(), dom.Stream()); }, c.file, c.readLine, c.name);
      continue;
    }
    std::vector<bool> expected(c.accessorLines.size(), false);
    expected[c.held] = true;
    EXPECT_EQ(c.tests(dom.Root(), dom.Stream()), expected) << c.name;
    for (size_t i = 0; i < c.accessorLines.size(); ++i) {
      if (i == c.held) {
        EXPECT_NO_THROW(c.access(dom.Root(), dom.Stream(), i)) << c.name;
      } else {
        expectFailure<glo::Assert_t>([&] { c.access(dom.Root(), dom.Stream(), i); }, c.file, c.accessorLines[i],
                                     c.name + " accessor " + std::to_string(i));
      }
    }
  }
}

}  // namespace

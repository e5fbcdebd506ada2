#pragma once
// The token tables of the model's enumerations: a two-way table of values and TCX tokens, built
// once from fixed pairs. A value no table holds is a broken precondition (glo::Assert_t); a token
// from a document that names no value is refused with glo::OutOfRange_t.

#include "FDB/FDB_Enums.h"
#include "GLO/GLO_Assert.h"
#include "GLO/GLO_Exception.h"
#include "GLO/GLO_LookupTable.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace fdb::tokens {

template <typename E>
using Table_t = glo::TwoWayLookupTable_t<E, Token_t>;

template <typename E>
Table_t<E> build(std::initializer_list<std::pair<E, const wchar_t*>> pairs) {
  std::vector<std::pair<E, Token_t>> tokens;
  for (const auto& [value, text] : pairs) tokens.emplace_back(value, Token_t(std::wstring(text)));
  return Table_t<E>(tokens.begin(), tokens.end());
}

template <typename E>
const Token_t& tokenOf(const Table_t<E>& table, const E& value) {
  const auto found = table.FindByFirst(value);
  glo::Assert(found != table.end(), __FILE__, __LINE__);
  return found->second;
}

// A token from a document that names no value.
template <typename E>
const E& valueOf(const Table_t<E>& table, const Token_t& token, const wchar_t* what) {
  const auto found = table.FindBySecond(token);
  if (found == table.end())
    throw glo::OutOfRange_t(__FILE__, __LINE__,
                            std::wstring(L"Unknown ") + what + L" token: \"" + token.Value() + L"\"");
  return found->first;
}

}  // namespace fdb::tokens

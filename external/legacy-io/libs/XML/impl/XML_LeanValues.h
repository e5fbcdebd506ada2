// The number checks of a schema-validated read, made lean for the forms a document mostly
// holds: a decimal number without exponent (-12.75, 45.0000001) for the double types, a small
// whole number (0 to 4095) for the decimal and integer types. Every other text, and every text
// that fails, goes to the parser's own check, so what is refused stays refused with the parser's
// message.
#pragma once

#include <memory>
#include <vector>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>

namespace xml {

// The made checks: a base before the pool's own, so they outlive the grammars that point at them.
class LeanValueChecks_t {
 protected:
  std::vector<std::unique_ptr<xercesc::DatatypeValidator>> mChecks;
};

// A grammar pool whose element declarations of double and decimal types check their values
// through the lean checks (LeanenValueChecks, called before the pool is locked).
class LeanGrammarPool_t : private LeanValueChecks_t, public xercesc::XMLGrammarPoolImpl {
 public:
  explicit LeanGrammarPool_t(xercesc::MemoryManager* memory) : xercesc::XMLGrammarPoolImpl(memory) {}
  // Swaps the checks of every element declaration (and simple content) of the pool's schema
  // grammars that has a lean form; returns how many declarations took one.
  size_t LeanenValueChecks();
};

}  // namespace xml

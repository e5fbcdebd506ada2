#include "XML/impl/XML_LeanValues.h"

#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <xercesc/util/XMLAbstractDoubleFloat.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/datatype/AbstractNumericFacetValidator.hpp>
#include <xercesc/validators/datatype/DecimalDatatypeValidator.hpp>
#include <xercesc/validators/datatype/DoubleDatatypeValidator.hpp>
#include <xercesc/validators/schema/ComplexTypeInfo.hpp>
#include <xercesc/validators/schema/SchemaElementDecl.hpp>
#include <xercesc/validators/schema/SchemaGrammar.hpp>

namespace xml {

namespace {

using xercesc::DatatypeValidator;

// The lean check keeps what the parser's check of the type reports about itself (its kind, white
// space, name, what may stand for it); the parser's check stays its base, so every check a
// derived type makes passes through it.
template <class Base>
class LeanCheck_t : public Base {
 public:
  LeanCheck_t(DatatypeValidator* original, xercesc::MemoryManager* memory)
      : Base(original, nullptr, nullptr, original->getFinalSet(), memory), mOriginal(original) {
    this->setWhiteSpace(original->getWSFacet());
    if (original->getAnonymous()) this->setAnonymous();
    else if (original->getTypeLocalName()) this->setTypeName(original->getTypeLocalName(), original->getTypeUri());
  }
  bool isSubstitutableBy(const DatatypeValidator* const toCheck) override {
    return toCheck == this || mOriginal->isSubstitutableBy(toCheck);
  }

 protected:
  DatatypeValidator* mOriginal;
};

// One bound of a double type, from its own facets or its bases'.
struct Bound_t {
  double value;
  bool upper;
  bool inclusive;
};

// A decimal number without exponent of at most 18 digits, at least one before the point and one
// after it when there is a point, an optional minus: its value, within a few units of the last
// place of the double the parser reads from it.
bool plainDecimal(const XMLCh* text, double& value) {
  const XMLCh* at = text;
  const bool negative = *at == u'-';
  if (negative) ++at;
  uint64_t digits = 0;
  int count = 0, fraction = 0;
  bool point = false, digitBefore = false, digitAfter = false;
  for (; *at; ++at) {
    const XMLCh c = *at;
    if (c >= u'0' && c <= u'9') {
      if (++count > 18) return false;
      digits = digits * 10 + uint64_t(c - u'0');
      if (point) {
        ++fraction;
        digitAfter = true;
      } else {
        digitBefore = true;
      }
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digitBefore || (point && !digitAfter)) return false;
  static constexpr std::array<double, 19> kTens = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  value = double(digits) / kTens[size_t(fraction)];
  if (negative) value = -value;
  return true;
}

class LeanDouble_t : public LeanCheck_t<xercesc::DoubleDatatypeValidator> {
 public:
  LeanDouble_t(DatatypeValidator* original, std::vector<Bound_t> bounds, xercesc::MemoryManager* memory)
      : LeanCheck_t(original, memory), mBounds(std::move(bounds)) {}
  void validate(const XMLCh* const content, xercesc::ValidationContext* const context,
                xercesc::MemoryManager* const memory) override {
    double value = 0;
    if (plainDecimal(content, value) && withinBounds(value)) return;
    mOriginal->validate(content, context, memory);
  }

 private:
  // Clearly on the right side of every bound: a value nearer one than the reading's error could
  // move it is left to the parser's check.
  bool withinBounds(double value) const {
    for (const Bound_t& bound : mBounds) {
      const double margin = 1e-12 * std::max(1.0, std::max(std::fabs(bound.value), std::fabs(value)));
      if (bound.upper ? !(value < bound.value - margin) : !(value > bound.value + margin)) return false;
    }
    return true;
  }
  std::vector<Bound_t> mBounds;
};

// Whole numbers 0 to 4095 written without sign or leading zero, of any decimal type (an integer
// type's, one with bounds, a pattern or an enumeration): each one the parser's check has passed
// once passes again without it, as a number's check depends on nothing but its text.
class LeanInteger_t : public LeanCheck_t<xercesc::DecimalDatatypeValidator> {
 public:
  using LeanCheck_t::LeanCheck_t;
  void validate(const XMLCh* const content, xercesc::ValidationContext* const context,
                xercesc::MemoryManager* const memory) override {
    const int value = smallWhole(content);
    if (value >= 0 && mPassed[size_t(value)].load(std::memory_order_relaxed)) return;
    mOriginal->validate(content, context, memory);
    if (value >= 0) mPassed[size_t(value)].store(true, std::memory_order_relaxed);
  }

 private:
  static constexpr int kSmall = 4096;
  static int smallWhole(const XMLCh* text) {
    if (!*text || (text[0] == u'0' && text[1])) return -1;
    int value = 0;
    for (const XMLCh* at = text; *at; ++at) {
      if (*at < u'0' || *at > u'9') return -1;
      value = value * 10 + (*at - u'0');
      if (value >= kSmall) return -1;
    }
    return value;
  }
  std::array<std::atomic<bool>, kSmall> mPassed{};
};

// What facets a type gives of its own (the parser keeps the question to its types).
struct FacetsOf_t : DatatypeValidator {
  static int Of(const DatatypeValidator* dv) { return (dv->*(&FacetsOf_t::getFacetsDefined))(); }
};

bool ownPatternOrEnumeration(const DatatypeValidator* dv) {
  return FacetsOf_t::Of(dv) & (DatatypeValidator::FACET_PATTERN | DatatypeValidator::FACET_ENUMERATION);
}

// The bounds of a double type and its bases; false when one is not a finite number.
bool doubleBounds(DatatypeValidator* original, std::vector<Bound_t>& bounds) {
  for (DatatypeValidator* dv = original; dv; dv = dv->getBaseValidator()) {
    if (dv->getType() != DatatypeValidator::Double) return false;
    if (ownPatternOrEnumeration(dv)) return false;
    auto* numeric = static_cast<xercesc::AbstractNumericFacetValidator*>(dv);
    const int facets = FacetsOf_t::Of(dv);
    const auto add = [&](int facet, xercesc::XMLNumber* number, bool upper, bool inclusive) {
      if (!(facets & facet)) return true;
      if (!number) return false;
      auto* limit = static_cast<xercesc::XMLAbstractDoubleFloat*>(number);
      if (limit->getType() != xercesc::XMLAbstractDoubleFloat::Normal || !std::isfinite(limit->getValue()))
        return false;
      bounds.push_back({limit->getValue(), upper, inclusive});
      return true;
    };
    if (!add(DatatypeValidator::FACET_MAXINCLUSIVE, numeric->getMaxInclusive(), true, true) ||
        !add(DatatypeValidator::FACET_MAXEXCLUSIVE, numeric->getMaxExclusive(), true, false) ||
        !add(DatatypeValidator::FACET_MININCLUSIVE, numeric->getMinInclusive(), false, true) ||
        !add(DatatypeValidator::FACET_MINEXCLUSIVE, numeric->getMinExclusive(), false, false))
      return false;
  }
  return true;
}

// The lean check of a double or decimal type, or nullptr (another type, or a double type with a
// pattern, an enumeration or a bound that is no finite number).
std::unique_ptr<DatatypeValidator> makeLeanValueCheck(DatatypeValidator* original) {
  if (!original) return nullptr;
  xercesc::MemoryManager* memory = xercesc::XMLPlatformUtils::fgMemoryManager;
  try {
    if (original->getType() == DatatypeValidator::Double) {
      std::vector<Bound_t> bounds;
      if (!doubleBounds(original, bounds)) return nullptr;
      return std::make_unique<LeanDouble_t>(original, std::move(bounds), memory);
    }
    if (original->getType() == DatatypeValidator::Decimal) return std::make_unique<LeanInteger_t>(original, memory);
  } catch (const xercesc::XMLException&) {
    // A type the lean check cannot stand on keeps the parser's check.
  }
  return nullptr;
}

}  // namespace

size_t LeanGrammarPool_t::LeanenValueChecks() {
  std::map<DatatypeValidator*, DatatypeValidator*> made;
  const auto lean = [&](DatatypeValidator* original) -> DatatypeValidator* {
    if (!original) return nullptr;
    const auto found = made.find(original);
    if (found != made.end()) return found->second;
    std::unique_ptr<DatatypeValidator> check = makeLeanValueCheck(original);
    DatatypeValidator* raw = check.get();
    if (check) mChecks.push_back(std::move(check));
    made.emplace(original, raw);
    return raw;
  };
  size_t swapped = 0;
  const auto swapElement = [&](xercesc::SchemaElementDecl& element) {
    if (DatatypeValidator* check = lean(element.getDatatypeValidator())) {
      element.setDatatypeValidator(check);
      ++swapped;
    }
  };
  xercesc::RefHashTableOfEnumerator<xercesc::Grammar> grammars = getGrammarEnumerator();
  while (grammars.hasMoreElements()) {
    xercesc::Grammar& grammar = grammars.nextElement();
    if (grammar.getGrammarType() != xercesc::Grammar::SchemaGrammarType) continue;
    auto& schema = static_cast<xercesc::SchemaGrammar&>(grammar);
    xercesc::RefHash3KeysIdPoolEnumerator<xercesc::SchemaElementDecl> elements = schema.getElemEnumerator();
    while (elements.hasMoreElements()) swapElement(elements.nextElement());
    if (xercesc::RefHashTableOf<xercesc::ComplexTypeInfo>* types = schema.getComplexTypeRegistry()) {
      xercesc::RefHashTableOfEnumerator<xercesc::ComplexTypeInfo> each(types, false);
      while (each.hasMoreElements()) {
        xercesc::ComplexTypeInfo& type = each.nextElement();
        if (DatatypeValidator* check = lean(type.getDatatypeValidator())) type.setDatatypeValidator(check);
        for (XMLSize_t i = 0; i < type.elementCount(); ++i) swapElement(*type.elementAt(i));
      }
    }
  }
  return swapped;
}

}  // namespace xml

// Running totals of accumulated components, one per message number and target field number.
#pragma once

#include <cstdint>
#include <vector>

namespace fit {

class AccumulatedField {
public:
    AccumulatedField() = default;
    AccumulatedField(std::uint16_t mesgNum, std::uint8_t destFieldNum) : mesgNum(mesgNum), destFieldNum(destFieldNum) {}

    std::uint32_t Accumulate(std::uint32_t value, std::uint8_t bits);
    std::uint32_t Set(std::uint32_t value);

    std::uint16_t mesgNum = 0;
    std::uint8_t destFieldNum = 0;
    std::uint32_t lastValue = 0;
    std::uint32_t accumulatedValue = 0;
};

class Accumulator {
public:
    std::uint32_t Accumulate(std::uint16_t mesgNum, std::uint8_t destFieldNum, std::uint32_t value, std::uint8_t bits);
    std::uint32_t Set(std::uint16_t mesgNum, std::uint8_t destFieldNum, std::uint32_t value);

private:
    AccumulatedField& entry(std::uint16_t mesgNum, std::uint8_t destFieldNum);

    std::vector<AccumulatedField> fields_;
};

} // namespace fit

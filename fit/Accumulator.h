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

    // The place of the running total of a message and field, made on first use; places stay.
    std::size_t Place(std::uint16_t mesgNum, std::uint8_t destFieldNum)
    {
        return static_cast<std::size_t>(&entry(mesgNum, destFieldNum) - fields_.data());
    }
    std::size_t Size() const { return fields_.size(); }
    // Every running total back to where a new one starts, in the place it has.
    void Restart()
    {
        for (AccumulatedField& field : fields_)
            field.lastValue = field.accumulatedValue = 0;
    }
    std::uint32_t AccumulateAt(std::size_t place, std::uint32_t value, std::uint8_t bits)
    {
        AccumulatedField& field = fields_[place];
        const std::uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        field.accumulatedValue += (value - field.lastValue) & mask;
        field.lastValue = value;
        return field.accumulatedValue;
    }

private:
    AccumulatedField& entry(std::uint16_t mesgNum, std::uint8_t destFieldNum);

    std::vector<AccumulatedField> fields_;
};

}  // namespace fit

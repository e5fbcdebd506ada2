#include "fit/Accumulator.h"

namespace fit {

std::uint32_t AccumulatedField::Accumulate(std::uint32_t value, std::uint8_t bits)
{
    const std::uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    accumulatedValue += (value - lastValue) & mask;
    lastValue = value;
    return accumulatedValue;
}

std::uint32_t AccumulatedField::Set(std::uint32_t value)
{
    accumulatedValue = value;
    lastValue = value;
    return value;
}

AccumulatedField& Accumulator::entry(std::uint16_t mesgNum, std::uint8_t destFieldNum)
{
    for (AccumulatedField& field : fields_)
        if (field.mesgNum == mesgNum && field.destFieldNum == destFieldNum)
            return field;
    fields_.emplace_back(mesgNum, destFieldNum);
    return fields_.back();
}

std::uint32_t Accumulator::Accumulate(std::uint16_t mesgNum, std::uint8_t destFieldNum, std::uint32_t value,
                                      std::uint8_t bits)
{
    return entry(mesgNum, destFieldNum).Accumulate(value, bits);
}

std::uint32_t Accumulator::Set(std::uint16_t mesgNum, std::uint8_t destFieldNum, std::uint32_t value)
{
    return entry(mesgNum, destFieldNum).Set(value);
}

}  // namespace fit

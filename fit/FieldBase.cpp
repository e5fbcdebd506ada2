#include "fit/FieldBase.h"

#include "fit/Bytes.h"
#include "fit/Log.h"
#include "fit/Unicode.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace fit {

using numeric::wrapToBits;

namespace {

double roundHalfAway(double value) { return std::trunc(value >= 0 ? value + 0.5 : value - 0.5); }

std::string unknownName() { return "unknown"; }

}  // namespace

FieldBase& FieldBase::operator=(FieldBase&& other) noexcept
{
    if (this != &other)
        takeValues(other);
    return *this;
}

std::uint8_t* FieldBase::reserve(std::size_t total)
{
    if (total > InlineBytes && !onHeap_) {
        auto* block = new std::uint8_t[HeapBytes];
        std::memcpy(block, inline_, InlineBytes);
        heap_ = block;
        onHeap_ = true;
    }
    return bytes();
}

void FieldBase::copyValues(const FieldBase& other)
{
    const std::size_t total = std::size_t{other.size_} + other.stringCount_;
    if (!onHeap_ && !other.onHeap_)
        std::memcpy(inline_, other.inline_, InlineBytes);
    else
        std::memcpy(reserve(total), other.bytes(), total);
    size_ = other.size_;
    stringCount_ = other.stringCount_;
}

void FieldBase::takeValues(FieldBase& other) noexcept
{
    size_ = other.size_;
    stringCount_ = other.stringCount_;
    if (!other.onHeap_) {
        std::memcpy(bytes(), other.inline_, InlineBytes);
        return;
    }
    if (onHeap_)
        delete[] heap_;
    heap_ = other.heap_;
    onHeap_ = true;
    other.onHeap_ = false;
    other.size_ = 0;
    other.stringCount_ = 0;
    std::memset(other.inline_, 0, InlineBytes);
}

void FieldBase::resizeValues(std::size_t size)
{
    std::uint8_t* data = reserve(size + stringCount_);
    std::memmove(data + size, data + size_, stringCount_);
    if (size > size_)
        std::memset(data + size_, 0, size - size_);
    size_ = static_cast<std::uint8_t>(size);
}

void FieldBase::assignValues(const std::uint8_t* values, std::size_t size, const std::uint8_t* starts,
                             std::size_t count)
{
    std::uint8_t* data = reserve(size + count);
    std::memcpy(data, values, size);
    std::memcpy(data + size, starts, count);
    size_ = static_cast<std::uint8_t>(size);
    stringCount_ = static_cast<std::uint8_t>(count);
}

// wrapToBits beyond the range of 64-bit integers.
std::uint64_t numeric::wrapToBitsOutOfRange(double value)
{
    if (!std::isfinite(value))
        return 0;
    constexpr double two64 = 18446744073709551616.0;
    constexpr double two63 = 9223372036854775808.0;
    if (value >= -two63 && value < two63)
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    double v = std::fmod(std::trunc(value), two64);
    if (v < 0)
        v += two64;
    if (v >= two64)
        v = 0;
    if (v >= two63)
        return static_cast<std::uint64_t>(v - two63) + (std::uint64_t{1} << 63);
    return static_cast<std::uint64_t>(v);
}

std::string FieldBase::GetName(std::uint16_t subFieldIndex) const
{
    if (subFieldIndex < GetNumSubFields()) {
        const Profile::SUBFIELD* sub = GetSubField(subFieldIndex);
        return sub ? std::string(sub->name) : unknownName();
    }
    return GetName();
}

std::uint8_t FieldBase::GetType(std::uint16_t subFieldIndex) const
{
    if (subFieldIndex < GetNumSubFields()) {
        const Profile::SUBFIELD* sub = GetSubField(subFieldIndex);
        return sub ? sub->baseType : 0xFF;
    }
    return ownType();
}

std::string FieldBase::GetUnits(std::uint16_t subFieldIndex) const
{
    if (subFieldIndex < GetNumSubFields()) {
        const Profile::SUBFIELD* sub = GetSubField(subFieldIndex);
        return sub ? std::string(sub->units) : std::string();
    }
    return GetUnits();
}

double FieldBase::GetScale(std::uint16_t subFieldIndex) const
{
    if (subFieldIndex < GetNumSubFields()) {
        const Profile::SUBFIELD* sub = GetSubField(subFieldIndex);
        return sub ? sub->scale : 1.0;
    }
    return GetScale();
}

double FieldBase::GetOffset(std::uint16_t subFieldIndex) const
{
    if (subFieldIndex < GetNumSubFields()) {
        const Profile::SUBFIELD* sub = GetSubField(subFieldIndex);
        return sub ? sub->offset : 0.0;
    }
    return GetOffset();
}

bool FieldBase::IsSignedInteger(std::uint16_t subFieldIndex) const
{
    const std::uint8_t type = GetType(subFieldIndex);
    return type == FIT_BASE_TYPE_SINT8 || type == FIT_BASE_TYPE_SINT16 || type == FIT_BASE_TYPE_SINT32;
}

std::uint16_t FieldBase::GetSubField(const std::string& subFieldName) const
{
    const std::uint16_t count = GetNumSubFields();
    for (std::uint16_t i = 0; i < count; ++i) {
        const Profile::SUBFIELD* sub = GetSubField(i);
        if (sub && sub->name == subFieldName)
            return i;
    }
    return SUBFIELD_INDEX_MAIN_FIELD;
}

std::uint8_t FieldBase::GetValuesUINT8(std::uint8_t position) const
{
    if (!ownValid() || position >= size_)
        return 0xFF;
    return bytes()[position];
}

std::int8_t FieldBase::GetValuesSINT8(std::uint8_t position) const
{
    if (!ownValid() || position >= size_)
        return 0x7F;
    return static_cast<std::int8_t>(bytes()[position]);
}

template <class Target, class Element>
Target FieldBase::convert(std::uint8_t index, std::uint8_t ownType, Target invalid) const
{
    const Element value = element<Element>(index);
    if (static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<Element>>(value)) == invalidBits(ownType))
        return invalid;
    return static_cast<Target>(value);
}

// The double reading shared by the two floating getters; `narrowFromFloat32` marks the float32
// getter, whose integer elements pass through single precision.
double FieldBase::float64Reading(std::uint8_t index, std::uint16_t subFieldIndex, bool narrowFromFloat32) const
{
    const std::uint8_t type = ownType();
    const double invalid = float64Invalid();
    double value;
    switch (type & BaseTypeNumMask) {
        case BaseEnum:
        case BaseUint8:
        case BaseUint8z:
        case BaseByte: value = convert<double, std::uint8_t>(index, type, invalid); break;
        case BaseSint8: value = convert<double, std::int8_t>(index, type, invalid); break;
        case BaseSint16: value = convert<double, std::int16_t>(index, type, invalid); break;
        case BaseUint16:
        case BaseUint16z: value = convert<double, std::uint16_t>(index, type, invalid); break;
        case BaseSint32: value = convert<double, std::int32_t>(index, type, invalid); break;
        case BaseUint32:
        case BaseUint32z: value = convert<double, std::uint32_t>(index, type, invalid); break;
        case BaseSint64: value = convert<double, std::int64_t>(index, type, invalid); break;
        case BaseUint64:
        case BaseUint64z: value = convert<double, std::uint64_t>(index, type, invalid); break;
        case BaseFloat32: {
            const std::uint32_t bits = element<std::uint32_t>(index);
            if (bits == 0xFFFFFFFF || bits == 0x7FFFFFFF)
                return invalid;
            value = std::bit_cast<float>(bits);
            break;
        }
        case BaseFloat64: {
            std::uint64_t bits;
            if (!bytes_element(index, type, bits))
                return invalid;
            value = std::bit_cast<double>(bits);
            if (isFloat64Invalid(value))
                return invalid;
            break;
        }
        default: return invalid;
    }
    if (isFloat64Invalid(value))
        return invalid;
    if (narrowFromFloat32)
        value = static_cast<float>(value);
    return value / GetScale(subFieldIndex) - GetOffset(subFieldIndex);
}

float FieldBase::GetFLOAT32Value(std::uint8_t index, std::uint16_t subFieldIndex) const
{
    if (!ownValid())
        return float32Invalid();
    if ((ownType() & BaseTypeNumMask) == BaseFloat64) {
        const double wide = GetFLOAT64Value(index, subFieldIndex);
        return isFloat64Invalid(wide) ? float32Invalid() : static_cast<float>(wide);
    }
    const double value = float64Reading(index, subFieldIndex, true);
    if (isFloat64Invalid(value))
        return float32Invalid();
    return static_cast<float>(value);
}

double FieldBase::GetFLOAT64Value(std::uint8_t index, std::uint16_t subFieldIndex) const
{
    if (!ownValid())
        return float64Invalid();
    if ((ownType() & BaseTypeNumMask) == BaseFloat32) {
        const float value = GetFLOAT32Value(index, subFieldIndex);
        return isFloat32Invalid(value) ? float64Invalid() : static_cast<double>(value);
    }
    return float64Reading(index, subFieldIndex, false);
}

std::size_t FieldBase::stringEnd(std::size_t string) const
{
    if (string + 1 < stringCount_)
        return stringStarts()[string + 1];
    return size_;
}

std::wstring FieldBase::GetSTRINGValue(std::uint8_t index, std::uint16_t subFieldIndex) const
{
    if (!ownValid())
        return {};
    if ((ownType() & BaseTypeNumMask) == BaseString) {
        if (index >= stringCount_)
            return {};
        const std::size_t begin = stringStarts()[index];
        const std::size_t end = std::min<std::size_t>(stringEnd(index), size_);
        if (begin >= end)
            return {};
        const std::uint8_t* text = bytes();
        const void* nul = std::memchr(text + begin, 0, end - begin);
        const std::size_t stop = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - text) : end;
        return Unicode::Encode_UTF8ToBase(std::string(reinterpret_cast<const char*>(text) + begin, stop - begin));
    }
    const double value = GetFLOAT64Value(index, subFieldIndex);
    if (isFloat64Invalid(value))
        return {};
    char text[400];
    std::snprintf(text, sizeof text, "%.9f", value);
    std::string formatted(text);
    if (formatted.find('.') != std::string::npos) {
        while (!formatted.empty() && formatted.back() == '0')
            formatted.pop_back();
        if (!formatted.empty() && formatted.back() == '.')
            formatted.pop_back();
    }
    return std::wstring(formatted.begin(), formatted.end());
}

double FieldBase::GetRawValue(std::uint8_t index) const
{
    const double invalid = float64Invalid();
    if (!ownValid())
        return invalid;
    const std::uint8_t type = ownType();
    switch (type & BaseTypeNumMask) {
        case BaseEnum:
        case BaseUint8:
        case BaseUint8z:
        case BaseByte: return convert<double, std::uint8_t>(index, type, invalid);
        case BaseSint8: return convert<double, std::int8_t>(index, type, invalid);
        case BaseSint16: return convert<double, std::int16_t>(index, type, invalid);
        case BaseUint16:
        case BaseUint16z: return convert<double, std::uint16_t>(index, type, invalid);
        case BaseSint32: return convert<double, std::int32_t>(index, type, invalid);
        case BaseUint32:
        case BaseUint32z: return convert<double, std::uint32_t>(index, type, invalid);
        case BaseSint64: return convert<double, std::int64_t>(index, type, invalid);
        case BaseUint64:
        case BaseUint64z: return convert<double, std::uint64_t>(index, type, invalid);
        case BaseFloat32: {
            const float value = GetFLOAT32Value(index, SUBFIELD_INDEX_MAIN_FIELD);
            return isFloat32Invalid(value) ? invalid : static_cast<double>(value);
        }
        case BaseFloat64: {
            std::uint64_t bits;
            if (!bytes_element(index, type, bits))
                return invalid;
            return std::bit_cast<double>(bits);
        }
        default: return invalid;
    }
}

std::int32_t FieldBase::GetBitsSignedValue(std::uint16_t offset, std::uint8_t bits) const
{
    const std::uint32_t value = GetBitsValue(offset, bits);
    if (value == 0xFFFFFFFF)
        return 0x7FFFFFFF;
    if (bits == 0 || bits >= 32)
        return static_cast<std::int32_t>(value);
    const std::uint32_t signBit = 1u << (bits - 1);
    if (value & signBit)
        return static_cast<std::int32_t>(value | ~((signBit << 1) - 1));
    return static_cast<std::int32_t>(value);
}

bool FieldBase::GetMemoryValue(std::uint8_t index, std::uint8_t* buffer, std::uint8_t bufferSize) const
{
    const std::size_t size = elementSize(ownType());
    const std::size_t begin = static_cast<std::size_t>(index) * size;
    if (size > bufferSize || begin + size > size_)
        return false;
    std::memcpy(buffer, bytes() + begin, size);
    return true;
}

bool FieldBase::IsValueValid(std::uint8_t index, std::uint16_t subFieldIndex) const
{
    std::uint8_t type = GetType(subFieldIndex);
    if (type == 0xFF)
        type = ownType();
    const std::uint8_t num = type & BaseTypeNumMask;
    if (num == BaseString)
        return !GetSTRINGValue(index, SUBFIELD_INDEX_MAIN_FIELD).empty();
    if (num >= BaseTypeCount)
        return false;
    std::uint8_t buffer[8] = {};
    const std::uint8_t size = baseTypeSizes[num];
    if (!GetMemoryValue(index, buffer, size))
        return false;
    return std::memcmp(buffer, baseTypeInvalidBytes[num], size) != 0;
}

void FieldBase::growElement(std::uint8_t index, std::size_t width, std::uint64_t value)
{
    const std::size_t end = (static_cast<std::size_t>(index) + 1) * width;
    if (end > MaxValueBytes)
        throw RuntimeException("FIT field error: element " + std::to_string(index) + " of " + std::to_string(width) +
                               " bytes would exceed the 255 value bytes of a field");
    if (size_ < end)
        resizeValues(end);
    bytes::storeLE(bytes() + (end - width), width, value);
}

void FieldBase::SetFLOAT32Value(float value, std::uint8_t index, std::uint16_t subFieldIndex)
{
    SetFLOAT64Value(static_cast<double>(value), index, subFieldIndex);
}

void FieldBase::AddValue(double value, std::uint8_t index, std::uint16_t subFieldIndex)
{
    SetFLOAT64Value(value, index, subFieldIndex);
}

void FieldBase::SetFLOAT64Value(double value, std::uint8_t index, std::uint16_t subFieldIndex)
{
    if (!ownValid())
        return;
    const double stored = (value + GetOffset(subFieldIndex)) * GetScale(subFieldIndex);
    storeNumber(wrapToBits(roundHalfAway(stored)), static_cast<float>(stored), stored, index);
}

double FieldBase::roundOutOfRange(double value) { return value > 0 ? std::floor(value + 0.5) : std::ceil(value - 0.5); }

namespace {

// The longest start of `text` that fits in `room` bytes and ends on a whole UTF-8 character.
std::size_t utf8Prefix(const std::string& text, std::size_t room)
{
    if (text.size() <= room)
        return text.size();
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;  // text[cut] continues the character before it
    return cut;
}

}  // namespace

void FieldBase::SetSTRINGValue(const std::wstring& value, std::uint8_t index)
{
    if (!ownValid())
        return;
    std::string utf8 = Unicode::Encode_BaseToUTF8(value);
    std::string values(reinterpret_cast<const char*>(bytes()), size_);
    std::string starts(reinterpret_cast<const char*>(stringStarts()), stringCount_);
    const bool replacing = index < starts.size();
    const std::size_t begin = replacing ? static_cast<unsigned char>(starts[index]) : values.size();
    const std::size_t end = replacing ? std::min(stringEnd(index), values.size()) : values.size();
    // A field holds 255 value bytes; a longer text is cut at its last whole character that fits
    // with its terminator, so a user's long name never makes a writer fail.
    const std::size_t others = values.size() - (end - begin);
    if (others + 1 > MaxValueBytes) {
        LogWarning("string value " + std::to_string(index) + " of field " + std::to_string(GetNum()) +
                   " left out: the field's 255 value bytes are taken");
        return;
    }
    const std::size_t kept = utf8Prefix(utf8, MaxValueBytes - others - 1);
    if (kept < utf8.size()) {
        LogWarning("string value " + std::to_string(index) + " of field " + std::to_string(GetNum()) + " cut from " +
                   std::to_string(utf8.size()) + " to " + std::to_string(kept) + " bytes to fit the field");
        utf8.resize(kept);
    }
    utf8.push_back('\0');
    if (replacing) {
        const std::ptrdiff_t change =
            static_cast<std::ptrdiff_t>(utf8.size()) - static_cast<std::ptrdiff_t>(end - begin);
        values.replace(begin, end - begin, utf8);
        for (std::size_t s = index + 1u; s < starts.size(); ++s)
            starts[s] = static_cast<char>(static_cast<unsigned char>(starts[s]) + change);
    } else {
        starts.push_back(static_cast<char>(values.size() & 0xFF));
        values += utf8;
    }
    assignValues(reinterpret_cast<const std::uint8_t*>(values.data()), values.size(),
                 reinterpret_cast<const std::uint8_t*>(starts.data()), starts.size());
}

bool FieldBase::readValues(const std::uint8_t* in, std::uint8_t size)
{
    size_ = 0;
    stringCount_ = 0;
    if (size == 0)
        return true;
    const std::uint8_t type = ownType();
    const std::uint8_t num = type & BaseTypeNumMask;
    if (num == BaseString) {
        bool allZero = true;
        for (std::uint8_t i = 0; i < size; ++i)
            allZero = allZero && in[i] == 0;
        if (allZero)
            return true;
        if (in[size - 1] != 0 && size == MaxValueBytes)
            throw RuntimeException("FIT field error: a string field of 255 bytes has no terminator");
        const bool terminate = in[size - 1] != 0;
        std::uint8_t starts[MaxValueBytes];
        std::size_t count = 0;
        starts[count++] = 0;
        for (std::size_t p = 0; p < size; ++p)
            if (in[p] == 0 && p + 2 < size)
                starts[count++] = static_cast<std::uint8_t>(p + 1);
        const std::size_t length = std::size_t{size} + (terminate ? 1 : 0);
        std::uint8_t* out = reserve(length + count);
        std::memcpy(out, in, size);
        if (terminate)
            out[size] = 0;
        std::memcpy(out + length, starts, count);
        size_ = static_cast<std::uint8_t>(length);
        stringCount_ = static_cast<std::uint8_t>(count);
        return true;
    }
    // Nothing is stored when every element holds the invalid pattern. A trailing partial
    // element is compared with the start of the pattern only.
    const std::size_t elemSize = elementSize(type);
    const std::uint64_t invalid = invalidBits(type);
    bool allInvalid = true;
    for (std::size_t begin = 0; begin < size && allInvalid; begin += elemSize) {
        const std::size_t length = std::min<std::size_t>(elemSize, size - begin);
        const std::uint64_t mask = length >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
        allInvalid = bytes::loadLE(in + begin, length) == (invalid & mask);
    }
    if (!allInvalid) {
        std::memcpy(reserve(size), in, size);
        size_ = size;
    }
    return true;
}

std::uint8_t FieldBase::Write(std::ostream& out) const
{
    out.write(reinterpret_cast<const char*>(bytes()), size_);
    return ownValid() ? size_ : 0;
}

}  // namespace fit

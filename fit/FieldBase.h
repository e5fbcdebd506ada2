// Value storage of one FIT field: stored (unscaled) elements in little-endian byte order, or
// NUL-terminated UTF-8 strings, with typed, scaled, textual, raw and bit-level access.
#pragma once

#include "fit/Bytes.h"
#include "fit/Fit.h"
#include "fit/Profile.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

namespace fit {

class FieldBase {
public:
    // A field holds at most this many value bytes (its size in a definition record is one byte).
    static constexpr std::size_t MaxValueBytes = 255;

    FieldBase() = default;
    FieldBase(const FieldBase& other)
    {
        copyTraits(other);
        if (!copyInline(other))
            copyValues(other);
    }
    FieldBase(FieldBase&& other) noexcept
    {
        copyTraits(other);
        if (!copyInline(other))
            takeValues(other);
    }
    // Assignment takes the values; the receiving field keeps its own description.
    FieldBase& operator=(const FieldBase& other)
    {
        if (this != &other && !copyInline(other))
            copyValues(other);
        return *this;
    }
    FieldBase& operator=(FieldBase&& other) noexcept;
    virtual ~FieldBase()
    {
        if (onHeap_)
            delete[] heap_;
    }

    virtual bool GetIsAccumulated() const = 0;
    virtual bool IsValid() const = 0;
    virtual std::uint8_t GetNum() const = 0;
    virtual std::string GetName() const = 0;
    virtual std::uint8_t GetType() const = 0;
    virtual std::string GetUnits() const = 0;
    virtual double GetScale() const = 0;
    virtual double GetOffset() const = 0;
    virtual const Profile::SUBFIELD* GetSubField(std::uint16_t subFieldIndex) const = 0;
    virtual std::uint16_t GetNumSubFields() const = 0;
    virtual const Profile::FIELD_COMPONENT* GetComponent(std::uint16_t component) const = 0;
    virtual std::uint16_t GetNumComponents() const = 0;

    // Selection by subfield index: an index below GetNumSubFields names a subfield.
    std::string GetName(std::uint16_t subFieldIndex) const;
    std::uint8_t GetType(std::uint16_t subFieldIndex) const;
    std::string GetUnits(std::uint16_t subFieldIndex) const;
    double GetScale(std::uint16_t subFieldIndex) const;
    double GetOffset(std::uint16_t subFieldIndex) const;
    bool IsSignedInteger(std::uint16_t subFieldIndex) const;
    std::uint16_t GetSubField(const std::string& subFieldName) const;

    std::uint8_t GetSize() const { return ownValid() ? size_ : 0; }
    std::uint8_t GetNumValues() const
    {
        if (!ownValid())
            return 0;
        const std::uint8_t type = ownType();
        if ((type & BaseTypeNumMask) == BaseString)
            return stringCount_;
        return static_cast<std::uint8_t>(size_ >> elementShift(type));
    }

    std::uint8_t GetENUMValue(std::uint8_t index = 0) const { return element<std::uint8_t>(index); }
    std::uint8_t GetBYTEValue(std::uint8_t index = 0) const { return element<std::uint8_t>(index); }
    std::int8_t GetSINT8Value(std::uint8_t index = 0) const { return element<std::int8_t>(index); }
    std::uint8_t GetUINT8Value(std::uint8_t index = 0) const { return element<std::uint8_t>(index); }
    std::uint8_t GetUINT8ZValue(std::uint8_t index = 0) const { return element<std::uint8_t>(index); }
    std::int16_t GetSINT16Value(std::uint8_t index = 0) const { return element<std::int16_t>(index); }
    std::uint16_t GetUINT16Value(std::uint8_t index = 0) const { return element<std::uint16_t>(index); }
    std::uint16_t GetUINT16ZValue(std::uint8_t index = 0) const { return element<std::uint16_t>(index); }
    std::int32_t GetSINT32Value(std::uint8_t index = 0) const { return element<std::int32_t>(index); }
    std::uint32_t GetUINT32Value(std::uint8_t index = 0) const { return element<std::uint32_t>(index); }
    std::uint32_t GetUINT32ZValue(std::uint8_t index = 0) const { return element<std::uint32_t>(index); }
    std::int64_t GetSINT64Value(std::uint8_t index = 0) const { return element<std::int64_t>(index); }
    std::uint64_t GetUINT64Value(std::uint8_t index = 0) const { return element<std::uint64_t>(index); }
    std::uint64_t GetUINT64ZValue(std::uint8_t index = 0) const { return element<std::uint64_t>(index); }

    std::uint8_t GetValuesUINT8(std::uint8_t position) const;
    std::uint8_t GetValuesBYTE(std::uint8_t position) const { return GetValuesUINT8(position); }
    std::int8_t GetValuesSINT8(std::uint8_t position) const;

    float GetFLOAT32Value(std::uint8_t index = 0, std::uint16_t subFieldIndex = SUBFIELD_INDEX_MAIN_FIELD) const;
    double GetFLOAT64Value(std::uint8_t index = 0, std::uint16_t subFieldIndex = SUBFIELD_INDEX_MAIN_FIELD) const;
    std::wstring GetSTRINGValue(std::uint8_t index = 0, std::uint16_t subFieldIndex = SUBFIELD_INDEX_MAIN_FIELD) const;
    double GetRawValue(std::uint8_t index = 0) const;
    std::uint32_t GetBitsValue(std::uint16_t offset, std::uint8_t bits) const
    {
        if (size_ == 0)
            return 0xFFFFFFFF;
        if (bits == 0)
            return 0;
        if (bits > 32)
            bits = 32;
        if (std::size_t{offset} + bits > std::size_t{GetSize()} * 8)
            return 0xFFFFFFFF;
        const std::size_t shift = offset % 8;
        const std::uint64_t raw = bytes::loadLE(bytes() + offset / 8, (shift + bits + 7) / 8) >> shift;
        return static_cast<std::uint32_t>(raw & ((std::uint64_t{1} << bits) - 1));
    }
    std::int32_t GetBitsSignedValue(std::uint16_t offset, std::uint8_t bits) const;
    bool GetMemoryValue(std::uint8_t index, std::uint8_t* buffer, std::uint8_t bufferSize) const;
    bool IsValueValid(std::uint8_t index = 0, std::uint16_t subFieldIndex = SUBFIELD_INDEX_MAIN_FIELD) const;

    void SetENUMValue(std::uint8_t value, std::uint8_t index = 0) { SetUINT8Value(value, index); }
    void SetBYTEValue(std::uint8_t value, std::uint8_t index = 0) { SetUINT8Value(value, index); }
    void SetSINT8Value(std::int8_t value, std::uint8_t index = 0)
    {
        SetUINT8Value(static_cast<std::uint8_t>(value), index);
    }
    void SetUINT8Value(std::uint8_t value, std::uint8_t index = 0) { setElement(index, 1, value); }
    void SetUINT8ZValue(std::uint8_t value, std::uint8_t index = 0) { SetUINT8Value(value, index); }
    void SetSINT16Value(std::int16_t value, std::uint8_t index = 0)
    {
        SetUINT16Value(static_cast<std::uint16_t>(value), index);
    }
    void SetUINT16Value(std::uint16_t value, std::uint8_t index = 0) { setElement(index, 2, value); }
    void SetUINT16ZValue(std::uint16_t value, std::uint8_t index = 0) { SetUINT16Value(value, index); }
    void SetSINT32Value(std::int32_t value, std::uint8_t index = 0)
    {
        SetUINT32Value(static_cast<std::uint32_t>(value), index);
    }
    void SetUINT32Value(std::uint32_t value, std::uint8_t index = 0) { setElement(index, 4, value); }
    void SetUINT32ZValue(std::uint32_t value, std::uint8_t index = 0) { SetUINT32Value(value, index); }
    void SetSINT64Value(std::int64_t value, std::uint8_t index = 0)
    {
        SetUINT64Value(static_cast<std::uint64_t>(value), index);
    }
    void SetUINT64Value(std::uint64_t value, std::uint8_t index = 0) { setElement(index, 8, value); }
    void SetUINT64ZValue(std::uint64_t value, std::uint8_t index = 0) { SetUINT64Value(value, index); }

    void SetFLOAT32Value(float value, std::uint8_t index = 0, std::uint16_t subFieldIndex = SUBFIELD_INDEX_MAIN_FIELD);
    void SetFLOAT64Value(double value, std::uint8_t index = 0, std::uint16_t subFieldIndex = SUBFIELD_INDEX_MAIN_FIELD);
    void AddValue(double value, std::uint8_t index = 0, std::uint16_t subFieldIndex = SUBFIELD_INDEX_MAIN_FIELD);
    void AddRawValue(double value, std::uint8_t index = 0)
    {
        const double rounded = Round(value);
        storeNumber(numeric::wrapToBits(rounded), static_cast<float>(rounded), value, index);
    }
    // Throws RuntimeException when the field's strings would take more than 255 bytes.
    void SetSTRINGValue(const std::wstring& value, std::uint8_t index = 0);

    static double Round(double value)
    {
        // Below 2^52 the integer conversion truncates exactly, which is floor above zero and ceil
        // below; it keeps the sign of a zero result as floor and ceil do.
        const double shifted = value > 0 ? value + 0.5 : value - 0.5;
        if (shifted > -4503599627370496.0 && shifted < 4503599627370496.0) {
            const double truncated = static_cast<double>(static_cast<std::int64_t>(shifted));
            return truncated == 0 ? std::copysign(0.0, shifted) : truncated;
        }
        return roundOutOfRange(value);
    }

    // Takes the bytes of one field of a data record (already in little-endian order).
    // Throws RuntimeException when they would not fit the 255 value bytes of a field.
    bool Read(const void* data, std::uint8_t size)
    {
        // A single element inside the field, the usual case; nothing is kept when it is invalid.
        const std::uint8_t type = ownType();
        const std::size_t width = elementSize(type);
        if (size != width || onHeap_ || (type & BaseTypeNumMask) == BaseString)
            return readValues(static_cast<const std::uint8_t*>(data), size);
        const std::uint64_t value = bytes::loadLE(static_cast<const std::uint8_t*>(data), size);
        stringCount_ = 0;
        size_ = 0;
        if (value != invalidBits(type)) {
            bytes::storeLE(inline_, size, value);
            size_ = size;
        }
        return true;
    }
    std::uint8_t Write(std::ostream& out) const;

protected:
    template <class T>
    T element(std::uint8_t index) const
    {
        if (traitsCached_ && width_ == sizeof(T) && !onHeap_) {  // the usual case: the elements are Ts
            const std::size_t begin = std::size_t{index} * sizeof(T);
            if (begin + sizeof(T) > size_)
                return static_cast<T>(invalidBits(type_));
            return static_cast<T>(bytes::loadLE(inline_ + begin, sizeof(T)));
        }
        const std::uint8_t type = ownType();
        std::uint64_t value;
        if (!bytes_element(index, type, value))
            return static_cast<T>(invalidBits(type));
        return static_cast<T>(value);
    }

    // A derived class whose base type and validity change only through its own members keeps a
    // copy of them here, which spares the value accessors a virtual call each.
    void cacheTraits(std::uint8_t type, bool valid)
    {
        type_ = type;
        width_ = static_cast<std::uint8_t>(elementSize(type));
        valid_ = valid;
        traitsCached_ = true;
    }
    void copyTraits(const FieldBase& other)
    {
        type_ = other.type_;
        width_ = other.width_;
        valid_ = other.valid_;
        traitsCached_ = other.traitsCached_;
    }
    std::uint8_t ownType() const { return traitsCached_ ? type_ : GetType(); }
    bool ownValid() const { return traitsCached_ ? valid_ : IsValid(); }

private:
    friend class Decode;  // empties the fields it reuses
    friend class Mesg;    // appends the values to the bytes of a record

    // Write, appending to `out`.
    std::uint8_t appendTo(std::string& out) const
    {
        out.append(reinterpret_cast<const char*>(bytes()), size_);
        return ownValid() ? size_ : 0;
    }

    void clearValues()
    {
        size_ = 0;
        stringCount_ = 0;
    }

    // Value bytes and, for strings, one start offset per string right after them. Up to
    // InlineBytes of both stay inside the field; more move to one heap block that holds the
    // largest field.
    static constexpr std::size_t InlineBytes = 24;
    static constexpr std::size_t HeapBytes = 2 * MaxValueBytes;

    static std::size_t elementSize(std::uint8_t type)
    {
        const std::uint8_t size = baseTypeSize(type);
        return size ? size : 1;
    }
    // Element sizes are powers of two: the count of whole elements is a shift away.
    static unsigned elementShift(std::uint8_t type)
    {
        return static_cast<unsigned>(std::countr_zero(elementSize(type)));
    }
    static std::uint64_t invalidBits(std::uint8_t type)
    {
        const std::uint8_t num = type & BaseTypeNumMask;
        return num < BaseTypeCount ? baseTypeInvalidBits[num] : 0xFF;
    }
    bool bytes_element(std::uint8_t index, std::uint8_t type, std::uint64_t& value) const
    {
        return bytes::elementLE(bytes(), size_, index, elementSize(type), value);
    }
    template <class Target, class Element>
    Target convert(std::uint8_t index, std::uint8_t ownType, Target invalid) const;
    double float64Reading(std::uint8_t index, std::uint16_t subFieldIndex, bool narrowFromFloat32) const;
    void setElement(std::uint8_t index, std::size_t width, std::uint64_t value)
    {
        const std::size_t end = (static_cast<std::size_t>(index) + 1) * width;
        if (end > InlineBytes || stringCount_ != 0 || onHeap_)
            return growElement(index, width, value);
        for (std::size_t i = size_; i < end - width; ++i)  // a gap before the element reads 0
            inline_[i] = 0;
        if (end > size_)
            size_ = static_cast<std::uint8_t>(end);
        bytes::storeLE(inline_ + (end - width), width, value);
    }
    void growElement(std::uint8_t index, std::size_t width, std::uint64_t value);
    // Stores an already rounded integer (`bits`) for the integer base types, `float32` for float32
    // and `float64` for float64; other base types are left unchanged.
    void storeNumber(std::uint64_t bits, float float32, double float64, std::uint8_t index)
    {
        const std::uint8_t num = ownType() & BaseTypeNumMask;
        if (num == BaseFloat32)
            setElement(index, 4, std::bit_cast<std::uint32_t>(float32));
        else if (num == BaseFloat64)
            setElement(index, 8, std::bit_cast<std::uint64_t>(float64));
        else if (num < BaseTypeCount && num != BaseString)
            setElement(index, baseTypeSizes[num], bits);  // the element keeps the low bytes
    }
    static double roundOutOfRange(double value);
    bool readValues(const std::uint8_t* in, std::uint8_t size);
    std::size_t stringEnd(std::size_t string) const;

    const std::uint8_t* bytes() const { return onHeap_ ? heap_ : inline_; }
    std::uint8_t* bytes() { return onHeap_ ? heap_ : inline_; }
    const std::uint8_t* stringStarts() const { return bytes() + size_; }
    // Room for `total` bytes of values and string starts; the bytes held stay in place.
    std::uint8_t* reserve(std::size_t total);
    // The values of `other` when both fields hold them inside; false when one uses the heap.
    bool copyInline(const FieldBase& other)
    {
        if (onHeap_ || other.onHeap_)
            return false;
        std::memcpy(inline_, other.inline_, InlineBytes);
        size_ = other.size_;
        stringCount_ = other.stringCount_;
        return true;
    }
    void copyValues(const FieldBase& other);
    void takeValues(FieldBase& other) noexcept;
    // Makes the values `size` bytes long (new bytes zero), keeping the string starts after them.
    void resizeValues(std::size_t size);
    void assignValues(const std::uint8_t* values, std::size_t size, const std::uint8_t* starts, std::size_t count);

    union {
        std::uint8_t inline_[InlineBytes] = {};
        std::uint8_t* heap_;
    };
    std::uint8_t size_ = 0;         // value bytes
    std::uint8_t stringCount_ = 0;  // string elements (string fields only)
    bool onHeap_ = false;
    std::uint8_t type_ = 0xFF;
    std::uint8_t width_ = 1;  // the element size of type_
    bool valid_ = false;
    bool traitsCached_ = false;
};

}  // namespace fit

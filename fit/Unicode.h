// Conversion between the UTF-8 held in FIT string fields and the wide strings of the codec's
// interface (one UTF-16 code unit per wide character). Bad input is dropped, never reported.
#pragma once

#include "fit/Fit.h"

#include <cstdint>
#include <string>

namespace fit {

enum StringEncoding : std::uint8_t { EncodingUTF8 = 0, EncodingUTF16 = 1, EncodingUTF32 = 2 };

// Raised and caught inside ConvertStringEncoding; never reaches a caller.
class StringConversionException : public RuntimeException {
public:
    explicit StringConversionException(std::uint8_t code) : RuntimeException(std::string()), code_(code) {}
    ~StringConversionException() override;
    std::uint8_t code() const { return code_; }

private:
    std::uint8_t code_;
};

namespace detail {

// Decodes one code point of `src` at `pos`; advances `pos` past the units used, also on failure.
template <class Src>
std::uint32_t decodeCodePoint(const Src& src, std::size_t& pos, std::uint8_t encoding)
{
    const std::size_t n = src.size();
    const auto unit = [&](std::size_t i) { return static_cast<std::uint32_t>(src[i]); };
    if (encoding == EncodingUTF8) {
        const std::uint32_t lead = unit(pos) & 0xFF;
        if (lead == 0xC0 || lead == 0xC1 || lead >= 0xF5) {
            ++pos;
            throw StringConversionException(3);
        }
        if (lead < 0x80) {
            ++pos;
            return lead;
        }
        std::size_t length;
        std::uint32_t cp;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
        } else {
            ++pos;
            throw StringConversionException(4);
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (pos + k >= n) {
                pos = n;
                throw StringConversionException(12);
            }
            const std::uint32_t b = unit(pos + k) & 0xFF;
            if ((b & 0xC0) != 0x80) {
                pos += k + 1;
                throw StringConversionException(6);
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        pos += length;
        if (length == 2 && cp < 0x80)
            throw StringConversionException(8);
        if (length == 3 && cp < 0x800)
            throw StringConversionException(9);
        if (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            throw StringConversionException(10);
        return cp;
    }
    if (encoding == EncodingUTF16) {
        const std::uint32_t first = unit(pos);
        if ((first & 0x1FFFFF) > 0x10FFFF) {
            ++pos;
            throw StringConversionException(13);
        }
        const std::uint32_t u = first & 0xFFFF;
        if (u < 0xD800 || u >= 0xE000) {
            ++pos;
            return u;
        }
        if (u >= 0xDC00) {
            ++pos;
            throw StringConversionException(14);
        }
        if (pos + 1 >= n) {
            ++pos;
            throw StringConversionException(20);
        }
        const std::uint32_t second = unit(pos + 1);
        const std::uint32_t w = second & 0xFFFF;
        pos += 2;
        if (w < 0xDC00 || w > 0xDFFF)
            throw StringConversionException(16);
        if ((second & 0x1FFFFF) > 0x10FFFF)
            throw StringConversionException(15);
        return 0x10000 + ((u - 0xD800) << 10) + (w - 0xDC00);
    }
    if (encoding == EncodingUTF32) {
        const std::uint32_t cp = unit(pos) & 0x1FFFFF;
        ++pos;
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            throw StringConversionException(21);
        return cp;
    }
    ++pos;
    throw StringConversionException(1);
}

template <class Dst>
void encodeCodePoint(Dst& out, std::uint32_t cp, std::uint8_t encoding)
{
    using Ch = typename Dst::value_type;
    const auto put = [&](std::uint32_t u) { out.push_back(static_cast<Ch>(u)); };
    if (encoding == EncodingUTF8) {
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | ((cp >> 18) & 0x07));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    } else if (encoding == EncodingUTF16) {
        if (cp <= 0xFFFF) {
            put(cp);
        } else {
            const std::uint32_t v = cp - 0x10000;
            put(0xD800 | ((v >> 10) & 0x3FF));
            put(0xDC00 | (v & 0x3FF));
        }
    } else if (encoding == EncodingUTF32) {
        put(cp);
    } else {
        throw StringConversionException(2);
    }
}

}  // namespace detail

// Converts `source` (in `sourceEncoding`) into `destination` (in `destinationEncoding`).
// Undecodable units are dropped; the result is 1 (success) in every such case.
template <class Dst, class Src>
std::uint8_t ConvertStringEncoding(Dst& destination, std::uint8_t destinationEncoding, const Src& source,
                                   std::uint8_t sourceEncoding)
{
    Dst result;
    std::size_t pos = 0;
    while (pos < source.size()) {
        try {
            const std::uint32_t cp = detail::decodeCodePoint(source, pos, sourceEncoding);
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
                throw StringConversionException(0);
            detail::encodeCodePoint(result, cp, destinationEncoding);
        } catch (const StringConversionException&) {
            // Dropped; the position has already moved past the units concerned.
        }
    }
    destination = std::move(result);
    return 1;
}

class Unicode {
public:
    static std::string Encode_BaseToUTF8(const std::wstring& text);
    static std::wstring Encode_UTF8ToBase(const std::string& text);
    static std::string Copy_StdToUTF8(const std::string& text);
    static std::string Copy_UTF8ToStd(const std::string& text);
};

}  // namespace fit

// Builds FIT byte streams for tests: header, definition and data records, file CRC.
#pragma once

#include "fit/Fit.h"

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace fit::test {

struct FieldDef {
    std::uint8_t num;
    std::uint8_t size;
    std::uint8_t type;
};

class FitBuilder {
public:
    FitBuilder& definition(std::uint8_t local, std::uint16_t mesgNum, std::initializer_list<FieldDef> fields,
                           std::initializer_list<FieldDef> devFields = {}, std::uint8_t arch = 0)
    {
        const bool dev = devFields.size() > 0;
        records_.push_back(static_cast<char>(0x40 | (dev ? 0x20 : 0) | local));
        records_.push_back(0);
        records_.push_back(static_cast<char>(arch));
        if (arch == 1) {
            records_.push_back(static_cast<char>(mesgNum >> 8));
            records_.push_back(static_cast<char>(mesgNum & 0xFF));
        } else {
            records_.push_back(static_cast<char>(mesgNum & 0xFF));
            records_.push_back(static_cast<char>(mesgNum >> 8));
        }
        records_.push_back(static_cast<char>(fields.size()));
        for (const FieldDef& f : fields)
            bytes({f.num, f.size, f.type});
        if (dev) {
            records_.push_back(static_cast<char>(devFields.size()));
            for (const FieldDef& f : devFields)
                bytes({f.num, f.size, f.type});  // type stands for the developer data index
        }
        return *this;
    }

    FitBuilder& data(std::uint8_t local, std::initializer_list<int> values)
    {
        records_.push_back(static_cast<char>(local & 0x0F));
        return bytes(values);
    }

    FitBuilder& compressed(std::uint8_t local, std::uint8_t offset, std::initializer_list<int> values)
    {
        records_.push_back(static_cast<char>(0x80 | (local << 5) | (offset & 0x1F)));
        return bytes(values);
    }

    FitBuilder& bytes(std::initializer_list<int> values)
    {
        for (int v : values)
            records_.push_back(static_cast<char>(v));
        return *this;
    }

    FitBuilder& u16(std::uint16_t v) { return bytes({v & 0xFF, v >> 8}); }
    FitBuilder& u32(std::uint32_t v)
    {
        return bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
                      static_cast<int>(v >> 24)});
    }

    const std::string& records() const { return records_; }

    // Header (14 bytes, data size = records), records and the file CRC.
    std::string file(std::uint8_t protocol = 0x20) const
    {
        std::string out = header(protocol, static_cast<std::uint32_t>(records_.size()));
        out += records_;
        appendCrc(out);
        return out;
    }

    static std::string header(std::uint8_t protocol, std::uint32_t dataSize, const char* type = ".FIT")
    {
        std::string h;
        h.push_back(14);
        h.push_back(static_cast<char>(protocol));
        h.push_back(static_cast<char>(2100 & 0xFF));
        h.push_back(static_cast<char>(2100 >> 8));
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<char>((dataSize >> (8 * i)) & 0xFF));
        h.append(type, 4);
        const std::uint16_t crc = CRC::Calc16(h.data(), 12);
        h.push_back(static_cast<char>(crc & 0xFF));
        h.push_back(static_cast<char>(crc >> 8));
        return h;
    }

    static void appendCrc(std::string& bytes)
    {
        const std::uint16_t crc = CRC::Calc16(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        bytes.push_back(static_cast<char>(crc & 0xFF));
        bytes.push_back(static_cast<char>(crc >> 8));
    }

private:
    std::string records_;
};

inline std::vector<std::uint8_t> toBytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace fit::test

// The FIT profile: every message, field, subfield and component the codec knows. The tables
// are generated at build time from fit/profile/profile.csv and are constant-initialised.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fit {

class Profile {
public:
    struct SUBFIELD_MAP {
        std::uint32_t refFieldValue;
        std::uint8_t refFieldNum;
    };

    struct FIELD_COMPONENT {
        double scale;
        double offset;
        std::uint8_t num;  // 0xFF: bits that belong to no field
        std::uint8_t bits;
        std::uint8_t accumulate;
    };

    struct SUBFIELD {
        const SUBFIELD_MAP* maps;
        const FIELD_COMPONENT* components;
        std::string_view name;
        std::string_view units;
        double scale;
        double offset;
        std::uint8_t numMaps;
        std::uint16_t numComponents;
        std::uint8_t baseType;
    };

    struct FIELD {
        const FIELD_COMPONENT* components;
        const SUBFIELD* subFields;
        std::string_view name;
        std::string_view units;
        double scale;
        double offset;
        std::uint16_t numComponents;
        std::uint16_t numSubFields;
        std::uint8_t num;
        std::uint8_t baseType;
        std::uint8_t isAccumulated;
        std::uint32_t profileType;
    };

    struct MESG {
        const FIELD* fields;
        std::string_view name;
        std::uint16_t num;
        std::uint16_t numFields;
    };

    // Position of each entry in `mesgs` (its profile index).
    enum MESG_INDEX : std::uint16_t {
#include "fit/ProfileMesgIndex.inc"
    };

    static constexpr std::uint16_t MESGS = MESG_COUNT;
    static const MESG mesgs[MESG_COUNT];

    static const MESG* GetMesg(std::uint16_t num);
    static const MESG* GetMesg(const std::string& name);
    static std::uint16_t GetFieldIndex(std::uint16_t mesgNum, std::uint8_t fieldNum);
    static std::uint16_t GetFieldIndex(const std::string& mesgName, const std::string& fieldName);
    static const FIELD* GetField(std::uint16_t mesgNum, std::uint8_t fieldNum);
    static const FIELD* GetField(const std::string& mesgName, const std::string& fieldName);
    static std::uint16_t GetSubFieldIndex(const std::string& mesgName, const std::string& fieldName,
                                          const std::string& subFieldName);
    static const SUBFIELD* GetSubField(std::uint16_t mesgNum, std::uint8_t fieldNum, std::uint16_t subFieldIndex);
    static const SUBFIELD* GetSubField(const std::string& mesgName, const std::string& fieldName,
                                       const std::string& subFieldName);

    // Position of the field numbered `fieldNum` within `mesg`, 0xFFFF when absent.
    static std::uint16_t FieldIndexIn(const MESG& mesg, std::uint8_t fieldNum);
};

inline constexpr std::uint16_t FIELD_NUM_INVALID_INDEX = 0xFFFF;
inline constexpr std::uint16_t SUBFIELD_INDEX_MAIN_FIELD = 0xFFFF;
inline constexpr std::uint16_t SUBFIELD_INDEX_ACTIVE_SUBFIELD = 0xFFFE;
inline constexpr std::uint16_t MESG_NUM_INVALID = 0xFFFF;
inline constexpr std::uint8_t FIELD_NUM_INVALID = 0xFF;

}  // namespace fit

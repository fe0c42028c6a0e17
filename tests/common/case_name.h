// Names of value-parameterised cases, as GoogleTest and CTest show them: a
// failing case reads Suite/Test.Name/player_1_up_and_button_2 instead of an
// index or a dump of its parameter's bytes. GoogleTest takes letters, digits
// and '_' only, and refuses two cases of one name.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

// A description as a case name: letters and digits kept, apostrophes dropped,
// every other run of characters one '_' ("3's bank, unshifted" -> "3s_bank_unshifted").
inline std::string case_name(std::string_view text) {
    std::string name;
    bool gap = false;
    for (char c : text) {
        if (c == '\'') continue;
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !name.empty()) name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

// A value in hexadecimal for a case name, with at least `digits` digits: 0x19, 0x0200.
inline std::string case_hex(unsigned value, int digits = 2) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// For INSTANTIATE_TEST_SUITE_P: each case named after its parameter's `name`.
struct CaseNamedByField {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return case_name(info.param.name);
    }
};

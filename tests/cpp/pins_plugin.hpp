// SPDX-License-Identifier: MIT
// pins_plugin.hpp - what pins_cpp_test.cpp and the plugin it loads with dlopen share: a value
// type whose index key is a class of this program's own, and the plugin's one entry.
//
// A class key's type_info is emitted in each shared object that uses it; the test program does
// not export its copy, so the plugin's typeid(Tag) is another object with the same name. The
// plugin searches a structure the test program made, by that key.
#ifndef TRELM_TESTS_CPP_PINS_PLUGIN_HPP
#define TRELM_TESTS_CPP_PINS_PLUGIN_HPP

#include "trelm.hpp"

#include <compare>
#include <typeinfo>

namespace pins {

struct Tag {
    int n;
    auto operator<=>(const Tag &) const = default;
};
struct Tagged {
    int id;
    Tag tag;
};
using tagged_structure = trelm::structure<Tagged>;

// What the plugin saw: the id of the value found for a Tag through index(1) and through
// index_as<Tag>(1) (-1: refused, -2: not found), whether an int key was refused, its own
// typeid(Tag), and the text of the first refusal.
struct probe_answers {
    int found_id = 0;
    int typed_id = 0;
    bool int_refused = false;
    const std::type_info *tag_type = nullptr;
    char message[256] = {};
};

// The plugin's entry: searches index 1 of s for Tag{n}.
using probe_fn = void (*)(const tagged_structure *s, int n, probe_answers *out);
inline constexpr const char probe_symbol[] = "pins_plugin_probe";

} // namespace pins

#endif /* TRELM_TESTS_CPP_PINS_PLUGIN_HPP */

// SPDX-License-Identifier: MIT
// pins_plugin.cpp - a plugin that pins_cpp_test.cpp loads with dlopen: it searches a structure
// made in the test program by a key of the program's own class type (pins_plugin.hpp).
#include "pins_plugin.hpp"

#include <cstdio>

namespace {

void note(pins::probe_answers *out, const trelm::error &e)
{
    if (out->message[0] == '\0') std::snprintf(out->message, sizeof out->message, "%s", e.what());
}

} // namespace

extern "C" void pins_plugin_probe(const pins::tagged_structure *s, int n,
                                  pins::probe_answers *out) noexcept
{
    out->tag_type = &typeid(pins::Tag);
    try {
        auto view = s->index(1);
        auto it = view.find(pins::Tag{n});
        out->found_id = it == view.end() ? -2 : it->id;
    } catch (const trelm::error &e) {
        out->found_id = -1;
        note(out, e);
    }
    try {
        auto typed = s->index_as<pins::Tag>(1);
        auto it = typed.find(pins::Tag{n});
        out->typed_id = it == typed.end() ? -2 : it->id;
    } catch (const trelm::error &e) {
        out->typed_id = -1;
        note(out, e);
    }
    try {
        (void)s->index(1).find(n);
        out->int_refused = false;
    } catch (const trelm::error &) {
        out->int_refused = true;
    }
}

// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/type_name.hpp
 * @brief The readable name of a type, for the messages of the layer's refusals.
 */
#ifndef TRELM_TRELM_DETAIL_TYPE_NAME_HPP
#define TRELM_TRELM_DETAIL_TYPE_NAME_HPP

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define TRELM_HAVE_CXXABI 1
#endif

namespace trelm::detail {

/** The name a program would write for the type (std::type_info::name() where the toolchain
 * offers no demangler): "double", "std::__cxx11::basic_string<char, ...>". Only built for a
 * refusal's message, never on a path that succeeds. */
inline std::string type_name(const std::type_info &type)
{
#ifdef TRELM_HAVE_CXXABI
    int status = 0;
    const std::unique_ptr<char, void (*)(void *)> readable{
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free};
    if (status == 0 && readable != nullptr) return readable.get();
#endif
    return type.name();
}

} // namespace trelm::detail

#endif /* TRELM_TRELM_DETAIL_TYPE_NAME_HPP */

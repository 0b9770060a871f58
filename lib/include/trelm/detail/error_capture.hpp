// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/error_capture.hpp
 * @brief The error capture: a library call with its message caught, and the layer's refusals
 * (internal to the C++ layer: no stable interface).
 */
#ifndef TRELM_TRELM_DETAIL_ERROR_CAPTURE_HPP
#define TRELM_TRELM_DETAIL_ERROR_CAPTURE_HPP

#include "trelm/error.hpp"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace trelm {

namespace detail {

// Reads everything written to a scratch file opened for one report.
inline std::string read_all(FILE *file)
{
    std::string out;
    long length = std::ftell(file);
    if (length <= 0) return out;
    std::rewind(file);
    out.resize(static_cast<std::size_t>(length));
    out.resize(std::fread(out.data(), 1, out.size(), file));
    return out;
}

// Points the library's error stream at a private temporary file for one C call and gives back
// what was printed there, copying it to the remembered stream as the library would have. The
// stream lock is held from construction to destruction.
class message_capture {
  public:
    message_capture() : hold_(stream_lock()), file_(scratch())
    {
        if (file_ != nullptr) {
            std::rewind(file_);
            TR_Library_Stderr_Set_I(file_);
        }
    }
    message_capture(const message_capture &) = delete;
    message_capture &operator=(const message_capture &) = delete;
    ~message_capture() { TR_Library_Stderr_Set_I(known_stream()); }

    // The text printed since construction, without its final line break.
    std::string text()
    {
        if (file_ == nullptr) return {};
        std::string out = read_all(file_);
        if (out.empty()) return out;
        if (FILE *to = known_stream()) std::fputs(out.c_str(), to);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        std::rewind(file_);
        return out;
    }

  private:
    static FILE *scratch() noexcept
    {
        struct closer {
            FILE *file = std::tmpfile();
            ~closer()
            {
                if (file != nullptr) std::fclose(file);
            }
        };
        thread_local closer holder;
        return holder.file;
    }
    std::lock_guard<std::recursive_mutex> hold_;
    FILE *file_;
};

// The one way the layer makes a C call that may print a message: call (answering a status)
// runs with the library's stream pointed at the scratch file, and text receives what it
// printed when it refused (the status is not positive). What a call that succeeded printed
// (the check reports an index of unknown type and goes on) reaches the remembered stream too.
template <class Call> int captured_call(Call &&call, std::string &text)
{
    message_capture capture;
    const int status = call();
    std::string printed = capture.text();
    if (status <= 0) text = std::move(printed);
    return status;
}

inline std::string status_text(const char *what, int status)
{
    return std::string("trelm: ") + what + " refused (status " + std::to_string(status) + ")";
}

// A refusal of the layer's own: its text goes to the remembered error stream, as the library's
// messages do, and is thrown as trelm::error.
[[noreturn]] inline void raise(int status, const std::string &text)
{
    {
        const std::lock_guard<std::recursive_mutex> hold(stream_lock());
        if (FILE *to = known_stream()) {
            std::fputs(text.c_str(), to);
            std::fputc('\n', to);
        }
    }
    throw error(status, text);
}
// A refusal of the library: its own message when it printed one, the layer's text otherwise.
[[noreturn]] inline void refuse(int status, const std::string &library_text, const char *what)
{
    if (!library_text.empty()) throw error(status, library_text);
    raise(status, status_text(what, status));
}
[[noreturn]] inline void misuse(const std::string &text)
{
    raise(TRD_STATUS_ERR_API, "trelm: " + text);
}

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_ERROR_CAPTURE_HPP */

// SPDX-License-Identifier: MIT
/**
 * @file trelm/error.hpp
 * @brief trelm::error, the exception of a refusal, and the error stream the layer writes to.
 */
#ifndef TRELM_TRELM_ERROR_HPP
#define TRELM_TRELM_ERROR_HPP

#include "trelm.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>

namespace trelm {

/**
 * @brief A C status that is not positive, with the library's message text.
 *
 * Thrown when a C entry refuses an operation for a reason of its own (not an exception of a
 * user callback, which is rethrown as it is), and for misuses the C++ layer detects (a key of
 * the wrong type, an ordered search on an unordered index), with #TRD_STATUS_ERR_API.
 */
class error : public std::runtime_error {
  public:
    /** @brief An error with the C status and the message text. */
    error(int status, const std::string &message) : std::runtime_error(message), status_(status) {}
    /** @brief The C status: #TRD_STATUS_KO, #TRD_STATUS_ERR_ALLOC, #TRD_STATUS_ERR_API or a
     * caller's own code. */
    [[nodiscard]] int status() const noexcept { return status_; }

  private:
    int status_;
};

/** @brief Makes Stream the library's error stream and remembers it, so that the C++ layer
 * restores it after capturing a message (see the file's notes). Cannot fail. */
inline void set_error_stream(FILE *Stream);

namespace detail {

// The stream set through set_error_stream(), which the layer gives back to the library after
// capturing a message and copies the message to.
inline FILE *&known_stream() noexcept
{
    static FILE *stream = nullptr;
    return stream;
}

// The library's error stream and buffer are one for the whole program: the layer's uses of
// them (pointing the stream at a scratch file for one call, writing a refusal, setting the
// stream) hold this lock, so that threads working each on their own structure never race on
// them. Recursive: a callback run inside a captured call may report a refusal of its own.
inline std::recursive_mutex &stream_lock() noexcept
{
    static std::recursive_mutex lock;
    return lock;
}

} // namespace detail

inline void set_error_stream(FILE *Stream)
{
    const std::lock_guard<std::recursive_mutex> hold(detail::stream_lock());
    detail::known_stream() = Stream;
    TR_Library_Stderr_Set_I(Stream);
}

} // namespace trelm

#endif /* TRELM_TRELM_ERROR_HPP */

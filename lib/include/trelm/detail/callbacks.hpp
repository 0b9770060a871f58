// SPDX-License-Identifier: MIT
/**
 * @file trelm/detail/callbacks.hpp
 * @brief The generated callbacks (manager, allocator, desallocator) and the state they share
 * with the operation running a C call (internal to the C++ layer: no stable interface).
 */
#ifndef TRELM_TRELM_DETAIL_CALLBACKS_HPP
#define TRELM_TRELM_DETAIL_CALLBACKS_HPP

#include "trelm.h"
#include "trelm/detail/error_capture.hpp"
#include "trelm/detail/keys.hpp"

#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace trelm {

namespace detail {

// What the generated callbacks share with the operation that makes a C call: an exception of
// user code waiting to be rethrown after the call, and the comparison count. While pending is
// set, or inside a silenced scope (a C call run without user code; looked at once per
// comparison), comparisons are answered EQUAL without user code. Every C call of an operation
// ends in conclude(): the exception of user code first, then the library's refusal.
struct callback_state {
    explicit callback_state(compare_sink s) noexcept : sink(s) {}

    std::exception_ptr pending;
    bool intercept = false;
    compare_sink sink;

    void set_pending(std::exception_ptr e) noexcept
    {
        pending = std::move(e);
        intercept = true;
    }
    void refresh() noexcept { intercept = static_cast<bool>(pending); }
    void rethrow()
    {
        if (!pending) return;
        std::exception_ptr e = std::exchange(pending, nullptr);
        refresh();
        std::rethrow_exception(e);
    }
    // After a C call that answered status (text: what it printed when it refused, see
    // captured_call): rethrows what user code threw during it, else throws the refusal.
    void conclude(int status, const std::string &text, const char *what)
    {
        rethrow();
        if (status <= 0) refuse(status, text, what);
    }
    // Runs the C call call (answering a status) with its message captured, then conclude().
    template <class Call> void run(const char *what, Call &&call)
    {
        std::string text;
        const int status = captured_call(std::forward<Call>(call), text);
        conclude(status, text, what);
    }
};

// The scope of a C call run without user code: every comparison is answered EQUAL (the index is
// in order, or is being given its former order back). Leaving it, comparisons are answered by
// user code again unless an exception of user code is still pending.
class silenced {
  public:
    explicit silenced(callback_state &cb) noexcept : cb_(cb) { cb_.intercept = true; }
    silenced(const silenced &) = delete;
    silenced &operator=(const silenced &) = delete;
    ~silenced() { cb_.refresh(); }

  private:
    callback_state &cb_;
};

// The C callbacks of a structure type S, called with the structure as User_Ptr. S gives them
// its callback_state (cb_), its index table (tab_: trelm/detail/indexes.hpp) and its value blocks
// (blocks_, of type blocks_type: trelm/detail/blocks.hpp).
template <class S> struct generated_callbacks {
    // The comparison path is kept short: it is the only command sent once per tree level.
    static int manager(TR_Root *root, short index, TR_Node *node, int command,
                       va_list args) noexcept
    {
        auto *self = static_cast<S *>(root->User_Ptr);
        if (command != TRD_CMD_VALUE_COMP) return other_command(*self, index, node, command, args);
        void *first = va_arg(args, void *);
        void *second = va_arg(args, void *);
        if (self->cb_.intercept) return TRD_COMP_EQUAL;
        return self->tab_.rec(index).key->answer(first, second, self->cb_.sink);
    }
    static int allocate(std::size_t size, void **out, void *user) noexcept
    {
        auto *self = static_cast<S *>(user);
        try {
            *out = self->blocks_.allocate(size);
            if (*out == nullptr) throw std::bad_alloc(); // an allocator that answers null
            return TRD_STATUS_OK;
        } catch (...) {
            if (!self->cb_.pending) self->cb_.set_pending(std::current_exception());
            return TRD_STATUS_ERR_ALLOC;
        }
    }
    static int desallocate(void *block, void *user) noexcept
    {
        auto *self = static_cast<S *>(user);
        self->blocks_.release(block, self->tab_.root);
        return TRD_STATUS_OK;
    }
    static void on_throw(void *owner) noexcept
    {
        static_cast<S *>(owner)->cb_.set_pending(std::current_exception());
    }
    static compare_sink sink_of(S *self) noexcept { return {0, self, &on_throw}; }

    [[gnu::noinline]] static int other_command(S &self, short index, TR_Node *node, int command,
                                               va_list args) noexcept
    {
        switch (command) {
        case TRD_CMD_VALUE_ADD: {
            void *value = va_arg(args, void *);
            S::blocks_type::node_added(value, static_cast<std::size_t>(index), node);
            // KO stops an add during which user code threw: it is about to be undone.
            return self.cb_.intercept ? TRD_STATUS_KO : TRD_STATUS_OK;
        }
        case TRD_CMD_VALUE_REMOVE: {
            void *value = va_arg(args, void *);
            S::blocks_type::node_removed(value, static_cast<std::size_t>(index), node);
            return TRD_STATUS_OK;
        }
        case TRD_CMD_VALUE_FREE: {
            void *value = va_arg(args, void *);
            self.blocks_.value_released(value, index, node);
            return TRD_STATUS_OK;
        }
        case TRD_CMD_MANAGER_VERSION:
            *va_arg(args, const char **) = "trelm.hpp 1";
            return TRD_STATUS_OK;
        case TRD_CMD_INDEX_GET: {
            short *index_out = va_arg(args, short *);
            int *command_out = va_arg(args, int *);
            *index_out = static_cast<short>(index < 0 ? 0 : index);
            *command_out = va_arg(args, int);
            return TRD_STATUS_OK;
        }
        default:
            return TRD_STATUS_OK;
        }
    }
};

} // namespace detail

} // namespace trelm

#endif /* TRELM_TRELM_DETAIL_CALLBACKS_HPP */

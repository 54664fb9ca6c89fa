/*
 * Last-resort exit: the message is flushed by hand, because std::_Exit skips the normal cleanup.
 */
#include "common/fatal/exit_fatal.h"

#include <cstdio>
#include <cstdlib>

namespace parvelo {

void exit_fatal(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace parvelo

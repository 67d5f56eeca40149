// Messages written at once or kept for their turn.

#include "common/messages.h"

#include <cstdarg>
#include <cstdio>

#include "common/ordered_work.h"

// Formats a message to standard error or onto the end of a kept text, and gives up a worker's item
// before a fatal error. Short messages go through a stack buffer; longer ones are formatted again
// straight into the text.
void write_message(Messages& messages, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    if (messages.kept == nullptr) {
        std::vfprintf(stderr, format, arguments);
        va_end(arguments);
        return;
    }
    char line[512];
    va_list again;
    // The first vsnprintf uses up arguments, so a second pass needs its own copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof line) {
        messages.kept->append(line, static_cast<std::size_t>(length));
    } else if (length > 0) {
        const std::size_t start = messages.kept->size();
        // One byte more for the NUL that vsnprintf writes, dropped again below.
        messages.kept->resize(start + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(&(*messages.kept)[start], static_cast<std::size_t>(length) + 1, format,
                       again);
        messages.kept->resize(start + static_cast<std::size_t>(length));
    }
    va_end(again);
    va_end(arguments);
}

void hand_back_if_worker(const Messages& messages)
{
    if (messages.pool != nullptr)
        give_up_item(*messages.pool, messages.item);
}

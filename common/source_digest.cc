// The source digest: 64-bit FNV-1a.

#include "common/source_digest.h"

uint64_t source_digest(const void* bytes, std::size_t length)
{
    const auto* at = static_cast<const unsigned char*>(bytes);
    uint64_t hash = 14695981039346656037ULL;
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= at[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string digest_text(uint64_t digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[digest & 0xf];
        digest >>= 4;
    }
    return text;
}

// The source digest: 64-bit FNV-1a.

#include "common/source_digest.h"

namespace {

constexpr uint64_t FNV_BASIS = 14695981039346656037ULL;
constexpr uint64_t FNV_PRIME = 1099511628211ULL;

inline uint64_t digest_byte(uint64_t hash, unsigned char byte)
{
    return (hash ^ byte) * FNV_PRIME;
}

}  // namespace

// Each byte waits for the multiplication before it, so the loop cannot go
// faster than one multiplication a byte; eight bytes a turn spare the
// count and the test of the loop between them (pass 1 with /W digests
// every source).
uint64_t source_digest(const void* bytes, std::size_t length)
{
    const auto* at = static_cast<const unsigned char*>(bytes);
    const unsigned char* const end = at + length;
    uint64_t hash = FNV_BASIS;
    for (; end - at >= 8; at += 8) {
        hash = digest_byte(hash, at[0]);
        hash = digest_byte(hash, at[1]);
        hash = digest_byte(hash, at[2]);
        hash = digest_byte(hash, at[3]);
        hash = digest_byte(hash, at[4]);
        hash = digest_byte(hash, at[5]);
        hash = digest_byte(hash, at[6]);
        hash = digest_byte(hash, at[7]);
    }
    for (; at < end; ++at)
        hash = digest_byte(hash, *at);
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

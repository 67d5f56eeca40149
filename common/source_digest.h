#pragma once
// The digest of a source file as pass 1 read it: 64-bit FNV-1a over its
// bytes (offset basis 14695981039346656037, prime 1099511628211), written
// as 16 lower-case hexadecimal digits. The index records it with the
// file's size, so that a reader can tell whether the file it opens now
// is the one scanned.

#include <cstddef>
#include <cstdint>
#include <string>

uint64_t source_digest(const void* bytes, std::size_t length);

// The digest as the index writes it: "cbf29ce484222325" for no bytes.
std::string digest_text(uint64_t digest);

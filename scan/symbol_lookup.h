#pragma once
// The lookup of a keyed name in the symbol table's index, inline for the
// reference path, which makes one for every name it meets.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/scan_state.h"
#include "scan/symbol_table.h"

// Builds the index again after a move.
void rebuild_record_index(ScanState& scan);

// The words of a name of eight characters and more after its first.
bool later_words_match(const SymbolRecord& record, const NameKey& key);

// A record's name field is padded with zeros as a key's text is.
inline bool record_has_key(const SymbolRecord& record, const NameKey& key)
{
    if (name_word(record.name, 0) != name_word(key.text, 0))
        return false;
    return key.length < 8 || later_words_match(record, key);
}

// Slot of the name in the index, or -1. A table that is not empty has
// its buckets.
inline long probe_record_index(const ScanState& scan, const NameKey& key)
{
    const IndexBucket* buckets = scan.table.buckets.data();
    const std::size_t mask = scan.table.bucket_mask;
    for (std::size_t at = key.hash >> scan.table.bucket_shift;; at = (at + 1) & mask) {
        const IndexBucket& bucket = buckets[at];
        if (bucket.slot < 0)
            return -1;
        if (bucket.hash == key.hash && record_has_key(scan.table.block[bucket.slot], key))
            return bucket.slot;
    }
}

// The slot of the first ordinary record of the key's name, or -1; it
// holds until the next insert or move.
inline long find_keyed_symbol(ScanState& scan, const NameKey& key)
{
    if (scan.table.empty)
        return -1;
    if (!scan.table.current)
        rebuild_record_index(scan);
    return probe_record_index(scan, key);
}

// insert_keyed_symbol has nothing to do for a name found under a mask
// that sets nothing (and no index file to note it in), as most
// references in executable statements are: their path spares the call.
inline bool insert_changes_nothing(const ScanState& scan, long slot)
{
    // The four flags that select values lead the mask: one load reads them.
    static_assert(offsetof(AttributeMask, set_type) == 0 &&
                      offsetof(AttributeMask, set_explicit) == 1 &&
                      offsetof(AttributeMask, set_storage) == 2 &&
                      offsetof(AttributeMask, set_category) == 3 && sizeof(bool) == 1,
                  "the selecting flags are the mask's first four bytes");
    uint32_t selecting = 0;
    std::memcpy(&selecting, &scan.mask, sizeof selecting);
    return slot >= 0 && selecting == 0 && !scan.index.enabled;
}

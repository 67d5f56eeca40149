// Fuzz target of pass 1's statement classes: the input is one compact
// statement text, any bytes. Oracles: every keyword lies inside the text,
// the keywords ascend without overlapping, the nested statement and the
// name lie inside the text, the kinds are kinds, the short classification
// agrees with the full one wherever it answers, and a record that held
// another statement before gives the same answer as a fresh one.

#include <cstdint>
#include <string>

#include "fuzz/harness.h"
#include "scan/statement_classes.h"

namespace {

const char TARGET[] = "classify";

bool is_kind(int kind)
{
    return kind >= 0 && kind < STATEMENT_KIND_COUNT;
}

void check_class(const StatementClass& statement, long length)
{
    if (!is_kind(statement.kind) || !is_kind(statement.nested_kind) ||
        !is_kind(statement.ended_unit))
        oracle_failed(TARGET, "a kind out of range");
    if (statement.keyword_starts.size() != statement.keyword_lengths.size())
        oracle_failed(TARGET, "keyword starts and lengths differ in number");
    long previous_end = 0;
    for (std::size_t i = 0; i < statement.keyword_starts.size(); ++i) {
        const long start = statement.keyword_starts[i];
        const long keyword_length = statement.keyword_lengths[i];
        if (start < previous_end || keyword_length <= 0 || keyword_length > length - start)
            oracle_failed(TARGET, "keyword " + std::to_string(i) + " at " +
                                      std::to_string(start) + " is out of order or outside");
        previous_end = start + keyword_length;
    }
    if (statement.nested_start < -1 || statement.nested_start >= length)
        oracle_failed(TARGET, "nested statement outside the text");
    if (statement.name_start != -1 &&
        (statement.name_start < 0 || statement.name_length <= 0 ||
         statement.name_length > length - statement.name_start))
        oracle_failed(TARGET, "name outside the text");
}

bool same_class(const StatementClass& a, const StatementClass& b)
{
    return a.kind == b.kind && a.keyword_starts == b.keyword_starts &&
           a.keyword_lengths == b.keyword_lengths && a.nested_start == b.nested_start &&
           a.nested_kind == b.nested_kind && a.name_start == b.name_start &&
           a.name_length == b.name_length && a.ended_unit == b.ended_unit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The text is copied to a buffer of its own size, so that a read past
    // its end is seen by AddressSanitizer.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const long length = static_cast<long>(text.size());
    StatementClass fresh;
    classify_statement(text.data(), length, fresh);
    check_class(fresh, length);

    // Where the short classification answers, its keywords are the full
    // one's.
    ShortClass quick;
    if (classify_short_statement(text.data(), length, quick)) {
        bool same = static_cast<std::size_t>(quick.count) == fresh.keyword_starts.size();
        for (int i = 0; same && i < quick.count; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            same = quick.starts[i] == fresh.keyword_starts[k] &&
                   quick.lengths[i] == fresh.keyword_lengths[k];
        }
        if (!same)
            oracle_failed(TARGET, "the short classification differs from the full one");
    }

    static const char other[] = "IF(X)CALLF(NAME)";
    StatementClass reused;
    classify_statement(other, sizeof other - 1, reused);
    classify_statement(text.data(), length, reused);
    if (!same_class(fresh, reused))
        oracle_failed(TARGET, "a reused record answers differently");
    return 0;
}

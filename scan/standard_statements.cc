// The statements that the standard reading (flag /S) knows beyond the
// keyword table: INTRINSIC, the RECURSIVE, PURE and ELEMENTAL prefixes of
// unit heads, EXIT and CYCLE, INTERFACE blocks, and END with what it
// ends. Each is recognised only as the first word of a statement.

#include <algorithm>
#include <cstring>
#include <string>

#include "scan/line_classifier.h"
#include "scan/scan_state.h"
#include "scan/statements.h"
#include "scan/symbol_table.h"
#include "scan/tokenizer.h"

namespace {

// Intrinsic functions and subroutines of the later standard that real
// Fortran 77 libraries call (the older ones are in the symbol table's
// list).
const char* const later_intrinsics[] = {
    "ACHAR",        "ADJUSTL",     "ADJUSTR",       "ALL",        "ALLOCATED",
    "ANY",          "ASSOCIATED",  "BIT_SIZE",      "CEILING",    "COUNT",
    "CPU_TIME",     "CSHIFT",      "DATE_AND_TIME", "DIGITS",     "DOT_PRODUCT",
    "EOSHIFT",      "EPSILON",     "EXPONENT",      "FLOOR",      "FRACTION",
    "HUGE",         "IACHAR",      "KIND",          "LBOUND",     "LEN_TRIM",
    "MATMUL",      "MAXEXPONENT",   "MAXLOC",     "MAXVAL",
    "MERGE",        "MINEXPONENT", "MINLOC",        "MINVAL",     "MODULO",
    "NEAREST",      "PACK",        "PRESENT",       "PRODUCT",
    "RADIX",        "RANDOM_NUMBER", "RANGE",       "RESHAPE",    "RRSPACING",
    "SCALE",        "SELECTED_INT_KIND", "SELECTED_REAL_KIND", "SET_EXPONENT", "SHAPE",
    "SIZE",         "SPACING",     "SPREAD",        "SUM",        "SYSTEM_CLOCK",
    "TINY",         "TRANSFER",    "TRANSPOSE",     "TRIM",       "UBOUND",
    "UNPACK",
    // and extensions that compilers of old code know as intrinsic
    "DFLOAT",       "IARGC",       "IRAND",         "LOC",        "LSHIFT",
    "RAND",         "RSHIFT",      "XOR",
};

// A table of names looked up by initial and length: a word is compared
// only with the names of its own initial and length, in table order.
constexpr std::size_t TABLE_NAME_LIMIT = 18;  // SELECTED_REAL_KIND

struct NameTableIndex {
    signed char first[26][TABLE_NAME_LIMIT + 1];  // -1: none
    signed char next[128];                         // the next entry of the same key
};

template <typename Entry, std::size_t Count, typename NameOf>
NameTableIndex index_names(const Entry (&entries)[Count], NameOf name_of)
{
    static_assert(Count <= 128, "an index entry is a signed char");
    NameTableIndex index;
    std::memset(index.first, -1, sizeof index.first);
    std::memset(index.next, -1, sizeof index.next);
    for (int i = static_cast<int>(Count) - 1; i >= 0; --i) {
        const char* name = name_of(entries[i]);
        signed char& head = index.first[name[0] - 'A'][std::strlen(name)];
        index.next[i] = head;
        head = static_cast<signed char>(i);
    }
    return index;
}

// The position of `word`, of `length` letters, in the indexed table, or -1.
template <typename Entry, std::size_t Count, typename NameOf>
int find_indexed(const NameTableIndex& index, const Entry (&entries)[Count], NameOf name_of,
                 const char* word, std::size_t length)
{
    const int initial = static_cast<unsigned char>(word[0]) - 'A';
    if (initial < 0 || initial >= 26 || length == 0 || length > TABLE_NAME_LIMIT)
        return -1;
    for (int i = index.first[initial][length]; i >= 0; i = index.next[i]) {
        const char* name = name_of(entries[i]);
        std::size_t same = 1;  // the initial is the index's
        while (same < length && name[same] == word[same])
            ++same;
        if (same == length)
            return i;
    }
    return -1;
}

const char* plain_name(const char* name)
{
    return name;
}

const NameTableIndex later_intrinsic_index = index_names(later_intrinsics, plain_name);

bool later_intrinsic(const char* name)
{
    return find_indexed(later_intrinsic_index, later_intrinsics, plain_name, name,
                        strnlen(name, TABLE_NAME_LIMIT + 1)) >= 0;
}

// The subroutines among them: CALL names no other intrinsic, so CALL
// PACK(A, B) calls the program's own PACK.
const char* const later_intrinsic_subroutines[] = {
    "CPU_TIME", "DATE_AND_TIME", "RANDOM_NUMBER", "RANDOM_SEED", "SYSTEM_CLOCK",
};

bool later_intrinsic_subroutine(const char* name)
{
    for (const char* subroutine : later_intrinsic_subroutines) {
        if (std::strcmp(subroutine, name) == 0)
            return true;
    }
    return false;
}

void note_intrinsic(ScanState& scan, const std::string& name)
{
    std::array<char, NAME_LIMIT + 1> entry{};
    std::memcpy(entry.data(), name.data(), std::min<std::size_t>(name.size(), NAME_LIMIT));
    scan.intrinsics.push_back(name_key(entry.data()));
    add_to_filter(scan.intrinsic_filter, scan.intrinsics.back());
}

// INTRINSIC f, g: the names are intrinsic procedures of the unit,
// recorded nowhere, and no later reference records them.
int intrinsic_statement(ScanState& scan, NameBuffer&)
{
    NameBuffer item;
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(scan, item, c);
        if (kind == STATEMENT_END)
            return RESULT_STATEMENT_DONE;
        if (kind != TOKEN_WORD)
            continue;
        note_intrinsic(scan, std::string(item.data(), strnlen(item.data(), NAME_LIMIT)));
    }
}

// RECURSIVE, PURE and ELEMENTAL only qualify the head that follows.
int head_prefix(ScanState&, NameBuffer&)
{
    return RESULT_CONTINUE;
}

// EXIT and CYCLE, with or without a construct name, record nothing.
int loop_control_statement(ScanState& scan, NameBuffer&)
{
    skip_statement(scan);
    return RESULT_STATEMENT_DONE;
}

// The heads and declarations of an interface block belong to no unit:
// the scanner passes over every word until END INTERFACE.
int interface_statement(ScanState& scan, NameBuffer&)
{
    scan.inside_interface = true;
    skip_statement(scan);
    return RESULT_STATEMENT_DONE;
}

// END [SUBROUTINE name], END FUNCTION name, END INTERFACE, END IF ...:
// what follows END names what ends and starts nothing.
int end_of_block_statement(ScanState& scan, NameBuffer&)
{
    NameBuffer item;
    char c = 0;
    for (;;) {
        const int kind = read_statement_token(scan, item, c);
        if (kind == STATEMENT_END)
            return RESULT_STATEMENT_DONE;
        if (kind == TOKEN_WORD && std::strcmp(item.data(), "INTERFACE") == 0)
            scan.inside_interface = false;
    }
}

// Attributes and statements of the later standard that real Fortran 77
// libraries use; where their statement has a keyword, they record nothing.
int passed_over_word(ScanState&, NameBuffer&)
{
    return RESULT_PASSED_OVER;
}

// PROCEDURE(I) :: P, Q: the names are procedures of the interface I, as
// dummy procedures arguments still.
int procedure_statement(ScanState& scan, NameBuffer&)
{
    NameBuffer item;
    char c = 0;
    const InterfaceProcedure* interface = nullptr;
    bool inside_parentheses = false;
    for (;;) {
        const int kind = read_statement_token(scan, item, c);
        if (kind == STATEMENT_END)
            return RESULT_STATEMENT_DONE;
        if (kind == TOKEN_CHAR) {
            if (c == '(' || c == ')')
                inside_parentheses = c == '(';
            continue;
        }
        if (kind != TOKEN_WORD)
            continue;
        item[NAME_LIMIT] = '\0';
        if (inside_parentheses) {
            for (const InterfaceProcedure& procedure : scan.interfaces) {
                if (std::strcmp(procedure.name.data(), item.data()) == 0)
                    interface = &procedure;
            }
            continue;
        }
        clear_attribute_mask(scan);
        scan.mask.set_category = true;
        scan.values.category = interface != nullptr ? interface->category
                                                    : static_cast<int16_t>(CATEGORY_FUNCTION);
        if (interface != nullptr && interface->type != TYPE_NONE) {
            scan.mask.set_type = true;
            scan.mask.set_explicit = true;
            scan.values.type = interface->type;
            scan.values.size = interface->size;
            scan.values.explicit_type = 1;
        }
        insert_symbol(scan, item.data());
        clear_attribute_mask(scan);
    }
}

// The type that a function head in an interface block gives, from its
// text up to FUNCTION: the keyword and a length "*n" after it.
struct HeadType {
    const char* text;
    int16_t type;
    int size_of;  // 0: REAL, 1: INTEGER, 2: CHARACTER, 3: COMPLEX, 4: LOGICAL
    int factor;
};

const HeadType head_types[] = {
    {"DOUBLEPRECISION", TYPE_REAL, 0, 2}, {"DOUBLECOMPLEX", TYPE_COMPLEX, 3, 2},
    {"INTEGER", TYPE_INTEGER, 1, 1},      {"REAL", TYPE_REAL, 0, 1},
    {"CHARACTER", TYPE_CHARACTER, 2, 1},  {"COMPLEX", TYPE_COMPLEX, 3, 1},
    {"LOGICAL", TYPE_LOGICAL, 4, 1},
};

int16_t default_size(const ScanState& scan, int size_of)
{
    const int16_t sizes[] = {scan.sizes.real_size, scan.sizes.integer_size,
                             scan.sizes.character_size, scan.sizes.complex_size,
                             scan.sizes.logical_size};
    return sizes[size_of];
}

// Notes the procedure that an interface block's head declares.
void note_interface_head(ScanState& scan)
{
    const StatementClass& statement = scan.statement_class;
    const std::string& text = scan.statement_text.text;
    if (statement.name_start < 0 || statement.name_length <= 0)
        return;
    InterfaceProcedure procedure;
    const std::size_t length = std::min<std::size_t>(
        static_cast<std::size_t>(statement.name_length), NAME_LIMIT);
    std::memcpy(procedure.name.data(), text.data() + statement.name_start, length);
    procedure.category =
        statement.kind == STATEMENT_SUBROUTINE ? CATEGORY_SUBROUTINE : CATEGORY_FUNCTION;
    for (std::size_t at = 0; procedure.category == CATEGORY_FUNCTION && at < text.size(); ++at) {
        for (const HeadType& head : head_types) {
            const std::size_t head_length = std::strlen(head.text);
            if (text.compare(at, head_length, head.text) != 0)
                continue;
            procedure.type = head.type;
            procedure.size = static_cast<int16_t>(default_size(scan, head.size_of) * head.factor);
            const std::size_t after = at + head_length;
            if (after < text.size() && text[after] == '*')
                procedure.size = leading_number(text.c_str() + after + 1);
            at = text.size();
            break;
        }
    }
    scan.interfaces.push_back(procedure);
}


// ALLOCATABLE A(:), B(:,:) as a statement declares arrays; as an
// attribute it records nothing.
long word_index(ScanState& scan);

int allocatable_statement(ScanState& scan, NameBuffer&)
{
    if (word_index(scan) == 0)
        scan.mask.declaration = true;
    return RESULT_PASSED_OVER;
}

// USE names modules and their entities, none of them the unit's: the
// names of its ONLY list (the local one of "local => name") are, like
// intrinsic procedures, recorded nowhere.
int use_statement(ScanState& scan, NameBuffer&)
{
    const std::string& text = scan.statement_text.text;
    const std::size_t only = scan.statement_known ? text.find("ONLY:") : std::string::npos;
    if (only != std::string::npos) {
        std::size_t at = only + 5;
        while (at < text.size()) {
            std::size_t end = text.find(',', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string item = text.substr(at, end - at);
            const std::size_t arrow = item.find("=>");
            const std::string local = arrow == std::string::npos ? item : item.substr(0, arrow);
            if (!local.empty())
                note_intrinsic(scan, local);
            at = end + 1;
        }
    }
    skip_statement(scan);
    return RESULT_STATEMENT_DONE;
}

struct StandardStatement {
    const char* name;
    KeywordHandler handler;
};

const StandardStatement standard_statements[] = {
    {"ALLOCATABLE", allocatable_statement},
    {"ALLOCATE", passed_over_word},
    {"CONTAINS", passed_over_word},
    {"CYCLE", loop_control_statement},
    {"DEALLOCATE", passed_over_word},
    {"ELEMENTAL", head_prefix},
    {"END", end_of_block_statement},
    {"ENDINTERFACE", end_of_block_statement},
    {"EXIT", loop_control_statement},
    {"IN", passed_over_word},
    {"INOUT", passed_over_word},
    {"INTENT", passed_over_word},
    {"INTERFACE", interface_statement},
    {"INTRINSIC", intrinsic_statement},
    {"NONE", passed_over_word},
    {"ONLY", passed_over_word},
    {"OPTIONAL", passed_over_word},
    {"OUT", passed_over_word},
    {"PROCEDURE", procedure_statement},
    {"PURE", head_prefix},
    {"RECURSIVE", head_prefix},
    {"STAT", passed_over_word},
    {"USE", use_statement},
};

// Every word of the keyword table and of the standard statement table,
// by initial and length as find_indexed looks words up, with its entry in
// each table and what the lookup asks of it: one search tells a word of
// either table, and a name by the empty key alone.
constexpr std::size_t STANDARD_WORD_COUNT =
    KEYWORD_COUNT + sizeof standard_statements / sizeof standard_statements[0];

struct StandardWord {
    const char* name = nullptr;
    const KeywordEntry* entry = nullptr;          // in keyword_table, or null
    const StandardStatement* standard = nullptr;  // in standard_statements, or null
    bool whenever_first = false;                  // keyword_whenever_first
    bool short_shape = false;                     // begins a short_line_keywords shape
    bool whole_end = false;                       // ENDIF or ENDDO: two keywords in one word
};

// The words that begin the statements whose keywords short_line_keywords
// may tell: IF ( ) THEN, a logical IF, ELSE IF ( ) THEN, ELSE, DO and the
// statements whose first words are their only keywords.
const char* const short_shape_words[] = {
    "IF",    "ELSE",       "ELSEIF",   "DO",      "GO",    "GOTO",
    "ENTRY", "SUBROUTINE", "FUNCTION", "PROGRAM", "IMPLICIT", "PARAMETER",
};


struct StandardWords {
    StandardWord words[STANDARD_WORD_COUNT];
    StandardWordKeys first;                       // -1: none
    StandardWordSeconds seconds{};                // bit (c & 31) of each second letter c
    signed char next[STANDARD_WORD_COUNT];        // the next word of the same key
    int count = 0;
    StandardWords()
    {
        static_assert(STANDARD_WORD_COUNT <= 127, "a word's place is a signed char");
        static_assert(STANDARD_WORD_LIMIT == TABLE_NAME_LIMIT, "the keys of the tables' words");
        std::memset(first, -1, sizeof first);
        std::memset(next, -1, sizeof next);
        for (const KeywordEntry& entry : keyword_table)
            word_of(entry.name).entry = &entry;
        for (const StandardStatement& entry : standard_statements)
            word_of(entry.name).standard = &entry;
        for (int i = 0; i < count; ++i)
            words[i].whenever_first = keyword_whenever_first(words[i].name);
        for (const char* name : short_shape_words)
            word_of(name).short_shape = true;
        word_of("ENDIF").whole_end = true;
        word_of("ENDDO").whole_end = true;
    }
    // The word of `name`, added at the end of its key's chain if new.
    StandardWord& word_of(const char* name)
    {
        const std::size_t length = std::strlen(name);
        signed char* link = &first[name[0] - 'A'][length];
        while (*link >= 0) {
            if (std::strcmp(words[*link].name, name) == 0)
                return words[*link];
            link = &next[*link];
        }
        *link = static_cast<signed char>(count);
        seconds[name[0] - 'A'][length] |= 1u << (static_cast<unsigned char>(name[1]) & 31u);
        words[count].name = name;
        return words[count++];
    }
};

const StandardWords standard_words;

const StandardWord* find_standard_word(int chain, const char* word, std::size_t length)
{
    for (int i = chain; i >= 0; i = standard_words.next[i]) {
        const char* name = standard_words.words[i].name;
        std::size_t same = 1;  // the initial is the key's
        while (same < length && name[same] == word[same])
            ++same;
        if (same == length)
            return &standard_words.words[i];
    }
    return nullptr;
}

// The statement being read, assembled and classified once.
const StatementClass& current_class(ScanState& scan)
{
    if (!scan.statement_known) {
        assemble_statement(scan, scan.statement_start, scan.statement_text);
        classify_statement(scan.statement_text.text.data(),
                           static_cast<long>(scan.statement_text.text.size()),
                           scan.statement_class);
        scan.statement_known = true;
    }
    return scan.statement_class;
}

// Where the word just read stands in its statement's text, or -1.
long word_index(ScanState& scan)
{
    current_class(scan);
    return text_index_of(scan.statement_text, scan.tokenizer.item_start);
}

// END ends a unit, a block or an interface only as the statement's (or a
// logical IF's statement's) first word; elsewhere it is END= of a control
// list, or END FILE.
bool ends_a_block(const StatementClass& statement, long index)
{
    const bool first = index == 0 || index == statement.nested_start;
    const int kind = index == 0 ? statement.kind : statement.nested_kind;
    return first && (kind == STATEMENT_END_OF_UNIT || kind == STATEMENT_END_IF ||
                     kind == STATEMENT_END_DO || kind == STATEMENT_END_INTERFACE);
}

// Whether the keywords from `index` on fill the word exactly: ENDIF,
// ELSEIF, GOTO and ENDDO are two keywords of the statement written as one
// word.
bool whole_keywords(const StatementClass& statement, long index, std::size_t length)
{
    std::size_t covered = 0;
    while (covered < length) {
        const long keyword = keyword_length_at(statement, index + static_cast<long>(covered));
        if (keyword <= 0)
            return false;
        covered += static_cast<std::size_t>(keyword);
    }
    return covered == length;
}

// The END just read is its statement's text, or with IF or DO after it,
// on one line.
bool ends_alone(ScanState& scan)
{
    char rest[3] = {};
    if (!lone_line_rest(scan, scan.statement_start, scan.tokenizer.item_start, 3, rest, 2))
        return false;
    return rest[0] == '\0' || std::strcmp(rest, "IF") == 0 || std::strcmp(rest, "DO") == 0;
}

// Whether the statement's keywords are known from its lines; looked for
// once, at the first word that needs them: its first word when that
// begins a short shape, or any later word (most often a name spelled like
// a keyword in an assignment).
bool short_class_known(ScanState& scan, const StandardWord& word)
{
    if (scan.short_class_state == 0) {
        scan.short_class_state = -1;
        const bool first = scan.tokenizer.item_start == scan.statement_start;
        if ((word.short_shape || !first) &&
            short_line_keywords(scan, scan.statement_start, scan.statement_start,
                                scan.short_class))
            scan.short_class_state = 1;
    }
    return scan.short_class_state == 1;
}

// whole_keywords for the keywords of short_class: a word's bytes follow
// one another in the source as in the statement's text.
bool whole_short_keywords(const ShortClass& statement, long offset, std::size_t length)
{
    std::size_t covered = 0;
    while (covered < length) {
        long keyword = 0;
        for (int i = 0; i < statement.count; ++i) {
            if (statement.starts[i] == offset + static_cast<long>(covered))
                keyword = statement.lengths[i];
        }
        if (keyword <= 0)
            return false;
        covered += static_cast<std::size_t>(keyword);
    }
    return covered == length;
}

}  // namespace

namespace {

// lookup_standard_keyword for a word of standard_words, apart from the
// search so that names and operators cost no more than the search.
__attribute__((noinline)) int lookup_found_word(ScanState& scan, NameBuffer& word,
                                                std::size_t length, const StandardWord* found)
{
    const KeywordEntry* entry = found->entry;
    const StandardStatement* standard = found->standard;
    if (scan.inside_interface) {
        const long index = word_index(scan);
        const int kind = scan.statement_class.kind;
        if (index == 0 && (kind == STATEMENT_FUNCTION || kind == STATEMENT_SUBROUTINE))
            note_interface_head(scan);
        if (index == 0 && scan.statement_class.kind == STATEMENT_END_INTERFACE) {
            scan.inside_interface = false;
            skip_statement(scan);
            return RESULT_STATEMENT_DONE;
        }
        return RESULT_PASSED_OVER;
    }
    // END, END IF and END DO alone on their line end a unit or a block, as
    // the statement's class would say, without assembling it.
    if (!scan.statement_known && standard != nullptr &&
        standard->handler == end_of_block_statement && length == 3 && ends_alone(scan))
        return standard->handler(scan, word);
    // ENDIF and ENDDO alone on their line: END IF and END DO, whose two
    // keywords the word is.
    char nothing[1] = {};
    if (!scan.statement_known && found->whole_end &&
        lone_line_rest(scan, scan.statement_start, scan.tokenizer.item_start,
                       static_cast<long>(length), nothing, 0))
        return entry->handler(scan, word);
    // CALL F(X) and the like, with no "=" or ":": the first word is the
    // keyword, as the statement's class would say, without assembling it.
    if (!scan.statement_known && found->whenever_first &&
        plain_text_from(scan, scan.statement_start, scan.tokenizer.item_start,
                           static_cast<long>(length))) {
        if (standard != nullptr)
            return standard->handler(scan, word);
        return entry->handler(scan, word);
    }
    // IF ( ) THEN and the like on one line: the keywords of the statement's
    // class, told from the line.
    if (!scan.statement_known && short_class_known(scan, *found)) {
        if (!whole_short_keywords(scan.short_class, scan.tokenizer.item_start, length))
            return RESULT_NAME;
        if (standard == nullptr)
            return entry->handler(scan, word);
        // END alone is left to the statement's class: what it ends.
        if (standard->handler != end_of_block_statement)
            return standard->handler(scan, word);
    }
    const long index = word_index(scan);
    const StatementClass& statement = scan.statement_class;
    if (index < 0 || !whole_keywords(statement, index, length))
        return RESULT_NAME;
    if (standard != nullptr && (standard->handler != end_of_block_statement ||
                                ends_a_block(statement, index)))
        return standard->handler(scan, word);
    if (entry != nullptr)
        return entry->handler(scan, word);
    return RESULT_PASSED_OVER;
}

}  // namespace

const StandardWordKeys& standard_word_keys = standard_words.first;
const StandardWordSeconds& standard_word_seconds = standard_words.seconds;

// lookup_standard_keyword for a word of a chain of standard_words.
int lookup_listed_word(ScanState& scan, NameBuffer& word, std::size_t length, int chain)
{
    const StandardWord* found = find_standard_word(chain, word.data(), length);
    if (found == nullptr)
        return scan.inside_interface ? RESULT_PASSED_OVER : RESULT_NAME;
    // The dotted operators are read whole: AND between periods is no name.
    if (!scan.inside_interface && found->entry != nullptr &&
        found->entry->handler == operator_keyword)
        return operator_keyword(scan, word);
    return lookup_found_word(scan, word, length, found);
}

namespace {

bool goes_on_with_word(unsigned char c)
{
    return (char_classes[c] & CLASS_WORD_PART) != 0;
}

// The length of the word that begins at `index` of the statement's text:
// a keyword's, or else a name's (or number's) up to the next keyword or
// the first character that no word goes on with.
long text_word_length(const StatementClass& statement, const std::string& text, long index)
{
    const long keyword = keyword_length_at(statement, index);
    if (keyword > 0)
        return keyword;
    long next_keyword = static_cast<long>(text.size());
    for (const long start : statement.keyword_starts) {
        if (start > index) {
            next_keyword = start;
            break;
        }
    }
    long end = index;
    while (end < next_keyword && goes_on_with_word(static_cast<unsigned char>(text[end])))
        ++end;
    return end - index;
}

// Whether the word just read goes on, in fixed form, past blanks or past
// its line's end into the text of a continuation line: whether what
// follows it is a blank or a line end, and then a letter or digit.
bool pieces_may_follow(const ScanState& scan)
{
    const Source& source = *scan.source;
    long at = source.position;
    while (source.bytes[at] == ' ')
        ++at;
    if (at >= source.size)
        return false;
    if (at > source.position && goes_on_with_word(source.bytes[at]))
        return true;
    if (source.bytes[at] == '\r')
        ++at;
    if (at >= source.size || source.bytes[at] != '\n')
        return false;
    // The classifier is asked only where a continuation line may begin.
    const long next = at + 1;
    if (next + 6 > source.size || !may_continue(source.bytes + next))
        return false;
    LineText line;
    if (classify_line(reading_rules(true), source.bytes + next, source.size - next, &line) !=
        LINE_CONTINUATION)
        return false;
    long text = next + line.offset;
    while (text < source.size && source.bytes[text] == ' ')
        ++text;
    return text < source.size && goes_on_with_word(source.bytes[text]);
}

struct SavedReading {
    TokenizerState state;
    long position;
};

SavedReading save_reading(const ScanState& scan)
{
    return SavedReading{scan.tokenizer, scan.source->position};
}

void restore_reading(ScanState& scan, const SavedReading& saved)
{
    scan.tokenizer = saved.state;
    scan.source->position = saved.position;
}

// Passes the blanks and a line end into a continuation line before the
// next piece of a word; false, with nothing passed, when no piece follows.
bool pass_to_next_piece(ScanState& scan)
{
    const SavedReading saved = save_reading(scan);
    NameBuffer item;
    char c = 0;
    for (;;) {
        const unsigned char next = scan.source->bytes[scan.source->position];
        if (scan.source->position < scan.source->size && goes_on_with_word(next))
            return true;
        const int kind = read_token(scan, item, c);
        if (kind == TOKEN_CHAR && (c == ' ' || c == '\r'))
            continue;
        if (kind == TOKEN_CHAR && c == '\n' && check_continuation(scan, 0) != 0)
            continue;
        restore_reading(scan, saved);
        return false;
    }
}

// Reads the pieces that make the word `target` characters long, each
// word or number up to where the statement's text has the word end.
void join_pieces(ScanState& scan, NameBuffer& word, long target)
{
    const long first_start = scan.tokenizer.item_start;
    long have = static_cast<long>(scan.tokenizer.word_length);
    long kept = static_cast<long>(std::strlen(word.data()));
    while (have < target && pass_to_next_piece(scan)) {
        NameBuffer piece;
        char c = 0;
        const int kind = read_token(scan, piece, c);
        long length = static_cast<long>(std::strlen(piece.data()));
        if (kind == TOKEN_WORD)
            length = static_cast<long>(scan.tokenizer.word_length);
        if (have + length > target) {
            // The piece runs on into the next word of the text.
            length = target - have;
            scan.source->position = scan.tokenizer.item_start + length;
            scan.tokenizer.column_advance = length - 1;
        }
        for (long i = 0; i < length && kept < static_cast<long>(TEXT_LIMIT); ++i)
            word[static_cast<std::size_t>(kept++)] = piece[static_cast<std::size_t>(i)];
        have += length;
    }
    word[static_cast<std::size_t>(kept)] = '\0';
    scan.tokenizer.word_length = static_cast<std::size_t>(kept);
    scan.tokenizer.item_start = first_start;
}

// Cuts the word just read to its first `length` characters: the reading
// goes on after them.
void cut_word(ScanState& scan, NameBuffer& word, long length)
{
    word[static_cast<std::size_t>(length)] = '\0';
    scan.source->position = scan.tokenizer.item_start + length;
    scan.tokenizer.column_advance = length - 1;
    scan.tokenizer.word_length = static_cast<std::size_t>(length);
}

// Whether a word may begin with a keyword written on to a name or label
// without a blank (CALLSUB1, GOTO30, DO10I): a statement's first word,
// or the first of a logical IF's statement, after its ")".
bool keyword_may_begin(const ScanState& scan, const NameBuffer& word)
{
    const std::size_t length = scan.tokenizer.word_length;
    if (!word_may_begin_with_keyword(word, length))
        return false;
    long before = scan.tokenizer.item_start - 1;
    while (before >= 0 && scan.source->bytes[before] == ' ')
        --before;
    const unsigned char previous = before >= 0 ? scan.source->bytes[before] : '\n';
    // ASSIGN 10 TOLABEL: TO after the label.
    if (length > 2 && word[0] == 'T' && word[1] == 'O')
        return previous >= '0' && previous <= '9';
    return scan.tokenizer.word_count == 1 || previous == ')';
}

}  // namespace

bool fit_word_in_statement(ScanState& scan, NameBuffer& word)
{
    const bool may_split = keyword_may_begin(scan, word);
    if (!may_split && !pieces_may_follow(scan))
        return false;
    const long index = word_index(scan);
    if (index < 0)
        return false;
    const StatementClass& statement = scan.statement_class;
    const std::string& text = scan.statement_text.text;
    const long have = static_cast<long>(scan.tokenizer.word_length);
    long target = text_word_length(statement, text, index);
    if (may_split && keyword_length_at(statement, index) > 0) {
        // GOTO30: the keywords that the word begins with, GO and TO.
        long covered = 0;
        long keyword = 0;
        while (covered < have && (keyword = keyword_length_at(statement, index + covered)) > 0)
            covered += keyword;
        target = covered;
    }
    if (target <= 0 || target == have)
        return false;
    if (target < have)
        cut_word(scan, word, target);
    else
        join_pieces(scan, word, target);
    return true;
}

void note_standard_intrinsic(ScanState& scan, const char* name)
{
    note_intrinsic(scan, std::string(name, strnlen(name, NAME_LIMIT)));
}

bool substring_follows(ScanState& scan, std::size_t length)
{
    const long index = word_index(scan);
    const std::string& text = scan.statement_text.text;
    std::size_t at = index < 0 ? text.size() : static_cast<std::size_t>(index) + length;
    if (at >= text.size() || text[at] != '(')
        return true;  // not told: a substring, as the default reading takes it
    long depth = 0;
    char open = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (open != 0) {
            if (c == open)
                open = 0;  // a doubled quote closes and opens again
        } else if (c == '\'' || c == '"') {
            open = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return false;
        } else if (c == ':' && depth == 1) {
            return true;
        }
    }
    return false;
}

const StatementText& current_statement_text(ScanState& scan)
{
    current_class(scan);
    return scan.statement_text;
}

bool assigned_go_to(ScanState& scan)
{
    const StatementClass& statement = current_class(scan);
    const long index = word_index(scan);
    const int kind = statement.nested_start >= 0 && index >= statement.nested_start
                         ? statement.nested_kind
                         : statement.kind;
    return kind == STATEMENT_GO_TO;
}

bool input_output_list(ScanState& scan)
{
    const StatementClass& statement = current_class(scan);
    const long index = word_index(scan);
    const int kind = statement.nested_start >= 0 && index >= statement.nested_start
                         ? statement.nested_kind
                         : statement.kind;
    return kind == STATEMENT_READ || kind == STATEMENT_WRITE || kind == STATEMENT_PRINT ||
           kind == STATEMENT_DATA;
}

bool declared_intrinsic(const ScanState& scan, const NameKey& key)
{
    if (!filter_may_hold(scan.intrinsic_filter, key))
        return false;
    for (const NameKey& intrinsic : scan.intrinsics) {
        if (intrinsic.hash == key.hash && same_key(intrinsic, key))
            return true;
    }
    return false;
}

bool declared_intrinsic(const ScanState& scan, const char* name)
{
    return scan.intrinsics.empty() ? false : declared_intrinsic(scan, name_key(name));
}

bool standard_intrinsic(const ScanState& scan, const char* name)
{
    return declared_intrinsic(scan, name) || later_intrinsic(name);
}

bool standard_intrinsic_subroutine(const ScanState& scan, const char* name)
{
    return declared_intrinsic(scan, name) || later_intrinsic_subroutine(name);
}

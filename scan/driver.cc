// The pass-1 driver: flags, the include stack and its messages, the unit
// heads' bookkeeping, and the hand-over to pass 2.

#include "scan/driver.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/command_help.h"
#include "common/fatal_error.h"
#include "common/file_names.h"
#include "scan/statements.h"
#include "scan/symbol_file.h"
#include "scan/symbol_table.h"
#include "scan/tokenizer.h"

SizeDefaults size_defaults;
IncludeStack include_stack;
ScanSummary scan_summary;
PassStarter start_next_pass = replace_process;

namespace {

// Indexed by UnitKind.
const char* const kind_words[] = {"INCLUDE", "FUNCTION", "PROGRAM", "SUBROUTINE",
                                  "BLOCK DATA"};

// The fatal message about an include name stays within a bounded buffer.
constexpr std::size_t MESSAGE_LIMIT = 300;

void copy_text(char* buffer, const std::string& text)
{
    const std::size_t length = text.size() < TEXT_LIMIT ? text.size() : TEXT_LIMIT;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// The number of a size flag: blanks, a sign, then digits, in 16 bits.
int16_t flag_number(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    const auto value = static_cast<uint16_t>(leading_number(text));
    return static_cast<int16_t>(negative ? static_cast<uint16_t>(0u - value) : value);
}

void set_size(int16_t& size, const char* text)
{
    const int16_t value = flag_number(text);
    if (value != 0)
        size = value;
}

// The unit gathered so far goes to its STB file, if it holds anything.
void write_unit(const char* unit_name)
{
    if (!symbol_table.empty)
        scan_summary.units += 1;
    write_symbol_file(unit_name);
}

void write_scan_summary()
{
    const ScanSummary& s = scan_summary;
    std::fprintf(stderr, "MODLEX: %s, %s, %s, %s, %s not opened\n",
                 counted(s.files_read, "file", "files").c_str(),
                 counted(s.include_files, "INCLUDE file", "INCLUDE files").c_str(),
                 counted(s.units, "unit", "units").c_str(),
                 counted(s.entry_points, "entry point", "entry points").c_str(),
                 counted(s.files_not_opened, "file", "files").c_str());
}

IncludeLevel& current_level()
{
    return include_stack.levels[include_stack.depth - 1];
}

[[noreturn]] void include_failed(const char* prefix, const char* name)
{
    std::string text = std::string(prefix) + name;
    if (text.size() > MESSAGE_LIMIT)
        text.resize(MESSAGE_LIMIT);
    fatal_error(text.c_str());
}

void open_include(const char* name, const std::string& argument)
{
    if (include_stack.depth >= INCLUDE_LEVELS) {
        errno = 0;
        include_failed("INCLUDE files nested more than 32 deep at ", name);
    }
    FILE* file = open_existing(name, "rb");
    if (file == nullptr) {
        // The directory of the file named on the command line, also for
        // INCLUDE files nested in other INCLUDE files.
        std::string fallback = argument.substr(0, directory_end(argument)) + name;
        if (fallback.size() > TEXT_LIMIT)
            fallback.resize(TEXT_LIMIT);
        file = open_existing(fallback, "rb");
    }
    if (file == nullptr)
        include_failed("cannot open ", name);
    IncludeLevel& level = include_stack.levels[include_stack.depth];
    copy_text(level.file_name, name);
    copy_text(level.unit_name, name);
    level.kind = UNIT_INCLUDE;
    source_attach(level.source, file);
    include_stack.depth += 1;
    scan_summary.include_files += 1;
    if (!scan_summary.quiet)
        std::fprintf(stderr, "Extracting symbols from file %s:  INCLUDE %s\n", name, name);
}

// A unit head: the unit gathered so far is written, then the new unit's
// own record opens the table. FUNCTION and SUBROUTINE go on with their
// dummy arguments.
void begin_unit(int kind, NameBuffer& name)
{
    IncludeLevel& level = current_level();
    write_unit(level.unit_name);
    attribute_values.storage = STORAGE_OWN;
    switch (kind) {
    case UNIT_FUNCTION: attribute_values.category = CATEGORY_FUNCTION; break;
    case UNIT_SUBROUTINE: attribute_values.category = CATEGORY_SUBROUTINE; break;
    case UNIT_PROGRAM: attribute_values.category = CATEGORY_PROGRAM; break;
    default: attribute_values.category = CATEGORY_BLOCK_DATA; break;
    }
    attribute_mask.set_storage = true;
    attribute_mask.set_category = true;
    const bool has_arguments = kind == UNIT_FUNCTION || kind == UNIT_SUBROUTINE;
    // Without a "(" in the statement there is no argument list to reach,
    // and the advance must not run on into later statements.
    if (has_arguments && peek_char(level.source, '(') != 0)
        skip_to_char(level.source, '(');
    insert_symbol(name.data());
    clear_attribute_mask();
    if (has_arguments) {
        attribute_mask.set_storage = true;
        attribute_values.storage = STORAGE_ARGUMENT;
    }
    copy_text(level.unit_name, name.data());
    level.kind = static_cast<int16_t>(kind);
    restore_default_implicit_types();
    if (!scan_summary.quiet)
        std::fprintf(stderr, "Extracting symbols from file %s:  %s %s\n", level.file_name,
                     unit_kind_word(kind), level.unit_name);
}

// The end of a file level; true when the command-line file has ended.
bool end_level()
{
    include_stack.depth -= 1;
    source_close(include_stack.levels[include_stack.depth].source);
    if (include_stack.depth == 0) {
        write_unit(include_stack.levels[0].unit_name);
        return true;
    }
    const IncludeLevel& level = current_level();
    if (!scan_summary.quiet)
        std::fprintf(stderr, "Resumed extracting symbols from file %s:  %s %s\n",
                     level.file_name, unit_kind_word(level.kind), level.unit_name);
    return false;
}

}  // namespace

const char* unit_kind_word(int kind)
{
    if (kind < UNIT_INCLUDE || kind > UNIT_BLOCK_DATA)
        return "";
    return kind_words[kind];
}

ScanFlags read_flags(const std::vector<std::string>& arguments)
{
    ScanFlags flags;
    std::size_t index = 0;
    for (; index < arguments.size() && arguments[index][0] == '/'; ++index) {
        const char* flag = arguments[index].c_str();
        const char* number = flag[1] == '\0' ? flag + 1 : flag + 2;
        switch (std::toupper(static_cast<unsigned char>(flag[1]))) {
        case 'N': flags.comment_option = 0; break;
        case 'S': flags.standard_form = true; break;
        case 'Q': flags.quiet = true; break;
        case 'R': set_size(flags.sizes.real_size, number); break;
        case 'I': set_size(flags.sizes.integer_size, number); break;
        case 'C': set_size(flags.sizes.character_size, number); break;
        case 'X': set_size(flags.sizes.complex_size, number); break;
        case 'L': set_size(flags.sizes.logical_size, number); break;
        default: break;  // other letters are ignored
        }
    }
    flags.first_source = index;
    return flags;
}

void apply_flags(const ScanFlags& flags)
{
    size_defaults = flags.sizes;
    scan_mode.standard_form = flags.standard_form;
    scan_summary.quiet = flags.quiet;
    build_default_implicit_types(size_defaults.real_size, size_defaults.integer_size);
}

void scan_source_file(const std::string& argument_text)
{
    const std::string argument = argument_text.substr(0, TEXT_LIMIT);
    IncludeLevel& main_level = include_stack.levels[0];
    copy_text(main_level.file_name, argument);
    copy_text(main_level.unit_name, source_base_name(argument));
    main_level.kind = UNIT_PROGRAM;
    restore_default_implicit_types();
    FILE* file = open_existing(argument, "rb");
    if (file == nullptr) {
        scan_summary.files_not_opened += 1;
        std::fprintf(stderr, "\n\nCannot open %s\n\n", argument.c_str());
        return;
    }
    source_attach(main_level.source, file);
    include_stack.depth = 1;
    scan_summary.files_read += 1;
    if (!scan_summary.quiet)
        std::fprintf(stderr, "Extracting symbols from file %s\n", argument.c_str());
    NameBuffer name;
    for (;;) {
        const int kind = scan_to_next_unit(current_level().source, name);
        if (kind == SCAN_END_OF_FILE) {
            if (end_level())
                return;
        } else if (kind == UNIT_INCLUDE) {
            open_include(name.data(), argument);
        } else {
            begin_unit(kind, name);
        }
    }
}

int run_scan_pass(const StartUp& start)
{
    const ScanFlags flags = read_flags(start.arguments);
    if (!flags.quiet)
        std::fprintf(stderr, "\nMODLEX  Release 1.1\n\n");
    if (start.arguments.empty()) {
        std::fprintf(stderr, "Usage:  MODLEX [flags] source_filename(s)\n\n");
        return 1;
    }
    apply_flags(flags);
    for (std::size_t i = flags.first_source; i < start.arguments.size(); ++i)
        scan_source_file(start.arguments[i]);
    release_symbol_table();
    if (flags.quiet)
        write_scan_summary();

    const std::string program = pass2_program_name(start.argument0);
    std::vector<std::string> arguments{program};
    if (flags.comment_option != 0)
        arguments.push_back("/C");
    if (flags.quiet)
        arguments.push_back("/Q");
    arguments.push_back("*.STB");
    start_next_pass(program, arguments);
    return 0;
}

void reset_scan_pass()
{
    for (int level = 0; level < INCLUDE_LEVELS; ++level)
        source_close(include_stack.levels[level].source);
    include_stack.depth = 0;
    reset_tokenizer();
    scan_mode = ScanMode{};
    reset_symbol_table();
    size_defaults = SizeDefaults{};
    scan_summary = ScanSummary{};
    build_default_implicit_types(size_defaults.real_size, size_defaults.integer_size);
}

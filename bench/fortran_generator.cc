// Writes a synthetic Fortran 77 program of a chosen number of units, shaped
// like a real library, for measuring the passes: source files of one to a
// few units, INCLUDE files with labeled COMMON, and a manifest of the units
// and the files their external references lead to, for the floor program.
// The same arguments always give the same bytes.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// splitmix64: small, fast, and the same on every platform (the standard
// library's distributions are not).
struct Random {
    // The single stream behind each choice in the program. Adding, dropping or reordering one draw
    // changes what is generated after it for the same seed.
    uint64_t state;
};

uint64_t next_random(Random& random)
{
    // The state itself moves by a fixed odd step, so it passes through all 64-bit values before it
    // repeats. The mixing below works on a copy and does not feed back.
    uint64_t z = (random.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A number from 0 to `bound` - 1.
int below(Random& random, int bound)
{
    // `bound` must be above zero: zero would divide by zero, and a negative one would turn into a
    // huge unsigned number. The remainder is taken unsigned, so the result is not negative.
    return static_cast<int>(next_random(random) % static_cast<uint64_t>(bound));
}

// A number from `low` to `high`, both included.
int between(Random& random, int low, int high)
{
    // With 1 and 5, below() gives 0 to 4 and the sum is 1 to 5. `high` must not be less than
    // `low`.
    return low + below(random, high - low + 1);
}

bool chance(Random& random, double probability)
{
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them to a number from 0
    // up to but not including 1. A probability of 0 thus never holds and 1 always does; either way
    // one draw is used up.
    return static_cast<double>(next_random(random) >> 11) * 0x1.0p-53 < probability;
}

template <typename T>
const T& pick(Random& random, const std::vector<T>& items)
{
    // `items` must not be empty, since its size becomes the bound of the remainder.
    return items[below(random, static_cast<int>(items.size()))];
}

enum UnitKind { UNIT_PROGRAM, UNIT_SUBROUTINE, UNIT_FUNCTION, UNIT_BLOCK_DATA };

// A referenced unit: `entry` is -1 for the unit's own name, else the index
// of one of its ENTRY names.
struct Callee {
    // An index into the vector of units, not a pointer or a name, so the order of that vector must
    // stay as planned.
    int unit;
    int entry;
};

// Filled in two steps, plan_units for name, kind and heads, plan_calls for the rest; the writing
// functions only read it. Sources and manifest are both made from it, which is why they agree on
// the calls.
struct Unit {
    std::string name;
    UnitKind kind;
    std::string result_type;  // functions: the type in the head
    int argument_count = 0;
    std::vector<std::string> entries;
    // Plain units first, then hubs, each unit at most once, whether it is called by its own name
    // or by an entry.
    std::vector<Callee> callees;
    std::vector<std::string> outside;  // routines of no unit of this program
    // Indexes of INCLUDE files, ascending and without repeats.
    std::vector<int> includes;
    int hub_calls = 0;  // how often it calls the error handler
    int lines = 0;      // the length to aim at
    bool lower_case = false;
};

// The hub routines come right after the main program: every unit may call
// them. Their order gives their indexes below.
const struct {
    const char* name;
    UnitKind kind;
    const char* result_type;
    // The probability that a unit which may call this hub does so.
    double caller_share;
} hub_table[] = {
    {"ERRHND", UNIT_SUBROUTINE, "", 0.92},
    {"CHREQ", UNIT_FUNCTION, "LOGICAL", 0.80},
    {"MSGOUT", UNIT_SUBROUTINE, "", 0.35},
    {"IPOSN", UNIT_FUNCTION, "INTEGER", 0.20},
};
// Taken from the table, so a new row moves the first plain unit and raises the smallest unit count
// that main accepts.
constexpr int HUB_COUNT = sizeof hub_table / sizeof hub_table[0];
constexpr int FIRST_HUB = 1;
// write_reference knows the error handler by this index, so its row must stay the first of the
// table.
constexpr int ERROR_HANDLER = FIRST_HUB;

// Routines that the program calls but does not hold: each reference to
// one is a callee without a symbol table file.
const std::vector<std::string> outside_routines = {
    "XSORT", "XFFTF", "XFFTB", "XPLOT", "XAXIS", "XCLOCK",
    "XRAND", "XSEED", "XDUMP", "XEXIT", "XSOLVE", "XDECMP",
};

// Prefixes of unit names, three letters for the part of the library.
const std::vector<std::string> unit_prefixes = {
    "MAT", "VEC", "GRD", "SOL", "INP", "OUT", "FLX", "BND",
    "TRN", "EIG", "FFT", "QUA", "SRT", "STR", "TAB", "LST",
};

// These spellings are compared as text in write_reference and write_executable_part. A type that
// has no branch there is handled as a real number.
const std::vector<std::string> function_types = {
    "REAL", "INTEGER", "DOUBLE PRECISION", "LOGICAL", "COMPLEX", "CHARACTER*8",
};

// Stems of local names by type; every local name gets a number after its
// stem, so that none spells a keyword or an intrinsic function.
const std::vector<std::string> integer_stems = {"I", "J", "K", "N", "M", "KNT", "NUM", "IDX", "JPT", "LIM", "NVAL", "MCOL"};
// Serves plain reals and real arrays alike; the set of taken names in choose_locals keeps the two
// apart.
const std::vector<std::string> real_stems = {"TEMP", "VEL", "FLX", "ACC", "SCL", "WGT", "XPOS", "YPOS", "RAT", "VAL", "TOT", "AVE", "DST", "PRS", "TAU", "OMG"};
const std::vector<std::string> double_stems = {"DSUM", "DVAL", "DACC", "DNRM", "DTOL"};
const std::vector<std::string> complex_stems = {"ZVAL", "ZIMP", "ZAMP"};
const std::vector<std::string> logical_stems = {"FLAG", "DONE", "OK", "LFND"};
const std::vector<std::string> character_stems = {"LAB", "TXT", "MSG", "BUF", "KEY", "TAG"};

const std::vector<std::string> comment_phrases = {
    "CHECK THE ARGUMENTS BEFORE ANY WORK IS DONE",
    "ACCUMULATE THE PARTIAL SUMS IN DOUBLE PRECISION",
    "THE TABLE IS SCANNED FROM THE END, WHERE NEW ENTRIES GO",
    "SCALE THE VALUES SO THAT THE LARGEST IS ONE",
    "REPORT A BAD STATE TO THE ERROR HANDLER AND GIVE UP",
    "THE LOOP BELOW IS THE INNER KERNEL; KEEP IT SIMPLE",
    "COPY THE RESULT BACK INTO THE CALLER'S ARRAY",
    "LABELS ARE COMPARED WITHOUT TRAILING BLANKS",
    "BOUNDARY VALUES ARE KEPT AS THEY ARE",
    "ITERATE UNTIL THE CHANGE FALLS BELOW THE TOLERANCE",
};

// Names that one unit declares, by type.
struct Locals {
    // No name occurs twice in the whole structure, as all of them pass through one set of taken
    // names.
    std::vector<std::string> integers, reals, doubles, complexes, logicals, characters;
    std::vector<std::string> real_arrays;
    std::vector<std::string> arguments;
    // The named constant that bounds the real arrays and ends the DO loops, so loop subscripts
    // stay within the arrays.
    std::string size_parameter;
};

// The text of one unit as it grows, with its labels.
struct Writer {
    std::string text;
    // Counts output lines, continuations and comments included, since the unit's target length is
    // measured against it.
    int lines = 0;
    int next_label = 10;
};

void add_line(Writer& writer, const std::string& line)
{
    writer.text += line;
    writer.text += '\n';
    ++writer.lines;
}

void add_comment(Writer& writer, const std::string& text)
{
    add_line(writer, "C     " + text);
}

// Where a statement longer than the field may be cut: after a blank or a
// comma outside apostrophes, at most `width` characters in.
std::size_t cut_position(const std::string& text, std::size_t width)
{
    std::size_t cut = 0;
    // Starting outside apostrophes is right for a continued piece too, because a cut at a blank or
    // comma never falls inside a literal. A doubled apostrophe flips the flag twice and leaves it
    // as it was.
    bool quoted = false;
    for (std::size_t i = 0; i < text.size() && i < width; ++i) {
        if (text[i] == '\'')
            quoted = !quoted;
        else if (!quoted && (text[i] == ' ' || text[i] == ','))
            cut = i + 1;
    }
    // Zero means that no place to cut was found. The full width is used then, as a cut of zero
    // would leave the caller's remaining text no shorter.
    return cut == 0 ? width : cut;
}

// Writes a statement in columns 7 to 72 under `label`, continued on lines
// with "&" in column 6 where it is longer.
void add_statement(Writer& writer, const std::string& statement, int label = 0)
{
    // Columns 7 to 72 are 66 characters; in fixed form, text beyond column 72 is not part of the
    // statement.
    constexpr std::size_t FIELD_WIDTH = 66;
    char head[16];
    // Both heads are six characters wide, so the statement starts in column 7. Label 10 gives
    // three blanks, "10" and a blank.
    if (label > 0)
        std::snprintf(head, sizeof head, "%5d ", label);
    else
        std::snprintf(head, sizeof head, "      ");
    std::string rest = statement;
    std::string mark = head;
    while (rest.size() > FIELD_WIDTH) {
        const std::size_t cut = cut_position(rest, FIELD_WIDTH);
        add_line(writer, mark + rest.substr(0, cut));
        // The three blanks of indentation become part of the remaining text, so the loop's length
        // test counts them and a continuation line also ends by column 72.
        rest = "   " + rest.substr(cut);
        mark = "     &";
    }
    add_line(writer, mark + rest);
}

int new_label(Writer& writer)
{
    // Labels run 10, 20, 30 within a unit. Each unit has its own Writer, and labels are local to a
    // Fortran unit, so the same numbers may return in the next one.
    const int label = writer.next_label;
    writer.next_label += 10;
    return label;
}

std::string join(const std::vector<std::string>& items, const char* separator = ", ")
{
    std::string text;
    for (const std::string& item : items) {
        // Tests the text so far, not the position, so the separator goes in front of each item
        // after the first.
        if (!text.empty())
            text += separator;
        text += item;
    }
    return text;
}

std::string numbered(const char* format, int number)
{
    // `format` must hold exactly one conversion for an int. Text beyond 95 characters is cut off.
    char text[96];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// --- The plan: which units there are and whom they call ------------------

// A unit length with a long tail: most units are short, a few are long,
// about 400 lines on average.
int unit_length(Random& random)
{
    // Adding 1 before scaling moves the range to above 0 and up to 1, so the logarithm never meets
    // zero.
    const double u = (static_cast<double>(next_random(random) >> 11) + 1.0) * 0x1.0p-53;
    // An exponential tail with a mean near 300 on top of 110 fixed lines, capped at 4110 in all.
    // For u = 0.5, -log(u) is 0.693, which gives 207 more lines and a unit of 317.
    return 110 + std::min(4000, static_cast<int>(-std::log(u) * 300.0));
}

std::vector<Unit> plan_units(int unit_count, Random& random)
{
    // Made at full size at once, so that each unit's index is final and can go into its name.
    std::vector<Unit> units(unit_count);
    units[0].name = "PRGMAIN";
    units[0].kind = UNIT_PROGRAM;
    // Hubs take indexes 1 to 4, and plain units start at 5.
    for (int h = 0; h < HUB_COUNT && FIRST_HUB + h < unit_count; ++h) {
        Unit& hub = units[FIRST_HUB + h];
        hub.name = hub_table[h].name;
        hub.kind = hub_table[h].kind;
        hub.result_type = hub_table[h].result_type;
        // Two arguments fit the calls that write_reference spells out for the error handler: a
        // unit name and a number.
        hub.argument_count = 2;
    }
    int entry_number = 0;
    for (int i = FIRST_HUB + HUB_COUNT; i < unit_count; ++i) {
        Unit& unit = units[i];
        // Three letters and five digits make eight characters, the length to which file names are
        // cut. The index makes the name unique: 42 may give MAT00042, and no other unit ends in
        // 00042.
        unit.name = pick(random, unit_prefixes) + numbered("%05d", i);
        // Picks units 7, 507, 1007 and so on, which gives even a small program a block data unit.
        if (i % 500 == 7) {
            unit.kind = UNIT_BLOCK_DATA;
            unit.name = numbered("BD%05d", i);
        } else if (chance(random, 0.3)) {
            unit.kind = UNIT_FUNCTION;
            unit.result_type = pick(random, function_types);
        } else {
            unit.kind = UNIT_SUBROUTINE;
            if (chance(random, 0.05)) {
                // The entry number runs on through the whole program, so no two units share an
                // entry name.
                for (int e = between(random, 1, 2); e > 0; --e)
                    unit.entries.push_back(numbered("EN%06d", ++entry_number));
            }
        }
        unit.argument_count = between(random, 1, 5);
    }
    return units;
}

bool callable(const Unit& unit)
{
    // A main program and block data cannot be called, so plan_calls must pass over them as
    // callees.
    return unit.kind == UNIT_SUBROUTINE || unit.kind == UNIT_FUNCTION;
}

// Gives every unit its callees: a few later units of the program (now and
// then one of their entries), the hubs most units call, and now and then a
// routine from outside.
void plan_calls(std::vector<Unit>& units, int include_count, Random& random)
{
    const int count = static_cast<int>(units.size());
    const int first_plain = std::min(count, FIRST_HUB + HUB_COUNT);
    for (int i = 0; i < count; ++i) {
        Unit& unit = units[i];
        unit.lines = unit_length(random);
        unit.lower_case = chance(random, 0.04);
        // Block data needs an INCLUDE file, because its DATA statements set variables of that
        // file's common block. In other units two equal draws fold into one, so a unit may get
        // fewer files than drawn.
        const int include_total = unit.kind == UNIT_BLOCK_DATA ? 1 : between(random, 0, 2);
        std::set<int> includes;
        for (int n = 0; n < include_total; ++n)
            includes.insert(below(random, include_count));
        unit.includes.assign(includes.begin(), includes.end());
        // Block data may hold no executable statements, so it leaves here with no callees, no
        // outside routines and no calls of the error handler.
        if (unit.kind == UNIT_BLOCK_DATA)
            continue;
        // Units call only units after them, as Fortran 77 has no recursion:
        // the call graph has no cycle.
        std::set<int> chosen;
        // For the main program this is 5, for unit 20 it is 21. For the last unit it equals
        // `count`, and the loop below does not run.
        const int lowest = std::max(first_plain, i + 1);
        // A hub calls only the hubs after it.
        const int wanted = i == 0 ? 20 : i < first_plain ? 0 : between(random, 1, 7);
        // Tries are limited to three per wanted callee, since near the end of the program there
        // may be fewer callable units than wanted. Such a unit ends up with fewer callees.
        for (int n = 0; n < wanted * 3 && lowest < count &&
                        static_cast<int>(unit.callees.size()) < wanted; ++n) {
            const int j = between(random, lowest, count - 1);
            // The kind is tested first, so only callable units enter the set. A second hit on a
            // unit is dropped even if it would have used another entry.
            if (!callable(units[j]) || !chosen.insert(j).second)
                continue;
            // The chance is drawn only when the callee has entries; -1 stands for the unit's own
            // name.
            const int entry = !units[j].entries.empty() && chance(random, 0.3)
                                  ? below(random, static_cast<int>(units[j].entries.size()))
                                  : -1;
            unit.callees.push_back({j, entry});
        }
        for (int h = 0; h < HUB_COUNT && FIRST_HUB + h < count; ++h) {
            // Plain units may call all hubs. Hub 2 may call 3 and 4 but not 1 or itself, which
            // keeps the hubs free of cycles; the main program at 0 comes before them all.
            const bool later = i >= first_plain || FIRST_HUB + h > i;
            if (later && chance(random, hub_table[h].caller_share))
                unit.callees.push_back({FIRST_HUB + h, -1});
        }
        unit.hub_calls = between(random, 1, 4);
        if (chance(random, 0.3))
            unit.outside.push_back(pick(random, outside_routines));
    }
}

// --- Writing one unit ---------------------------------------------------

std::string fresh_name(std::set<std::string>& taken, Random& random,
                       const std::vector<std::string>& stems)
{
    // Repeats until a name is free, so the stems must offer more names than are asked for: each
    // stem gives 99. The longest unit, 4110 lines, wants 110 reals and real arrays out of 16 * 99
    // = 1584.
    for (;;) {
        const std::string name = pick(random, stems) + std::to_string(between(random, 1, 99));
        if (taken.insert(name).second)
            return name;
    }
}

// Chooses the unit's local names; larger units have more of them.
Locals choose_locals(const Unit& unit, Random& random)
{
    Locals locals;
    std::set<std::string> taken{"I", "J", "K", "X", "Y"};
    // A unit of 317 lines has scale 7: 9 integers, 10 reals, 5 real arrays. The shortest, 110
    // lines, has scale 3 and still gets 5 integers, 6 reals and 3 arrays, enough for the fixed
    // positions that write_declarations uses.
    const int scale = 2 + unit.lines / 60;
    auto fill = [&](std::vector<std::string>& names, const std::vector<std::string>& stems,
                    int total) {
        for (int n = 0; n < total; ++n)
            names.push_back(fresh_name(taken, random, stems));
    };
    fill(locals.integers, integer_stems, scale + 2);
    fill(locals.reals, real_stems, scale + 3);
    fill(locals.doubles, double_stems, 1 + scale / 2);
    fill(locals.complexes, complex_stems, 1);
    fill(locals.logicals, logical_stems, 1 + scale / 3);
    fill(locals.characters, character_stems, 2 + scale / 3);
    fill(locals.real_arrays, real_stems, 2 + scale / 2);
    locals.size_parameter = fresh_name(taken, random, {"NMAX", "MDIM"});
    for (int n = 0; n < unit.argument_count; ++n)
        locals.arguments.push_back(fresh_name(taken, random, {"ARG", "PAR", "NARG"}));
    return locals;
}

std::string include_name(int index)
{
    // Used both to create the file and to write the INCLUDE statement, so the two agree: index 7
    // is CMN007.INC.
    return numbered("CMN%03d.INC", index);
}

std::string head_of(const Unit& unit, const Locals& locals)
{
    // Main programs and block data take no arguments, so their heads below leave the list out.
    const std::string list = "(" + join(locals.arguments) + ")";
    switch (unit.kind) {
    case UNIT_PROGRAM:
        return "PROGRAM " + unit.name;
    case UNIT_SUBROUTINE:
        return "SUBROUTINE " + unit.name + list;
    case UNIT_FUNCTION:
        return unit.result_type + " FUNCTION " + unit.name + list;
    case UNIT_BLOCK_DATA:
        return "BLOCK DATA " + unit.name;
    }
    return "";
}

void write_banner(Writer& writer, const Unit& unit, Random& random)
{
    add_line(writer, "C" + std::string(71, '-'));
    add_comment(writer, unit.name + ": PART OF THE SYNTHETIC LIBRARY");
    // These lines count towards the unit's length, so a long banner leaves less room for the
    // executable part.
    for (int n = between(random, 3, 12); n > 0; --n)
        add_comment(writer, pick(random, comment_phrases));
    add_line(writer, "C" + std::string(71, '-'));
}

// The name by which `callee` is called, and the type a caller declares for it.
std::string called_name(const std::vector<Unit>& units, const Callee& callee)
{
    const Unit& unit = units[callee.unit];
    return callee.entry < 0 ? unit.name : unit.entries[callee.entry];
}

void write_declarations(Writer& writer, const std::vector<Unit>& units, const Unit& unit,
                        const Locals& locals, Random& random)
{
    // Fortran wants IMPLICIT ahead of the type statements, so it comes before the INCLUDE files,
    // which hold some.
    if (chance(random, 0.1))
        add_statement(writer, "IMPLICIT DOUBLE PRECISION (D)");
    for (int include : unit.includes)
        add_statement(writer, "INCLUDE '" + include_name(include) + "'");
    // The constant is typed and given its value before the arrays that use it as their bound are
    // declared.
    add_statement(writer, "INTEGER " + locals.size_parameter);
    add_statement(writer, "PARAMETER (" + locals.size_parameter + " = " +
                              std::to_string(between(random, 10, 500)) + ")");
    // A copy, so that the loop variables are declared but never drawn by the statements that pick
    // from locals.integers; an assignment to a running loop index would be invalid.
    std::vector<std::string> integers = locals.integers;
    integers.insert(integers.end(), {"I", "J", "K"});
    add_statement(writer, "INTEGER " + join(integers));
    if (!locals.arguments.empty()) {
        // The first argument is an array of open size; the third, where there is one, is a string
        // whose length comes from the caller.
        add_statement(writer, "REAL " + locals.arguments[0] + "(*)");
        if (locals.arguments.size() > 2)
            add_statement(writer, "CHARACTER*(*) " + locals.arguments[2]);
    }
    std::vector<std::string> arrays;
    for (const std::string& name : locals.real_arrays)
        arrays.push_back(name + "(" + locals.size_parameter + ")");
    add_statement(writer, "REAL " + join(locals.reals) + ", " + join(arrays));
    add_statement(writer, "DOUBLE PRECISION " + join(locals.doubles));
    add_statement(writer, "COMPLEX " + join(locals.complexes));
    add_statement(writer, "LOGICAL " + join(locals.logicals));
    add_statement(writer, "CHARACTER*16 " + join(locals.characters));
    add_statement(writer, "INTEGER*2 ISHRT" + std::to_string(between(random, 1, 9)));
    add_statement(writer, "REAL*8 RLNG" + std::to_string(between(random, 1, 9)));
    // Functions are typed by their callers; character ones also named
    // EXTERNAL, as careful code does.
    std::vector<std::string> externals;
    for (const Callee& callee : unit.callees) {
        const Unit& target = units[callee.unit];
        if (target.kind != UNIT_FUNCTION || callee.entry >= 0)
            continue;
        add_statement(writer, target.result_type + " " + target.name);
        if (target.result_type.compare(0, 9, "CHARACTER") == 0 || chance(random, 0.2))
            externals.push_back(target.name);
    }
    if (!externals.empty())
        add_statement(writer, "EXTERNAL " + join(externals));
    // The positions used from here on are chosen not to clash: blank COMMON takes reals[0] and
    // integers[0], the named block reals[1] and doubles[0], EQUIVALENCE the last real and the
    // first array, SAVE and DATA integers[1]. Fortran allows a variable in one common block only
    // and no SAVE of a single member.
    if (unit.kind != UNIT_PROGRAM && chance(random, 0.3))
        add_statement(writer, "COMMON " + locals.reals[0] + ", " + locals.integers[0]);
    if (chance(random, 0.4))
        add_statement(writer, "COMMON /" + numbered("WRK%05d", between(random, 0, 999)) + "/ " +
                                  locals.reals[1] + ", " + locals.doubles[0]);
    if (chance(random, 0.2))
        add_statement(writer, "EQUIVALENCE (" + locals.reals.back() + ", " +
                                  locals.real_arrays[0] + "(1))");
    add_statement(writer, "SAVE " + locals.integers[1]);
    add_statement(writer, "DATA " + locals.integers[1] + " /0/, " + locals.characters[0] +
                              " /'" + unit.name + "'/");
    // The constant serves as the repeat count, so the values fill the array exactly. There are at
    // least three arrays, so the last is not the one in the EQUIVALENCE.
    if (chance(random, 0.5))
        add_statement(writer, "DATA " + locals.real_arrays.back() + " /" +
                                  locals.size_parameter + "*0.0/");
}

void write_statement_functions(Writer& writer)
{
    // Statement functions must follow the specifications and precede the first executable
    // statement. The loops and fillers written later refer to SQR and AVG.
    add_comment(writer, "STATEMENT FUNCTIONS");
    add_statement(writer, "SQR(X) = X * X");
    add_statement(writer, "AVG(X, Y) = 0.5 * (X + Y)");
}

// Actual arguments for a call: the unit's own scalars and arrays.
std::string actual_arguments(const Locals& locals, int count, Random& random)
{
    // `count` comes from the callee's head, so a call has as many arguments as the unit declares.
    std::vector<std::string> items;
    for (int n = 0; n < count; ++n) {
        switch (below(random, 4)) {
        case 0: items.push_back(pick(random, locals.integers)); break;
        case 1: items.push_back(pick(random, locals.reals)); break;
        case 2: items.push_back(pick(random, locals.real_arrays)); break;
        default: items.push_back(pick(random, locals.characters)); break;
        }
    }
    return "(" + join(items) + ")";
}

// A statement that references `callee`: a CALL for a subroutine, an
// assignment for a function, each on its result type.
void write_reference(Writer& writer, const std::vector<Unit>& units, const Unit& unit,
                     const Locals& locals, const Callee& callee, Random& random)
{
    const Unit& target = units[callee.unit];
    const std::string name = called_name(units, callee);
    // The error handler is one callee in the plan and in the manifest but gets one to four calls
    // here, each with the unit's name and a number instead of drawn arguments.
    if (callee.unit == ERROR_HANDLER) {
        for (int n = 0; n < unit.hub_calls; ++n)
            add_statement(writer, "IF (" + pick(random, locals.integers) + " .LT. 0) CALL " +
                                      name + "('" + unit.name + "', " +
                                      std::to_string(between(random, 1, 99)) + ")");
        return;
    }
    // An entry is written with the same argument list as its unit's head, so the unit's count
    // holds for it too.
    const std::string arguments = actual_arguments(locals, target.argument_count, random);
    if (target.kind == UNIT_SUBROUTINE) {
        add_statement(writer, "CALL " + name + arguments);
        return;
    }
    const std::string& type = target.result_type;
    if (type == "LOGICAL") {
        // A true result jumps over the assignment to the labeled CONTINUE. The label is taken
        // first because the IF names it before it is written.
        const int label = new_label(writer);
        add_statement(writer, "IF (" + name + arguments + ") GO TO " + std::to_string(label));
        add_statement(writer, pick(random, locals.logicals) + " = .FALSE.");
        add_statement(writer, "CONTINUE", label);
    } else if (type == "INTEGER") {
        add_statement(writer, pick(random, locals.integers) + " = " + name + arguments + " + 1");
    } else if (type == "CHARACTER*8") {
        add_statement(writer, pick(random, locals.characters) + " = " + name + arguments);
    } else if (type == "COMPLEX") {
        add_statement(writer, locals.complexes[0] + " = " + name + arguments + " * (1.0, 0.5)");
    } else {
        // Takes the types left over, REAL and DOUBLE PRECISION.
        add_statement(writer, pick(random, locals.reals) + " = " + name + arguments + " * " +
                                  pick(random, locals.reals) + " + 1.5E0");
    }
}

std::string real_term(const Locals& locals, Random& random)
{
    switch (below(random, 4)) {
    case 0: return pick(random, locals.real_arrays) + "(I)";
    case 1: return "SQR(" + pick(random, locals.reals) + ")";
    case 2: return "ABS(" + pick(random, locals.reals) + ")";
    default: return pick(random, locals.reals);
    }
}

void write_loop(Writer& writer, const Locals& locals, Random& random)
{
    // The DO statement and the CONTINUE that closes it must carry the same label, so it is taken
    // once and used at both ends.
    const int label = new_label(writer);
    add_statement(writer, "DO " + std::to_string(label) + " I = 1, " + locals.size_parameter);
    // Two to six steps, where an IF block counts as one step though it adds five lines or more.
    for (int n = between(random, 2, 6); n > 0; --n) {
        if (chance(random, 0.3)) {
            add_statement(writer, "   IF (" + real_term(locals, random) + " .GT. " +
                                      real_term(locals, random) + ") THEN");
            add_statement(writer, "      " + pick(random, locals.doubles) + " = " +
                                      pick(random, locals.doubles) + " + DBLE(" +
                                      real_term(locals, random) + ")");
            add_statement(writer, "   ELSE");
            add_statement(writer, "      " + pick(random, locals.integers) + " = " +
                                      pick(random, locals.integers) + " + 1");
            add_statement(writer, "   END IF");
        } else {
            add_statement(writer, "   " + pick(random, locals.real_arrays) + "(I) = " +
                                      real_term(locals, random) + " * " +
                                      real_term(locals, random) + " + AVG(" +
                                      pick(random, locals.reals) + ", " +
                                      real_term(locals, random) + ")");
        }
    }
    add_statement(writer, "CONTINUE", label);
}

void write_output(Writer& writer, const Locals& locals, Random& random)
{
    // WRITE and FORMAT share this label. The format's A, I6 and 1PE12.4 match the character,
    // integer and real items in that order.
    const int label = new_label(writer);
    add_statement(writer, "WRITE (6, " + std::to_string(label) + ") " +
                              pick(random, locals.characters) + ", " +
                              pick(random, locals.integers) + ", " + pick(random, locals.reals));
    add_statement(writer, "FORMAT (1X, A, ' COUNT =', I6, ' VALUE =', 1PE12.4)", label);
}

void write_filler(Writer& writer, const Locals& locals, Random& random)
{
    // Of eight equal chances, two go to loops, two to arithmetic and one to each other kind. Each
    // choice writes at least one line, without which the loop in write_executable_part would not
    // end.
    switch (below(random, 8)) {
    case 0:
        add_comment(writer, pick(random, comment_phrases));
        break;
    case 1:
    case 2:
        write_loop(writer, locals, random);
        break;
    case 3:
        write_output(writer, locals, random);
        break;
    case 4:
        // Eight characters and a substring of four make 12, which fits the CHARACTER*16 variables.
        add_statement(writer, pick(random, locals.characters) + " = 'TEXT OF ' // " +
                                  pick(random, locals.characters) + "(1:4)");
        break;
    case 5:
        add_statement(writer, pick(random, locals.logicals) + " = " +
                                  pick(random, locals.reals) + " .GE. " +
                                  pick(random, locals.reals) + " .AND. .NOT. " +
                                  pick(random, locals.logicals));
        break;
    default:
        add_statement(writer, pick(random, locals.reals) + " = " + real_term(locals, random) +
                                  " * " + pick(random, locals.reals) + " - " +
                                  real_term(locals, random) + " / 3.0E0");
        break;
    }
}

void write_executable_part(Writer& writer, const std::vector<Unit>& units, const Unit& unit,
                           const Locals& locals, Random& random)
{
    add_comment(writer, "EXECUTABLE PART");
    const int start = writer.lines;
    // What banner, head and declarations have used is taken off the target: 317 lines with 60
    // written leave 257. The floor of 10 keeps the spacing below meaningful when little is left.
    const int length = std::max(10, unit.lines - start);
    // The pointers lead into unit.callees, which must not change while this runs.
    std::vector<const Callee*> pending;
    for (const Callee& callee : unit.callees)
        pending.push_back(&callee);
    std::size_t done = 0;
    bool entry_written = unit.entries.empty();
    std::size_t outside_done = 0;
    while (writer.lines - start < length) {
        const int progress = writer.lines - start;
        if (done < pending.size() &&
            progress * static_cast<int>(pending.size()) >= static_cast<int>(done) * length) {
            write_reference(writer, units, unit, locals, *pending[done++], random);
        } else if (!entry_written && progress * 2 >= length) {
            // The entries come around the middle of the part and between whole fillers, so none
            // lands inside a DO loop or IF block, where Fortran forbids ENTRY.
            for (const std::string& entry : unit.entries)
                add_statement(writer, "ENTRY " + entry + "(" + join(locals.arguments) + ")");
            entry_written = true;
        } else if (outside_done < unit.outside.size() && progress * 3 >= length * 2) {
            add_statement(writer, "CALL " + unit.outside[outside_done++] + "(" +
                                      locals.real_arrays[0] + ", " + locals.size_parameter + ")");
        } else {
            write_filler(writer, locals, random);
        }
    }
    // References still waiting are written even past the target length. The manifest lists each
    // planned callee, so the source must refer to each one.
    for (; done < pending.size(); ++done)
        write_reference(writer, units, unit, locals, *pending[done], random);
    if (unit.kind == UNIT_FUNCTION) {
        const std::string& type = unit.result_type;
        // A Fortran function returns what is assigned to its own name, so it gets a local of a
        // fitting type. REAL and DOUBLE PRECISION both take the first real.
        const std::string value = type == "LOGICAL"           ? locals.logicals[0]
                                  : type == "CHARACTER*8"     ? locals.characters[0]
                                  : type == "INTEGER"         ? locals.integers[0]
                                  : type == "COMPLEX"         ? locals.complexes[0]
                                                              : locals.reals[0];
        add_statement(writer, unit.name + " = " + value);
    }
    if (unit.kind != UNIT_PROGRAM)
        add_statement(writer, "RETURN");
}

void write_block_data(Writer& writer, const Unit& unit)
{
    for (int include : unit.includes)
        add_statement(writer, "DATA " + numbered("VB%03d", include) + ", " +
                                  numbered("DA%03d", include) + " /1.0, 0.0D0/");
}

// The unit in small letters, but for the names of its INCLUDE files, which
// must match the files as they lie on disk.
std::string lower_cased(const std::string& text)
{
    std::string result;
    std::size_t start = 0;
    while (start < text.size()) {
        // A line break is found each time, because add_line ends every line with one.
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start + 1);
        // The whole INCLUDE line keeps its capitals, keyword included.
        if (line.find("INCLUDE '") == std::string::npos) {
            for (char& c : line) {
                // Only A to Z change, whatever the locale. Literals and the C of comment lines
                // become small too; a small c in column 1 still marks a comment.
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            }
        }
        result += line;
        start = end + 1;
    }
    return result;
}

// The names that a unit's symbol table holds, about: its locals, the
// names from its INCLUDE files, its references, its own and entry names.
int name_count(const Unit& unit, const Locals& locals)
{
    // Each INCLUDE file counts for the four variables and constants it declares: NC, VA, VB and DA
    // with its number. The sum ends up in the manifest as the unit's size, where an estimate is
    // enough.
    const std::size_t count =
        locals.integers.size() + locals.reals.size() + locals.doubles.size() +
        locals.complexes.size() + locals.logicals.size() + locals.characters.size() +
        locals.real_arrays.size() + locals.arguments.size() + 9 + 4 * unit.includes.size() +
        unit.callees.size() + unit.outside.size() + unit.entries.size();
    return static_cast<int>(count);
}

// The unit's source text; `names` gets the number of its names.
std::string unit_text(const std::vector<Unit>& units, const Unit& unit, Random& random,
                      int& names)
{
    Writer writer;
    // Drawn before any text is written, since head, declarations and statements must all use the
    // same names.
    const Locals locals = choose_locals(unit, random);
    names = name_count(unit, locals);
    write_banner(writer, unit, random);
    add_statement(writer, head_of(unit, locals));
    if (unit.kind == UNIT_BLOCK_DATA) {
        for (int include : unit.includes)
            add_statement(writer, "INCLUDE '" + include_name(include) + "'");
        write_block_data(writer, unit);
    } else {
        write_declarations(writer, units, unit, locals, random);
        write_statement_functions(writer);
        write_executable_part(writer, units, unit, locals, random);
    }
    add_statement(writer, "END");
    // Case is changed once at the end, so the writing functions deal in capitals only.
    return unit.lower_case ? lower_cased(writer.text) : writer.text;
}

// An INCLUDE file: a size constant and a labeled common block over it.
std::string include_text(int index)
{
    Writer writer;
    add_comment(writer, numbered("SHARED STATE %03d: ITS SIZE AND ITS COMMON BLOCK", index));
    // The type comes before the PARAMETER that gives the value, and both come before VA, whose
    // bound it is.
    add_statement(writer, numbered("INTEGER NC%03d", index));
    add_statement(writer, numbered("PARAMETER (NC%03d = 64)", index));
    // numbered() fills in one number per format, so a line that holds the index several times is
    // put together from pieces.
    add_statement(writer, numbered("REAL VA%03d", index) + numbered("(NC%03d), ", index) +
                              numbered("VB%03d", index));
    add_statement(writer, numbered("DOUBLE PRECISION DA%03d", index));
    add_statement(writer, numbered("COMMON /CB%03d/ ", index) + numbered("VA%03d, ", index) +
                              numbered("VB%03d, ", index) + numbered("DA%03d", index));
    return writer.text;
}

// --- Files --------------------------------------------------------------

int write_whole_file(const std::string& path, const std::string& text)
{
    // Binary mode keeps the line ends as written, so the bytes do not depend on the platform.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return 0;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed even after a short write. It also reports
    // errors that show up only when the buffer is flushed.
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 0;
    }
    return 1;
}

// The short name of the file a reference leads to: the unit that holds the
// entry, cut to the 8 characters that name its symbol table file.
std::string target_file_unit(const std::vector<Unit>& units, const Callee& callee)
{
    return units[callee.unit].name.substr(0, 8);
}

// One line per unit: its name, its count of names, then the units whose
// symbol table files its references open, and "-" for each outside one.
std::string manifest_text(const std::vector<Unit>& units, const std::vector<int>& names)
{
    std::string text;
    for (const Unit& unit : units) {
        text += unit.name;
        text += ' ';
        // The loop variable is a reference into the vector, so the pointer difference is the
        // unit's index. A copy would break this. `names` must already be filled for all units.
        text += std::to_string(names[&unit - units.data()]);
        for (const Callee& callee : unit.callees)
            text += ' ' + target_file_unit(units, callee);
        for (std::size_t n = 0; n < unit.outside.size(); ++n)
            text += " -";
        text += '\n';
    }
    return text;
}

// Groups the units into source files of one to four units each; `names`
// gets the number of names of each unit.
int write_sources(const std::vector<Unit>& units, const std::string& directory, Random& random,
                  std::vector<int>& names)
{
    long long lines = 0;
    int files = 0;
    // Sized before the loop because unit_text stores each count by index.
    names.assign(units.size(), 0);
    for (std::size_t first = 0; first < units.size();) {
        // Half the files hold one unit, a quarter two, an eighth three and an eighth four: 15 / 8
        // units on average, so 50 units make about 27 files. The minimum below keeps the last
        // group within the vector.
        const int weights[] = {1, 1, 1, 1, 2, 2, 3, 4};
        const std::size_t count =
            std::min<std::size_t>(units.size() - first, weights[below(random, 8)]);
        std::string text;
        for (std::size_t i = first; i < first + count; ++i) {
            text += unit_text(units, units[i], random, names[i]);
            if (i + 1 < first + count)
                text += '\n';
        }
        for (char c : text)
            lines += c == '\n';
        // The first unit names the file; unit names differ, so no source file overwrites another.
        if (write_whole_file(directory + "/" + units[first].name + ".FOR", text) == 0)
            return 0;
        ++files;
        first += count;
    }
    std::fprintf(stderr, "%zu units, %d source files, %lld lines\n", units.size(), files, lines);
    return 1;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: fortran_generator UNITS DIRECTORY [SEED]\n"
                 "writes UNITS program units (at least %d) as *.FOR and *.INC files and\n"
                 "the manifest units.lst into DIRECTORY, which is created when missing\n",
                 FIRST_HUB + HUB_COUNT + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        usage();
        return 2;
    }
    char* end = nullptr;
    const long unit_count = std::strtol(argv[1], &end, 10);
    const unsigned long long seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
    // Text after the number, as in "50x", is refused. The least count is 6: the main program, four
    // hubs and one plain unit. The greatest is 99999, so that an index fits the five digits of a
    // unit name.
    if (*end != '\0' || unit_count <= FIRST_HUB + HUB_COUNT || unit_count > 99999) {
        usage();
        return 2;
    }
    const std::string directory = argv[2];
    // A directory that is already there is accepted, and files of the same names in it are
    // overwritten.
    if (mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "cannot create %s: %s\n", directory.c_str(), std::strerror(errno));
        return 1;
    }
    Random random{seed};
    // 50 units share 3 INCLUDE files, 5000 share 50. The greatest unit count gives 999, so an
    // index still fits the three digits of the file name.
    const int include_count = std::max(3, static_cast<int>(unit_count / 100));
    std::vector<Unit> units = plan_units(static_cast<int>(unit_count), random);
    // Needs the finished list from plan_units, because a unit picks its callees by the kind and
    // entries of units after it.
    plan_calls(units, include_count, random);
    for (int i = 0; i < include_count; ++i) {
        if (write_whole_file(directory + "/" + include_name(i), include_text(i)) == 0)
            return 1;
    }
    std::vector<int> names;
    // The order matters: write_sources fills `names`, and || builds the manifest text only after
    // that has succeeded.
    if (write_sources(units, directory, random, names) == 0 ||
        write_whole_file(directory + "/units.lst", manifest_text(units, names)) == 0)
        return 1;
    return 0;
}

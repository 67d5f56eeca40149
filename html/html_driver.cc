// The MODHTML driver: flags, the STB files in, the site out.

#include "html/html_driver.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "common/command_help.h"
#include "common/fatal_error.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "common/ordered_work.h"
#include "common/platform.h"
#include "html/picture_render.h"
#include "html/site_model.h"
#include "html/site_pages.h"

namespace {

void report_usage()
{
    std::fprintf(stderr, "\n\nUsage:  modhtml [/Oname] [/N] [/Dn] [/Q] *.STB\n\n");
}

HtmlFlagsResult parse_flag(const std::string& flag, HtmlOptions& options)
{
    const char letter = flag.size() > 1
                            ? static_cast<char>(std::toupper(static_cast<unsigned char>(flag[1])))
                            : '\0';
    const std::string value = flag.size() > 2 ? flag.substr(2) : "";
    switch (letter) {
    case 'O':
        options.output_folder = value;
        return value.empty() ? HTML_FLAGS_BAD : HTML_FLAGS_OK;
    case 'N':
        options.pictures = false;
        return value.empty() ? HTML_FLAGS_OK : HTML_FLAGS_BAD;
    case 'Q':
        options.quiet = true;
        return value.empty() ? HTML_FLAGS_OK : HTML_FLAGS_BAD;
    case 'D':
        // Calls deep each way: 1 to 9.
        if (value.size() != 1 || value[0] < '1' || value[0] > '9')
            return HTML_FLAGS_BAD;
        options.depth = value[0] - '0';
        return HTML_FLAGS_OK;
    default:
        return HTML_FLAGS_BAD;
    }
}

// The output folder: made when missing; an existing one must be a folder
// (a link to one is followed, as for any path the user names).
int make_output_folder(const std::string& folder)
{
    if (mkdir(folder.c_str(), 0777) == 0)
        return 1;
    int error = errno;
    struct stat status;
    if (error == EEXIST) {
        if (stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            return 1;
        // Something else has the name: a file, or a link to nothing.
        error = stat(folder.c_str(), &status) == 0 ? ENOTDIR : errno;
    }
    std::fprintf(stderr, "Cannot make the folder %s%s\n", folder.c_str(),
                 file_failure_reason(error, false).c_str());
    return 0;
}

// The pictures of every unit's neighbourhood, or none when graphviz is
// missing (said once). 0 when dot failed on a picture.
int draw_pictures(const Site& site, const HtmlOptions& options, std::vector<PictureJob>& jobs)
{
    jobs.assign(site.program.units.size(), PictureJob{});
    if (!options.pictures)
        return 1;
    std::size_t first = jobs.size();
    for (std::size_t i = 0; i < site.program.units.size(); ++i) {
        jobs[i].graph = neighbourhood_dot(site, static_cast<int>(i));
        if (!jobs[i].graph.empty() && first == jobs.size())
            first = i;
    }
    if (first == jobs.size())
        return 1;
    // The first picture tells whether dot is there at all.
    jobs[first].result = render_picture(jobs[first].graph, jobs[first].plain, jobs[first].detail);
    jobs[first].graph.clear();
    if (jobs[first].result == PICTURE_NOT_INSTALLED) {
        std::fprintf(stderr, "No pictures: dot is not on PATH; it comes with graphviz "
                             "(Debian: apt-get install graphviz)\n");
        for (PictureJob& job : jobs)
            job = PictureJob{};
        return 1;
    }
    if (!options.quiet)
        std::fprintf(stderr, "Drawing the call neighbourhoods with dot\n");
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    render_pictures(jobs, workers);
    int ok = 1;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].result == PICTURE_FAILED) {
            std::fprintf(stderr, "Cannot draw the call neighbourhood of %s: %s\n",
                         site.program.units[i].name.c_str(), jobs[i].detail.c_str());
            jobs[i].plain.clear();
            ok = 0;
        }
    }
    return ok;
}

// A page of the site: what it is and which one of its kind.
enum PageKind {
    PAGE_STYLE, PAGE_SCRIPT, PAGE_SEARCH_DATA, PAGE_INDEX, PAGE_SEARCH, PAGE_NAMES,
    PAGE_DISAGREEMENTS, PAGE_UNIT, PAGE_OUTSIDE, PAGE_COMMON, PAGE_INCLUDE, PAGE_LISTING,
};

struct PagePlan {
    std::string name;  // file name in the folder
    int kind = PAGE_INDEX;
    int number = 0;    // unit or routine number
    std::string key;   // block, path or initial
    // Written by the thread that delivers the pages: another page has
    // the same work name (modhtml.css and modhtml.js), and two threads
    // must not write through one work name at once.
    bool written_in_turn = false;
};

// Marks the pages that share a work name with another.
void mark_shared_work_names(std::vector<PagePlan>& plans)
{
    std::unordered_map<std::string, int> pages_of_work_name;
    for (const PagePlan& plan : plans)
        ++pages_of_work_name[work_file_name(plan.name)];
    for (PagePlan& plan : plans)
        plan.written_in_turn = pages_of_work_name[work_file_name(plan.name)] > 1;
}

std::vector<PagePlan> plan_pages(const Site& site)
{
    std::vector<PagePlan> plans = {
        {STYLE_FILE, PAGE_STYLE, 0, ""},         {SCRIPT_FILE, PAGE_SCRIPT, 0, ""},
        {SEARCH_DATA_FILE, PAGE_SEARCH_DATA, 0, ""}, {INDEX_PAGE, PAGE_INDEX, 0, ""},
        {SEARCH_PAGE, PAGE_SEARCH, 0, ""},        {DISAGREEMENTS_PAGE, PAGE_DISAGREEMENTS, 0, ""},
    };
    // The pages that take longest first, so that the threads work on them
    // beside the many small ones: a block shared by thousands of units is
    // a table of thousands of columns.
    for (const auto& [block, users] : site.program.common_users)
        plans.push_back({common_page_name(block), PAGE_COMMON, 0, block});
    for (const std::string& initial : name_initials(site))
        plans.push_back({names_page_name(initial), PAGE_NAMES, 0, initial});
    for (std::size_t i = 0; i < site.program.units.size(); ++i)
        plans.push_back({unit_page_name(site.program.units[i].name), PAGE_UNIT, static_cast<int>(i), ""});
    for (std::size_t i = 0; i < site.program.outside.size(); ++i)
        plans.push_back({unit_page_name(site.program.outside[i].name), PAGE_OUTSIDE, static_cast<int>(i), ""});
    for (const auto& [path, users] : site.program.include_users)
        plans.push_back({include_page_name(path), PAGE_INCLUDE, 0, path});
    for (const auto& [path, text] : site.sources.texts)
        plans.push_back({site.listing_pages.at(path), PAGE_LISTING, 0, path});
    mark_shared_work_names(plans);
    return plans;
}

std::string page_text(const Site& site, const std::vector<PictureJob>& pictures, const PagePlan& plan)
{
    switch (plan.kind) {
    case PAGE_STYLE: return style_sheet();
    case PAGE_SCRIPT: return site_script();
    case PAGE_SEARCH_DATA: return search_data(site);
    case PAGE_INDEX: return index_page(site);
    case PAGE_SEARCH: return search_page(site);
    case PAGE_NAMES: return names_page(site, plan.key);
    case PAGE_DISAGREEMENTS: return disagreements_page(site);
    case PAGE_UNIT: {
        const std::string& plain = pictures[static_cast<std::size_t>(plan.number)].plain;
        return unit_page(site, plan.number, plain.empty() ? "" : neighbourhood_svg(site, plan.number, plain));
    }
    case PAGE_OUTSIDE: return outside_page(site, plan.number);
    case PAGE_COMMON: return common_page(site, plan.key);
    case PAGE_INCLUDE: return include_page(site, plan.key);
    default: return listing_page(site, plan.key);
    }
}

// Threads that make and write pages, at most: a page costs more to make
// than to create, unlike the passes' files, so more threads pay; past
// eight the kernel's work of naming files in one folder grows faster
// than the wall time falls (LAPACK's site: 0.53 s on four, 0.40 s on
// eight, 0.35 s on twelve with a third more kernel time).
constexpr int PAGE_THREADS = 8;

// The pages made and written on the worker threads; their messages are
// said in the pages' order on this one, as from one loop.
struct PageWriting {
    const Site* site = nullptr;
    const std::vector<PictureJob>* pictures = nullptr;
    const std::vector<PagePlan>* plans = nullptr;
    std::vector<std::string> texts;  // of the pages written in turn, until then
    // Each page as its worker wrote it: a WHOLE_FILE_ result and errno.
    std::vector<int> results;
    std::vector<int> errors;
    std::string folder;
    bool quiet = false;
    long written = 0;
    long failed = 0;
};

int write_page_text(const std::string& path, const std::string& text, int& error)
{
    // Written under its work name beside it, never through a link, and
    // renamed into place when complete.
    OutputFile output;
    const int result = write_whole_file(output, path, FILE_TEXT, text.data(), text.size());
    error = result == WHOLE_FILE_WRITTEN ? 0 : errno;
    return result;
}

void report_failed_page(const std::string& path, int result, int error)
{
    const std::string reason = file_failure_reason(error, false);
    if (result == WHOLE_FILE_NOT_OPENED)
        std::fprintf(stderr, "Cannot open %s for output%s\n", path.c_str(), reason.c_str());
    else if (result == WHOLE_FILE_NOT_WRITTEN)
        std::fprintf(stderr, "Cannot write %s%s\n", path.c_str(), reason.c_str());
}

// A worker makes its page and writes it: creating thousands of files is
// most of a site's time, and the pages' names are all different. Only the
// messages wait for their turn.
void make_page(void* context, OrderedPool&, int, long item)
{
    PageWriting& writing = *static_cast<PageWriting*>(context);
    const std::size_t number = static_cast<std::size_t>(item);
    const PagePlan& plan = (*writing.plans)[number];
    std::string text = page_text(*writing.site, *writing.pictures, plan);
    if (plan.written_in_turn)
        writing.texts[number] = std::move(text);
    else
        writing.results[number] = write_page_text(writing.folder + "/" + plan.name, text, writing.errors[number]);
}

int write_made_page(void* context, long item, int worked)
{
    PageWriting& writing = *static_cast<PageWriting*>(context);
    const std::size_t number = static_cast<std::size_t>(item);
    const PagePlan& plan = (*writing.plans)[number];
    const std::string path = writing.folder + "/" + plan.name;
    if (!writing.quiet)
        std::fprintf(stderr, "Writing %s\n", path.c_str());
    if (!worked) {
        const std::string text = page_text(*writing.site, *writing.pictures, plan);
        writing.results[number] = write_page_text(path, text, writing.errors[number]);
    } else if (plan.written_in_turn) {
        writing.results[number] = write_page_text(path, writing.texts[number], writing.errors[number]);
        std::string().swap(writing.texts[number]);
    }
    report_failed_page(path, writing.results[number], writing.errors[number]);
    if (writing.results[number] == WHOLE_FILE_WRITTEN)
        ++writing.written;
    else
        ++writing.failed;
    return 1;
}

// The list of the pages this program wrote into the folder, one name a
// line: the next run removes those it does not write again, and no other
// file.
constexpr char PAGE_LIST_FILE[] = "modhtml-pages.txt";

// A name this program could have written: a file of the folder itself,
// of the kinds of its pages.
bool is_own_page_name(const std::string& name)
{
    static const char* const prefixes[] = {"unit_", "common_", "include_", "source_", "names_"};
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return false;
    if (name == "blank_common.html")
        return true;
    if (name.size() < 6 || name.compare(name.size() - 5, 5, ".html") != 0)
        return false;
    for (const char* prefix : prefixes) {
        if (name.compare(0, std::strlen(prefix), prefix) == 0)
            return true;
    }
    return false;
}

// The pages of the earlier run's list that this run did not write: with
// `remove`, each goes; else (a run that could not read all its inputs,
// whose units are not gone from the program) each stays. A page that
// stays is added to `kept`, so that the new list still names it. A file
// that is not a regular file, or a name of no page, is left alone and
// unlisted. 0 when the list could not be read or a page could not be
// removed or looked at.
int settle_earlier_pages(const std::string& folder, const std::vector<PagePlan>& plans, bool quiet,
                         bool remove, std::vector<std::string>& kept)
{
    ExistingFile list;
    const std::string list_path = folder + "/" + PAGE_LIST_FILE;
    const int read = read_existing_file(list_path, list, INDEX_FILE_LIMIT);
    if (read == EXISTING_FAILED) {
        std::fprintf(stderr, "Cannot read %s%s: no page of an earlier run removed\n",
                     list_path.c_str(), file_failure_reason(errno, false).c_str());
        return 0;
    }
    if (read != EXISTING_READ)
        return 1;
    std::set<std::string> written;
    for (const PagePlan& plan : plans)
        written.insert(plan.name);
    int settled = 1;
    const std::string names(list.bytes.data(), list.bytes.size());
    std::size_t start = 0;
    while (start < names.size()) {
        std::size_t end = names.find('\n', start);
        if (end == std::string::npos)
            end = names.size();
        const std::string name = names.substr(start, end - start);
        start = end + 1;
        if (!is_own_page_name(name) || written.count(name) != 0)
            continue;
        const std::string path = folder + "/" + name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                std::fprintf(stderr, "Cannot remove %s%s\n", path.c_str(),
                             file_failure_reason(errno, false).c_str());
                kept.push_back(name);
                settled = 0;
            }
            continue;
        }
        if (!S_ISREG(status.st_mode))
            continue;
        if (!remove) {
            kept.push_back(name);
        } else if (unlink(path.c_str()) == 0) {
            if (!quiet)
                std::fprintf(stderr, "Removing %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "Cannot remove %s%s\n", path.c_str(),
                         file_failure_reason(errno, false).c_str());
            kept.push_back(name);
            settled = 0;
        }
    }
    return settled;
}

std::string page_list(const std::vector<PagePlan>& plans, const std::vector<std::string>& kept)
{
    std::string text;
    for (const PagePlan& plan : plans) {
        if (is_own_page_name(plan.name))
            text += plan.name + "\n";
    }
    for (const std::string& name : kept)
        text += name + "\n";
    return text;
}

}  // namespace

HtmlFlagsResult parse_html_flags(const std::vector<std::string>& arguments,
                                 HtmlOptions& options, std::size_t& first_file)
{
    // Starts from the defaults, so nothing of an earlier parse is left in `options`.
    options = HtmlOptions{};
    first_file = 0;
    // The first argument without a slash ends the flags: in "/Q A.STB /N" the "/N" is taken as a
    // file name. An absolute path in first place is read as a flag.
    while (first_file < arguments.size() && arguments[first_file].compare(0, 1, "/") == 0) {
        if (parse_flag(arguments[first_file], options) != HTML_FLAGS_OK)
            return HTML_FLAGS_BAD;
        ++first_file;
    }
    return HTML_FLAGS_OK;
}

int write_site_file(const std::string& path, const std::string& text, bool quiet)
{
    if (!quiet)
        std::fprintf(stderr, "Writing %s\n", path.c_str());
    int error = 0;
    const int result = write_page_text(path, text, error);
    report_failed_page(path, result, error);
    return result == WHOLE_FILE_WRITTEN ? 1 : 0;
}

int run_html_program(const std::vector<std::string>& arguments, bool listing_failed)
{
    HtmlOptions options;
    std::size_t first_file = 0;
    if (parse_html_flags(arguments, options, first_file) != HTML_FLAGS_OK ||
        first_file == arguments.size()) {
        report_usage();
        return 1;
    }
    // Inputs that are there but could not be read: the site is written
    // without them, and the run fails.
    ProgramReading reading;
    reading.quiet = options.quiet;
    ProgramModel program;
    const std::vector<std::string> files(arguments.begin() + static_cast<std::ptrdiff_t>(first_file),
                                         arguments.end());
    if (read_program(files, reading, program) == PROGRAM_EMPTY) {
        std::fprintf(stderr, "No symbol table file read\n");
        return 1;
    }
    const long files_read = program.files_read;
    long failures = (listing_failed ? 1 : 0) + program.read_failures;
    Site site;
    build_site(std::move(program), site);
    failures += read_sources(site);
    gather_site_facts(site);
    find_site_problems(site);
    site.search_entries = gather_search_entries(site);
    site.picture_depth = options.depth;
    if (!make_output_folder(options.output_folder))
        return 1;
    std::vector<PictureJob> pictures;
    const int pictures_ok = draw_pictures(site, options, pictures);
    const std::vector<PagePlan> plans = plan_pages(site);
    PageWriting writing;
    writing.site = &site;
    writing.pictures = &pictures;
    writing.plans = &plans;
    writing.texts.resize(plans.size());
    writing.results.assign(plans.size(), WHOLE_FILE_NOT_OPENED);
    writing.errors.assign(plans.size(), 0);
    writing.folder = options.output_folder;
    writing.quiet = options.quiet;
    OrderedWork work;
    work.count = static_cast<long>(plans.size());
    // With a file fault injected the files are written on this thread,
    // so that the calls are numbered as a test expects.
    work.threads = file_faults_injected() ? 0 : worker_threads_for(work.count, PAGE_THREADS);
    // The big pages come first; while one is made, the other threads go
    // on with all the small ones: a page is written as soon as it is
    // made, and only its messages wait for their turn.
    work.ahead = work.count;
    work.context = &writing;
    work.work = make_page;
    work.deliver = write_made_page;
    run_ordered_work(work);
    // A worker that gave up a page still holds the site.
    if (!work.any_given_up)
        release_site(site);
    // A unit whose files could not be read is not gone from the program:
    // no earlier page goes in such a run, and each stays listed for the
    // next run to settle.
    std::vector<std::string> kept;
    if (!settle_earlier_pages(options.output_folder, plans, options.quiet, failures == 0, kept))
        ++failures;
    if (!write_site_file(options.output_folder + "/" + PAGE_LIST_FILE, page_list(plans, kept),
                         options.quiet))
        ++writing.failed;
    else
        ++writing.written;
    if (options.quiet)
        std::fprintf(stderr, "MODHTML: %s, %s written in %s\n",
                     counted(files_read, "STB file", "STB files").c_str(),
                     counted(writing.written, "file", "files").c_str(),
                     options.output_folder.c_str());
    return writing.failed == 0 && pictures_ok && failures == 0 ? 0 : 1;
}

int run_html_program(const std::vector<std::string>& arguments)
{
    return run_html_program(arguments, false);
}

// The MODHTML driver: flags, the STB files in, the site out.

#include "html/html_driver.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/stat.h>

#include "common/command_help.h"
#include "common/fatal_error.h"
#include "common/file_io.h"
#include "html/picture_render.h"
#include "html/site_model.h"
#include "html/site_pages.h"

namespace {

void report_usage()
{
    std::fprintf(stderr, "\n\nUsage:  modhtml [/Oname] [/N] [/Q] *.STB\n\n");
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
    jobs[first].result = render_picture(jobs[first].graph, jobs[first].svg, jobs[first].detail);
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
            jobs[i].svg.clear();
            ok = 0;
        }
    }
    return ok;
}

struct SiteWriter {
    std::string folder;
    bool quiet = false;
    long written = 0;
    long failed = 0;
};

void write_page(SiteWriter& writer, const std::string& name, const std::string& text)
{
    if (write_site_file(writer.folder + "/" + name, text, writer.quiet))
        ++writer.written;
    else
        ++writer.failed;
}

}  // namespace

HtmlFlagsResult parse_html_flags(const std::vector<std::string>& arguments,
                                 HtmlOptions& options, std::size_t& first_file)
{
    options = HtmlOptions{};
    first_file = 0;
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
    // Written under its work name beside it, never through a link, and
    // renamed into place when complete.
    OutputFile output;
    const int result = write_whole_file(output, path, FILE_TEXT, text.data(), text.size());
    const std::string reason = result == WHOLE_FILE_WRITTEN ? "" : file_failure_reason(errno, false);
    if (result == WHOLE_FILE_NOT_OPENED)
        std::fprintf(stderr, "Cannot open %s for output%s\n", path.c_str(), reason.c_str());
    else if (result == WHOLE_FILE_NOT_WRITTEN)
        std::fprintf(stderr, "Cannot write %s%s\n", path.c_str(), reason.c_str());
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
    if (!make_output_folder(options.output_folder))
        return 1;
    std::vector<PictureJob> pictures;
    const int pictures_ok = draw_pictures(site, options, pictures);
    SiteWriter writer{options.output_folder, options.quiet, 0, 0};
    write_page(writer, STYLE_FILE, style_sheet());
    write_page(writer, SCRIPT_FILE, site_script());
    write_page(writer, SEARCH_DATA_FILE, search_data(site));
    write_page(writer, INDEX_PAGE, index_page(site));
    write_page(writer, SEARCH_PAGE, search_page());
    write_page(writer, DISAGREEMENTS_PAGE, disagreements_page(site));
    for (std::size_t i = 0; i < site.program.units.size(); ++i)
        write_page(writer, unit_page_name(site.program.units[i].name),
                   unit_page(site, static_cast<int>(i), pictures[i].svg));
    for (const auto& [block, users] : site.program.common_users)
        write_page(writer, common_page_name(block), common_page(site, block));
    for (const auto& [path, users] : site.program.include_users)
        write_page(writer, include_page_name(path), include_page(site, path));
    for (const auto& [path, text] : site.sources)
        write_page(writer, listing_page_name(path), listing_page(site, path));
    if (options.quiet)
        std::fprintf(stderr, "MODHTML: %s, %s written in %s\n",
                     counted(files_read, "STB file", "STB files").c_str(),
                     counted(writer.written, "file", "files").c_str(),
                     options.output_folder.c_str());
    return writer.failed == 0 && pictures_ok && failures == 0 ? 0 : 1;
}

int run_html_program(const std::vector<std::string>& arguments)
{
    return run_html_program(arguments, false);
}

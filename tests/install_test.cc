// Installation: this build tree installed into a prefix of its own, the
// chain started from there in the ways users start it, the manual pages
// as groff reads them, and the Debian package with its files.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"

namespace fs = std::filesystem;

namespace {

const char* const programs[] = {"MODLEX", "MODLEX2", "MODLEX3", "MODGRAPH", "MODHTML",
                                "MODCHECK"};

// Installs the build tree under `prefix` (an absolute path), with the
// programs stripped as the README says.
void install_into(const std::string& prefix)
{
    const RunResult result =
        run_program(CMAKE_PROGRAM, {"--install", BUILD_DIR, "--prefix", prefix, "--strip"});
    ASSERT_EQ(0, result.status) << result.output << result.errors;
}

// A stripped program names no symbol table and no debugging sections.
void expect_stripped(const fs::path& program)
{
    const std::string bytes = read_file(program.string());
    EXPECT_EQ(std::string::npos, bytes.find(".symtab")) << program;
    EXPECT_EQ(std::string::npos, bytes.find(".debug_info")) << program;
}

// An installed manual page: compressed where gzip was at hand when the
// build was configured, as Debian wants it; the text of man/ either way.
std::string installed_page_text(const fs::path& man1, const std::string& name)
{
    if (std::string(GZIP_PROGRAM).empty())
        return read_file((man1 / name).string());
    EXPECT_FALSE(fs::exists(man1 / name)) << name << " is not compressed";
    return run_program(GZIP_PROGRAM, {"-dc", (man1 / (name + ".gz")).string()}).output;
}

// The regular files under `root`, as paths relative to it.
std::set<std::string> files_under(const fs::path& root)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

std::vector<fs::path> manual_pages()
{
    std::vector<fs::path> pages;
    for (const auto& entry : fs::directory_iterator(MAN_DIR)) {
        if (entry.path().extension() == ".1")
            pages.push_back(entry.path());
    }
    return pages;
}

// A fresh directory `name` holding src/ with copies of the example sources
// and an empty run/, which becomes the current directory.
void lay_out_example(const std::string& name)
{
    fs::create_directories(fs::path(name) / "src");
    copy_files(EXAMPLES_DIR, (fs::path(name) / "src").string());
    fs::create_directory(fs::path(name) / "run");
    fs::current_path(fs::path(name) / "run");
}

// The reports of the current directory against the example's golden ones.
void expect_example_reports()
{
    std::set<std::string> expected;
    for (const auto& entry : fs::directory_iterator(fs::path(EXAMPLES_DIR) / "expected")) {
        const std::string name = entry.path().filename().string();
        expected.insert(name);
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file(entry.path().string()), read_file(name));
    }
    std::set<std::string> reports;
    for (const std::string& name : directory_listing()) {
        if (fs::path(name).extension() == ".RPT")
            reports.insert(name);
    }
    EXPECT_EQ(expected, reports);
}

// A program named MODLEX2 that only leaves a mark: the chain must never
// start it in place of the MODLEX2 installed beside MODLEX.
void plant_decoy(const fs::path& directory, const fs::path& mark)
{
    const fs::path decoy = directory / "MODLEX2";
    write_file(decoy.string(), "#!/bin/sh\ntouch '" + mark.string() + "'\n");
    fs::permissions(decoy, fs::perms::owner_all);
}

}  // namespace

TEST(Install, PutsProgramsAndManualPagesUnderThePrefix)
{
    ScratchDirectory scratch;
    const fs::path prefix = fs::path(scratch.path) / "prefix";
    install_into(prefix.string());
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const fs::path file = prefix / "bin" / program;
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(0, access(file.c_str(), X_OK));
        expect_stripped(file);
    }
    const std::vector<fs::path> pages = manual_pages();
    EXPECT_EQ(std::size(programs), pages.size());
    for (const fs::path& page : pages) {
        SCOPED_TRACE(page.filename().string());
        EXPECT_EQ(read_file(page.string()),
                  installed_page_text(prefix / "share/man/man1", page.filename().string()));
    }
    // The licence in the machine-readable form, and the changelog.
    const fs::path doc = prefix / "share/doc/modlex";
    const std::string copyright = read_file((doc / "copyright").string());
    EXPECT_EQ(0u, copyright.find("Format: https://www.debian.org/doc/packaging-manuals/"
                                 "copyright-format/1.0/\n"));
    EXPECT_NE(std::string::npos, copyright.find("\nLicense: MIT\n"));
    EXPECT_NE(std::string::npos, copyright.find("Copyright: 2026 the MODLEX developers\n"));
    EXPECT_TRUE(fs::exists(doc / (std::string(GZIP_PROGRAM).empty() ? "changelog"
                                                                     : "changelog.gz")));
}

TEST(Install, ChainRunsFromTheInstalledProgramsHoweverStarted)
{
    ScratchDirectory scratch;
    const fs::path prefix = fs::path(scratch.path) / "prefix";
    install_into(prefix.string());
    const fs::path links = fs::path(scratch.path) / "links";
    fs::create_directory(links);
    fs::create_symlink(prefix / "bin" / "MODLEX", links / "MODLEX");
    const fs::path mark = fs::path(scratch.path) / "decoy-started";
    plant_decoy(links, mark);

    const std::string system_path = "/usr/bin:/bin";
    const struct {
        const char* how;
        std::string command;  // run by /bin/sh in the run directory
        std::string path;     // PATH for it
    } cases[] = {
        {"installed path", (prefix / "bin" / "MODLEX").string() + " ../src/*.FOR", system_path},
        {"through PATH", "MODLEX ../src/*.FOR", (prefix / "bin").string() + ":" + system_path},
        {"symbolic link elsewhere", (links / "MODLEX").string() + " ../src/*.FOR", system_path},
        {"symbolic link through PATH", "MODLEX ../src/*.FOR",
         links.string() + ":" + system_path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        fs::current_path(scratch.path);
        lay_out_example(std::string("example-") + std::to_string(&c - cases));
        // A MODLEX2 in the current directory must not be started either.
        plant_decoy(".", mark);
        const RunResult result = run_program("/bin/sh", {"-c", c.command}, {"PATH=" + c.path});
        EXPECT_EQ(0, result.status) << result.errors;
        EXPECT_NE(std::string::npos,
                  result.errors.find("Creating symbol table report HEAT.RPT\n"))
            << result.errors;
        expect_example_reports();
        EXPECT_FALSE(fs::exists(mark));
    }
}

TEST(ManualPages, GroffReadsEveryPageWithoutWarnings)
{
    if (std::string(GROFF_PROGRAM).empty())
        GTEST_SKIP() << "groff is not installed";
    for (const fs::path& page : manual_pages()) {
        SCOPED_TRACE(page.filename().string());
        const RunResult result =
            run_program(GROFF_PROGRAM, {"-man", "-ww", "-z", page.string()});
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("", result.errors);
    }
}

TEST(ManualPages, EachProgramsPageHasItsSections)
{
    if (std::string(GROFF_PROGRAM).empty())
        GTEST_SKIP() << "groff is not installed";
    const std::vector<std::string> sections = {
        "NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS",
        "DIAGNOSTICS", "EXAMPLES", "SEE ALSO"};
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const std::string page = std::string(MAN_DIR) + "/" + program + ".1";
        const RunResult result = run_program(GROFF_PROGRAM, {"-man", "-Tascii", "-P-cbou", page});
        ASSERT_EQ(0, result.status) << result.errors;
        for (const std::string& section : sections)
            EXPECT_NE(std::string::npos, result.output.find("\n" + section + "\n")) << section;
    }
}

TEST(Package, HoldsTheInstalledFilesAndItsProgramsRun)
{
    if (std::string(DPKG_DEB_PROGRAM).empty())
        GTEST_SKIP() << "dpkg-deb is not installed";
    ScratchDirectory scratch;
    const RunResult packed = run_program(
        CPACK_PROGRAM, {"-G", "DEB", "--config", std::string(BUILD_DIR) + "/CPackConfig.cmake",
                        "-B", scratch.path + "/package"});
    ASSERT_EQ(0, packed.status) << packed.output << packed.errors;
    std::string deb;
    for (const auto& entry : fs::directory_iterator(scratch.path + "/package")) {
        if (entry.path().extension() == ".deb")
            deb = entry.path().string();
    }
    ASSERT_NE("", deb);
    EXPECT_EQ("modlex\n", run_program(DPKG_DEB_PROGRAM, {"-f", deb, "Package"}).output);
    EXPECT_NE("\n", run_program(DPKG_DEB_PROGRAM, {"-f", deb, "Maintainer"}).output);
    EXPECT_EQ(0, run_program(DPKG_DEB_PROGRAM, {"-c", deb}).status);

    // The package unpacked and the build installed under /usr hold the same files.
    ASSERT_EQ(0, run_program(DPKG_DEB_PROGRAM, {"-x", deb, scratch.path + "/root"}).status);
    install_into(scratch.path + "/installed/usr");
    EXPECT_EQ(files_under(scratch.path + "/installed"), files_under(scratch.path + "/root"));

    for (const char* program : programs)
        expect_stripped(fs::path(scratch.path) / "root/usr/bin" / program);

    // lintian, where it is installed, finds nothing to report.
    if (!std::string(LINTIAN_PROGRAM).empty()) {
        const RunResult lint = run_program(LINTIAN_PROGRAM, {"--fail-on", "error,warning", deb});
        EXPECT_EQ(0, lint.status) << lint.output << lint.errors;
        EXPECT_EQ("", lint.output);
    }

    lay_out_example("example");
    const RunResult result =
        run_program(scratch.path + "/root/usr/bin/MODLEX", {"../src/*.FOR"});
    EXPECT_EQ(0, result.status) << result.errors;
    expect_example_reports();
}

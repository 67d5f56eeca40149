#include "common/file_io.h"

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"

namespace {

bool name_taken(const char* name)
{
    struct stat status;
    return lstat(name, &status) == 0;
}

}  // namespace

// Until it is committed, the file being written stands under no name of
// the directory, its own or its work name: a kill leaves the earlier state.
// Committed, it takes its name whatever stood there; a link there is
// replaced, never written through, and a second name of the earlier file
// keeps the earlier contents.
TEST(OutputFile, TakesItsNameOnlyWhenComplete)
{
    const struct {
        const char* what;
        const char* earlier;      // under the final name: "" none, "link", or contents
        const char* work_before;  // under the work name: "" none, or contents
    } cases[] = {
        {"free name", "", ""},
        {"earlier file", "earlier\n", ""},
        {"earlier file and a leftover", "earlier\n", "leftover\n"},
        {"leftover only", "", "leftover\n"},
        {"planted link", "link", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory scratch;
        write_file("victim", "victim\n");
        const std::string earlier = c.earlier;
        if (earlier == "link") {
            ASSERT_EQ(0, symlink("victim", "OUT.RPT"));
        } else if (!earlier.empty()) {
            write_file("OUT.RPT", earlier);
            ASSERT_EQ(0, link("OUT.RPT", "SECOND.RPT"));
        }
        if (*c.work_before != '\0')
            write_file("OUT.$$$", c.work_before);

        OutputFile output;
        ASSERT_EQ(1, open_output(output, "OUT.RPT", FILE_TEXT));
        ASSERT_EQ(1, write_text(output.file, "new %d\n", 1));
        std::fflush(output.file);
        EXPECT_FALSE(name_taken("OUT.$$$"));
        if (earlier.empty()) {
            EXPECT_FALSE(name_taken("OUT.RPT"));
        }
        ASSERT_EQ(1, commit_output(output, 1));

        EXPECT_EQ("new 1\n", read_file("OUT.RPT"));
        EXPECT_FALSE(name_taken("OUT.$$$"));
        EXPECT_EQ("victim\n", read_file("victim"));
        if (!earlier.empty() && earlier != "link") {
            EXPECT_EQ(earlier, read_file("SECOND.RPT"));
        }
    }
}

// A write that failed, or a commit that fails at any of its counted calls,
// leaves the earlier file (or no file) and no work file.
TEST(OutputFile, FailedCommitLeavesTheEarlierState)
{
    // 0: the writer reports a failed write; else the call that fails
    // (1 is the creation): 2 the write, 3 the close, 4 the naming.
    const long failing_calls[] = {0, 2, 3, 4};
    const std::string earlier_files[] = {"", "earlier\n"};
    for (const std::string& earlier : earlier_files) {
        for (const long failing : failing_calls) {
            SCOPED_TRACE("'" + earlier + "' call " + std::to_string(failing));
            ScratchDirectory scratch;
            if (!earlier.empty())
                write_file("OUT.STB", earlier);
            inject_file_fault(failing);
            OutputFile output;
            ASSERT_EQ(1, open_output(output, "OUT.STB", FILE_BINARY));
            const int written = write_bytes(output.file, "data", 4);
            EXPECT_EQ(0, commit_output(output, failing == 0 ? 0 : written));
            inject_file_fault(0);
            EXPECT_EQ(!earlier.empty(), name_taken("OUT.STB"));
            if (!earlier.empty()) {
                EXPECT_EQ(earlier, read_file("OUT.STB"));
            }
            EXPECT_FALSE(name_taken("OUT.$$$"));
        }
    }
}

// A file that a worker writes ahead through its bare descriptor stands
// under no name until it is named, then under its own (over an earlier
// file too); a failure at any counted call leaves the earlier state and
// no work file.
TEST(OutputFile, UnnamedOutputTakesItsNameOnlyWhenComplete)
{
    // 0: none fails; else the call that fails (1 is the creation): 2 the
    // write, 3 the flush, 4 the naming.
    const long failing_calls[] = {0, 2, 3, 4};
    const std::string earlier_files[] = {"", "earlier\n"};
    for (const std::string& earlier : earlier_files) {
        for (const long failing : failing_calls) {
            SCOPED_TRACE("'" + earlier + "' call " + std::to_string(failing));
            ScratchDirectory scratch;
            if (!earlier.empty())
                write_file("OUT.IDX", earlier);
            inject_file_fault(failing);
            OutputFile output;
            if (open_unnamed_output(output, "OUT.IDX") == 0) {
                inject_file_fault(0);
                GTEST_SKIP() << "this file system makes no unnamed files";
            }
            const int finished = finish_output(output, write_output(output, "data", 4));
            EXPECT_EQ(earlier.empty() ? "" : earlier,
                      name_taken("OUT.IDX") ? read_file("OUT.IDX") : "");
            const int named = name_finished_output(output, finished);
            inject_file_fault(0);
            EXPECT_EQ(failing == 0 ? 1 : 0, named);
            EXPECT_EQ(failing == 0 ? std::string("data") : earlier,
                      name_taken("OUT.IDX") ? read_file("OUT.IDX") : "");
            EXPECT_FALSE(name_taken("OUT.$$$"));
            EXPECT_EQ(-1, output.descriptor);
        }
    }
}

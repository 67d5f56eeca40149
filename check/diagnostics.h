#pragma once
// The findings as a user reads them: compiler-style text
// ("file:line:column: warning: text [-Wname]", the source line and a
// caret, a note line), and a SARIF 2.1.0 log for code-scanning services
// and editors.

#include <string>
#include <vector>

#include "check/findings.h"
#include "program/source_text.h"

// One finding as text, every line ending in a line feed. The source line
// and caret are shown only for a source that was read (the file scanned).
std::string diagnostic_text(const Finding& finding, const ProgramSources& sources);

// The SARIF 2.1.0 log of `findings`: one run of MODCHECK with every rule
// of finding_rules; paths that are not absolute are URIs relative to
// `directory` (an absolute path, the current directory of the run).
std::string sarif_log(const std::vector<Finding>& findings, const std::string& directory);

// `path` as a URI reference: its bytes outside the unreserved set and "/"
// percent-encoded.
std::string uri_of_path(const std::string& path);

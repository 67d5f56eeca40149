#pragma once
// Where an actual argument stands in the source: the index gives a call's
// line and column (its callee's name) and each actual's text, not where
// each actual begins, which a diagnostic's caret wants.

#include "common/index_reader.h"
#include "program/source_text.h"

// Finds the first character of actual argument `position` (from 1) of
// `call` in its source, following continuation lines; sets `line` and
// `column` and returns true when the source was read and the argument
// list has that position, else leaves them as they are.
bool find_actual_column(const ProgramSources& sources, const IndexCall& call, long position,
                        long& line, long& column);

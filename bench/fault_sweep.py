#!/usr/bin/env python3
"""The fault sweep of fault_sweep.sh (standard library only; see there and
README.md for what it measures).

  fault_sweep.py BUILD_DIR SOURCE_DIR [--files N | --all] [--step K]
                 [--jobs J] [--calls LIST] [--flags FLAGS] [--pattern GLOB]
                 [--timeout S] [--log FILE] [--only chain|MODHTML]
                 [--keep] [--check]

How strace numbers the calls it is told to fail (`when=N`): per system
call and per tracee, that is per thread; a process that replaces itself
(execve) keeps its count, a new thread or child starts at 0. The chain is
one process through its three passes, so its N-th call of a kind is
counted from the start of pass 1 across both execs. A pass that works on
several threads would see its N-th call fail in every thread at once: so
every run here, clean or faulty, is pinned to one processor (taskset), on
which the passes start no worker threads and MODHTML /N none either, and
the clean trace is checked to come from one tracee. Each faulty run traces
the failed kind of call and checks that strace failed exactly one call,
the same call (name and first arguments) as the clean run's N-th.
"""

import argparse
import fnmatch
import hashlib
import multiprocessing
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import time

# Calls whose failure is an error of reading: EIO. Every other call (the
# write side: writing, creating, renaming, linking, removing) fails with
# ENOSPC; an open or close fails with ENOSPC when the descriptor is opened
# for writing, with EIO otherwise.
READ_SIDE = {"read", "pread64", "readv", "preadv", "getdents64", "getdents", "newfstatat",
             "fstat", "stat", "lstat", "statx", "readlink", "readlinkat", "lseek"}
OPEN_CALLS = {"open", "openat", "openat2", "creat"}
WRITE_FLAGS = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TMPFILE|O_TRUNC|O_APPEND")
DEFAULT_CALLS = ("read,openat,write,close,rename,renameat,renameat2,linkat,unlink,unlinkat,"
                 "getdents64,newfstatat,fstat")
WHEN_LIMIT = 65535  # strace takes when= from 1 to 65535
CHAIN_PRODUCTS = (".STB", ".ENT", ".IDX", ".RPT")
WORK_SUFFIX = ".$$$"


# ---------------------------------------------------------------- traces

CALL_START = re.compile(r"^(\d+) +([a-z0-9_]+)\((.*)$")
RESUMED = re.compile(r"^(\d+) +<\.\.\. ([a-z0-9_]+) resumed>(.*)$")


def split_arguments(text):
    """The top-level arguments of a call's text after its "(", and what
    follows the closing parenthesis."""
    arguments, current, depth, quoted, i = [], [], 0, False, 0
    while i < len(text):
        c = text[i]
        if quoted:
            current.append(c)
            if c == "\\" and i + 1 < len(text):
                current.append(text[i + 1])
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
            current.append(c)
        elif c in "([{":
            depth += 1
            current.append(c)
        elif c in ")]}":
            if depth == 0 and c == ")":
                arguments.append("".join(current).strip())
                return arguments, text[i + 1:]
            depth -= 1
            current.append(c)
        elif c == "," and depth == 0:
            arguments.append("".join(current).strip())
            current = []
        else:
            current.append(c)
        i += 1
    arguments.append("".join(current).strip())
    return arguments, ""


def return_value(rest):
    match = re.search(r"=\s*(-?\d+|\?)", rest)
    if not match or match.group(1) == "?":
        return None
    return int(match.group(1))


class Call:
    __slots__ = ("pid", "name", "arguments", "result", "number", "path", "writable")

    def key(self):
        """What identifies the call between two runs of the same program:
        its name, its first argument and, after one that is not a
        descriptor, a second that is a string (a path, not data read or
        written)."""
        parts = [self.name] + self.arguments[:1]
        if (len(self.arguments) > 1 and self.arguments[1].startswith('"') and
                not self.arguments[0].isdigit()):
            parts.append(self.arguments[1])
        return " ".join(parts)

    def describe(self):
        text = self.key()
        if self.path:
            text += " (%s)" % self.path
        return text


def read_trace(path):
    """The calls of a trace written by strace -f -qq -o PATH, each with its
    number among the calls of its name in its tracee (as when= counts),
    the file of its descriptor where an open in the trace told it, and
    whether that descriptor was opened for writing."""
    calls, counts, pending, descriptors = [], {}, {}, {}
    with open(path, "r", encoding="utf-8", errors="replace") as trace:
        for line in trace:
            line = line.rstrip("\n")
            resumed = RESUMED.match(line)
            if resumed:
                call = pending.pop(int(resumed.group(1)), None)
                if call is not None:
                    call.result = return_value(resumed.group(3))
                    note_descriptor(call, descriptors)
                continue
            started = CALL_START.match(line)
            if not started:
                continue
            call = Call()
            call.pid, call.name = int(started.group(1)), started.group(2)
            call.arguments, rest = split_arguments(started.group(3))
            counts[(call.pid, call.name)] = counts.get((call.pid, call.name), 0) + 1
            call.number = counts[(call.pid, call.name)]
            call.path, call.writable = None, False
            if call.name not in OPEN_CALLS and call.arguments and call.arguments[0].isdigit():
                known = descriptors.get((call.pid, int(call.arguments[0])))
                if known:
                    call.path, call.writable = known
            if "<unfinished ...>" in line:
                call.result = None
                pending[call.pid] = call
            else:
                call.result = return_value(rest)
                note_descriptor(call, descriptors)
            calls.append(call)
    return calls


def note_descriptor(call, descriptors):
    if call.name in OPEN_CALLS and call.result is not None and call.result >= 0:
        path = next((a for a in call.arguments if a.startswith('"')), '"?"')
        flags = " ".join(call.arguments)
        descriptors[(call.pid, call.result)] = (path.strip('"'), bool(WRITE_FLAGS.search(flags)))
    elif call.name == "close" and call.arguments and call.arguments[0].isdigit():
        descriptors.pop((call.pid, int(call.arguments[0])), None)


def error_for(call):
    if call.name in OPEN_CALLS:
        return "ENOSPC" if WRITE_FLAGS.search(" ".join(call.arguments)) else "EIO"
    if call.name == "close":
        return "ENOSPC" if call.writable else "EIO"
    return "EIO" if call.name in READ_SIDE else "ENOSPC"


# ------------------------------------------------------------ directories

def snapshot(root):
    """Every file under root by its path: a digest of its bytes (a link:
    its target)."""
    files = {}
    for folder, folders, names in os.walk(root):
        folders.sort()
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            if os.path.islink(path):
                files[relative] = "link:" + os.readlink(path)
                continue
            try:
                with open(path, "rb") as f:
                    files[relative] = hashlib.blake2b(f.read(), digest_size=16).hexdigest()
            except OSError as error:
                files[relative] = "unreadable:%s" % error.errno
    return files


def copy_tree(source, target):
    subprocess.run(["cp", "-a", source, target], check=True)


def products(files, program):
    """The files that a run of `program` writes and that must match the
    clean run's: STB, entry, index and report files for the chain, every
    file of the site for MODHTML."""
    if program == "chain":
        return {p: d for p, d in files.items()
                if os.sep not in p and p.upper().endswith(CHAIN_PRODUCTS)}
    return {p: d for p, d in files.items() if p.startswith("html" + os.sep)}


# ---------------------------------------------------------------- running

def environment():
    env = dict(os.environ)
    env.pop("MODLEX_DIRECTORY_LOCK", None)  # a run of its own, never a handed-on lock
    env["LC_ALL"] = "C"
    return env


def traced(trace_path, kinds, inject=None):
    """The strace command before a program: the calls of `kinds` written
    to trace_path and, with inject (kind, error, N), the N-th call of that
    kind failed."""
    command = ["strace", "-f", "-qq", "-o", trace_path, "-e", "trace=" + kinds]
    if inject is not None:
        command += ["-e", "inject=%s:error=%s:when=%d" % inject]
    return command


def run_program(directory, argv, cpu, limit, stderr_path, before=()):
    """Runs argv (after the command `before`, such as strace) in directory
    on processor cpu, in a session of its own; at the time limit the whole
    group is killed. Returns (status, hung, seconds): status is the exit
    code, or minus the signal that ended it."""
    command = ["taskset", "-c", str(cpu)] + list(before) + argv
    start = time.monotonic()
    with open(stderr_path, "wb") as stderr:
        process = subprocess.Popen(command, cwd=directory, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=stderr,
                                   env=environment(), start_new_session=True)
        hung = False
        try:
            status = process.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            hung = True
            status = None
        # Whatever of the run is left in its group (all of it after a hang).
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        if status is None:
            status = process.wait()
    return status, hung, time.monotonic() - start


# The programs' progress lines, left out of the messages in the log.
PROGRESS = ("Reading ", "Writing ", "Extracting symbols from file", "Resumed extracting symbols",
            "Processing external references in", "Creating symbol table report",
            "MODLEX  Release", "Drawing the call neighbourhoods")


def messages_of(path):
    """A run's messages but its progress lines, in order."""
    try:
        with open(path, "r", encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f
                    if line.strip() and not line.startswith(PROGRESS)]
    except OSError:
        return []


def tail(path, lines=3, usual=()):
    """The last messages of a run but its progress lines and the messages
    in `usual` (those of the clean run)."""
    text = [line for line in messages_of(path) if line not in usual]
    return " | ".join(text[-lines:]) or "(none but the clean run's)"


class Job:
    __slots__ = ("program", "kind", "number", "error", "expected", "described")


class Program:
    """What a sweep of one program needs: its command, the directory it
    starts in, that directory's files, and the files of the clean run
    after each of its passes (the last is the clean run's result)."""

    def __init__(self, name, argv):
        self.name, self.argv = name, argv
        self.start, self.before, self.clean, self.states = None, None, None, []
        self.state_dirs = []  # the directories of those states
        self.usual_messages = set()  # what the clean run says
        self.calls = {}  # kind -> the clean run's calls of that kind, in order


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def cut_short(path, directory, program):
    """A lost file that is missing, or a proper beginning of what it was
    or of what a clean pass made of it: a file cut short."""
    now = read_bytes(os.path.join(directory, path))
    if now is None:
        return True
    for folder in [program.start] + program.state_dirs:
        whole = read_bytes(os.path.join(folder, path))
        if whole is not None and len(now) < len(whole) and whole.startswith(now):
            return True
    return False


def stale_index(path, before, after):
    """An index file whose STB file is no longer the one it described:
    it must go with that file, and is not lost when it has."""
    if not path.endswith(".IDX"):
        return False
    stb = path[:-4] + ".STB"
    return stb in before and after.get(stb) is not None and after.get(stb) != before[stb]


def whole_page(path):
    """A page of the site that was written to its end: a run that reports
    a failure still writes the site from what it could read, page by page."""
    data = read_bytes(path)
    if data is None:
        return False
    if path.endswith(".html"):
        return data.endswith(b"</html>\n")
    if path.endswith("search-data.js"):
        return data.endswith(b"]};\n")
    if path.endswith("modhtml-pages.txt"):
        return data.endswith(b".html\n")
    return False


def classify(program, directory, after, status, hung):
    result = {"status": status, "hung": hung, "crashed": (status < 0 and not hung)}
    done = products(after, program.name)
    clean = products(program.clean, program.name)
    differing = sorted(p for p in set(done) | set(clean) if done.get(p) != clean.get(p))
    result["differing"] = differing
    result["false_success"] = (status == 0 and not hung and bool(differing))
    lost = []
    for path, digest in program.before.items():
        now = after.get(path)
        if now == digest:
            continue
        if now is None and program.clean.get(path) is None:
            continue  # the clean run removes it too
        if any(now == state.get(path) for state in program.states):
            continue
        if now is None and stale_index(path, program.before, after):
            continue  # it described an STB file that has been replaced
        if (program.name == "MODHTML" and now is not None and
                whole_page(os.path.join(directory, path))):
            continue  # a whole page of a run that said it failed
        lost.append(path)
    result["lost"] = sorted(lost)
    result["cut"] = [p for p in result["lost"] if cut_short(p, directory, program)]
    result["work_files"] = sorted(p for p in after if p.endswith(WORK_SUFFIX)
                                  and p not in program.before)
    return result


def injected_calls(trace_path):
    """The calls of the faulty run's trace that strace failed on purpose."""
    try:
        with open(trace_path, "r", encoding="utf-8", errors="replace") as trace:
            lines = [line for line in trace if "(INJECTED)" in line]
    except OSError:
        return []
    found = []
    for line in lines:
        started = CALL_START.match(line)
        if started:
            call = Call()
            call.pid, call.name = int(started.group(1)), started.group(2)
            call.arguments, _ = split_arguments(started.group(3))
            found.append(call)
    return found


# What the worker processes inherit from the sweep (they are forked):
# the programs with their clean states, the options, the work directory;
# and each worker's own processor.
SWEEP = {}


def start_worker(processors):
    try:
        SWEEP["cpu"] = processors.get(timeout=5)
    except queue.Empty:
        SWEEP["cpu"] = min(os.sched_getaffinity(0))


def fault_run(job):
    """One faulty run in a fresh copy of the program's start, classified."""
    program, options, work = SWEEP["programs"][job.program], SWEEP["options"], SWEEP["work"]
    identity = "%s-%s-%d" % (program.name, job.kind, job.number)
    directory = os.path.join(work, "runs", identity)
    stderr_path = os.path.join(work, "messages", identity + ".txt")
    trace_path = os.path.join(work, "traces", identity + ".txt")
    copy_tree(program.start, directory)
    strace = traced(trace_path, job.kind, (job.kind, job.error, job.number))
    status, hung, seconds = run_program(directory, program.argv, SWEEP["cpu"], options.timeout,
                                        stderr_path, strace)
    after = snapshot(directory)
    result = classify(program, directory, after, status, hung)
    injected = injected_calls(trace_path)
    result["injected"] = len(injected)
    result["misnumbered"] = bool(injected) and injected[0].key() != job.expected
    result["stderr"] = tail(stderr_path, usual=program.usual_messages)
    result["seconds"] = seconds
    keep = options.keep and (result["false_success"] or result["lost"])
    if not keep:
        shutil.rmtree(directory, ignore_errors=True)
    for path in (stderr_path, trace_path):
        try:
            os.unlink(path)
        except OSError:
            pass
    return job, result


# ---------------------------------------------------------------- set-up

def earlier_version(text):
    """The sources as an earlier release: every unit calls one routine
    more (a CALL before each END line), so that the earlier run's STB,
    index and report files all differ from today's."""
    out = []
    for line in text.splitlines(keepends=True):
        if re.match(r"^ {6,}END *\r?$", line.rstrip("\n"), re.IGNORECASE):
            out.append("      CALL OLDREF\n")
        out.append(line)
    return "".join(out)


def pick_sources(source_dir, pattern, files, take_all):
    names = sorted(n for n in os.listdir(source_dir)
                   if fnmatch.fnmatch(n, pattern) and os.path.isfile(os.path.join(source_dir, n)))
    if take_all or files >= len(names):
        return names
    # Evenly over the name order, so that each precision and level is met.
    return [names[(i * len(names)) // files] for i in range(files)]


def must_succeed(what, status, stderr_path):
    if status != 0:
        sys.stderr.write("fault_sweep: the clean %s ended with status %s: %s\n"
                         % (what, status, tail(stderr_path, 5)))
        sys.exit(1)


def prepare(options, work, build):
    """The directories and the clean runs: the earlier release's files,
    the start of the chain's runs, the states after each pass, the start
    of MODHTML's runs and its clean site; the traces of both clean runs."""
    bins = {name: os.path.join(work, "bin", name) for name in ("chain", "pass1", "pass12")}
    for name, programs in (("chain", ("MODLEX", "MODLEX2", "MODLEX3")), ("pass1", ("MODLEX",)),
                           ("pass12", ("MODLEX", "MODLEX2"))):
        os.makedirs(bins[name])
        for program in programs:
            shutil.copy2(os.path.join(build, program), bins[name])
    flags = options.flags.split()
    chain = Program("chain", [os.path.join(bins["chain"], "MODLEX")] + flags + [options.pattern])
    html = Program("MODHTML", [os.path.join(build, "MODHTML"), "/N", "*.STB"])
    sources = pick_sources(options.source_dir, options.pattern, options.files, options.all)
    if not sources:
        sys.stderr.write("fault_sweep: no %s in %s\n" % (options.pattern, options.source_dir))
        sys.exit(1)
    cpu = min(os.sched_getaffinity(0))
    messages = os.path.join(work, "clean-messages.txt")

    earlier = os.path.join(work, "earlier")
    os.makedirs(earlier)
    for name in sources:
        with open(os.path.join(options.source_dir, name), "r", encoding="latin-1", newline="") as f:
            text = f.read()
        with open(os.path.join(earlier, name), "w", encoding="latin-1", newline="") as f:
            f.write(earlier_version(text))
    status, _, _ = run_program(earlier, chain.argv, cpu, options.timeout, messages)
    must_succeed("chain on the earlier sources", status, messages)
    status, _, _ = run_program(earlier, html.argv, cpu, options.timeout, messages)
    must_succeed("MODHTML on the earlier files", status, messages)

    # The chain starts where an earlier release's files lie beside today's
    # sources.
    chain.start = os.path.join(work, "start-chain")
    shutil.copytree(earlier, chain.start, symlinks=True, ignore=shutil.ignore_patterns("html"))
    for name in sources:
        shutil.copy2(os.path.join(options.source_dir, name), chain.start)
    chain.before = snapshot(chain.start)

    for bin_name in ("pass1", "pass12"):
        directory = os.path.join(work, "clean-" + bin_name)
        copy_tree(chain.start, directory)
        argv = [os.path.join(bins[bin_name], "MODLEX")] + chain.argv[1:]
        run_program(directory, argv, cpu, options.timeout, messages)
        chain.states.append(snapshot(directory))
        chain.state_dirs.append(directory)

    clean_chain = os.path.join(work, "clean-chain")
    copy_tree(chain.start, clean_chain)
    trace = os.path.join(work, "clean-chain.trace")
    status, _, _ = run_program(clean_chain, chain.argv, cpu, options.timeout, messages,
                               traced(trace, options.calls))
    must_succeed("chain", status, messages)
    chain.usual_messages = set(messages_of(messages))
    chain.clean = snapshot(clean_chain)
    chain.states.append(chain.clean)
    chain.state_dirs.append(clean_chain)
    chain.trace = trace

    # MODHTML starts on the clean chain's result, with the earlier
    # release's site in html.
    html.start = os.path.join(work, "start-html")
    copy_tree(clean_chain, html.start)
    shutil.copytree(os.path.join(earlier, "html"), os.path.join(html.start, "html"))
    html.before = snapshot(html.start)
    clean_html = os.path.join(work, "clean-html")
    copy_tree(html.start, clean_html)
    trace = os.path.join(work, "clean-html.trace")
    status, _, _ = run_program(clean_html, html.argv, cpu, options.timeout, messages,
                               traced(trace, options.calls))
    must_succeed("MODHTML", status, messages)
    html.usual_messages = set(messages_of(messages))
    html.clean = snapshot(clean_html)
    html.states = [html.clean]
    html.state_dirs = [clean_html]
    html.trace = trace

    # The same runs untraced must leave the same files: the numbering of
    # the calls assumes a run that does the same every time.
    for program in (chain, html):
        again = os.path.join(work, "again-" + program.name)
        copy_tree(program.start, again)
        run_program(again, program.argv, cpu, options.timeout, messages)
        if snapshot(again) != program.clean:
            sys.stderr.write("fault_sweep: warning: two clean runs of %s left different files\n"
                             % program.name)
        shutil.rmtree(again)
    return sources, chain, html


# ------------------------------------------------------------------ main

def main():
    parser = argparse.ArgumentParser(description="Fault sweep of the chain and of MODHTML.")
    parser.add_argument("build")
    parser.add_argument("source_dir")
    parser.add_argument("--files", type=int, default=16,
                        help="sources taken evenly from the directory (default 16)")
    parser.add_argument("--all", action="store_true", help="every source of the directory")
    parser.add_argument("--step", type=int, default=1, help="every K-th call (default 1)")
    parser.add_argument("--jobs", type=int, default=0, help="runs at a time (default: processors - 1)")
    parser.add_argument("--calls", default=DEFAULT_CALLS)
    parser.add_argument("--flags", default="/S /W", help='the chain\'s flags (default "/S /W")')
    parser.add_argument("--pattern", default="*.f")
    parser.add_argument("--timeout", type=float, default=10.0, help="seconds a run may take")
    parser.add_argument("--log", default="")
    parser.add_argument("--only", choices=("chain", "MODHTML"))
    parser.add_argument("--keep", action="store_true",
                        help="keep the directories of false successes and lost files")
    parser.add_argument("--check", action="store_true")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    options.source_dir = os.path.abspath(options.source_dir)
    kinds = [k for k in options.calls.split(",") if k]
    options.calls = ",".join(kinds)
    base = os.environ.get("TMPDIR") or "/tmp"
    work = os.path.realpath(__import__("tempfile").mkdtemp(prefix="fault_sweep.", dir=base))
    log_path = options.log or os.path.join(base, os.path.basename(work) + ".log")
    for folder in ("runs", "messages", "traces"):
        os.makedirs(os.path.join(work, folder))
    started = time.monotonic()
    try:
        sources, chain, html = prepare(options, work, build)
        programs = {"chain": chain, "MODHTML": html}
        wanted = [p for p in (chain, html) if options.only in (None, p.name)]

        jobs, notes = [], []
        for program in wanted:
            calls = read_trace(program.trace)
            tracees = sorted({c.pid for c in calls})
            if len(tracees) > 1:
                notes.append("%s: the clean trace has %d tracees; when=N strikes each one's N-th "
                             "call" % (program.name, len(tracees)))
            first = tracees[0] if tracees else None
            for kind in kinds:
                program.calls[kind] = [c for c in calls if c.pid == first and c.name == kind]
                for number in range(1, len(program.calls[kind]) + 1, max(1, options.step)):
                    if number > WHEN_LIMIT:
                        notes.append("%s %s: calls past %d not run (strace's limit)"
                                     % (program.name, kind, WHEN_LIMIT))
                        break
                    call = program.calls[kind][number - 1]
                    job = Job()
                    job.program, job.kind, job.number = program.name, kind, number
                    job.error, job.expected, job.described = error_for(call), call.key(), call.describe()
                    jobs.append(job)

        # Worker processes, each on a processor of its own (more workers
        # than processors share them).
        context = multiprocessing.get_context("fork")
        processors = context.Queue()
        cpus = sorted(os.sched_getaffinity(0))
        workers = options.jobs or max(1, len(cpus) - 1)
        for i in range(workers):
            processors.put(cpus[i % len(cpus)])
        SWEEP.update(programs=programs, options=options, work=work)
        results = []
        with context.Pool(workers, initializer=start_worker, initargs=(processors,)) as pool:
            for result in pool.imap_unordered(fault_run, jobs, chunksize=2):
                results.append(result)
                if len(results) % 1000 == 0:
                    sys.stderr.write("fault runs: %d of %d\n" % (len(results), len(jobs)))
                    sys.stderr.flush()
        report(options, sources, wanted, results, notes, log_path, time.monotonic() - started,
               workers)
    finally:
        if not options.keep:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("work files kept in %s" % work)
    totals = [r for _, r in results]
    missed = sum(1 for r in totals
                 if r["false_success"] or r["lost"] or r["crashed"] or r["hung"])
    return 1 if options.check and missed else 0


def report(options, sources, programs, results, notes, log_path, seconds, workers):
    print("fault sweep: %d source files of %s, chain: %s %s %s; MODHTML /N *.STB"
          % (len(sources), options.source_dir, "MODLEX", options.flags, options.pattern))
    for program in programs:
        earlier = products(program.before, program.name)
        clean = products(program.clean, program.name)
        print("%s starts with %d earlier files, %d of them not as the clean run leaves them"
              % (program.name, len(earlier), sum(1 for p in earlier if clean.get(p) != earlier[p])))
    head = "%-8s %-11s %6s %6s %8s %7s %5s %4s %7s %5s %9s"
    print(head % ("program", "call", "calls", "runs", "reported", "false-0", "lost", "cut",
                  "crashes", "hangs", "work-file"))
    rows = {}
    for job, result in results:
        row = rows.setdefault((job.program, job.kind), [0] * 11)
        row[0] += 1
        row[1] += result["status"] != 0 and not result["hung"] and not result["crashed"]
        row[2] += result["false_success"]
        row[3] += bool(result["lost"])
        row[4] += bool(result["cut"])
        row[5] += result["crashed"]
        row[6] += result["hung"]
        row[7] += bool(result["work_files"])
        row[8] += result["injected"] == 0
        row[9] += result["injected"] > 1
        row[10] += result["misnumbered"]
    for program in programs:
        line = "%-8s %-11s %6d %6d %8d %7d %5d %4d %7d %5d %9d"
        total = [0] * 11
        for kind, calls in program.calls.items():
            if not calls:
                continue
            row = rows.get((program.name, kind)) or [0] * 11
            total = [a + b for a, b in zip(total, row)]
            print(line % (program.name, kind, len(calls), *row[:8]))
        print(line % (program.name, "all", sum(len(c) for c in program.calls.values()),
                      *total[:8]))
        for count, what in zip(total[8:], ("no call failed (the run never reached call N)",
                                            "strace failed more than one call",
                                            "the failed call was not the clean run's N-th")):
            if count:
                notes.append("%s: %d runs where %s" % (program.name, count, what))
    step = max(1, options.step)
    print("runs: %d on %d processors in %.0f s (calls: the clean run's calls of that kind; %s)"
          % (len(results), workers, seconds,
             "each one run" if step == 1 else "calls 1, %d, %d, ... run" % (1 + step, 1 + 2 * step)))
    print("reported: status not 0; false-0: status 0 with files other than the clean run's; "
          "lost: a file there before missing, or neither as it was nor as a clean pass left it "
          "(an index whose STB file was replaced may go; a failed MODHTML run may write whole "
          "pages); cut: of those, missing or a beginning of one of those")
    for note in notes:
        print("note: " + note)
    with open(log_path, "w", encoding="utf-8") as log:
        log.write("# fault sweep: %d source files of %s; MODLEX %s %s\n"
                  % (len(sources), options.source_dir, options.flags, options.pattern))
        for job, result in sorted(results, key=lambda r: (r[0].program, r[0].kind, r[0].number)):
            tags = [t for t, on in (("FALSE SUCCESS", result["false_success"]),
                                     ("LOST FILE", bool(result["lost"])),
                                     ("CRASH", result["crashed"]), ("HANG", result["hung"]),
                                     ("WORK FILE", bool(result["work_files"]))) if on]
            if not tags:
                continue
            log.write("%s: %s %s call %d failed with %s: %s; status %d\n"
                      % (", ".join(tags), job.program, job.kind, job.number, job.error,
                         job.described, result["status"]))
            if result["false_success"] or result["crashed"] or result["hung"]:
                log.write("  files not as the clean run's (%d): %s\n"
                          % (len(result["differing"]), " ".join(result["differing"][:12])))
            if result["lost"]:
                log.write("  lost (%d): %s\n" % (len(result["lost"]), " ".join(
                    p + (" (cut short)" if p in result["cut"] else "") for p in result["lost"][:12])))
            if result["work_files"]:
                log.write("  work files: %s\n" % " ".join(result["work_files"][:12]))
            log.write("  messages not in the clean run: %s\n" % result["stderr"])
    print("details of every false success, lost file, crash, hang and work file: " + log_path)


if __name__ == "__main__":
    sys.exit(main())

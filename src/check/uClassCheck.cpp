// The class check: child processes under resource limits, a small pool of workers, and the child
// role that runs the cases.
#include "uClassCheck.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <thread>

#include "uTextCodec.h"

namespace vexo {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves terabytes of address space for its shadow memory: a limit on the
// address space would stop the child before it starts. Its own allocator limits stand in.
constexpr bool LimitAddressSpace = false;
#else
constexpr bool LimitAddressSpace = true;
#endif

// The extension is compared in lower case, so "A.VC" counts as well, while "a.vc.bak" has the
// extension ".bak" and is left out. The lambda takes an unsigned char because tolower must not be
// given a negative value, which bytes above 127 would be as a plain char.
bool isSource(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".vc" || ext == ".bxc";
}

// A system error in German words, for the few that a teacher can act on.
std::string systemError(int code) {
    switch (code) {
    case ENOENT: return "Datei nicht gefunden";
    case EACCES: return "keine Leserechte";
    case EISDIR: return "ist ein Ordner";
    case EMFILE:
    case ENFILE: return "zu viele offene Dateien";
    case EAGAIN:
    case ENOMEM: return "zu wenig Speicher oder Prozesse";
    default: return "Systemfehler " + std::to_string(code);
    }
}

// A write to a pipe may take only part of the data, so the loop goes on from `done`. An
// interrupted call is repeated; any other failure drops the rest without a report.
void writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Why a child that left a case unfinished ended.
std::string endReason(int status, bool timedOut, bool flooded, const TCheckLimits& limits) {
    // The two flags come first because runChild itself ends such a child with SIGKILL, which the
    // signal test below would report as exceeded computing time.
    if (timedOut) return TimeLimitReason(limits);
    if (flooded) return "zu viel Ausgabe";
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        // runChild sets the soft CPU limit one second below the hard one: the kernel sends SIGXCPU
        // at the first and SIGKILL at the second.
        if (sig == SIGXCPU || sig == SIGKILL) return "Rechenzeitgrenze überschritten";
        if (sig == SIGABRT)
            return "abgebrochen, vermutlich Speichergrenze von " + std::to_string(limits.memoryMiB) + " MiB erreicht";
        if (sig == SIGSEGV) return "abgestürzt (Speicherzugriffsfehler, zu tiefe Rekursion?)";
        return "abgestürzt (Signal " + std::to_string(sig) + ")";
    }
    // 127 is the status the forked child leaves with when exec returns, which it does only on
    // failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "das Prüfprogramm ließ sich nicht starten";
    return "Prüfung abgebrochen (Rückgabewert " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
}

// One child process that runs the cases from `first` on; its finished runs go into `runs`.
// Returns the case it left unfinished (with the reason), or -1.
long long runChild(const std::string& runner, const TTask& task, const std::string& path, std::size_t first,
                   const TCheckLimits& limits, std::vector<TCaseRun>& runs, std::vector<bool>& done,
                   std::string& reason) {
    // The order is a contract with childRun, which reads the same positions as argv[2] to argv[7].
    // Everything that allocates memory happens before the fork: another worker thread may hold the
    // allocator's lock at that moment, and in the child nobody would release it.
    std::vector<std::string> args = {runner,
                                     ChildModeFlag,
                                     task.fileName,
                                     path,
                                     std::to_string(first),
                                     std::to_string(limits.defaultMaxSteps),
                                     std::to_string(limits.maxOutputLines),
                                     std::to_string(limits.maxOutputBytes)};
    // The pointers lead into the strings of `args`, which therefore must neither change nor go
    // away before exec.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFd[2];
    // Other workers fork at the same time. Without O_CLOEXEC their children would inherit this
    // write end, and the read loop would not see the end of the file when its own child exits. The
    // copy that dup2 makes on descriptor 1 does not carry the flag and survives exec.
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) {
        reason = "kein Kanal zum Prüfprozess: " + systemError(errno);
        // Blaming the first case lets CheckSubmission record the reason there and go on with the
        // next one.
        return static_cast<long long>(first);
    }
    std::vector<std::string> env;
    std::vector<char*> envp;
    if (!LimitAddressSpace) {
        std::string asan;
        for (char** e = environ; *e; ++e) {
            if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
                asan = std::string(*e + 13) + ":";
            else
                env.emplace_back(*e);
        }
        // Options already set in the environment are kept and stand in front, so that these, read
        // later, win. With 256 MiB the resident limit becomes 256 * 4 + 512 = 1536 MiB.
        env.push_back("ASAN_OPTIONS=" + asan + "allocator_may_return_null=1:max_allocation_size_mb=" +
                      std::to_string(limits.memoryMiB) + ":hard_rss_limit_mb=" + std::to_string(limits.memoryMiB * 4 + 512));
        // The pointers are taken only once `env` is complete, because a growing vector moves its
        // strings.
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const rlim_t memory = static_cast<rlim_t>(limits.memoryMiB) << 20;
    // One child may run all the remaining cases, so its CPU time is their sum plus 2 seconds: with
    // 10 seconds a case, 5 cases and `first` 2 that is 10 * 3 + 2 = 32. The single case is held to
    // its time by the deadline in the read loop.
    const rlim_t cpu = static_cast<rlim_t>(limits.caseSeconds) * (task.cases.size() - first) + 2;

    pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        struct rlimit r;
        r.rlim_cur = r.rlim_max = memory;
        if (LimitAddressSpace) ::setrlimit(RLIMIT_AS, &r);
        r.rlim_cur = cpu;
        r.rlim_max = cpu + 1;
        ::setrlimit(RLIMIT_CPU, &r);
        r.rlim_cur = r.rlim_max = 0;
        ::setrlimit(RLIMIT_CORE, &r);
        ::dup2(pipeFd[1], 1);
        // Standard input is empty and error output is dropped; only the pipe on descriptor 1
        // carries records to the parent.
        if (devNull >= 0) {
            ::dup2(devNull, 0);
            ::dup2(devNull, 2);
        }
        if (LimitAddressSpace)
            ::execv(argv[0], argv.data());
        else
            ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    if (devNull >= 0) ::close(devNull);
    if (pid < 0) {
        ::close(pipeFd[0]);
        reason = "kein Prüfprozess: " + systemError(errno);
        return static_cast<long long>(first);
    }

    TCaseRunReader reader;
    bool timedOut = false, flooded = false, cancelled = false;
    long long timedCase = -1;
    // The first deadline also covers the start of the program and the loading of the task, until
    // the first record arrives.
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.caseSeconds);
    std::size_t total = 0;
    // A bound on the whole stream, so that a child cannot fill the parent's memory. With 1 MiB of
    // output allowed and 10 cases it is (1 + 1) * 2 * 10 = 40 MiB.
    const std::size_t maxTotal = (limits.maxOutputBytes + (std::size_t{1} << 20)) * 2 * task.cases.size();
    char buf[65536];
    while (true) {
        if (limits.cancel && limits.cancel->load()) {
            cancelled = true;
            break;
        }
        long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (ms <= 0) {
            timedOut = true;
            timedCase = reader.Running();
            break;
        }
        struct pollfd p = {pipeFd[0], POLLIN, 0};
        // The wait is capped at 100 ms so that a cancel request is noticed soon even while the
        // child is silent.
        int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(ms, 100)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes mean that no write end is open any more, normally because the child has
        // ended.
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
        // Both values are compared after feeding: a short case can begin and finish within one
        // chunk, which leaves Running() as it was but lets `finished` grow.
        long long before = reader.Running();
        std::size_t finishedBefore = reader.finished.size();
        reader.Feed(buf, static_cast<std::size_t>(n));
        // Each case has its own time from its begin on.
        if (reader.Running() != before || reader.finished.size() != finishedBefore)
            deadline = Clock::now() + std::chrono::seconds(limits.caseSeconds);
        if (total > maxTotal || reader.broken) {
            flooded = true;
            break;
        }
    }
    // The kill has to come before waitpid, which would otherwise wait for a child that is still
    // computing.
    if (timedOut || flooded || cancelled) ::kill(pid, SIGKILL);
    ::close(pipeFd[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    // The index comes out of the child's stream, so it is checked before it is used. Finished runs
    // are kept even when the child was killed later.
    for (auto& [index, run] : reader.finished)
        if (index < runs.size()) {
            runs[index] = std::move(run);
            done[index] = true;
        }
    long long open = timedOut ? timedCase : reader.Running();
    if (open < 0) {
        // Every begun case finished; one that never began is the one the child failed at.
        auto missing = std::find(done.begin() + static_cast<long>(first), done.end(), false);
        // A child started with `first` 2 that ends before its first begin record leaves done[2]
        // false, so case 2 gets the reason. If nothing is missing, the exit status no longer
        // matters.
        if (missing == done.end()) return -1;
        open = missing - done.begin();
    }
    reason = cancelled ? "abgebrochen" : endReason(status, timedOut, flooded, limits);
    return open;
}

// The exit status in `code` stays 2 until the last case is through, so unusable arguments or an
// unreadable task or source leave with 2 and without any record.
void childRun(int argc, char** argv, int& code) {
    code = 2;
    if (argc < 8) return;
    TTask task;
    std::vector<TTaskError> errors;
    std::vector<std::string> source;
    TTextEncoding enc = TTextEncoding::utf8;
    std::string why;
    unsigned long long first = 0, steps = 0, lines = 0, bytes = 0;
    // The bound of 2^62 for the steps fits the signed long long they are cast to below.
    if (!LoadTask(argv[2], task, errors) || !ReadTextFile(argv[3], source, enc, why) ||
        !ReadCount(argv[4], 1ULL << 40, first) || !ReadCount(argv[5], 1ULL << 62, steps) ||
        !ReadCount(argv[6], 1ULL << 40, lines) || !ReadCount(argv[7], 1ULL << 40, bytes))
        return;
    TCheckLimits limits;
    limits.defaultMaxSteps = static_cast<long long>(steps);
    limits.maxOutputLines = static_cast<std::size_t>(lines);
    limits.maxOutputBytes = static_cast<std::size_t>(bytes);
    for (std::size_t i = static_cast<std::size_t>(first); i < task.cases.size(); ++i) {
        std::string record;
        // The begin record goes out before the case runs: it restarts the parent's clock and names
        // the case to blame if this process dies in the middle.
        WriteCaseBegin(record, i);
        writeAll(1, record);
        record.clear();
        TCaseRun run = RunCase(source, task.cases[i], limits);
        // A run that ate the memory leaves little behind; its lines go before the record is built.
        if (run.outcome.outOfMemory) run.output.clear();
        WriteCaseRun(record, run);
        writeAll(1, record);
    }
    code = 0;
}

}  // namespace

std::vector<TSubmission> CollectSubmissions(const std::vector<std::string>& paths, std::vector<std::string>& errors) {
    std::vector<TSubmission> result;
    for (const std::string& p : paths) {
        std::error_code ec;
        fs::path root(p);
        if (fs::is_directory(root, ec)) {
            std::vector<TSubmission> found;
            // Errors come back in `ec` instead of as exceptions, and subfolders without permission
            // are skipped. When the walk breaks off, the files found so far are still kept.
            fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
            for (; !ec && it != end; it.increment(ec)) {
                std::error_code e2;
                // The name is the place below the folder: for "abgaben", the file
                // "abgaben/mia/a.vc" is shown as "mia/a.vc". LearnerKey relies on this form.
                if (it->is_regular_file(e2) && isSource(it->path()))
                    found.push_back({it->path().lexically_relative(root).generic_string(), it->path().string()});
            }
            if (ec) errors.push_back("Ordner \"" + p + "\" nicht ganz lesbar: " + ec.message());
            // Directory iteration has no defined order; sorting makes the report the same each
            // time.
            std::sort(found.begin(), found.end(), [](const TSubmission& a, const TSubmission& b) { return a.name < b.name; });
            if (found.empty()) errors.push_back("im Ordner \"" + p + "\" liegt keine Datei .vc oder .bxc");
            result.insert(result.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(root, ec)) {
            // Name and path are equal here, which is how LearnerKey recognises a file that was
            // named directly.
            result.push_back({p, p});
        } else {
            errors.push_back("\"" + p + "\" ist weder Datei noch Ordner");
        }
    }
    return result;
}

bool IsChildMode(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], ChildModeFlag) == 0; }

int ChildMain(int argc, char** argv) {
    int code = 2;
    RunWithLargeStack([&] {
        try {
            childRun(argc, argv, code);
        } catch (const std::bad_alloc&) {
            // Caught inside the lambda, so the exception does not travel through
            // RunWithLargeStack. The parent shows the 3 as the return value in the reason of the
            // unfinished case.
            code = 3;
        }
    });
    return code;
}

// Reads the link that Linux keeps to the running binary, so neither argv[0] nor the working
// directory matters. The result is empty when the link cannot be read.
std::string OwnExecutable() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

TSubmissionResult CheckSubmission(const TTask& task, const TSubmission& submission, const std::string& runner,
                                  const TCheckLimits& limits) {
    TSubmissionResult result;
    result.name = submission.name;
    result.path = submission.path;
    // The child reads the source; here only whether it can be read at all, so that a huge file
    // costs this process nothing.
    int fd = ::open(submission.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.readError = "nicht lesbar: " + systemError(errno);
        return result;
    }
    ::close(fd);
    const std::size_t n = task.cases.size();
    std::vector<TCaseRun> runs(n);
    std::vector<bool> done(n, false);
    std::size_t next = 0;
    // Each round starts one child for all cases from `next` on. If case 2 of 5 crashes, the first
    // child delivers 0 and 1, case 2 is marked as aborted, and a second child starts at 3, so a
    // crash costs one case and not the rest.
    while (next < n) {
        std::string reason;
        if (limits.cancel && limits.cancel->load()) break;
        long long open = runChild(runner, task, submission.path, next, limits, runs, done, reason);
        if (open < 0) break;
        runs[static_cast<std::size_t>(open)] = TCaseRun{};
        runs[static_cast<std::size_t>(open)].aborted = reason;
        done[static_cast<std::size_t>(open)] = true;
        next = static_cast<std::size_t>(open) + 1;
    }
    for (std::size_t i = 0; i < n; ++i) {
        TCaseResult r;
        r.run = std::move(runs[i]);
        // After a cancel the loop leaves cases that no child has run; they are marked here so that
        // JudgeCase does not see them as ordinary empty runs.
        if (!done[i]) r.run.aborted = "nicht ausgeführt";
        r.verdict = JudgeCase(task.cases[i], r.run, limits);
        result.cases.push_back(std::move(r));
    }
    return result;
}

std::vector<TSubmissionResult> CheckClass(const TTask& task, const std::vector<TSubmission>& submissions,
                                          const std::string& runner, const TCheckLimits& limits,
                                          const std::function<void(std::size_t done, std::size_t total)>& progress) {
    std::vector<TSubmissionResult> results(submissions.size());
    // hardware_concurrency may return 0 when the number is unknown, hence at least one worker.
    unsigned workers = limits.jobs ? limits.jobs : std::max(1u, std::thread::hardware_concurrency());
    // Without submissions this gives 0 workers: no thread is started, and the direct call of
    // work() below returns at once.
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, submissions.size()));
    std::atomic<std::size_t> next{0};
    std::size_t finished = 0;
    std::mutex lock;
    auto work = [&] {
        // The atomic counter hands each index to exactly one worker. `results` has its full size
        // beforehand, so the workers write to separate elements and need no lock for that.
        for (std::size_t i; (i = next++) < submissions.size();) {
            results[i] = CheckSubmission(task, submissions[i], runner, limits);
            // The lock keeps the count and the callback in step. `progress` runs on whichever
            // worker has just finished, one call at a time, and a slow one holds up the others.
            std::lock_guard<std::mutex> g(lock);
            ++finished;
            if (progress) progress(finished, submissions.size());
        }
    };
    std::vector<std::thread> pool;
    // Counting starts at 1 because the calling thread works too: 4 workers are 3 threads and the
    // caller.
    for (unsigned w = 1; w < workers; ++w) pool.emplace_back(work);
    work();
    // The threads use local variables by reference, so they must all have ended before the
    // function returns.
    for (std::thread& t : pool) t.join();
    return results;
}

}  // namespace vexo

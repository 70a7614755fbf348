// The page's engine: one run session behind a C interface that the Web Worker calls through cwrap;
// what the page shows comes back as small JSON texts.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "uRunRecord.h"
#include "uTaskCheck.h"
#include "uTaskFile.h"
#include "uTaskReport.h"
#include "uRunSession.h"
#include "uVcSandbox.h"
#include "uVexoCode.h"

using namespace vexo;

namespace {

// A JSON text built in place; only what the page reads, with its strings escaped.
class TJson {
public:
    std::string out;
    TJson& raw(const char* s) { out += s; return *this; }
    TJson& num(long long n) { out += std::to_string(n); return *this; }
    TJson& str(const std::string& s)
    {
        out += '"';
        for (unsigned char c : s) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
            }
        }
        out += '"';
        return *this;
    }
    // A key, its colon and a comma before it unless it opens an object.
    TJson& key(const char* k)
    {
        if (!out.empty() && out.back() != '{' && out.back() != '[')
            out += ',';
        out += '"';
        out += k;
        out += "\":";
        return *this;
    }
    TJson& sep()
    {
        if (!out.empty() && out.back() != '{' && out.back() != '[')
            out += ',';
        return *this;
    }
};

// A value text longer than this is cut for the view, as the window cuts it.
constexpr std::size_t kMaxShownValue = 1000;
// What one view holds of the message log: the newest lines (the page keeps no more than these).
constexpr std::size_t kShownMessages = 2000;

const char* StateName(TRunState s)
{
    switch (s) {
    case TRunState::idle: return "idle";
    case TRunState::running: return "running";
    case TRunState::paused: return "paused";
    case TRunState::ended: return "ended";
    }
    return "idle";
}

const char* HaltName(THaltReason r)
{
    switch (r) {
    case THaltReason::pause: return "pause";
    case THaltReason::step: return "step";
    case THaltReason::history: return "history";
    case THaltReason::breakpoint: return "breakpoint";
    case THaltReason::event: return "event";
    case THaltReason::recordingEnd: return "recordingEnd";
    case THaltReason::recordingMismatch: return "recordingMismatch";
    }
    return "pause";
}

const char* EndName(TEndKind k)
{
    switch (k) {
    case TEndKind::finished: return "finished";
    case TEndKind::error: return "error";
    case TEndKind::fault: return "fault";
    case TEndKind::stopped: return "stopped";
    }
    return "finished";
}

void MessageLines(TJson& j, const TMessageLines& lines)
{
    j.raw("[");
    for (const TMessageLine& m : lines) {
        j.sep().raw("{").key("text").str(m.text).key("line").num(m.line).key("hint").str(m.hint);
        j.key("classic").raw(m.classic ? "true" : "false");
        if (!m.word.empty())
            j.key("word").raw("[").num(m.word.line).raw(",").num(m.word.from).raw(",").num(m.word.to).raw("]");
        j.raw("}");
    }
    j.raw("]");
}

// The reports between two looks of the page, in their order: what the log and the lists add.
class TReports : public TRunListener {
public:
    TJson events;
    bool moved = false;
    bool marks = false;

    void Parsed(bool ok, const TMessageLines& errors, const TMessageLines& warnings) override
    {
        open("parsed").key("ok").raw(ok ? "true" : "false").key("errors");
        MessageLines(events, errors);
        events.key("warnings");
        MessageLines(events, warnings);
        events.raw("}");
    }
    void Moved(long long) override { moved = true; }
    void MarksChanged() override { marks = true; }
    void Message(long long step, const std::string& text) override
    {
        // A program that prints without end would fill the worker's memory between two looks: the
        // log the page keeps is the newest lines, and the session keeps them all for going back.
        if (++messageCount > kShownMessages) {
            moved = true;
            return;
        }
        open("message").key("step").num(step).key("text").str(text.substr(0, kMaxShownValue)).raw("}");
    }
    void RunError(const TRunFault& e) override { fault("runError", e); }
    void Fault(const TRunFault& f) override { fault("fault", f); }
    void Ended(const TRunEnd& e) override
    {
        open("ended").key("end").str(EndName(e.kind)).key("step").num(e.step).key("returnValue").str(e.returnValue).raw("}");
    }
    void Paused(const THalt& h) override
    {
        open("paused").key("reason").str(HaltName(h.reason)).key("step").num(h.step).key("line").num(h.line);
        events.key("caption").str(h.caption).raw("}");
    }

    std::string Take()
    {
        std::string s = "[" + events.out + "]";
        events.out.clear();
        messageCount = 0;
        return s;
    }

private:
    std::size_t messageCount = 0;
    TJson& open(const char* kind) { return events.sep().raw("{").key("kind").str(kind); }
    void fault(const char* kind, const TRunFault& f)
    {
        open(kind).key("step").num(f.step).key("line").num(f.line).key("text").str(f.text).raw("}");
    }
};

TRunSession* session = nullptr;
TReports* reports = nullptr;
std::string answer;

TRunSession& S()
{
    if (!session) {
        session = new TRunSession;
        reports = new TReports;
        session->Subscribe(reports);
        session->SetClock([](long long) { return static_cast<std::uint32_t>(emscripten_get_now()); });
    }
    return *session;
}

const char* Answer(std::string s)
{
    answer = std::move(s);
    return answer.c_str();
}

void Cells(TJson& j, const TField& f)
{
    j.raw("[");
    for (int r = 0; r < f.RowCount(); ++r)
        for (int c = 0; c < f.ColCount(); ++c)
            j.sep().num(ResolveColor(f.GetCell(c, r)->Color));
    j.raw("]");
}

bool IsUserFunction(const TFunction* f)
{
    return dynamic_cast<const TFunctionCode*>(f) && f->Name() != "exit";
}

std::vector<std::string> SplitLines(const char* text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else if (*p != '\r') {
            line += *p;
        }
    }
    // A last line break ends the last line, as in a file that vexo reads: no empty line after it.
    if (!line.empty() || lines.empty())
        lines.push_back(std::move(line));
    return lines;
}

// The verdicts of the page "Aufgabe" for the program in the session, as the window words them:
// only the visible cases run, each with the step limit of the class check and its time limit.
std::string CheckTask(const std::vector<std::string>& taskLines, const std::string& fileName,
                      const std::vector<std::string>& source)
{
    TJson j;
    TTask full;
    std::vector<TTaskError> errors;
    if (!ParseTask(taskLines, fileName, full, errors)) {
        std::string text = "Die Aufgabendatei hat Fehler:";
        for (const TTaskError& e : errors)
            text += "\n" + e.Format();
        j.raw("{").key("error").str(text).raw("}");
        return j.out;
    }
    std::vector<int> numbers;
    int hiddenCases = 0, hiddenPoints = 0;
    for (std::size_t i = 0; i < full.cases.size(); ++i) {
        if (full.cases[i].hidden) {
            ++hiddenCases;
            hiddenPoints += full.cases[i].weight;
        } else {
            numbers.push_back(static_cast<int>(i) + 1);
        }
    }
    // Nothing of a hidden case is run or shown on the learner's side.
    TTask task;
    if (hiddenCases == 0) {
        task = full;
    } else if (!ParseTask(VisibleTaskLines(taskLines, full), fileName, task, errors)) {
        task = TTask{};
        task.title = full.title;
    }
    const bool graded = full.Graded();
    TCheckLimits limits;
    TSubmissionResult result;
    for (const TTaskCase& c : task.cases) {
        const double deadline = emscripten_get_now() + limits.caseSeconds * 1000.0;
        TCaseResult r;
        r.run = RunCase(source, c, limits, [deadline] { return emscripten_get_now() < deadline; });
        r.verdict = JudgeCase(c, r.run, limits);
        result.cases.push_back(std::move(r));
    }
    std::string head = "Aufgabe: " + task.title + " – ";
    if (task.cases.empty()) {
        head += "nur versteckte Fälle";
    } else {
        if (graded)
            head += std::to_string(result.Points(task)) + " von " + std::to_string(task.TotalPoints()) + " Punkten, ";
        head += std::to_string(result.Passed()) + " von " + std::to_string(task.cases.size()) + " Fällen bestanden";
    }
    j.raw("{").key("head").str(head).key("graded").raw(graded ? "true" : "false").key("cases").raw("[");
    for (std::size_t i = 0; i < task.cases.size(); ++i) {
        const TTaskCase& c = task.cases[i];
        const TCaseResult& r = result.cases[i];
        const bool ok = r.verdict.passed;
        const std::string caption = "Fall " + std::to_string(numbers.at(i)) + " \"" + c.name + "\"";
        const std::string detail = CaseDetail(c, r, caption, graded);
        j.sep().raw("{").key("caption").str(caption).key("passed").raw(ok ? "true" : "false");
        j.key("result").str(ok ? "bestanden" : "nicht bestanden");
        j.key("points").str(graded ? std::to_string(ok ? c.weight : 0) + " von " + std::to_string(c.weight) : std::string());
        j.key("detail").str(detail).raw("}");
    }
    j.raw("]");
    if (hiddenCases > 0) {
        const std::string text = HiddenCasesDetail(hiddenCases, hiddenPoints, graded);
        j.key("hidden").raw("{").key("caption").str(CountOf(static_cast<std::size_t>(hiddenCases), "versteckter Fall", "versteckte Fälle"));
        j.key("result").str("prüft die Lehrkraft").key("points").str(graded ? CountOf(static_cast<std::size_t>(hiddenPoints), "Punkt", "Punkte") : "");
        j.key("detail").str(text).raw("}");
    }
    j.raw("}");
    return j.out;
}

// The kinds of statement programs are made of, in a loop. The browser compiles a function to its
// fast code only after the function has run a while, and then in the background, so a learner's
// first run would spend its first tenths of a second in the slow first code. The engine runs this
// loop once as the module starts; then, while the page waits for the learner, the page's whole path
// runs it again in short pieces (bb_warm_up), and the fast code is ready when somebody presses Start.
const char* const kWarmUp = R"(function mix(int a, float f): int
  result = (a * 31 + 7) % 65521;
  if ((f > 2.5) and (a % 2 == 0))
    result = result div 2 + 1;
  endif
endfunction
int i = 0;
int n = 1;
float x = 0.5;
bool odd = false;
string s = "";
while (i < 5000)
  n = mix(n, x);
  x = x * 0.5 + i / 4 - n % 3;
  if (x > 1000.0)
    x = x - 1000.0;
  endif
  odd = not odd;
  if (i % 1000 == 0)
    s = s + i + " " + x;
  endif
  i = i + 1;
endwhile
)";

void WarmUpEngine()
{
    TRunSession warm;
    warm.SetSource(SplitLines(kWarmUp));
    if (!warm.Start())
        return;
    while (warm.State() == TRunState::running)
        warm.RunSlice(4096);
}

// The second warm-up's session, its reports and how far it got.
struct TWarmUp {
    TRunSession* session = nullptr;
    TReports* reports = nullptr;
    int parses = 0;
    int runs = 0;
    long long turn = 0;
    bool done = false;
} warmUp;

// The warm-up's session stands in for the page's while it exists, however the piece ends.
class TWarmSwap {
public:
    explicit TWarmSwap(TWarmUp& w) : w_(w) { swap(); }
    ~TWarmSwap() { swap(); }
    TWarmSwap(const TWarmSwap&) = delete;
    TWarmSwap& operator=(const TWarmSwap&) = delete;

private:
    void swap()
    {
        std::swap(session, w_.session);
        std::swap(reports, w_.reports);
    }
    TWarmUp& w_;
};

}  // namespace

// The module's start.
int main()
{
    WarmUpEngine();
    return 0;
}

extern "C" {

EMSCRIPTEN_KEEPALIVE void bb_set_source(const char* text) { S().SetSource(SplitLines(text)); }

// Another text was opened: nothing of the run before it stays on the board.
EMSCRIPTEN_KEEPALIVE void bb_clear_world()
{
    if (!S().ProgramRunning())
        S().ClearWorld();
}
EMSCRIPTEN_KEEPALIVE int bb_parse() { return S().Parse() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int bb_start() { return S().Start() ? 1 : 0; }
// 0 idle, 1 running, 2 paused, 3 ended.
EMSCRIPTEN_KEEPALIVE int bb_state() { return static_cast<int>(S().State()); }
EMSCRIPTEN_KEEPALIVE void bb_pause() { S().Pause(); }
EMSCRIPTEN_KEEPALIVE void bb_step() { S().Step(); }
EMSCRIPTEN_KEEPALIVE void bb_step_over() { S().StepOver(); }
EMSCRIPTEN_KEEPALIVE void bb_step_out() { S().StepOut(); }
EMSCRIPTEN_KEEPALIVE int bb_step_back() { return S().StepBack() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int bb_goto(double step) { return S().GoToStep(static_cast<long long>(step)) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void bb_stop() { S().Stop(); }
EMSCRIPTEN_KEEPALIVE void bb_abort(const char* text) { S().Abort(text); }
EMSCRIPTEN_KEEPALIVE int bb_key(int key) { return static_cast<int>(S().PressKey(static_cast<TKey>(key))); }
EMSCRIPTEN_KEEPALIVE int bb_key_drops_future() { return S().KeyDropsFuture() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void bb_breakpoint(int line, int on) { S().SetBreakpoint(line, on != 0); }
EMSCRIPTEN_KEEPALIVE void bb_clear_breakpoints() { S().ClearBreakpoints(); }
EMSCRIPTEN_KEEPALIVE void bb_halt_on(int event, int on) { S().SetHaltOn(static_cast<TRunEvent>(event), on != 0); }
EMSCRIPTEN_KEEPALIVE void bb_set_engine(int tree) { S().SetEngine(tree ? TEngineKind::tree : TEngineKind::vm); }

// Names one a line.
EMSCRIPTEN_KEEPALIVE void bb_watch(const char* names)
{
    std::vector<std::string> list;
    std::string n;
    for (const char* p = names;; ++p) {
        if (*p == '\n' || *p == 0) {
            if (!n.empty())
                list.push_back(n);
            n.clear();
            if (*p == 0)
                break;
        } else {
            n += *p;
        }
    }
    S().SetWatched(std::move(list));
}

// Runs slices of `slice` steps until the run halts or `budgetMs` of the worker's time are used, so
// that the worker reads its messages (Pause, Stop, keys) between two calls. The steps run.
EMSCRIPTEN_KEEPALIVE double bb_run(double slice, double budgetMs)
{
    TRunSession& s = S();
    const double until = emscripten_get_now() + budgetMs;
    long long done = 0;
    while (s.State() == TRunState::running) {
        done += s.RunSlice(static_cast<long long>(slice));
        if (emscripten_get_now() >= until)
            break;
    }
    return static_cast<double>(done);
}

// The reports since the last call.
EMSCRIPTEN_KEEPALIVE const char* bb_events() { return Answer(reports ? (S(), reports->Take()) : "[]"); }

// What the page shows now: state, position, line, the board, the preview, the game values, the
// timeline's range; with `full` also the variables by call frame, the marks and, after a move on the
// history, the messages up to the step shown.
EMSCRIPTEN_KEEPALIVE const char* bb_view(int full)
{
    TRunSession& s = S();
    TJson j;
    j.raw("{").key("state").str(StateName(s.State())).key("position").num(s.Position());
    j.key("line").num(s.CurrentLine()).key("historyEnd").num(s.HistoryEnd());
    j.key("stepBack").num(s.StepBackTarget()).key("playing").raw(s.Playing() ? "true" : "false");
    j.key("dropsFuture").raw(s.KeyDropsFuture() ? "true" : "false");
    const TSandboxBrixel& g = s.Game();
    j.key("cols").num(g.Field.ColCount()).key("rows").num(g.Field.RowCount()).key("field");
    Cells(j, g.Field);
    j.key("preview");
    Cells(j, g.preview);
    // The falling stone and the program's virtual one, as the board cells they cover.
    for (const auto& [name, stone] : {std::pair{"stone", &g.Stone}, std::pair{"virtual", &g.vStone}}) {
        j.key(name).raw("[");
        for (int r = 0; r < g.Field.RowCount(); ++r)
            for (int c = 0; c < g.Field.ColCount(); ++c)
                if (stone->isStone(c, r))
                    j.sep().num(r * g.Field.ColCount() + c);
        j.raw("]");
    }
    j.key("stoneColor").num(ResolveColor(g.Stone.Color));
    const TGameValues v = s.GameValues();
    j.key("values").raw("[").num(v.zWidth).raw(",").num(v.zHeight).raw(",").num(v.zPosX).raw(",").num(v.zPosY);
    j.raw(",").num(static_cast<int>(v.kLast)).raw(",").num(v.zTicks).raw("]");
    j.key("level").num(v.level).key("points").num(v.points).key("lines").num(v.rows);
    if (s.State() == TRunState::ended) {
        j.key("end").raw("{").key("kind").str(EndName(s.End().kind)).key("returnValue").str(s.End().returnValue).raw("}");
    }
    if (full) {
        const bool running = s.ProgramRunning();
        const bool ended = s.State() == TRunState::ended;
        j.key("frames").raw("[");
        if (running || ended) {
            std::vector<TFrameView> frames;
            s.Frames(frames);
            if (!s.HasFrames() || frames.empty()) {
                frames.assign(1, TFrameView{});
                s.Variables(frames.front().vars);
            }
            for (const TFrameView& f : frames) {
                if (f.function && !IsUserFunction(f.function))
                    continue;
                j.sep().raw("{").key("function").str(f.function ? f.function->Name() : std::string());
                j.key("callLine").num(f.callLine).key("line").num(f.line).key("vars").raw("[");
                for (const TVarView& var : f.vars) {
                    j.sep().raw("[").str(var.name).raw(",").str(var.value.substr(0, kMaxShownValue)).raw("]");
                }
                j.raw("]}");
            }
        }
        j.raw("]");
        j.key("marks").raw("[");
        if (const TTimeline* t = s.History()) {
            for (const auto& [step, kind] : t->Marks())
                j.sep().raw("[").num(step).raw(",").num(static_cast<int>(kind)).raw("]");
        }
        j.raw("]");
        if (reports->moved) {
            reports->moved = false;
            const std::size_t upTo = s.MessagesUpTo(s.Position());
            const auto& all = s.Messages();
            const std::size_t from = upTo > kShownMessages ? upTo - kShownMessages : 0;
            j.key("messages").raw("[");
            for (std::size_t i = from; i < upTo && i < all.size(); ++i)
                j.sep().str(all[i].text.substr(0, kMaxShownValue));
            j.raw("]");
        }
    }
    j.raw("}");
    return Answer(std::move(j.out));
}

// The run as a recording that native `vexo run --replay` repeats (`toShown`: only up to the step
// shown, with the board printed at its end); the reason after a tab when there is none.
EMSCRIPTEN_KEEPALIVE const char* bb_recording(int toShown)
{
    TRunRecord record;
    if (!(toShown ? S().RecordingToShownStep(record) : S().RecordingFromHistory(record)))
        return Answer("\tes gibt keinen Lauf, der sich aufzeichnen ließe.");
    record.board = toShown != 0;
    if (ProveRecording(record) != TRecordProof::proved)
        return Answer("\tder Lauf ließ sich aus ihr nicht genau wiederholen.");
    return Answer(FormatRecord(record));
}

// A recording's text played in the session: its program loaded, halted before the first statement.
// The program text, the steps and the keys, or the German reason it cannot be played.
EMSCRIPTEN_KEEPALIVE const char* bb_play_recording(const char* text)
{
    TRunRecord record;
    std::string error;
    bool badVersion = false;
    TJson j;
    if (ParseRecord(text, record, error, badVersion) && S().PlayRecording(record, error)) {
        std::string source;
        for (const std::string& line : record.source)
            source += line + "\n";
        j.raw("{").key("source").str(source).key("steps").num(record.steps);
        j.key("keys").num(static_cast<long long>(record.inputs.keys.size())).raw("}");
        return Answer(std::move(j.out));
    }
    j.raw("{").key("error").str(error).raw("}");
    return Answer(std::move(j.out));
}

// The start code a task names ("Vorlage"), as written; empty when it names none or has errors.
EMSCRIPTEN_KEEPALIVE const char* bb_task_template(const char* task, const char* fileName)
{
    TTask t;
    std::vector<TTaskError> errors;
    return Answer(ParseTask(SplitLines(task), fileName, t, errors) ? t.templateName : std::string());
}

// The task file's text checked against the session's text (the worker sends the editor's first).
EMSCRIPTEN_KEEPALIVE const char* bb_check_task(const char* task, const char* fileName)
{
    return Answer(CheckTask(SplitLines(task), fileName, S().Source()));
}

// One piece of the second warm-up, about `budgetMs` long: parses, then runs with the history, the
// slices, the reports and the views the page asks for, in a session of its own that the page's
// session is swapped for meanwhile. 1 once it is done (then its session is gone).
EMSCRIPTEN_KEEPALIVE int bb_warm_up(double budgetMs)
{
    TWarmUp& w = warmUp;
    if (w.done)
        return 1;
    const bool fresh = !w.session;
    {
        const TWarmSwap in(w);
        // The first piece makes its session as the page's is made.
        TRunSession& s = S();
        // Snapshots far more often than a page's run takes them, so that their code runs often
        // enough too; likewise short slices for the slice's own code.
        if (fresh)
            s.SetHistory(true, std::size_t{4} << 20, 256);
        const double until = emscripten_get_now() + budgetMs;
        while (!w.done && emscripten_get_now() < until) {
            if (w.parses < 20) {
                s.SetSource(SplitLines(kWarmUp));
                s.Parse();
                ++w.parses;
            } else if (s.State() == TRunState::running) {
                bb_run(64, 0);
                if (++w.turn % 4 == 0) {
                    bb_events();
                    bb_view(w.turn % 32 == 0 ? 1 : 0);
                }
            } else if (w.runs < 4) {
                s.Start();
                ++w.runs;
            } else {
                w.done = true;
            }
        }
    }
    if (w.done) {
        delete w.session;
        delete w.reports;
        w.session = nullptr;
        w.reports = nullptr;
    }
    return w.done ? 1 : 0;
}

}  // extern "C"

// The page: it shows what the worker's run session reports and sends it the learner's commands.
import { examples, helpHtml } from 'virtual:content';
import { VexoEditor } from './editor';
import { drawBoard, drawPreview, drawTimeline, timelineStepAt } from './draw';
import type { Command, Frame, MessageLine, Reply, SessionEvent, TaskResult, TaskRow, View } from './protocol';
import { Recovery } from './recovery';

declare global {
  interface Window {
    // For the page's tests and its benchmark: what the worker last reported, and the editor's text.
    bb?: {
      view: () => View | null;
      ready: () => boolean;
      text: () => string;
      setText: (t: string) => void;
      // The run up to the step shown as a recording that prints the board at its end.
      recordingToHere: () => Promise<string | null>;
      // The report of the last run's end (its step).
      lastEnd: () => SessionEvent | null;
      // Milliseconds from the last Start to that run's end, as the page saw them.
      lastRunMs: () => number;
      clearLastEnd: () => void;
      // Whether the engine's second warm-up is done.
      warmedUp: () => boolean;
    };
  }
}

const $ = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;

// ---- the worker ------------------------------------------------------------------------------
// Started in the page's head (start.ts), before this script was even fetched.
const worker = window.BB_WORKER!.worker;
let ready = false;
const send = (c: Command) => worker.postMessage(c);

// ---- state -------------------------------------------------------------------------------------
let view: View | null = null;
let fileName = 'brixel.bxc';
let sourceSent = false; // the session has the editor's text
let errorLine = -1;
let modified = false; // the text changed since it was loaded
let loading = false;
let eventCaption = '';
let gotoPending: number | null = null; // the timeline's newest wish while the worker works
let gotoBusy = false;
let lastEnd: SessionEvent | null = null;
let runStartedAt = 0;
let lastRunMs = 0;
let warmedUp = false;
// Recordings asked for by the page's tests rather than by the learner.
const recordingWanted: ((text: string | null) => void)[] = [];

// The editor opens with the text the page starts with: laid out once, not once empty and again.
const params = new URLSearchParams(location.search);
const wanted = params.get('datei');
const startName = wanted && examples[wanted] !== undefined ? wanted : 'brixel.bxc';
const startText = examples[startName] ?? '';
const editor = new VexoEditor($('editor'), {
  changed() {
    sourceSent = false;
    errorLine = -1;
    if (!loading) {
      modified = true;
      recovery.changed(fileName, editor.text());
    }
    // A changed text ends a finished run and its history, as in the window; a run under way goes on
    // with the text it started with.
    if (!view || view.state === 'idle' || view.state === 'ended') sendSource();
  },
  breakpointsChanged(lines) {
    send({ cmd: 'breakpoints', lines });
    recovery.setBreakpoints(lines);
  },
}, startText);

function sendSource(): void {
  if (sourceSent) return;
  send({ cmd: 'source', text: editor.text() });
  send({ cmd: 'breakpoints', lines: editor.breakpoints() });
  sourceSent = true;
}

const recovery = new Recovery(ask);

// ---- commands ----------------------------------------------------------------------------------
function underWay(): boolean {
  return !!view && (view.state === 'running' || view.state === 'paused');
}

function command(c: 'start' | 'pause' | 'step' | 'stepOver' | 'stepOut' | 'stepBack' | 'stop' | 'parse'): void {
  if (c === 'start' || c === 'parse' || ((c === 'step' || c === 'stepOver' || c === 'stepOut') && !underWay())) {
    if (!underWay()) sendSource();
    recovery.flush(fileName, editor.text(), modified);
  }
  if (c === 'start' && !underWay()) {
    // A new run starts with an empty log in front, as in the window.
    clearMessages();
    setStatusEvent('');
    errorLine = -1;
    selectTab('tabMsg');
    runStartedAt = performance.now();
  }
  send({ cmd: c });
}

const buttons: [string, Parameters<typeof command>[0]][] = [
  ['bStart', 'start'], ['bPause', 'pause'], ['bStep', 'step'], ['bStepOver', 'stepOver'],
  ['bStepOut', 'stepOut'], ['bStepBack', 'stepBack'], ['bStop', 'stop'], ['bParse', 'parse'],
];
for (const [id, c] of buttons) $(id).addEventListener('click', () => command(c));

const speed = $<HTMLInputElement>('speed');
// Far left waits a second before each statement, each step to the right ten milliseconds less, far
// right runs as fast as it can.
function sendSpeed(): void {
  send({ cmd: 'speed', delay: (100 - Number(speed.value)) * 10 });
  localStorage.setItem('brixelbuilder.speed', speed.value);
}
speed.value = localStorage.getItem('brixelbuilder.speed') ?? '100';
speed.addEventListener('input', sendSpeed);
sendSpeed();

const arrowKeys: Record<string, number> = { ArrowLeft: 1, ArrowRight: 2, ArrowDown: 3, ArrowUp: 4 };

window.addEventListener(
  'keydown',
  (e) => {
    if (($('question') as HTMLDialogElement).open) return;
    const k = e.key;
    let handled = true;
    if (k === 'F5') command('start');
    else if (k === 'F6') command('pause');
    else if (k === 'F7' && e.ctrlKey && e.shiftKey) command('stepBack');
    else if (k === 'F7' && e.ctrlKey) command('stepOut');
    else if (k === 'F7' && e.shiftKey) command('stepOver');
    else if (k === 'F7') command('step');
    else if (k === 'F8') command('stop');
    else if (k === 'F9') command('parse');
    else if (k === 'F1') showHelp();
    else if (e.altKey && (k === 'z' || k === 'Z')) $('timeline').focus();
    // The arrow keys steer the game while it runs, and only then.
    else if (k in arrowKeys && view?.state === 'running' && !e.altKey && !e.ctrlKey) void gameKey(arrowKeys[k]);
    else handled = false;
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  },
  true,
);

// ---- the game's keys -----------------------------------------------------------------------------
const kBranchQuestion = 'Ab hier neu spielen? Der spätere Verlauf geht verloren.';
const keyButtons: [string, number][] = [['bLeft', 1], ['bRight', 2], ['bDown', 3], ['bRotate', 4]];
async function gameKey(key: number): Promise<void> {
  if (!underWay()) return;
  if (view!.playing) {
    setStatus('Beim Abspielen einer Aufzeichnung gelten ihre Tasten.');
    return;
  }
  // A key at an earlier step of the history starts a new one from there; paused, only the buttons
  // hand one over, and the later history is not thrown away unasked.
  if (view!.state === 'paused' && view!.dropsFuture && !(await ask(kBranchQuestion))) return;
  send({ cmd: 'key', key });
}
for (const [id, key] of keyButtons) $(id).addEventListener('click', () => void gameKey(key));

// ---- what the worker reports -------------------------------------------------------------------
function onReply(e: MessageEvent<Reply>): void {
  const r = e.data;
  if (r.kind === 'ready') {
    ready = true;
    setStatus('Bereit');
  } else if (r.kind === 'warmedUp') {
    warmedUp = true;
  } else if (r.kind === 'update') {
    for (const ev of r.events) report(ev);
    view = r.view;
    show(r.view);
    if (gotoBusy) {
      gotoBusy = false;
      if (gotoPending !== null) goTo(gotoPending);
    }
  } else if (r.kind === 'recording') {
    const wanted = recordingWanted.shift();
    if (wanted) wanted(r.text ?? null);
    else if (r.text !== undefined) download(recordingName(), r.text);
    else setStatus(`Die Aufzeichnung lässt sich nicht speichern: ${r.error}`);
  } else if (r.kind === 'task') {
    showTask(r.result);
  } else if (r.kind === 'taskTemplate') {
    void offerTemplate(r.name);
  } else if (r.kind === 'played') {
    played(r);
  }
}
// A script that fails to load gives a bare event without a message.
const onWorkerError = (e: Event) =>
  setStatus(e instanceof ErrorEvent && e.message ? `Der Lauf im Hintergrund ist abgebrochen: ${e.message}` : 'Der Lauf im Hintergrund ließ sich nicht starten.');
worker.onmessage = onReply;
worker.onerror = onWorkerError;
// What the worker said before this script listened, in its order.
for (const e of window.BB_WORKER!.early.splice(0)) {
  if (e.type === 'error') onWorkerError(e);
  else onReply(e as MessageEvent<Reply>);
}

function report(ev: SessionEvent): void {
  switch (ev.kind) {
    case 'parsed':
      showParsed(ev.ok, ev.errors, ev.warnings);
      break;
    case 'message':
      addMessage(ev.text);
      break;
    case 'runError':
    case 'fault':
      errorLine = ev.line;
      addError(`Fehler in Zeile ${ev.line + 1}: ${ev.text}`, ev.line + 1);
      selectTab('tabErr');
      break;
    case 'paused':
      if (ev.reason === 'event') {
        setStatusEvent(`Angehalten: ${ev.caption}`);
        selectTab('tabHalt');
      } else if (ev.reason === 'recordingEnd' || ev.reason === 'recordingMismatch') setStatus(ev.caption);
      break;
    case 'ended':
      lastEnd = ev;
      lastRunMs = performance.now() - runStartedAt;
      setStatus(ev.end === 'stopped' ? 'Programm gestoppt.' : 'Programm beendet.');
      break;
  }
}

// A view arrives at the display's rate while a program runs: what did not change is left alone, so
// that the page's own drawing takes as little as possible from the worker's core.
let boardShown = '';
function show(v: View): void {
  const running = v.state === 'running';
  const showVirtual = $<HTMLInputElement>('virtual').checked;
  const board = `${v.cols}x${v.rows}|${v.field.join()}|${v.stone.join()}|${v.stoneColor}|${showVirtual ? v.virtual.join() : '-'}|${v.preview.join()}`;
  if (board !== boardShown) {
    boardShown = board;
    drawBoard($<HTMLCanvasElement>('board'), v, showVirtual);
    drawPreview($<HTMLCanvasElement>('preview'), v);
  }
  showText($('level'), String(v.level));
  showText($('points'), String(v.points));
  showText($('lines'), String(v.lines));
  v.values.forEach((n, i) => showText(valueCells[i], String(n)));
  // At top speed the arrow would only flicker: it shows where the program stands once it halts.
  const fast = running && Number(speed.value) === 100;
  editor.setMarks(v.state === 'paused' || (running && !fast) ? v.line : -1, errorLine);
  if (v.frames) showFrames(v.frames, v);
  if (v.messages) {
    clearMessages();
    for (const m of v.messages) addMessage(m);
  }
  timelineView = v;
  if (v.marks) marks = v.marks;
  // At top speed the timeline and its step count follow ten times a second: painted at the
  // display's rate they cost the worker a fifth of its speed on a two-core machine.
  if (!fast || performance.now() - timelinePainted >= kTimelineMs) paintTimeline();
  if (v.state === 'running') setStatus('Programm läuft …');
  else if (v.state === 'paused') setStatus(`Angehalten bei Schritt ${germanNumber(v.position)}`);
  for (const [id] of keyButtons) enable($<HTMLButtonElement>(id), running || v.state === 'paused');
  for (const [id, c] of buttons) {
    enable(
      $<HTMLButtonElement>(id),
      !((c === 'pause' && !running) || (c === 'stop' && !(running || v.state === 'paused')) || (c === 'stepBack' && v.stepBack < 0)),
    );
  }
}
function showText(e: HTMLElement, text: string): void {
  if (e.textContent !== text) e.textContent = text;
}
function showAttribute(e: HTMLElement, name: string, value: string): void {
  if (e.getAttribute(name) !== value) e.setAttribute(name, value);
}
function enable(b: HTMLButtonElement, on: boolean): void {
  if (b.disabled === on) b.disabled = !on;
}

$('virtual').addEventListener('change', () => view && show(view));

// ---- the game values and the variables --------------------------------------------------------
const valueNames = ['zWidth  =', 'zHeight =', 'zPosX   =', 'zPosY   =', 'kLast   =', 'zTicks  ='];
const valueDesc = ['Breite des Feldes', 'Höhe des Feldes', 'X -virtueller Stein', 'Y -virtueller Stein', 'letzter Tastendruck', 'Anzahl Millisekunden'];
const valueCells: HTMLElement[] = [];
for (let i = 0; i < 6; i++) {
  const tr = document.createElement('tr');
  const n = document.createElement('td');
  n.textContent = valueNames[i];
  const v = document.createElement('td');
  v.textContent = '0';
  const d = document.createElement('td');
  d.className = 'desc';
  d.textContent = valueDesc[i];
  tr.append(n, v, d);
  $('values').querySelector('tbody')!.append(tr);
  valueCells.push(v);
}

let lastVars = new Map<string, string>();
function showFrames(frames: Frame[], v: View): void {
  const box = $('vars');
  const rows: HTMLElement[] = [];
  const seen = new Map<string, string>();
  const lines = editor.view.state.doc;
  frames.forEach((f, k) => {
    const head = document.createElement('div');
    head.className = 'head';
    head.setAttribute('role', 'listitem');
    const key = `${frames.length - 1 - k}|${f.function}`;
    if (f.function) {
      const call = callText(f.callLine, f.function, lines.lines > f.callLine && f.callLine >= 0 ? lines.line(f.callLine + 1).text : '');
      head.innerHTML = '';
      head.append(span(call), span(`Zeile ${f.callLine + 1}`));
    } else {
      head.append(span('Programm'));
    }
    rows.push(head);
    for (const [name, value] of f.vars) {
      const r = document.createElement('div');
      r.className = 'var';
      r.setAttribute('role', 'listitem');
      r.textContent = `${name} = ${value}`;
      const id = `${key}/${name}`;
      seen.set(id, value);
      if (lastVars.has(id) && lastVars.get(id) !== value) r.classList.add('changed');
      rows.push(r);
    }
  });
  if (v.state === 'ended' && v.end) {
    const r = document.createElement('div');
    r.className = 'var';
    r.setAttribute('role', 'listitem');
    r.textContent = `Return = ${v.end.returnValue}`;
    rows.push(r);
  }
  lastVars = seen;
  box.replaceChildren(...rows);
}

function span(text: string): HTMLElement {
  const s = document.createElement('span');
  s.textContent = text;
  return s;
}

// The call as it stands in its line ("zeige(3, x)"), else the function's name with brackets.
function callText(_line: number, fn: string, text: string): string {
  const re = new RegExp(`(?<![\\w])${fn.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\s*\\(`, 'g');
  for (let m = re.exec(text); m; m = re.exec(text)) {
    let depth = 0;
    let inText = false;
    for (let j = m.index + m[0].length - 1; j < text.length; j++) {
      const c = text[j];
      if (c === '"') inText = !inText;
      else if (!inText && c === '(') depth++;
      else if (!inText && c === ')' && --depth === 0) return text.slice(m.index, j + 1);
    }
  }
  return `${fn}()`;
}

// ---- Meldungen and Fehler ---------------------------------------------------------------------
const kShownMessages = 2000;
function clearMessages(): void {
  $('messages').replaceChildren();
}
function addMessage(text: string): void {
  const ul = $('messages');
  const li = document.createElement('li');
  li.textContent = text;
  ul.append(li);
  while (ul.childElementCount > kShownMessages) ul.firstElementChild!.remove();
  ul.parentElement!.scrollTop = ul.parentElement!.scrollHeight;
}

function clearErrors(): void {
  $('errors').replaceChildren();
}
function addError(text: string, line1: number, hint = false): HTMLElement {
  const li = document.createElement('li');
  li.textContent = text;
  li.setAttribute('role', 'option');
  li.setAttribute('aria-selected', 'false');
  li.dataset.line = String(line1);
  if (hint) li.className = 'hint';
  $('errors').append(li);
  return li;
}

function showParsed(ok: boolean, errors: MessageLine[], warnings: MessageLine[]): void {
  clearErrors();
  editor.showMessages(errors, warnings);
  const shown = (list: MessageLine[]) => list.filter((m) => m.classic || m.hint);
  for (const m of [...errors, ...shown(warnings)]) {
    addError(m.text, m.line);
    if (m.hint) addError(m.hint, m.line, true);
  }
  if (ok && errors.length === 0) {
    const w = warnings.length;
    const text = w === 0 ? 'Keine Fehler gefunden.' : w === 1 ? '1 Warnung.' : `${w} Warnungen.`;
    if (w === 0) addError(text, 0);
    setStatus(text);
  } else {
    setStatus(`${errors.length} Fehler gefunden.`);
    selectTab('tabErr');
  }
}

// A click or Enter on a line of "Fehler" jumps to its line.
const errorList = $('errors');
let errorIndex = -1;
function selectError(i: number): void {
  const items = [...errorList.children] as HTMLElement[];
  if (!items.length) return;
  errorIndex = Math.max(0, Math.min(items.length - 1, i));
  items.forEach((li, k) => li.setAttribute('aria-selected', String(k === errorIndex)));
  items[errorIndex].scrollIntoView({ block: 'nearest' });
}
function jumpToError(): void {
  const li = errorList.children[errorIndex] as HTMLElement | undefined;
  const line = Number(li?.dataset.line ?? 0);
  if (line > 0) editor.goToLine(line);
}
errorList.addEventListener('click', (e) => {
  const li = (e.target as HTMLElement).closest('li');
  if (!li) return;
  selectError([...errorList.children].indexOf(li));
  jumpToError();
});
errorList.addEventListener('keydown', (e) => {
  if (e.key === 'ArrowDown') selectError(errorIndex + 1);
  else if (e.key === 'ArrowUp') selectError(errorIndex - 1);
  else if (e.key === 'Enter') jumpToError();
  else return;
  e.preventDefault();
});
errorList.addEventListener('focus', () => {
  if (errorIndex < 0) selectError(0);
});

// ---- tabs ---------------------------------------------------------------------------------------
const tabs = ['tabMsg', 'tabErr', 'tabHalt', 'tabTask'];
function selectTab(id: string): void {
  for (const t of tabs) {
    const on = t === id;
    const b = $(t);
    b.setAttribute('aria-selected', String(on));
    b.tabIndex = on ? 0 : -1;
    $(b.getAttribute('aria-controls')!).hidden = !on;
  }
}
for (const t of tabs) {
  $(t).addEventListener('click', () => selectTab(t));
  $(t).addEventListener('keydown', (e) => {
    const i = tabs.indexOf(t);
    const next = e.key === 'ArrowRight' ? tabs[(i + 1) % tabs.length] : e.key === 'ArrowLeft' ? tabs[(i + tabs.length - 1) % tabs.length] : null;
    if (!next) return;
    selectTab(next);
    $(next).focus();
    e.preventDefault();
  });
}

// ---- Anhalten bei ------------------------------------------------------------------------------
const haltCaptions = ['Reihe gelöscht', 'Punkte geändert', 'Reihen geändert', 'Level geändert', 'Stein gelandet', 'Neuer Stein', 'Taste übergeben'];
haltCaptions.forEach((caption, i) => {
  const label = document.createElement('label');
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.setAttribute('aria-label', caption);
  box.id = `halt${i}`;
  box.addEventListener('change', () => {
    send({ cmd: 'haltOn', event: i, on: box.checked });
    storeHalts();
  });
  label.append(box, ` ${caption}`);
  $('haltEvents').append(label);
});
const watched: string[] = [];
function showWatched(): void {
  const ul = $('watchList');
  ul.replaceChildren(
    ...watched.map((n) => {
      const li = document.createElement('li');
      const b = document.createElement('button');
      b.textContent = 'Entfernen';
      b.setAttribute('aria-label', `Wert von ${n} ändert sich entfernen`);
      b.addEventListener('click', () => {
        watched.splice(watched.indexOf(n), 1);
        showWatched();
      });
      li.append(`Wert von ${n} ändert sich `, b);
      return li;
    }),
  );
  send({ cmd: 'watch', names: watched });
  storeHalts();
}
$('bWatch').addEventListener('click', () => {
  const name = $<HTMLInputElement>('watchName').value.trim();
  if (name && !watched.includes(name)) watched.push(name);
  $<HTMLInputElement>('watchName').value = '';
  showWatched();
});

// What "Anhalten bei" holds survives a reload: a page is reloaded far more often than a window closed.
const kHaltKey = 'brixelbuilder.anhalten';
function storeHalts(): void {
  const events = haltCaptions.map((_, i) => i).filter((i) => $<HTMLInputElement>(`halt${i}`).checked);
  try {
    localStorage.setItem(kHaltKey, JSON.stringify({ events, watch: watched }));
  } catch {
    // A full or forbidden storage: the settings hold for this visit.
  }
}
function restoreHalts(): void {
  let stored: { events?: unknown; watch?: unknown } = {};
  try {
    stored = JSON.parse(localStorage.getItem(kHaltKey) ?? '{}') ?? {};
  } catch {
    return;
  }
  if (Array.isArray(stored.events))
    for (const i of stored.events)
      if (Number.isInteger(i) && i >= 0 && i < haltCaptions.length) {
        $<HTMLInputElement>(`halt${i}`).checked = true;
        send({ cmd: 'haltOn', event: i, on: true });
      }
  if (Array.isArray(stored.watch)) {
    for (const n of stored.watch) if (typeof n === 'string' && n && !watched.includes(n)) watched.push(n);
    showWatched();
  }
}
restoreHalts();

// ---- the timeline ------------------------------------------------------------------------------
let timelineView: View | null = null;
let marks: [number, number][] = [];
const timeline = $<HTMLCanvasElement>('timeline');
const kTimelineMs = 100;
let timelinePainted = 0;
function paintTimeline(): void {
  timelinePainted = performance.now();
  const v = timelineView;
  const last = v && v.historyEnd >= 0 ? v.historyEnd : 0;
  const pos = v ? Math.min(v.position, last) : 0;
  drawTimeline(timeline, pos, last, marks);
  showAttribute(timeline, 'aria-valuemax', String(last));
  showAttribute(timeline, 'aria-valuenow', String(pos));
  showAttribute(timeline, 'aria-valuetext', `Schritt ${germanNumber(pos)} von ${germanNumber(last)}`);
  showText($('stepLabel'), v && v.historyEnd >= 0 ? `Schritt ${germanNumber(pos)} / ${germanNumber(last)}` : '');
}
function browsable(): boolean {
  return !!view && view.historyEnd >= 0 && (view.state === 'paused' || view.state === 'ended');
}
function goTo(step: number): void {
  if (!browsable()) return;
  const last = view!.historyEnd;
  step = Math.max(0, Math.min(last, Math.round(step)));
  // Dragging asks faster than the worker answers: only the newest wish waits.
  if (gotoBusy) {
    gotoPending = step;
    return;
  }
  gotoPending = null;
  gotoBusy = true;
  send({ cmd: 'goto', step });
}
let dragging = false;
function stepAtPointer(e: PointerEvent): number {
  const last = view?.historyEnd ?? 0;
  return timelineStepAt(timeline, e.offsetX, last, marks);
}
timeline.addEventListener('pointerdown', (e) => {
  if (!browsable()) return;
  dragging = true;
  timeline.setPointerCapture(e.pointerId);
  goTo(stepAtPointer(e));
});
timeline.addEventListener('pointermove', (e) => {
  if (dragging) goTo(stepAtPointer(e));
});
timeline.addEventListener('pointerup', () => (dragging = false));
timeline.addEventListener('keydown', (e) => {
  if (!browsable()) return;
  const pos = view!.position;
  let to: number | null = null;
  if (e.key === 'ArrowLeft' && e.ctrlKey) to = [...marks].reverse().find(([s]) => s < pos)?.[0] ?? 0;
  else if (e.key === 'ArrowRight' && e.ctrlKey) to = marks.find(([s]) => s > pos)?.[0] ?? view!.historyEnd;
  else if (e.key === 'ArrowLeft') to = pos - 1;
  else if (e.key === 'ArrowRight') to = pos + 1;
  else if (e.key === 'Home') to = 0;
  else if (e.key === 'End') to = view!.historyEnd;
  if (to === null) return;
  e.preventDefault();
  goTo(to);
});
new ResizeObserver(() => paintTimeline()).observe(timeline);

// ---- status bar ----------------------------------------------------------------------------------
function setStatus(text: string): void {
  showText($('statusText'), text);
}
function setStatusEvent(text: string): void {
  eventCaption = text;
  $('statusEvent').textContent = eventCaption;
}
function germanNumber(n: number): string {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}

// ---- files -------------------------------------------------------------------------------------
function download(name: string, text: string): void {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}
function recordingName(): string {
  return fileName.replace(/\.[^.]*$/, '') + '.rec';
}

// A text in the editor as a file of its own: its name in the title, the panels of the last run
// cleared, nothing to save yet.
function showFile(name: string, text: string, alreadyShown = false): void {
  fileName = name;
  document.title = `BrixelBuilder – ${name}`;
  loading = true;
  if (!alreadyShown) editor.setText(text);
  loading = false;
  lastVars = new Map();
  clearMessages();
  clearErrors();
  setStatusEvent('');
  errorLine = -1;
  modified = false;
  recovery.flush(fileName, text, false);
}

function load(name: string, text: string, alreadyShown = false): void {
  if (underWay()) send({ cmd: 'stop' });
  text = text.replace(/^\uFEFF/, '');
  showFile(name, text, alreadyShown);
  sendSource();
  send({ cmd: 'clear' });
  $('vars').replaceChildren();
}

const exampleSelect = $<HTMLSelectElement>('examples');
for (const name of Object.keys(examples)) {
  const o = document.createElement('option');
  o.value = name;
  o.textContent = name;
  exampleSelect.append(o);
}
exampleSelect.addEventListener('change', () => {
  const name = exampleSelect.value;
  if (name) load(name, examples[name]);
  exampleSelect.value = '';
  editor.view.focus();
});
$('bOpen').addEventListener('click', () => $('fileInput').click());
$<HTMLInputElement>('fileInput').addEventListener('change', async (e) => {
  const f = (e.target as HTMLInputElement).files?.[0];
  if (!f) return;
  load(f.name, await f.text());
  (e.target as HTMLInputElement).value = '';
});
$('bSave').addEventListener('click', () => download(fileName, editor.text()));
$('bRecord').addEventListener('click', () => send({ cmd: 'recording' }));

// "Aufzeichnung abspielen …": the recording's program comes into the editor, halted before its
// first statement; Start plays it, F7 steps through it.
const kMaxRecordBytes = 512 * 1024 * 1024;
let recordName = '';
$('bPlay').addEventListener('click', () => $('recInput').click());
$<HTMLInputElement>('recInput').addEventListener('change', async (e) => {
  const input = e.target as HTMLInputElement;
  const f = input.files?.[0];
  input.value = '';
  if (!f) return;
  recordName = f.name;
  if (f.size > kMaxRecordBytes) {
    setStatus(`Die Aufzeichnung ${f.name} lässt sich nicht abspielen: sie ist zu groß.`);
    return;
  }
  if (modified && !(await ask(`Die Aufzeichnung „${f.name}“ bringt ihr eigenes Programm mit; deine Änderungen im Editor gehen verloren. Abspielen?`)))
    return;
  if (underWay()) send({ cmd: 'stop' });
  send({ cmd: 'play', text: await f.text() });
});
function played(r: Extract<Reply, { kind: 'played' }>): void {
  if (r.error !== undefined) {
    // The session may hold the recording's program now: the editor's text goes back to it.
    sourceSent = false;
    if (!underWay()) sendSource();
    setStatus(`Die Aufzeichnung ${recordName} lässt sich nicht abspielen: ${r.error}`);
    return;
  }
  // The session already holds the recording's program: the editor shows it without sending it back.
  showFile(recordName.replace(/\.[^.]*$/, '') + '.bxc', r.source ?? '');
  sourceSent = true;
  send({ cmd: 'breakpoints', lines: editor.breakpoints() });
  if (view) show(view);
  setStatus(
    `Aufzeichnung ${recordName}: ${germanNumber(r.steps ?? 0)} Schritte, ${germanNumber(r.keys ?? 0)} Tasten. ` +
      'Start spielt sie ab, F7 geht Schritt für Schritt.',
  );
}

// ---- help ----------------------------------------------------------------------------------------
const help = $<HTMLDialogElement>('help');
function showHelp(): void {
  if (help.open) return;
  // The language page is laid out only when it is first asked for: the page is usable sooner.
  if (!$('helpText').childElementCount) $('helpText').innerHTML = helpHtml;
  help.showModal();
  // The word at the caret opens the help where the language page explains it.
  const word = editor.wordAtCaret().toLowerCase();
  const code = word ? [...$('helpText').querySelectorAll('code')].find((c) => c.textContent?.toLowerCase() === word) : undefined;
  if (code) code.scrollIntoView({ block: 'center' });
  $('helpText').focus();
}
$('helpClose').addEventListener('click', () => help.close());
help.addEventListener('close', () => editor.view.focus());

// ---- questions ----------------------------------------------------------------------------------
function ask(text: string): Promise<boolean> {
  const d = $<HTMLDialogElement>('question');
  $('questionText').textContent = text;
  return new Promise((resolve) => {
    const done = (yes: boolean) => {
      d.close();
      resolve(yes);
    };
    $('qYes').onclick = () => done(true);
    $('qNo').onclick = () => done(false);
    d.oncancel = () => resolve(false);
    d.showModal();
    $('qYes').focus();
  });
}

// ---- tasks ---------------------------------------------------------------------------------------
let task: { name: string; text: string; url?: string } | null = null;
let template: { name: string; text: string } | null = null;
function openTask(name: string, text: string, url?: string): void {
  task = { name, text: text.replace(/^\uFEFF/, ''), url };
  template = null;
  $('bTemplate').hidden = true;
  $('templateNote').textContent = '';
  send({ cmd: 'taskTemplate', task: task.text, name });
  $('taskSummary').textContent = '';
  $('taskDetail').textContent = '';
  $('taskCases').querySelector('tbody')!.replaceChildren();
  $('taskHead').textContent = name;
  $<HTMLButtonElement>('bCheck').disabled = false;
  selectTab('tabTask');
}
// The start code a task names ("Vorlage"): fetched from beside a task the page was opened with, and
// offered with a button; a task from the computer can only name it.
async function offerTemplate(name: string): Promise<void> {
  if (!name || !task) return;
  const base = name.split(/[\\/]/).pop()!;
  if (task.url) {
    try {
      const res = await fetch(new URL(name, task.url));
      if (!res.ok) throw new Error(String(res.status));
      template = { name: base, text: await res.text() };
      const b = $('bTemplate');
      b.setAttribute('aria-label', `Vorlage „${base}“ laden`);
      b.title = `Lädt den Anfang „${base}“, den die Aufgabe mitbringt`;
      b.hidden = false;
      return;
    } catch {
      // Not beside the task: said below.
    }
  }
  $('templateNote').textContent = `Vorlage: „${base}“ (öffnen mit „Öffnen …“)`;
}
$('bTemplate').addEventListener('click', async () => {
  if (!template) return;
  if (modified && !(await ask(`Die Vorlage „${template.name}“ ersetzt den Text im Editor; deine Änderungen gehen verloren. Vorlage laden?`)))
    return;
  load(template.name, template.text);
  editor.view.focus();
});
$('bTask').addEventListener('click', () => $('taskInput').click());
$<HTMLInputElement>('taskInput').addEventListener('change', async (e) => {
  const f = (e.target as HTMLInputElement).files?.[0];
  if (f) openTask(f.name, await f.text());
  (e.target as HTMLInputElement).value = '';
});
$('bCheck').addEventListener('click', () => {
  if (!task) return;
  if (underWay()) send({ cmd: 'stop' });
  $('taskSummary').textContent = 'Wird geprüft …';
  send({ cmd: 'source', text: editor.text() });
  sourceSent = true;
  send({ cmd: 'task', task: task.text, name: task.name });
});
function showTask(r: TaskResult): void {
  const body = $('taskCases').querySelector('tbody')!;
  body.replaceChildren();
  $('taskDetail').textContent = '';
  if (r.error) {
    $('taskSummary').textContent = r.error;
    return;
  }
  $('taskSummary').textContent = r.head ?? '';
  const rows = [...(r.cases ?? []), ...(r.hidden ? [r.hidden] : [])];
  const pick = (row: TaskRow) => ($('taskDetail').textContent = row.detail);
  for (const row of rows) {
    const tr = document.createElement('tr');
    tr.tabIndex = 0;
    const cells = [row.caption, row.result, ...(r.graded ? [row.points] : [])].map((t) => {
      const td = document.createElement('td');
      td.textContent = t;
      return td;
    });
    if (row.passed !== undefined) cells[1].className = row.passed ? 'ok' : 'bad';
    tr.append(...cells);
    tr.addEventListener('focus', () => pick(row));
    tr.addEventListener('click', () => pick(row));
    body.append(tr);
  }
  // The first failed case is the one to look at.
  const first = rows.find((row) => row.passed === false) ?? rows[0];
  if (first) pick(first);
  ($('taskCases').querySelector('thead th:nth-child(3)') as HTMLElement).hidden = !r.graded;
}

// ---- start ---------------------------------------------------------------------------------------
async function boot(): Promise<void> {
  const stored = recovery.stored();
  const restored = await recovery.offer(startText);
  if (restored) {
    load(restored.name, restored.text);
    modified = true;
    recovery.flush(fileName, restored.text, true);
  } else load(startName, startText, true);
  // The breakpoints come back with the text they were set in.
  if (stored?.breakpoints && stored.text === editor.text()) editor.setBreakpoints(stored.breakpoints);
  editor.view.focus();
  const taskName = params.get('aufgabe');
  if (taskName) {
    try {
      const res = await fetch(taskName);
      if (!res.ok) throw new Error(String(res.status));
      openTask(taskName, await res.text(), res.url);
    } catch {
      setStatus(`Die Aufgabe „${taskName}“ lässt sich nicht laden.`);
    }
  }
}

window.bb = {
  view: () => view,
  ready: () => ready,
  text: () => editor.text(),
  setText: (t: string) => editor.setText(t),
  lastEnd: () => lastEnd,
  lastRunMs: () => lastRunMs,
  clearLastEnd: () => {
    lastEnd = null;
  },
  warmedUp: () => warmedUp,
  recordingToHere: () =>
    new Promise<string | null>((resolve) => {
      recordingWanted.push(resolve);
      send({ cmd: 'recording', toShown: true });
    }),
};
void boot();

// The Web Worker that owns the run session: it runs the program in slices between which it reads
// the page's commands, so that an endless loop never holds the page and Pause or Stop answer at once.
import type { Command, Reply, SessionEvent, View } from './protocol';

// The engine's glue stands before this code in the same script.
declare const createVexo: (options: Record<string, unknown>) => Promise<VexoModule>;

interface VexoModule {
  cwrap(name: string, ret: string | null, args: string[]): (...a: unknown[]) => unknown;
}

const ctx = self as unknown as {
  postMessage(message: Reply): void;
  onmessage: ((e: MessageEvent<Command>) => void) | null;
};

// Steps per call into the engine and the worker's time per turn of its message loop at top speed.
const kSlice = 4096;
const kTurnMs = 4;
// The page is told what changed at most this often while the program runs (the display's rate).
const kViewMs = 16;
// The variables are the costly part of a view; while running they follow at a slower pace.
const kFramesMs = 100;

let api: ReturnType<typeof bind> | null = null;
let delay = 0;
let timer: ReturnType<typeof setTimeout> | null = null;
let lastView = 0;
let lastFrames = 0;
let turnQueued = false;
const queue: Command[] = [];

function bind(m: VexoModule) {
  const c = (name: string, ret: string | null, args: string[]) => m.cwrap(name, ret, args);
  return {
    setSource: c('bb_set_source', null, ['string']) as (t: string) => void,
    parse: c('bb_parse', 'number', []) as () => number,
    clearWorld: c('bb_clear_world', null, []) as () => void,
    start: c('bb_start', 'number', []) as () => number,
    pause: c('bb_pause', null, []) as () => void,
    step: c('bb_step', null, []) as () => void,
    stepOver: c('bb_step_over', null, []) as () => void,
    stepOut: c('bb_step_out', null, []) as () => void,
    stepBack: c('bb_step_back', 'number', []) as () => number,
    goTo: c('bb_goto', 'number', ['number']) as (s: number) => number,
    stop: c('bb_stop', null, []) as () => void,
    key: c('bb_key', 'number', ['number']) as (k: number) => number,
    breakpoint: c('bb_breakpoint', null, ['number', 'number']) as (l: number, on: number) => void,
    clearBreakpoints: c('bb_clear_breakpoints', null, []) as () => void,
    haltOn: c('bb_halt_on', null, ['number', 'number']) as (e: number, on: number) => void,
    watch: c('bb_watch', null, ['string']) as (names: string) => void,
    state: c('bb_state', 'number', []) as () => number,
    run: c('bb_run', 'number', ['number', 'number']) as (slice: number, ms: number) => number,
    events: c('bb_events', 'string', []) as () => string,
    view: c('bb_view', 'string', ['number']) as (full: number) => string,
    recording: c('bb_recording', 'string', ['number']) as (toShown: number) => string,
    checkTask: c('bb_check_task', 'string', ['string', 'string']) as (task: string, name: string) => string,
    taskTemplate: c('bb_task_template', 'string', ['string', 'string']) as (task: string, name: string) => string,
    playRecording: c('bb_play_recording', 'string', ['string']) as (text: string) => string,
    warmUp: c('bb_warm_up', 'number', ['number']) as (budgetMs: number) => number,
  };
}

function post(full: boolean): void {
  if (!api) return;
  const events = JSON.parse(api.events()) as SessionEvent[];
  const view = JSON.parse(api.view(full ? 1 : 0)) as View;
  lastView = performance.now();
  if (full) lastFrames = lastView;
  ctx.postMessage({ kind: 'update', events, view });
}

function running(): boolean {
  return !!api && api.state() === 1;
}

// One turn of the run: at top speed slices for a few milliseconds, with a delay one statement.
function turn(): void {
  turnQueued = false;
  if (!api) return;
  if (delay > 0) {
    api.run(1, 0);
  } else {
    api.run(kSlice, kTurnMs);
  }
  const now = performance.now();
  const still = running();
  if (!still || delay > 0 || now - lastView >= kViewMs) post(!still || delay > 0 || now - lastFrames >= kFramesMs);
  if (still) schedule();
}

// A message to itself lets the worker read the page's commands before the next turn; a timer would
// wait at least 4 ms each time.
const channel = new MessageChannel();
channel.port1.onmessage = () => turn();

function schedule(): void {
  if (turnQueued) return;
  turnQueued = true;
  if (delay > 0) {
    timer = setTimeout(() => {
      timer = null;
      turn();
    }, delay);
  } else {
    channel.port2.postMessage(0);
  }
}

function cancelTurn(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  turnQueued = false;
}

function handle(cmd: Command): void {
  const a = api!;
  switch (cmd.cmd) {
    case 'source':
      cancelTurn();
      a.setSource(cmd.text);
      break;
    case 'parse':
      a.parse();
      break;
    case 'clear':
      a.clearWorld();
      break;
    case 'start':
      if (!a.start()) break;
      lastFrames = lastView = performance.now();
      schedule();
      break;
    case 'pause':
      a.pause();
      cancelTurn();
      break;
    case 'step':
      a.step();
      break;
    case 'stepOver':
      a.stepOver();
      schedule();
      break;
    case 'stepOut':
      a.stepOut();
      schedule();
      break;
    case 'stepBack':
      a.stepBack();
      break;
    case 'goto':
      a.goTo(cmd.step);
      break;
    case 'stop':
      a.stop();
      cancelTurn();
      break;
    case 'key':
      a.key(cmd.key);
      // A paused program shows at once what the key changed (its future on the history).
      if (running()) return;
      break;
    case 'breakpoints':
      a.clearBreakpoints();
      for (const l of cmd.lines) a.breakpoint(l, 1);
      return;
    case 'haltOn':
      a.haltOn(cmd.event, cmd.on ? 1 : 0);
      return;
    case 'watch':
      a.watch(cmd.names.join('\n'));
      return;
    case 'speed': {
      const was = delay;
      delay = cmd.delay;
      if (was !== delay && turnQueued) {
        cancelTurn();
        schedule();
      }
      return;
    }
    case 'recording': {
      const text = a.recording(cmd.toShown ? 1 : 0);
      ctx.postMessage(text.startsWith('\t') ? { kind: 'recording', error: text.slice(1) } : { kind: 'recording', text });
      return;
    }
    case 'play': {
      cancelTurn();
      const result = JSON.parse(a.playRecording(cmd.text));
      // The view first: the page's word on the recording then stands in its status bar.
      post(true);
      ctx.postMessage({ kind: 'played', ...result });
      return;
    }
    case 'taskTemplate':
      ctx.postMessage({ kind: 'taskTemplate', name: a.taskTemplate(cmd.task, cmd.name) });
      return;
    case 'task': {
      const result = a.checkTask(cmd.task, cmd.name);
      ctx.postMessage({ kind: 'task', result: JSON.parse(result) });
      return;
    }
    default:
      return;
  }
  post(true);
  if (running()) schedule();
}

// A second warm-up runs the rest of a run's path in short pieces, a second after the engine is ready
// (the page has loaded by then and needs its core less), with pauses between them. During a run it
// waits: a run right at the start warms up only what that program uses.
const kWarmDelayMs = 1000;
const kWarmPieceMs = 4;
function warmUp(): void {
  if (!api) return;
  if (running()) {
    setTimeout(warmUp, 250);
    return;
  }
  if (api.warmUp(kWarmPieceMs)) ctx.postMessage({ kind: 'warmedUp' });
  else setTimeout(warmUp, kWarmPieceMs);
}

function decodeBase64(text: string): Uint8Array {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

ctx.onmessage = async (e: MessageEvent<Command>) => {
  const cmd = e.data;
  if (cmd.cmd === 'init') {
    const options: Record<string, unknown> = {};
    if (cmd.wasmBase64) options.wasmBinary = decodeBase64(cmd.wasmBase64);
    const module = await createVexo(options);
    api = bind(module);
    ctx.postMessage({ kind: 'ready' });
    for (const c of queue.splice(0)) handle(c);
    setTimeout(warmUp, kWarmDelayMs);
    return;
  }
  if (!api) {
    queue.push(cmd);
    return;
  }
  handle(cmd);
};

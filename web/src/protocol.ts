// The messages between the page and the worker that runs the session.

export type Command =
  | { cmd: 'init'; wasmBase64?: string }
  | { cmd: 'source'; text: string }
  | { cmd: 'parse' | 'start' | 'pause' | 'step' | 'stepOver' | 'stepOut' | 'stepBack' | 'stop' | 'clear' }
  | { cmd: 'recording'; toShown?: boolean }
  | { cmd: 'goto'; step: number }
  | { cmd: 'key'; key: number }
  | { cmd: 'breakpoints'; lines: number[] }
  | { cmd: 'haltOn'; event: number; on: boolean }
  | { cmd: 'watch'; names: string[] }
  | { cmd: 'speed'; delay: number }
  | { cmd: 'task' | 'taskTemplate'; task: string; name: string }
  | { cmd: 'play'; text: string };

export interface MessageLine {
  text: string;
  line: number; // 1-based
  hint: string;
  classic: boolean;
  word?: [number, number, number]; // line (1-based), from, to (0-based columns)
}

export type SessionEvent =
  | { kind: 'parsed'; ok: boolean; errors: MessageLine[]; warnings: MessageLine[] }
  | { kind: 'message'; step: number; text: string }
  | { kind: 'runError' | 'fault'; step: number; line: number; text: string }
  | { kind: 'ended'; end: string; step: number; returnValue: string }
  | { kind: 'paused'; reason: string; step: number; line: number; caption: string };

export interface Frame {
  function: string;
  callLine: number;
  line: number;
  vars: [string, string][];
}

export interface View {
  state: 'idle' | 'running' | 'paused' | 'ended';
  position: number;
  line: number; // 0-based, -1: none
  historyEnd: number;
  stepBack: number;
  playing: boolean;
  dropsFuture: boolean; // a key now would drop the recorded future
  cols: number;
  rows: number;
  field: number[]; // 00BBGGRR by row
  preview: number[];
  stone: number[]; // board cells of the falling stone
  stoneColor: number;
  virtual: number[]; // board cells of the virtual stone
  values: number[]; // zWidth, zHeight, zPosX, zPosY, kLast, zTicks
  level: number;
  points: number;
  lines: number;
  end?: { kind: string; returnValue: string };
  frames?: Frame[];
  marks?: [number, number][];
  messages?: string[];
}

export interface TaskRow {
  caption: string;
  passed?: boolean;
  result: string;
  points: string;
  detail: string;
}

export interface TaskResult {
  error?: string;
  head?: string;
  graded?: boolean;
  cases?: TaskRow[];
  hidden?: TaskRow;
}

export type Reply =
  | { kind: 'ready' }
  | { kind: 'warmedUp' }
  | { kind: 'update'; events: SessionEvent[]; view: View }
  | { kind: 'recording'; text?: string; error?: string }
  | { kind: 'task'; result: TaskResult }
  | { kind: 'taskTemplate'; name: string }
  | { kind: 'played'; source?: string; steps?: number; keys?: number; error?: string };

// The editor: CodeMirror with VexoCode's colours, the parser's messages as underlines, the arrow on
// the statement that runs next, the red line of an error and breakpoints in the gutter.
import { EditorState, RangeSet, StateEffect, StateField, type Extension } from '@codemirror/state';
import {
  Decoration, EditorView, GutterMarker, drawSelection, gutter, highlightActiveLine, keymap, lineNumbers,
  type DecorationSet,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { StreamLanguage, syntaxHighlighting, HighlightStyle } from '@codemirror/language';
import { linter, setDiagnostics, lintGutter, type Diagnostic } from '@codemirror/lint';
import { searchKeymap } from '@codemirror/search';
import { tags } from '@lezer/highlight';
import type { MessageLine } from './protocol';

const keywords = new Set(
  'if else elseif endif while endwhile function endfunction div or and not ref void bool int float string key'.split(' '),
);

// Nothing in VexoCode spans lines, so a line-by-line scanner is all the colouring needs.
const vexoLanguage = StreamLanguage.define<null>({
  name: 'vexocode',
  token(stream) {
    if (stream.eatSpace()) return null;
    if (stream.match('//')) {
      stream.skipToEnd();
      return 'comment';
    }
    if (stream.peek() === '"') {
      stream.next();
      let escaped = false;
      while (!stream.eol()) {
        const c = stream.next();
        if (c === '"' && !escaped) break;
        escaped = c === '\\' && !escaped;
      }
      return 'string';
    }
    if (stream.match(/^[0-9][0-9A-Za-z.]*/)) return 'number';
    if (stream.match(/^[A-Za-z_\u00c0-\uffff][A-Za-z0-9_\u00c0-\uffff]*/)) {
      return keywords.has(stream.current().toLowerCase()) ? 'keyword' : 'variableName';
    }
    stream.next();
    return 'operator';
  },
});

const vexoColours = HighlightStyle.define([
  { tag: tags.keyword, class: 'tok-keyword' },
  { tag: tags.number, class: 'tok-number' },
  { tag: tags.string, class: 'tok-string' },
  { tag: tags.comment, class: 'tok-comment' },
]);

// The line of the statement that runs next (0-based, -1: none) and the line of an error.
const setMarks = StateEffect.define<{ current: number; error: number }>();
const currentLine = Decoration.line({ class: 'cm-current-line' });
const errorLine = Decoration.line({ class: 'cm-error-line' });

const marksField = StateField.define<{ current: number; error: number; deco: DecorationSet }>({
  create: () => ({ current: -1, error: -1, deco: Decoration.none }),
  update(value, tr) {
    let v = value;
    for (const e of tr.effects) {
      if (e.is(setMarks)) v = { ...e.value, deco: Decoration.none };
    }
    if (v === value && !tr.docChanged) return value;
    if (v === value) v = { ...value, error: -1 };
    const ranges = [];
    const doc = tr.state.doc;
    const lines = [v.error, v.current].filter((l) => l >= 0 && l < doc.lines).sort((a, b) => a - b);
    for (const l of new Set(lines)) {
      ranges.push((l === v.current ? currentLine : errorLine).range(doc.line(l + 1).from));
    }
    return { ...v, deco: Decoration.set(ranges, true) };
  },
  provide: (f) => EditorView.decorations.from(f, (v) => v.deco),
});

// A gutter mark: one symbol with the class that colours it.
class SymbolMarker extends GutterMarker {
  constructor(private readonly cls: string, private readonly symbol: string) {
    super();
  }
  eq(other: SymbolMarker) {
    return other.cls === this.cls && other.symbol === this.symbol;
  }
  toDOM() {
    const s = document.createElement('span');
    s.className = this.cls;
    s.textContent = this.symbol;
    return s;
  }
}
const arrow = new SymbolMarker('cm-arrow', '➜');
const breakMark = new SymbolMarker('cm-breakpoint', '●');

// Breakpoints by line start; they move with the text.
const toggleBreak = StateEffect.define<number>();
const breakField = StateField.define<RangeSet<GutterMarker>>({
  create: () => RangeSet.empty,
  update(set, tr) {
    let s = set.map(tr.changes);
    for (const e of tr.effects) {
      if (!e.is(toggleBreak)) continue;
      let has = false;
      s.between(e.value, e.value, () => {
        has = true;
      });
      s = has ? s.update({ filter: (from) => from !== e.value }) : s.update({ add: [breakMark.range(e.value)] });
    }
    return s;
  },
});

export interface EditorHooks {
  changed(): void;
  breakpointsChanged(lines: number[]): void;
}

export class VexoEditor {
  readonly view: EditorView;

  constructor(parent: HTMLElement, hooks: EditorHooks, doc = '') {
    const marksGutter = gutter({
      class: 'cm-marks-gutter',
      lineMarker: (view, line) => {
        const n = view.state.doc.lineAt(line.from).number - 1;
        if (n === view.state.field(marksField).current) return arrow;
        let b = false;
        view.state.field(breakField).between(line.from, line.from, () => {
          b = true;
        });
        return b ? breakMark : null;
      },
      lineMarkerChange: (u) => u.transactions.some((t) => t.effects.some((e) => e.is(setMarks) || e.is(toggleBreak))),
      domEventHandlers: {
        mousedown: (view, line) => {
          view.dispatch({ effects: toggleBreak.of(line.from) });
          return true;
        },
      },
    });
    const extensions: Extension[] = [
      lineNumbers(),
      marksGutter,
      lintGutter(),
      history(),
      drawSelection(),
      highlightActiveLine(),
      vexoLanguage,
      syntaxHighlighting(vexoColours),
      linter(null),
      marksField,
      breakField,
      keymap.of([
        // F2 sets or clears a breakpoint on the caret's line, for the keyboard.
        { key: 'F2', run: (v) => (v.dispatch({ effects: toggleBreak.of(v.state.doc.lineAt(v.state.selection.main.head).from) }), true) },
        ...defaultKeymap,
        ...historyKeymap,
        ...searchKeymap,
      ]),
      EditorView.contentAttributes.of({ 'aria-label': 'Programmtext' }),
      EditorView.updateListener.of((u) => {
        if (u.docChanged) hooks.changed();
        if (u.transactions.some((t) => t.effects.some((e) => e.is(toggleBreak))) || (u.docChanged && u.startState.field(breakField).size))
          hooks.breakpointsChanged(this.breakpoints());
      }),
    ];
    this.view = new EditorView({ state: EditorState.create({ doc, extensions }), parent });
  }

  text(): string {
    return this.view.state.doc.toString();
  }

  setText(text: string): void {
    this.view.dispatch({
      changes: { from: 0, to: this.view.state.doc.length, insert: text },
      selection: { anchor: 0 },
      effects: setMarks.of({ current: -1, error: -1 }),
    });
    this.view.dispatch(setDiagnostics(this.view.state, []));
  }

  // 0-based lines with a breakpoint.
  breakpoints(): number[] {
    const out: number[] = [];
    const doc = this.view.state.doc;
    this.view.state.field(breakField).between(0, doc.length, (from) => {
      out.push(doc.lineAt(from).number - 1);
    });
    return out;
  }

  // Breakpoints on these 0-based lines (those past the text are left out).
  setBreakpoints(lines: number[]): void {
    const doc = this.view.state.doc;
    const have = new Set(this.breakpoints());
    const effects = [...new Set(lines)].filter((l) => l >= 0 && l < doc.lines && !have.has(l)).map((l) => toggleBreak.of(doc.line(l + 1).from));
    if (effects.length) this.view.dispatch({ effects });
  }

  setMarks(current: number, error: number): void {
    const m = this.view.state.field(marksField);
    if (m.current === current && m.error === error) return;
    this.view.dispatch({ effects: setMarks.of({ current, error }) });
    if (current >= 0 && current < this.view.state.doc.lines) {
      const pos = this.view.state.doc.line(current + 1).from;
      this.view.dispatch({ effects: EditorView.scrollIntoView(pos, { y: 'nearest' }) });
    }
  }

  // The parser's errors and warnings, each with its hint, underlined where they point.
  showMessages(errors: MessageLine[], warnings: MessageLine[]): void {
    const doc = this.view.state.doc;
    const diags: Diagnostic[] = [];
    const add = (m: MessageLine, severity: 'error' | 'warning') => {
      const lineNo = m.word ? m.word[0] : m.line;
      if (lineNo < 1 || lineNo > doc.lines) return;
      const line = doc.line(lineNo);
      let from = line.from;
      let to = line.to;
      if (m.word) {
        from = line.from + byteToChar(line.text, m.word[1]);
        to = line.from + byteToChar(line.text, m.word[2]);
      }
      if (to <= from) to = Math.min(line.to, from + 1);
      if (to <= from) return;
      diags.push({ from, to, severity, message: m.hint ? `${m.text}\n${m.hint}` : m.text });
    };
    for (const e of errors) add(e, 'error');
    for (const w of warnings) add(w, 'warning');
    this.view.dispatch(setDiagnostics(this.view.state, diags));
  }

  goToLine(line1: number): void {
    const doc = this.view.state.doc;
    const n = Math.max(1, Math.min(doc.lines, line1));
    const pos = doc.line(n).from;
    this.view.dispatch({ selection: { anchor: pos }, effects: EditorView.scrollIntoView(pos, { y: 'center' }) });
    this.view.focus();
  }

  // The word at the caret, for the help.
  wordAtCaret(): string {
    const s = this.view.state;
    const w = s.wordAt(s.selection.main.head);
    return w ? s.sliceDoc(w.from, w.to) : '';
  }
}

// The parser counts columns in the UTF-8 bytes of a line.
function byteToChar(text: string, byte: number): number {
  let bytes = 0;
  let i = 0;
  while (i < text.length && bytes < byte) {
    const cp = text.codePointAt(i)!;
    bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    i += cp > 0xffff ? 2 : 1;
  }
  return i;
}

// The automatic copy of the text in the browser's storage: a closed tab or a crashed browser loses
// nothing, and the next load offers the copy back.
const kKey = 'brixelbuilder.text';
const kDelayMs = 1000;

interface Copy {
  name: string;
  text: string;
  time: number;
  // Changed since it was loaded: only such a text is offered back.
  modified: boolean;
  // The editor's breakpoints (0-based lines), kept with the text they belong to.
  breakpoints?: number[];
}

export class Recovery {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private pending: Copy | null = null;
  private breakpoints: number[] = [];

  constructor(private ask: (question: string) => Promise<boolean>) {
    // The last keystrokes before the tab closes.
    addEventListener('pagehide', () => this.write());
  }

  // The text changed: written a moment after typing stops.
  changed(name: string, text: string): void {
    this.pending = { name, text, time: Date.now(), modified: true };
    if (this.timer === null) this.timer = setTimeout(() => this.write(), kDelayMs);
  }

  // Written now: before a run (modified) or after loading a file (not modified).
  flush(name: string, text: string, modified: boolean): void {
    this.pending = { name, text, time: Date.now(), modified };
    this.write();
  }

  // The breakpoints changed: written with the text, or into the copy already stored.
  setBreakpoints(lines: number[]): void {
    this.breakpoints = lines;
    if (this.pending) return;
    const copy = this.stored();
    if (!copy) return;
    this.pending = copy;
    this.write();
  }

  private write(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (!this.pending) return;
    try {
      localStorage.setItem(kKey, JSON.stringify({ ...this.pending, breakpoints: this.breakpoints }));
    } catch {
      // A full or forbidden storage: the text stays in the editor, and the next change tries again.
    }
    this.pending = null;
  }

  // The copy in the storage, whatever it holds.
  stored(): Copy | null {
    try {
      const raw = localStorage.getItem(kKey);
      const copy = raw ? (JSON.parse(raw) as Copy) : null;
      if (copy && copy.breakpoints && !(Array.isArray(copy.breakpoints) && copy.breakpoints.every(Number.isInteger))) delete copy.breakpoints;
      return copy;
    } catch {
      return null;
    }
  }

  // The stored copy, when it differs from what would load and the learner wants it back.
  async offer(wouldLoad: string): Promise<Copy | null> {
    const copy = this.stored();
    if (!copy || typeof copy.text !== 'string' || !copy.modified || copy.text === wouldLoad) return null;
    const t = new Date(copy.time);
    const hhmm = `${String(t.getHours()).padStart(2, '0')}:${String(t.getMinutes()).padStart(2, '0')}`;
    const yes = await this.ask(`Im Browser liegt noch ein ungespeicherter Text von ${hhmm} („${copy.name}“). Wiederherstellen?`);
    return yes ? copy : null;
  }
}

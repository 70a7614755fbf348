// The board, the preview and the timeline drawn on canvases.
import type { View } from './protocol';

const kCell = 20;

function rgb(c: number, shade = 0): string {
  const part = (v: number) => Math.max(0, Math.min(255, v + Math.trunc(shade / 3)));
  return `rgb(${part(c & 255)},${part((c >> 8) & 255)},${part((c >> 16) & 255)})`;
}

// A coloured tile with a light edge top-left and a dark one bottom-right, as the window draws it.
function tile(g: CanvasRenderingContext2D, x: number, y: number, size: number, c: number): void {
  g.fillStyle = rgb(c);
  g.fillRect(x, y, size, size);
  if ((c & 0xffffff) === 0xffffff) {
    g.strokeStyle = '#eee';
    g.strokeRect(x + 0.5, y + 0.5, size - 1, size - 1);
    return;
  }
  g.fillStyle = rgb(c, 300);
  g.fillRect(x, y, size, 1);
  g.fillRect(x, y, 1, size);
  g.fillStyle = rgb(c, -300);
  g.fillRect(x, y + size - 1, size, 1);
  g.fillRect(x + size - 1, y, 1, size);
}

export function drawBoard(canvas: HTMLCanvasElement, v: View, showVirtual: boolean): void {
  const w = v.cols * kCell;
  const h = v.rows * kCell;
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  const g = canvas.getContext('2d')!;
  for (let r = 0; r < v.rows; r++)
    for (let c = 0; c < v.cols; c++) tile(g, c * kCell, r * kCell, kCell, v.field[r * v.cols + c]);
  const at = (i: number) => [(i % v.cols) * kCell, Math.floor(i / v.cols) * kCell];
  if (showVirtual) {
    g.strokeStyle = '#000';
    for (const i of v.virtual) {
      const [x, y] = at(i);
      g.fillStyle = '#fff';
      g.fillRect(x, y, kCell, kCell);
      g.strokeRect(x + 0.5, y + 0.5, kCell - 1, kCell - 1);
    }
  }
  for (const i of v.stone) {
    const [x, y] = at(i);
    tile(g, x, y, kCell, v.stoneColor);
  }
}

export function drawPreview(canvas: HTMLCanvasElement, v: View): void {
  const g = canvas.getContext('2d')!;
  const size = 16;
  g.fillStyle = '#fff';
  g.fillRect(0, 0, canvas.width, canvas.height);
  const n = Math.round(Math.sqrt(v.preview.length));
  for (let i = 0; i < v.preview.length; i++) tile(g, (i % n) * size, Math.floor(i / n) * size, size, v.preview[i]);
}

// Marks: 0 a row deleted (green), 1 a stone landed (grey), 2 an error (red).
const markColours = ['#2e7d32', '#9e9e9e', '#c62828'];
const kPad = 6;

function xOf(step: number, last: number, width: number): number {
  return kPad + (last > 0 ? (step / last) * (width - 2 * kPad) : 0);
}

export function drawTimeline(canvas: HTMLCanvasElement, pos: number, last: number, marks: [number, number][]): void {
  const width = canvas.clientWidth || 300;
  const height = canvas.clientHeight || 24;
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  const g = canvas.getContext('2d')!;
  g.clearRect(0, 0, width, height);
  g.fillStyle = '#bbb';
  g.fillRect(kPad, height / 2 - 1, width - 2 * kPad, 2);
  // Landed stones first, so that deleted rows and errors stay visible above them.
  for (const kind of [1, 0, 2]) {
    g.fillStyle = markColours[kind];
    for (const [s, k] of marks) if (k === kind) g.fillRect(Math.round(xOf(s, last, width)), 3, 2, height - 6);
  }
  const x = xOf(pos, last, width);
  g.fillStyle = '#1565c0';
  g.beginPath();
  g.moveTo(x - 5, 2);
  g.lineTo(x + 5, 2);
  g.lineTo(x, height - 2);
  g.closePath();
  g.fill();
}

// The step under a pointer; near a mark the pointer stays on it.
export function timelineStepAt(canvas: HTMLCanvasElement, x: number, last: number, marks: [number, number][]): number {
  const width = canvas.clientWidth || 300;
  for (const [s] of marks) if (Math.abs(xOf(s, last, width) - x) <= 3) return s;
  const f = (x - kPad) / Math.max(1, width - 2 * kPad);
  return Math.round(Math.max(0, Math.min(1, f)) * last);
}

// Starts the worker and its engine compile from the page's head, so that both run while the
// browser still fetches and evaluates the page's own script.
import type { Command } from './protocol';

declare global {
  interface Window {
    // The single-file edition: the worker's code and the engine (base64) inlined.
    BB_INLINE?: { worker: string; wasm: string };
    // The worker started here, and what it said (or how it failed) before the page's script listened.
    BB_WORKER?: { worker: Worker; early: Event[] };
  }
}

const inline = window.BB_INLINE;
let worker: Worker;
if (inline) {
  worker = new Worker(URL.createObjectURL(new Blob([inline.worker], { type: 'text/javascript' })));
  // The worker decodes the engine itself: the page's thread has other things to do meanwhile.
  worker.postMessage({ cmd: 'init', wasmBase64: inline.wasm } satisfies Command);
  delete window.BB_INLINE;
} else {
  worker = new Worker('worker.js');
  worker.postMessage({ cmd: 'init' } satisfies Command);
}
const early: Event[] = [];
worker.onmessage = (e) => early.push(e);
worker.onerror = (e) => early.push(e);
window.BB_WORKER = { worker, early };

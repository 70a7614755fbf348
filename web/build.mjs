// Builds the page into a folder of static files and into one HTML file that runs from file://.
// Usage: node build.mjs ENGINE_DIR OUT_DIR (ENGINE_DIR holds vexo_web.js and vexo_web.wasm).
import * as esbuild from 'esbuild';
import { marked } from 'marked';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const [engineDir, outDir] = process.argv.slice(2).map((p) => path.resolve(p));
if (!engineDir || !outDir) {
  console.error('Aufruf: node build.mjs ORDNER_DER_ENGINE AUSGABEORDNER');
  process.exit(64);
}

// The examples and the language page go into the bundle, so that the single file needs nothing else.
function content() {
  const dir = path.join(root, 'examples');
  const examples = {};
  for (const f of fs.readdirSync(dir).sort()) if (/\.(vc|bxc)$/.test(f)) examples[f] = fs.readFileSync(path.join(dir, f), 'utf8');
  const helpHtml = marked.parse(fs.readFileSync(path.join(root, 'docs', 'VexoCode.md'), 'utf8'));
  return `export const examples = ${JSON.stringify(examples)};\nexport const helpHtml = ${JSON.stringify(helpHtml)};\n`;
}
const contentPlugin = {
  name: 'content',
  setup(build) {
    build.onResolve({ filter: /^virtual:content$/ }, () => ({ path: 'content', namespace: 'content' }));
    build.onLoad({ filter: /.*/, namespace: 'content' }, () => ({ contents: content(), loader: 'js' }));
  },
};

const site = path.join(outDir, 'site');
fs.mkdirSync(site, { recursive: true });
const common = { bundle: true, minify: true, target: 'es2020', format: 'iife', legalComments: 'none', logLevel: 'warning' };
await esbuild.build({ ...common, entryPoints: [path.join(here, 'src/main.ts')], outfile: path.join(site, 'app.js'), plugins: [contentPlugin] });
// The worker's script holds the engine's glue too: one request fewer before the engine's own.
const workerCode = (await esbuild.build({ ...common, entryPoints: [path.join(here, 'src/worker.ts')], write: false })).outputFiles[0].text;
const glue = fs.readFileSync(path.join(engineDir, 'vexo_web.js'), 'utf8');
fs.writeFileSync(path.join(site, 'worker.js'), `${glue}\n${workerCode}`);
// The worker's starter goes inline into the page's head: no request stands before the engine's.
const start = (await esbuild.build({ ...common, entryPoints: [path.join(here, 'src/start.ts')], write: false })).outputFiles[0].text;
// "</script" inside inlined code would end the script element early.
const safe = (s) => s.replace(/<\/script/gi, '<\\/script');
const page = fs.readFileSync(path.join(here, 'index.html'), 'utf8');
const withStart = (before) => page.replace('<script src="start.js"></script>', () => `${before}<script>${safe(start)}</script>`);
fs.writeFileSync(path.join(site, 'index.html'), withStart(''));
fs.copyFileSync(path.join(here, 'style.css'), path.join(site, 'style.css'));
fs.copyFileSync(path.join(engineDir, 'vexo_web.wasm'), path.join(site, 'vexo_web.wasm'));
fs.rmSync(path.join(site, 'vexo_web.js'), { force: true });
// The tasks shipped with the examples, so that index.html?aufgabe=NAME.aufgabe finds them.
const tasks = path.join(root, 'examples', 'aufgaben');
for (const f of fs.readdirSync(tasks)) fs.copyFileSync(path.join(tasks, f), path.join(site, f));

// The single file: style and script inline, the worker's code (engine glue and worker) as a text
// that the page starts from a blob URL, the engine as base64 (compiled once, in that one worker).
const read = (f) => fs.readFileSync(path.join(site, f), 'utf8');
const inline = {
  worker: read('worker.js'),
  wasm: fs.readFileSync(path.join(site, 'vexo_web.wasm')).toString('base64'),
};
let html = withStart(`<script>window.BB_INLINE = ${safe(JSON.stringify(inline))};</script>\n`);
html = html.replace('<link rel="stylesheet" href="style.css">', () => `<style>\n${read('style.css')}</style>`);
html = html.replace(
  '<script src="app.js"></script>',
  () => `<script>${safe(read('app.js'))}</script>`,
);
fs.writeFileSync(path.join(outDir, 'brixelbuilder.html'), html);

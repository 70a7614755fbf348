// The page's figures in headless Chromium: what it loads (gzip -9), how soon it is usable (the
// editor typed into and F5 running a program), and statements per second at top speed.
// Usage: node bench.mjs BUILD_WEB PROGRAM [RUNS]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, serve } from './browser.mjs';

const [buildWeb, program, runsArg] = process.argv.slice(2).map((a, i) => (i < 2 ? path.resolve(a) : a));
const runs = Number(runsArg ?? 5);
const site = path.join(buildWeb, 'site');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const gz = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;

let total = 0;
for (const f of ['index.html', 'style.css', 'app.js', 'worker.js', 'vexo_web.wasm']) {
  const raw = fs.statSync(path.join(site, f)).size;
  const packed = gz(path.join(site, f));
  total += packed;
  console.log(`${f.padEnd(16)} ${String(raw).padStart(9)} B  gzip ${String(packed).padStart(8)} B`);
}
console.log(`${'Seite gesamt'.padEnd(16)} gzip ${total} B`);
const singleFile = path.join(buildWeb, 'brixelbuilder.html');
console.log(`${'Einzeldatei'.padEnd(16)} ${fs.statSync(singleFile).size} B  gzip ${gz(singleFile)} B`);

// Times in the page, from the start of the navigation: the driver's own delays after the last key do
// not count, its keys themselves do (as a learner's would).
async function loadAndUse(page, address) {
  await page.setCacheEnabled(false);
  const now = (predicate) => page.waitForFunction(`(${predicate})() && performance.now()`, { polling: 5 }).then((h) => h.jsonValue());
  await page.goto(address, { waitUntil: 'domcontentloaded' });
  const ready = Math.round(await now(() => window.bb?.ready()));
  const parsed = await page.evaluate(() => Math.round(performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd));
  await page.evaluate(() => window.bb.setText('message("los");\n'));
  await page.focus('.cm-content');
  await page.keyboard.type('x');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('F5');
  return { parsed, ready, usable: Math.round(await now(() => window.bb.lastEnd())) };
}

const { server, url } = await serve(site);
const { browser, close } = await launch();
const usable = [];
const parsed = []; // DOMContentLoaded: the page's script evaluated
const readies = []; // the worker's engine compiled and started
const singleUsable = []; // the single file from file://, usable after
const rates = [];
const firstRates = [];
const secondRates = [];
const pauses = [];
const stops = [];
let steps = 0;
try {
  for (let i = 0; i < runs; i++) {
    const ctx = await browser.createBrowserContext();
    const page = await ctx.newPage();
    const times = await loadAndUse(page, url);
    parsed.push(times.parsed);
    readies.push(times.ready);
    usable.push(times.usable);

    await page.evaluate((t) => window.bb.setText(t), fs.readFileSync(program, 'utf8'));
    await page.focus('.cm-content');
    // From Start to the run's end as the page itself saw them (the driver's round trips left out):
    // the first run right after loading and the same program at once again, while the browser is
    // still compiling the engine's fast code; then, once the engine has warmed up, three runs a
    // second apart, as a learner starts them.
    const run = async () => {
      await page.evaluate(() => window.bb.clearLastEnd());
      await page.keyboard.press('F5');
      await page.waitForFunction(() => window.bb.lastEnd()?.step > 1000, { polling: 10, timeout: 120000 });
      const secs = (await page.evaluate(() => window.bb.lastRunMs())) / 1000;
      steps = await page.evaluate(() => window.bb.lastEnd().step);
      return steps / secs;
    };
    firstRates.push(await run());
    secondRates.push(await run());
    await page.waitForFunction(() => window.bb.warmedUp(), { polling: 50, timeout: 30000 });
    for (let k = 0; k < 3; k++) {
      await new Promise((r) => setTimeout(r, 1000));
      rates.push(await run());
    }

    // Pause and Stop in an endless loop: from the key to the page showing the run halted.
    await page.evaluate(() => window.bb.setText('int i = 0;\nwhile (true)\n  i = i + 1;\nendwhile\n'));
    await page.focus('.cm-content');
    await page.keyboard.press('F5');
    await page.waitForFunction(() => window.bb.view()?.state === 'running', { polling: 5 });
    await new Promise((r) => setTimeout(r, 300));
    for (const [key, state, list] of [['F6', 'paused', pauses], ['F5', 'running', null], ['F8', 'ended', stops]]) {
      const t = Date.now();
      await page.keyboard.press(key);
      await page.waitForFunction((s) => window.bb.view()?.state === s, { polling: 1 }, state);
      if (list) list.push(Date.now() - t);
      await new Promise((r) => setTimeout(r, 200));
    }
    await ctx.close();
  }
  for (let i = 0; i < runs; i++) {
    const ctx = await browser.createBrowserContext();
    singleUsable.push((await loadAndUse(await ctx.newPage(), `file://${singleFile}`)).usable);
    await ctx.close();
  }
} finally {
  await close();
  server.close();
}
console.log(`DOMContentLoaded: Median ${median(parsed)} ms  (${parsed.join(', ')})`);
console.log(`Engine bereit: Median ${median(readies)} ms  (${readies.join(', ')})`);
console.log(`benutzbar nach (Laden bis F5 gelaufen): Median ${median(usable)} ms  (${usable.join(', ')})`);
console.log(`Einzeldatei von file:// benutzbar nach: Median ${median(singleUsable)} ms  (${singleUsable.join(', ')})`);
console.log(`Pause bis angehalten: Median ${median(pauses)} ms, Stop bis beendet: Median ${median(stops)} ms`);
console.log(`Anweisungen: ${steps}`);
console.log(`Seite, erster Lauf gleich nach dem Laden: ${Math.round(median(firstRates))} Anweisungen/s (Median aus ${runs})`);
console.log(`Seite, zweiter Lauf gleich danach: ${Math.round(median(secondRates))} Anweisungen/s (Median aus ${runs})`);
console.log(`Seite: ${Math.round(median(rates))} Anweisungen/s (Median aus ${rates.length} Läufen, je 1 s nach dem vorigen)`);

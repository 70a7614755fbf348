// The page in headless Chromium, one case a call: node page.test.mjs CASE BUILD_WEB VEXO REPO
// (BUILD_WEB holds site/ and brixelbuilder.html, VEXO is the native runner).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, serve } from './browser.mjs';

const [name, buildWeb, vexo, repo] = process.argv.slice(2).map((a, i) => (i ? path.resolve(a) : a));
const site = path.join(buildWeb, 'site');
if (!fs.existsSync(path.join(site, 'index.html'))) {
  console.log(`${site} fehlt: scripts/build-web baut die Seite`);
  process.exit(77);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
function check(ok, what) {
  if (!ok) throw new Error(what);
}
function equal(got, want, what) {
  check(JSON.stringify(got) === JSON.stringify(want), `${what}: erwartet ${JSON.stringify(want)}, erhalten ${JSON.stringify(got)}`);
}

async function open(browser, url) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
  await page.goto(url);
  await page.waitForFunction(() => window.bb && window.bb.ready(), { timeout: 15000 });
  page.problems = problems;
  return page;
}
const view = (page) => page.evaluate(() => window.bb.view());
const waitState = (page, states, timeout = 15000) =>
  page.waitForFunction((s) => s.includes(window.bb.view()?.state), { timeout, polling: 20 }, states);
async function setText(page, text) {
  await page.evaluate((t) => window.bb.setText(t), text);
  await page.focus('.cm-content');
}
const listTexts = (page, sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent));
const native = (args) => {
  try {
    return execFileSync(vexo, args, { encoding: 'utf8' });
  } catch (e) {
    return e.stdout;
  }
};

// The board's colours as the native runner names them (00BBGGRR).
const colourNames = {
  clBlack: 0x000000, clMaroon: 0x000080, clGreen: 0x008000, clOlive: 0x008080, clNavy: 0x800000,
  clPurple: 0x800080, clTeal: 0x808000, clGray: 0x808080, clSilver: 0xc0c0c0, clRed: 0x0000ff,
  clLime: 0x00ff00, clYellow: 0x00ffff, clBlue: 0xff0000, clFuchsia: 0xff00ff, clAqua: 0xffff00, clWhite: 0xffffff,
};
function colour(text) {
  if (text in colourNames) return colourNames[text];
  check(text.startsWith('$'), `unbekannte Farbe ${text}`);
  return parseInt(text.slice(1), 16);
}

const cases = {
  // Every control has a name a screen reader says, and the keys of the window work at once.
  async laden(browser, url) {
    const page = await open(browser, url);
    const unnamed = await page.$$eval('button, input, select, canvas, [role=tab], [role=slider], [tabindex="0"]', (els) =>
      els.filter((e) => !(e.getAttribute('aria-label') || e.getAttribute('aria-labelledby') || e.textContent.trim())).map((e) => e.outerHTML.slice(0, 80)),
    );
    equal(unnamed, [], 'Bedienelemente ohne Namen');
    const captions = await listTexts(page, '#toolbar button');
    for (const c of ['Start', 'Pause', 'Schritt', 'Schritt über', 'Schritt heraus', 'Schritt zurück', 'Stop', 'Parse'])
      check(captions.includes(c), `Knopf ${c} fehlt`);
    // F1: the language page, Escape back to the editor.
    await page.keyboard.press('F1');
    await page.waitForSelector('#help[open]');
    check((await page.$eval('#helpText', (e) => e.textContent)).includes('endwhile'), 'die Hilfe zeigt die Sprache nicht');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('#help').open && document.activeElement.closest('.cm-editor'));
    await page.keyboard.press('F5');
    await waitState(page, ['running']);
    await page.keyboard.press('F6');
    await waitState(page, ['paused']);
    check((await view(page)).line >= 0, 'angehalten ohne Zeile');
    await page.keyboard.press('F7');
    await page.keyboard.press('F8');
    await waitState(page, ['ended']);
    equal(page.problems, [], 'Fehler der Seite');
  },

  // A typo: its hint under "Fehler", the word underlined in the editor, Enter on the line jumps there.
  async hinweis(browser, url) {
    const page = await open(browser, url);
    await setText(page, 'int a = 1;\nmesage("x");\n');
    await page.keyboard.press('F9');
    await page.waitForSelector('.cm-lintRange-error', { timeout: 5000 });
    const underlined = await page.$eval('.cm-lintRange-error', (e) => e.textContent);
    equal(underlined, 'mesage', 'unterstrichen');
    const errors = await listTexts(page, '#errors li');
    const want = native(['check', '--hinweise', path.join(os.tmpdir(), writeTemp('hinweis.vc', 'int a = 1;\nmesage("x");\n'))])
      .trim().split('\n').map((l) => l.replace(/^\s*Hinweis: /, ''));
    equal(errors, want, 'Fehler mit Hinweis wie vexo check --hinweise');
    await page.focus('#errors');
    await page.keyboard.press('Enter');
    const line = await page.evaluate(() => {
      const cm = document.querySelector('.cm-content');
      const sel = window.getSelection();
      return sel && cm.contains(sel.anchorNode) ? sel.anchorNode.parentElement.closest('.cm-line')?.textContent : null;
    });
    equal(line, 'mesage("x");', 'Enter springt in die Zeile');
  },

  // hallo.vc picked from "Beispiele" with the keyboard and started with F5 says what vexo says.
  async hallo(browser, url) {
    const page = await open(browser, url);
    await page.focus('#examples');
    await page.select('#examples', 'hallo.vc');
    await page.keyboard.press('F5');
    await waitState(page, ['ended']);
    await sleep(100);
    const got = await listTexts(page, '#messages li');
    const want = native(['run', path.join(repo, 'examples/hallo.vc')]).trimEnd().split('\n');
    equal(got, want, 'Meldungen');
  },

  // brixel.bxc played with the arrow keys, paused, gone back over a landing: the board and the
  // scores at that step are what the native runner shows replaying the page's own recording.
  async spiel(browser, url) {
    const page = await open(browser, url);
    await page.keyboard.press('F5');
    await waitState(page, ['running']);
    const keys = ['ArrowLeft', 'ArrowDown', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'ArrowDown'];
    for (let i = 0; i < 30; i++) {
      await page.keyboard.press(keys[i % keys.length]);
      await sleep(100);
    }
    await page.keyboard.press('F6');
    await waitState(page, ['paused']);
    await page.keyboard.down('Alt');
    await page.keyboard.press('z');
    await page.keyboard.up('Alt');
    let v = await view(page);
    const before = v.position;
    const landings = (v.marks ?? []).filter(([, k]) => k === 1).map(([s]) => s);
    check(landings.length > 0, 'in drei Sekunden ist kein Stein gelandet');
    const mark = landings[landings.length - 1];
    // Ctrl+Left goes to the marks before; the landing is the newest of them.
    await page.keyboard.down('Control');
    while ((await view(page)).position > mark) {
      await page.keyboard.press('ArrowLeft');
      await sleep(30);
    }
    await page.keyboard.up('Control');
    await page.waitForFunction((m) => window.bb.view().position === m, { timeout: 5000 }, mark);
    const at = await view(page);
    await page.keyboard.down('Control');
    await page.keyboard.down('Shift');
    await page.keyboard.press('F7');
    await page.keyboard.up('Shift');
    await page.keyboard.up('Control');
    await page.waitForFunction((m) => window.bb.view().position === m - 1, { timeout: 5000 }, mark);
    v = await view(page);
    check(JSON.stringify(v.field) !== JSON.stringify(at.field) || v.points !== at.points, 'die Landung änderte nichts');
    check(before > mark, 'zurückgegangen');
    const rec = await page.evaluate(() => window.bb.recordingToHere());
    check(rec, 'keine Aufzeichnung');
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bb-spiel-'));
    fs.writeFileSync(path.join(dir, 'lauf.aufzeichnung'), rec);
    fs.copyFileSync(path.join(repo, 'examples/brixel.bxc'), path.join(dir, 'brixel.bxc'));
    const out = native(['run', '--replay', path.join(dir, 'lauf.aufzeichnung'), path.join(dir, 'brixel.bxc')]).trimEnd().split('\n');
    fs.rmSync(dir, { recursive: true, force: true });
    const scores = out.pop();
    const rows = out.slice(-v.rows);
    equal(rows.map((r) => r.split(',').map(colour)).flat(), v.field, `Spielfeld bei Schritt ${v.position}`);
    equal(scores, `Level ${v.level}, Punkte ${v.points}, Reihen ${v.lines}`, 'Anzeigen');

    // A key button on the way back asks before it throws the later history away: "Nein" keeps it,
    // "Ja" starts a new history from the step shown.
    await page.click('#bLeft');
    await page.waitForSelector('#question[open]');
    equal(await page.$eval('#questionText', (e) => e.textContent), 'Ab hier neu spielen? Der spätere Verlauf geht verloren.', 'Frage');
    await page.click('#qNo');
    await sleep(200);
    equal((await view(page)).historyEnd, v.historyEnd, 'Verlauf nach „Nein“');
    await page.focus('#bLeft');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#question[open]');
    await page.keyboard.press('Enter'); // "Ja"
    await page.waitForFunction((p) => window.bb.view().historyEnd === p && !window.bb.view().dropsFuture, { timeout: 5000 }, v.position);
  },

  // A recording made in the page, played in a fresh one: the program comes into the editor, Start
  // plays it up to its last step, and the board and scores there are the first page's.
  async abspielen(browser, url) {
    const first = await open(browser, url);
    await first.keyboard.press('F5');
    await waitState(first, ['running']);
    for (const k of ['ArrowLeft', 'ArrowLeft', 'ArrowUp', 'ArrowDown', 'ArrowRight', 'ArrowDown']) {
      await first.keyboard.press(k);
      await sleep(150);
    }
    await first.keyboard.press('F6');
    await waitState(first, ['paused']);
    const want = await view(first);
    const rec = await first.evaluate(() => window.bb.recordingToHere());
    check(rec, 'keine Aufzeichnung');
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bb-abspielen-'));
    fs.writeFileSync(path.join(dir, 'lauf.rec'), rec);
    fs.writeFileSync(path.join(dir, 'kaputt.rec'), 'keine Aufzeichnung\n');
    const page = await open(browser, url);
    const play = async (file) => {
      await page.evaluate(() => (document.querySelector('#statusText').textContent = ''));
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#bPlay')]);
      await chooser.accept([path.join(dir, file)]);
      await page.waitForFunction((f) => document.querySelector('#statusText').textContent.includes(f), { timeout: 10000 }, file);
      return page.$eval('#statusText', (e) => e.textContent);
    };
    check((await play('kaputt.rec')).startsWith('Die Aufzeichnung kaputt.rec lässt sich nicht abspielen: '), 'kaputte Aufzeichnung');
    const said = await play('lauf.rec');
    equal(said, `Aufzeichnung lauf.rec: ${want.position.toLocaleString('de-DE')} Schritte, 6 Tasten. Start spielt sie ab, F7 geht Schritt für Schritt.`, 'Status');
    fs.rmSync(dir, { recursive: true, force: true });
    equal(await page.evaluate(() => window.bb.text()), fs.readFileSync(path.join(repo, 'examples/brixel.bxc'), 'utf8'), 'Programmtext');
    const v0 = await view(page);
    check(v0.state === 'paused' && v0.playing, 'nicht angehalten vor dem Abspielen');
    // While it plays, its own keys count.
    await page.click('#bLeft');
    await page.waitForFunction(() => document.querySelector('#statusText').textContent === 'Beim Abspielen einer Aufzeichnung gelten ihre Tasten.');
    await page.keyboard.press('F5');
    await page.waitForFunction((p) => window.bb.view().state === 'paused' && window.bb.view().position === p, { timeout: 20000 }, want.position);
    const got = await view(page);
    equal([got.field, got.level, got.points, got.lines], [want.field, want.level, want.points, want.lines], 'Spielfeld und Anzeigen am Ende');
  },

  // An endless loop leaves the page answering; Stop ends it.
  async endlos(browser, url) {
    const page = await open(browser, url);
    await setText(page, 'int i = 0;\nwhile (true)\n  i = i + 1;\nendwhile\n');
    await page.keyboard.press('F5');
    await waitState(page, ['running']);
    await sleep(500);
    // The page's own thread still takes input while the worker runs.
    await page.keyboard.type('// ');
    check((await page.evaluate(() => window.bb.text())).startsWith('// '), 'die Seite nimmt keine Eingabe an');
    check((await view(page)).position > 1000, 'das Programm läuft nicht');
    await page.keyboard.press('F6');
    await waitState(page, ['paused'], 5000);
    await page.keyboard.press('F5');
    await waitState(page, ['running'], 5000);
    await page.keyboard.press('F8');
    await waitState(page, ['ended'], 5000);
  },

  // The engine's second warm-up runs beside a paused program: the program goes on from its step,
  // with its messages, as if there had been none.
  async aufwaermen(browser, url) {
    const page = await open(browser, url);
    const program = 'function doppelt(int n): int\n  result = n * 2;\nendfunction\nint i = 0;\nwhile (i < 4)\n  message("Wert " + doppelt(i));\n  i = i + 1;\nendwhile\n';
    await setText(page, program);
    for (let k = 0; k < 9; k++) {
      await page.keyboard.press('F7');
      await waitState(page, ['paused']);
    }
    const before = await view(page);
    await page.waitForFunction(() => window.bb.warmedUp(), { timeout: 20000 });
    await page.keyboard.press('F7');
    await page.waitForFunction((p) => window.bb.view().position === p + 1, { timeout: 5000 }, before.position);
    await page.keyboard.press('F5');
    await waitState(page, ['ended']);
    await sleep(100);
    const file = path.join(os.tmpdir(), writeTemp('aufwaermen.vc', program));
    equal(await listTexts(page, '#messages li'), native(['run', file]).trimEnd().split('\n'), 'Meldungen');
    equal(await listTexts(page, '#errors li'), ['Keine Fehler gefunden.'], 'Fehler');
  },

  // A text typed and the tab closed: the next load asks, and "Ja" brings it back; "Nein" loads the
  // example, and an unchanged example asks nothing.
  async neuladen(browser, url) {
    const page = await open(browser, url);
    await setText(page, '');
    await page.keyboard.type('message("gerettet");\n');
    await page.reload();
    await page.waitForSelector('#question[open]', { timeout: 10000 });
    const q = await page.$eval('#questionText', (e) => e.textContent);
    check(/^Im Browser liegt noch ein ungespeicherter Text von \d\d:\d\d \(„brixel\.bxc“\)\. Wiederherstellen\?$/.test(q), `Frage: ${q}`);
    await page.keyboard.press('Enter'); // "Ja" has the focus
    await page.waitForFunction(() => window.bb.text() === 'message("gerettet");\n', { timeout: 5000 });
    await page.reload();
    await page.waitForSelector('#question[open]', { timeout: 10000 });
    await page.click('#qNo');
    await page.waitForFunction(() => window.bb.text().startsWith('// Brixel'), { timeout: 5000 });
    // A breakpoint (F2 on the caret's line) and an "Anhalten bei" come back with the text.
    await page.focus('.cm-content');
    await page.keyboard.press('F2');
    await page.click('#tabHalt');
    await page.click('#halt4');
    await page.reload();
    await page.waitForFunction(() => window.bb && window.bb.ready(), { timeout: 15000 });
    await sleep(300);
    check(!(await page.$('#question[open]')), 'gefragt, obwohl nichts geändert war');
    equal(await page.$$eval('.cm-gutters .cm-breakpoint', (e) => e.length), 1, 'Haltepunkte nach dem Neuladen');
    equal(await page.$eval('#halt4', (e) => e.checked), true, '„Stein gelandet“ nach dem Neuladen');
  },

  // A task beside the page: a solution passes every case, a slow one fails the step case with its
  // hint, and an endless loop ends at the case's step limit.
  async aufgabe(browser, url) {
    const page = await open(browser, `${url}?aufgabe=zaehlen.aufgabe`);
    await page.waitForSelector('#bCheck:not([disabled])');
    const results = async (program) => {
      await setText(page, program);
      await page.click('#bCheck');
      await page.waitForFunction(() => /bestanden|Fehler/.test(document.querySelector('#taskSummary').textContent), { timeout: 20000 });
      const summary = await page.$eval('#taskSummary', (e) => e.textContent);
      const rows = await page.$$eval('#taskCases tbody tr', (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));
      await page.evaluate(() => (document.querySelector('#taskSummary').textContent = ''));
      return { summary, rows };
    };
    const solution = fs.readFileSync(path.join(repo, 'examples/aufgaben/zaehlen.vc'), 'utf8');
    equal(await results(solution), {
      summary: 'Aufgabe: Zähle von 1 bis 10 und melde die Summe – 4 von 4 Punkten, 2 von 2 Fällen bestanden',
      rows: [['Fall 1 "zählt und addiert"', 'bestanden', '3 von 3'], ['Fall 2 "kommt mit wenigen Schritten aus"', 'bestanden', '1 von 1']],
    }, 'Lösung');
    const slow = solution.replace('while (i <= 10)', 'int leer = 0;\nwhile (i <= 10)\n  leer = leer + 1;\n  leer = leer + 1;');
    const r = await results(slow);
    equal(r.rows[1].slice(1), ['nicht bestanden', '0 von 1'], 'zu viele Schritte');
    const detail = await page.$eval('#taskDetail', (e) => e.textContent);
    check(detail.includes('Hinweis: Rechne die Summe in derselben Schleife aus'), `Erklärung: ${detail}`);
    const endless = await results('while (true)\n  int x = 1;\nendwhile\n');
    equal(endless.rows.map((row) => row[1]), ['nicht bestanden', 'nicht bestanden'], 'Endlosschleife');
    // The failed case's output beside the expected one, the rows that differ marked.
    const diff = (await page.$eval('#taskDetail', (e) => e.textContent)).split('\n');
    for (const line of ['Ausgabe:', '      Erwartet  | Erhalten', '!   1  1         | ', '!  11  Summe: 55 | '])
      check(diff.includes(line), `Unterschied ohne „${line}“:\n${diff.join('\n')}`);
    // The task's start code, fetched from beside it, replaces the changed text when asked.
    await page.waitForSelector('#bTemplate:not([hidden])');
    await page.click('#bTemplate');
    await page.waitForSelector('#question[open]');
    await page.keyboard.press('Enter');
    const vorlage = fs.readFileSync(path.join(repo, 'examples/aufgaben/zaehlen-vorlage.vc'), 'utf8');
    await page.waitForFunction((t) => window.bb.text() === t, { timeout: 5000 }, vorlage);
  },

  // The single file, opened from file://, runs a program offline.
  async einzeldatei(browser) {
    const page = await open(browser, `file://${path.join(buildWeb, 'brixelbuilder.html')}`);
    await page.select('#examples', 'hallo.vc');
    await page.keyboard.press('F5');
    await waitState(page, ['ended']);
    await sleep(100);
    const got = await listTexts(page, '#messages li');
    equal(got, native(['run', path.join(repo, 'examples/hallo.vc')]).trimEnd().split('\n'), 'Meldungen');
  },
};

function writeTemp(name, text) {
  fs.writeFileSync(path.join(os.tmpdir(), name), text);
  return name;
}

if (!(name in cases)) {
  console.error(`unbekannter Fall ${name}; bekannt: ${Object.keys(cases).join(', ')}`);
  process.exit(64);
}
const { server, url } = await serve(site);
const { browser, close } = await launch();
let failed = false;
try {
  await cases[name](browser, url);
  console.log(`${name}: bestanden`);
} catch (e) {
  console.error(`${name}: ${e.stack ?? e}`);
  failed = true;
} finally {
  await close();
  server.close();
}
process.exit(failed ? 1 : 0);

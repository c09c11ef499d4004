// The page in real browsers: Debian's chromium and firefox-esr, headless
// (engines.mjs), each playing the same cases.
//
//   node web/test/browser.mjs SITE CASES MODULES NATIVE [--engines E,E] [--screenshot FILE]
//
// SITE is the built page (scripts/web --build-only), CASES the cases that
// tests/webtexts prints from the end-to-end tables, MODULES the WebAssembly
// build the page's modules come from, NATIVE the Linux build whose programs
// give a heavy run's expected console. For each case the answers are typed
// at the page's terminal, each once its prompt is on the screen; then the
// bytes shown in the terminal and the text it renders must be the case's
// screen (and after it, for a failure, the report of its number, whose
// place llvm-addr2line resolves to the program's line through the build's
// module, and under the terminal what the number means), the exit code the
// case's, and every file the case leaves must be offered by the page byte
// for byte. Then the page's own behaviour (BEHAVIOUR, below), the first
// screen's time, and a screenshot of gpalist's worked example, finished,
// into FILE (from the first engine).
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { ENGINES, launch, serve, underway } from './engines.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  return args.splice(at, 2)[1];
};
const screenshot = option('--screenshot', null);
const engines = option('--engines', ENGINES.join(',')).split(',');
const [site, casesFile, modules, native] = args.map((a) => path.resolve(a));
const cases = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
const errors = JSON.parse(fs.readFileSync(path.join(site, 'data.json'), 'utf8')).errors;
const here = path.dirname(new URL(import.meta.url).pathname);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gpa-browser-'));

// The first screen must be there within this, served from this machine.
const FIRSTSCREENLIMIT = 1000;
const FIRSTSCREENLOADS = 5;
// A phone's screen, in CSS pixels.
const PHONE = { width: 390, height: 844 };
const DESKTOP = { width: 1280, height: 900 };

let failures = 0;
function check(ok, what, detail = '') {
  if (!ok) {
    ++failures;
    console.log(`FAIL ${what}${detail ? `\n${detail}` : ''}`);
  }
}

// Where two texts part, for a failure's message.
function difference(actual, expected) {
  let i = 0;
  while (i < actual.length && i < expected.length && actual[i] === expected[i]) ++i;
  return `  they part at byte ${i}:\n  shown:    ${JSON.stringify(actual.slice(i, i + 80))}\n` +
    `  expected: ${JSON.stringify(expected.slice(i, i + 80))}`;
}

// What a terminal renders of bytes: the lines, without the blanks that
// end some of them, which no screen shows.
const rendered = (bytes) => bytes.replace(/\r\n/g, '\n').split('\n').map((l) => l.replace(/ +$/, ''))
  .join('\n').replace(/\n+$/, '');

// A run's report, as the programs write one: its number, the place twice,
// the backtrace, an empty line.
const REPORT = /^Runtime error (\d+) at \$([0-9A-F]{8})\r\n {2}\$\2\r\n( {2}\$[0-9A-F]{8}\r\n)*\r\n$/;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const view = (page, fn, ...rest) => page.evaluate(fn, ...rest);
const transcript = (page) => view(page, () => window.gpaPage.transcript());
const screenText = (page) => view(page, () => window.gpaPage.screenText());
const statusText = (page) => page.$eval('#status', (e) => e.textContent);
const waitFor = (page, fn, ...rest) => page.waitForFunction(fn, { polling: 20, timeout: 120000 }, ...rest);

async function control(page, key) {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}

// A fresh page in a context of its own, its first run started, every byte
// it shows recorded.
async function open(browser, url, viewport = DESKTOP) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport);
  page.on('pageerror', (e) => check(false, 'the page threw', e.message));
  await page.goto(`${url}?transcript`);
  await waitFor(page, () => window.gpaPage?.running);
  return { context, page };
}

async function upload(page, name, bytes) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  const input = await page.$('#upload');
  await input.uploadFile(file);
  await waitFor(page, (n) => [...document.querySelectorAll('#files a')].some((a) => a.download === n),
    name);
}

// The prompt, after from in the transcript, or the end of the run: where
// the prompt ends, or -1.
async function prompted(page, prompt, from) {
  await waitFor(page, ([p, at]) => window.gpaPage.transcript().indexOf(p, at) >= 0 ||
    window.gpaPage.exitCode !== null, [prompt, from]);
  const at = (await transcript(page)).indexOf(prompt, from);
  return at < 0 ? -1 : at + prompt.length;
}

async function answer(page, text) {
  for (const part of text.split(/(\x04)/)) {
    if (part === '\x04') await control(page, 'd');
    else if (part !== '') await page.keyboard.type(part);
  }
  await page.keyboard.press('Enter');
}

// What a link of the folder offers, as text of a character per byte.
const offered = (page, name) => page.evaluate(async (n) => {
  const a = [...document.querySelectorAll('#files a')].find((l) => l.download === n);
  if (!a) return null;
  const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b);
  return { text, written: a.parentElement.classList.contains('written') };
}, name);

async function play(browser, url, c) {
  const { context, page } = await open(browser, url);
  if (c.program !== 'gpalist') await page.click(`#program button[data-program="${c.program}"]`);
  await waitFor(page, (p) => window.gpaPage.program === p && window.gpaPage.running, c.program);
  // Each of the user's files, in the folder before its name is typed.
  for (const [name, text] of Object.entries(c.uploads)) await upload(page, name, Buffer.from(text, 'latin1'));
  await page.click('#terminal');
  let from = 0;
  for (let i = 0; i < c.answers.length; ++i) {
    from = await prompted(page, c.prompts[i], from);
    if (from < 0) break;
    await answer(page, c.answers[i]);
  }
  await waitFor(page, () => window.gpaPage.exitCode !== null && /ended/.test(document.querySelector('#status').textContent));

  const shown = await transcript(page);
  const exitCode = await view(page, () => window.gpaPage.exitCode);
  check(exitCode === c.exit, `${c.name}: exit code ${exitCode}, not ${c.exit}`);
  check(shown.startsWith(c.screen), `${c.name}: the terminal's bytes`, difference(shown, c.screen));
  const after = shown.slice(c.screen.length);
  const meaning = await page.$eval('#meaning', (e) => e.textContent);
  if (c.error === 0) {
    check(after === '', `${c.name}: more after the screen`, JSON.stringify(after));
    check(meaning === '', `${c.name}: a meaning under a normal end`, meaning);
  } else {
    const report = REPORT.exec(after);
    check(report !== null && Number(report[1]) === c.error,
      `${c.name}: the report of error ${c.error}`, JSON.stringify(after));
    if (report !== null) {
      const module = path.join(modules, c.program, `${c.program}.async.wasm`);
      const line = execFileSync('llvm-addr2line', ['-e', module, `0x${report[2]}`]).toString();
      check(path.basename(line).startsWith(`${c.program}.cpp:`),
        `${c.name}: the report names ${line.trim()}`);
    }
    check(errors[c.error] !== undefined && meaning === `Runtime error ${c.error}: ${errors[c.error]}.`,
      `${c.name}: what error ${c.error} means`, meaning);
  }
  const text = await screenText(page);
  check(text === rendered(shown), `${c.name}: the terminal's text`, difference(text, rendered(shown)));
  check(await statusText(page) === `${c.program} ended with exit code ${c.exit}`,
    `${c.name}: the exit code shown`, await statusText(page));

  // Every file the run leaves, offered by the page, and what it wrote
  // marked so.
  for (const [name, bytes] of Object.entries(c.files)) {
    const got = await offered(page, name);
    if (got === null) {
      check(false, `${c.name}: ${name} is not in the folder`);
      continue;
    }
    check(got.text === bytes, `${c.name}: ${name} offered`, difference(got.text, bytes));
    check(got.written === c.written.includes(name), `${c.name}: ${name} marked written: ${got.written}`);
  }
  for (const name of c.absent) check(await offered(page, name) === null, `${c.name}: ${name} is in the folder`);
  return { context, page };
}

// ---------------------------------------------------------------------
// The page's own behaviour, beyond what a terminal shows of a run.

// A gpalist input of n records (bench/gen); and, asked for, what the page
// should show of a run on it: the native program's console, each answer
// echoed after its prompt.
const ANSWERS = ['many.txt', 'many.out'];
const PROMPTS = ['stored?\r\n', 'have?\r\n'];
function heavy(n, expected) {
  const input = execFileSync('bash', [path.join(here, '..', '..', 'bench', 'gen'), 'gpalist', String(n)]);
  if (!expected) return { input };
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(dir, ANSWERS[0]), input);
  let screen = execFileSync(path.join(native, 'gpalist', 'gpalist'),
    { cwd: dir, input: ANSWERS.map((a) => `${a}\n`).join(''), maxBuffer: 1 << 30 }).toString('latin1');
  let at = 0;
  for (let i = 0; i < ANSWERS.length; ++i) {
    at = screen.indexOf(PROMPTS[i], at) + PROMPTS[i].length;
    screen = `${screen.slice(0, at)}${ANSWERS[i]}\r\n${screen.slice(at)}`;
  }
  return { input, screen };
}

// The page's screen right after a run starts: its first prompt, nothing
// else.
async function firstPrompt(page) {
  await waitFor(page, () => window.gpaPage.screenText().includes('stored?'));
  return screenText(page);
}

// In the page, the moment the status first says pattern: the terminal's
// last line then, in window.atStatus; and a click of the button click.
function atStatus(page, pattern, click = null) {
  return page.evaluate((p, c) => {
    window.atStatus = null;
    const status = document.querySelector('#status');
    const seen = new MutationObserver(() => {
      if (window.atStatus !== null || !new RegExp(p).test(status.textContent)) return;
      window.atStatus = window.gpaPage.screenText().split('\n').pop();
      seen.disconnect();
      if (c) document.querySelector(c).click();
    });
    seen.observe(status, { childList: true, characterData: true, subtree: true });
  }, pattern, click);
}

// A gpalist run of the input, both answers given, from a fresh page; before
// the second, watching(page).
async function heavyRun(browser, url, input, watching = async () => {}) {
  const { context, page } = await open(browser, url);
  const intro = await firstPrompt(page);
  await upload(page, ANSWERS[0], input);
  await page.click('#terminal');
  await answer(page, ANSWERS[0]);
  await prompted(page, PROMPTS[1], 0);
  await watching(page);
  await answer(page, ANSWERS[1]);
  return { context, page, intro };
}

// Whether the accessibility tree has a node named text: by puppeteer's
// query of the tree, which in chromium leaves text nodes out, and then by a
// snapshot of the tree, which only chromium gives.
async function readable(page, text) {
  if (await page.$(`aria/${text}`) !== null) return true;
  let tree;
  try {
    tree = await page.accessibility.snapshot({ interestingOnly: false });
  } catch {
    return false;
  }
  const named = (node) => node.name === text || (node.children ?? []).some(named);
  return named(tree);
}

// Characters typed on keys that make them, as a keyboard of their language
// has: puppeteer types a character that its keyboard lacks as text put in
// (insertText), which xterm.js's screen-reader mode leaves to the screen
// reader; so in chromium, through its own key events.
async function typeKeys(page, text) {
  const cdp = await page.createCDPSession().catch(() => null);
  if (cdp === null) return page.keyboard.type(text);
  for (const key of text) {
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key, text: key, unmodifiedText: key });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key });
  }
  return cdp.detach();
}

const BEHAVIOUR = [
  {
    // Run again in the middle of a heavy run: the old run's lines stop at
    // once, and the new run's terminal holds its own first screen alone.
    name: 'Run again mid-run',
    async run(browser, url, data) {
      const { context, page, intro } = await heavyRun(browser, url, data.big.input);
      check(await underway(page), 'Run again mid-run: the run ended before Run again');
      await page.click('#run');
      const again = await firstPrompt(page);
      await sleep(1000);
      const later = await screenText(page);
      check(again === intro && later === intro, 'Run again mid-run: a clean terminal', difference(later, intro));
      await context.close();
    },
  },
  {
    // Run again the moment a heavy run is said to have ended: the same.
    name: 'Run again once ended',
    async run(browser, url, data) {
      const { context, page, intro } = await heavyRun(browser, url, data.small.input,
        (p) => atStatus(p, 'ended', '#run'));
      await waitFor(page, () => window.atStatus !== null);
      const again = await firstPrompt(page);
      await sleep(500);
      const later = await screenText(page);
      check(again === intro && later === intro, 'Run again once ended: a clean terminal', difference(later, intro));
      await context.close();
    },
  },
  {
    // A heavy run's end: "ended" only once its last line is on the screen,
    // and the screen the native console's last lines, as many as the
    // scrollback keeps.
    name: 'heavy output',
    async run(browser, url, data) {
      const { context, page } = await heavyRun(browser, url, data.small.input, (p) => atStatus(p, 'ended'));
      await waitFor(page, () => window.atStatus !== null);
      const expected = rendered(data.small.screen);
      const last = await view(page, () => window.atStatus);
      check(expected.endsWith(`\n${last}`) && last.length > 0, 'heavy output: ended said before the last line',
        JSON.stringify(last));
      const text = await screenText(page);
      const lines = text.split('\n');
      check(lines.length > 1000 && expected.endsWith(`\n${text}`),
        `heavy output: the screen is not the console's last ${lines.length} lines`,
        difference(lines.slice(-3).join('\n'), expected.split('\n').slice(-3).join('\n')));
      const shown = await transcript(page);
      check(shown === data.small.screen, 'heavy output: the terminal\'s bytes', difference(shown, data.small.screen));
      await context.close();
    },
  },
  {
    // Ctrl-C in a heavy run: "^C" is the last line, and stays so.
    name: 'Ctrl-C mid-run',
    async run(browser, url, data) {
      const { context, page } = await heavyRun(browser, url, data.big.input);
      if (!await underway(page)) {
        check(false, 'Ctrl-C mid-run: the run ended before Ctrl-C');
        await context.close();
        return;
      }
      await control(page, 'c');
      await waitFor(page, () => /stopped/.test(document.querySelector('#status').textContent));
      const text = await screenText(page);
      await sleep(500);
      check(text.endsWith('\n^C') && await screenText(page) === text, 'Ctrl-C mid-run: ^C, then nothing',
        JSON.stringify(text.slice(-200)));
      await context.close();
    },
  },
  {
    // A phone: nothing wider than its screen, the terminal and the folder
    // within it.
    name: 'phone width',
    async run(browser, url) {
      const { context, page } = await open(browser, url, PHONE);
      await firstPrompt(page);
      const sizes = await page.evaluate(() => {
        const box = (s) => document.querySelector(s).getBoundingClientRect();
        return {
          page: document.documentElement.scrollWidth,
          terminal: box('#terminal .xterm-screen').right,
          folder: [box('#folder').left, box('#folder').right],
          upload: box('#upload').right,
        };
      });
      check(sizes.page <= PHONE.width && sizes.terminal <= PHONE.width && sizes.folder[0] >= 0 &&
        sizes.folder[1] <= PHONE.width && sizes.upload <= PHONE.width,
      'phone width: wider than the screen', JSON.stringify(sizes));
      await context.close();
    },
  },
  {
    // Tab: kept while the program waits for a line, unless Escape came
    // first; free once the run has ended.
    name: 'Tab',
    async run(browser, url) {
      const { context, page } = await open(browser, url);
      await firstPrompt(page);
      await waitFor(page, () => window.gpaPage.reading);
      await page.click('#terminal');
      const inTerminal = () => page.evaluate(() => document.querySelector('#terminal').contains(document.activeElement));
      await page.keyboard.press('Tab');
      check(await inTerminal(), 'Tab: left the terminal while the program reads');
      await page.keyboard.press('Escape');
      await page.keyboard.press('Tab');
      check(!(await inTerminal()), 'Tab: Escape then Tab kept in the terminal');
      await page.click('#terminal');
      await answer(page, 'students.txt');
      await answer(page, 'out.txt');
      await waitFor(page, () => /ended/.test(document.querySelector('#status').textContent));
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      check(!(await inTerminal()), 'Tab: Shift+Tab kept in the terminal after the end');
      await context.close();
    },
  },
  {
    // The output in the accessibility tree: the prompt is there to read.
    name: 'accessibility',
    async run(browser, url) {
      const { context, page } = await open(browser, url);
      await firstPrompt(page);
      const prompt = 'What is the name of the file where the data is stored?';
      let found = false;
      for (let i = 0; i < 50 && !found; ++i) {
        found = await readable(page, prompt);
        if (!found) await sleep(100);
      }
      check(found, 'accessibility: the prompt is not in the tree');
      await context.close();
    },
  },
  {
    // The arrow keys on the program choice choose nothing: no run starts,
    // and the focus stays.
    name: 'arrow keys',
    async run(browser, url) {
      const { context, page } = await open(browser, url);
      await firstPrompt(page);
      const runs = await view(page, () => window.gpaPage.runs);
      await page.focus('#program button[data-program="gpalist"]');
      for (const key of ['ArrowDown', 'ArrowUp', 'ArrowRight', 'ArrowLeft']) await page.keyboard.press(key);
      await sleep(300);
      check(await view(page, () => window.gpaPage.runs) === runs &&
        await page.evaluate(() => !document.querySelector('#terminal').contains(document.activeElement)),
      'arrow keys: a run started, or the focus moved to the terminal');
      await context.close();
    },
  },
  {
    // Backspace takes back as many columns as a character is wide.
    name: 'Backspace',
    async run(browser, url) {
      const { context, page } = await open(browser, url);
      const before = await firstPrompt(page);
      await page.click('#terminal');
      const cursor = await view(page, () => window.gpaPage.cursor());
      await typeKeys(page, 'é学生');
      await waitFor(page, () => window.gpaPage.screenText().endsWith('é学生'));
      for (let i = 0; i < 4; ++i) await page.keyboard.press('Backspace');
      await sleep(300);
      const after = await screenText(page);
      const back = await view(page, () => window.gpaPage.cursor());
      check(after === before && back.x === cursor.x && back.y === cursor.y,
        'Backspace: wide characters left behind', `${JSON.stringify(after.slice(-40))} ${JSON.stringify(back)}`);
      await context.close();
    },
  },
  {
    // Leaving the page warns while the folder holds what the program
    // wrote; not before.
    name: 'leaving',
    async run(browser, url) {
      const { context, page } = await open(browser, url);
      await firstPrompt(page);
      const dialogs = [];
      page.on('dialog', async (d) => {
        dialogs.push(d.type());
        await d.dismiss();
      });
      await page.click('#terminal');
      await answer(page, 'students.txt');
      await answer(page, 'out.txt');
      await waitFor(page, () => /ended/.test(document.querySelector('#status').textContent));
      await page.reload({ timeout: 3000 }).catch(() => {});
      await sleep(500);
      check(dialogs.includes('beforeunload'), 'leaving: no warning with a written file', dialogs.join());
      await context.close();
      const fresh = await open(browser, url);
      await firstPrompt(fresh.page);
      await fresh.page.click('#terminal');
      const none = [];
      fresh.page.on('dialog', async (d) => {
        none.push(d.type());
        await d.accept();
      });
      await fresh.page.reload();
      check(none.length === 0, 'leaving: a warning with nothing to lose', none.join());
      await fresh.context.close();
    },
  },
];

// The processor faults that trap in the engine, each reported by the
// module's fault entry once the host has told the trap's kind from the
// engine's message: rtldriver's (tests/rtldriver.cpp), run by the page's
// worker with the fault's arguments, must give the report and exit code
// that the same module gives under node (web/wasirun.js), byte for byte.
// A browser cuts short the engine's stack trace of its own stack running
// out (about ten frames, chromium and firefox alike, where node gives them
// all): those reports' backtraces are node's first lines.
const TRAPS = ['segv', 'null-call', 'ill', 'int-div', 'int-ovf', 'toreal', 'stack', 'calls', 'fpe-div'];
const SHORTTRACE = new Set(['stack', 'calls']);

// Whether a report is node's, or for a trap of SHORTTRACE, node's with
// only its backtrace's first lines.
function sameReport(kind, got, expected) {
  if (got === expected || !SHORTTRACE.has(kind)) return got === expected;
  const lines = got.split('\r\n');
  return lines.length > 4 && lines.at(-1) === '' && lines.at(-2) === '' &&
    expected.startsWith(lines.slice(0, -2).join('\r\n'));
}

function underNode(kind) {
  const r = spawnSync(process.execPath, [path.join(here, '..', 'wasirun.js'), '--asyncify',
    path.join(modules, 'rtldriver.async.wasm'), 'fault', kind], { input: '' });
  return { out: r.stdout.toString('latin1'), code: r.status };
}

// A run of rtldriver in the page's worker: what it wrote to its console,
// and its exit code.
function inWorker(page, kind) {
  return page.evaluate((k) => new Promise((resolve) => {
    const w = new Worker('worker.js', { type: 'module' });
    let out = '';
    w.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'out') {
        for (const b of m.bytes) out += String.fromCharCode(b);
        w.postMessage({ type: 'seen', bytes: m.bytes.length });
      } else if (m.type === 'exit' || m.type === 'error') {
        w.terminate();
        resolve({ out, code: m.code ?? m.message });
      }
    };
    w.postMessage({ type: 'prepare', program: 'rtldriver' });
    w.postMessage({ type: 'run', program: 'rtldriver', files: [], args: ['fault', k] });
  }), kind);
}

async function traps(browser, url) {
  const { context, page } = await open(browser, url);
  for (const kind of TRAPS) {
    const expected = underNode(kind);
    const got = await inWorker(page, kind);
    check(got.code === expected.code && REPORT.test(got.out) && sameReport(kind, got.out, expected.out),
      `trap ${kind}: exit ${got.code}, not ${expected.code}`, difference(got.out, expected.out));
  }
  await context.close();
}

// From the page's request to its first prompt on the screen, in a fresh
// browser context each time (nothing cached): the median of some loads.
async function firstScreen(browser, url) {
  const times = [];
  for (let i = 0; i < FIRSTSCREENLOADS; ++i) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const start = Date.now();
    await page.goto(url, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => window.gpaPage?.screenText().includes('stored?'), { polling: 5 });
    times.push(Date.now() - start);
    await context.close();
  }
  times.sort((a, b) => a - b);
  return { median: times[times.length >> 1], times };
}

const data = { small: heavy(300, true), big: heavy(2000, false) };
const { server, url } = await serve(site);
// The page's folder with rtldriver beside its programs, for the traps.
const trapDir = path.join(work, 'site');
fs.cpSync(site, trapDir, { recursive: true });
fs.copyFileSync(path.join(modules, 'rtldriver.async.wasm'), path.join(trapDir, 'rtldriver.wasm'));
const trapSite = await serve(trapDir);
let played = 0;
try {
  for (const engine of engines) {
    const browser = await launch(engine);
    try {
      for (const c of cases) {
        const { context, page } = await play(browser, url, c);
        if (screenshot && engine === engines[0] && c.name === 'gpalist_WorkedExample') {
          fs.mkdirSync(path.dirname(screenshot), { recursive: true });
          await page.screenshot({ path: screenshot });
        }
        await context.close();
        ++played;
        console.log(`${engine}: case ${c.name}: played`);
      }
      for (const b of BEHAVIOUR) {
        await b.run(browser, url, data);
        ++played;
        console.log(`${engine}: ${b.name}: tried`);
      }
      await traps(browser, trapSite.url);
      played += TRAPS.length;
      console.log(`${engine}: ${TRAPS.length} traps: tried`);
      const first = await firstScreen(browser, url);
      console.log(`${engine}: first screen: ${first.median} ms (median of ${first.times.join(', ')} ms)`);
      check(first.median < FIRSTSCREENLIMIT, `${engine}: the first screen took ${first.median} ms`);
    } finally {
      await browser.close();
    }
  }
} finally {
  server.kill();
  trapSite.server.kill();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(`count: ${cases.length} cases, ${BEHAVIOUR.length} behaviours and ${TRAPS.length} traps in` +
  ` ${engines.join(' and ')} (${played} played), ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);

// The page in a real browser: Debian's chromium, headless, driven by
// playwright-core (which brings no browser of its own), the page's folder
// served by python's http.server as any static server would serve it.
//
//   node web/test/browser.mjs SITE CASES MODULES [--screenshot FILE]
//
// SITE is the built page (scripts/web --build-only), CASES the cases that
// tests/webtexts prints from the end-to-end tables, MODULES the WebAssembly
// build the page's modules come from. For each case the answers are typed
// at the page's terminal, each once its prompt is on the screen; then the
// bytes shown in the terminal and the text it renders must be the case's
// screen (and after it, for a failure, the report of its number, whose
// place llvm-addr2line resolves to the program's line through the build's
// module), the exit code the case's, and every file the case leaves must
// download from the page byte for byte. Then the first screen's time, and
// a screenshot of gpalist's worked example, finished, into FILE.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

import { chromium } from 'playwright-core';

const [site, casesFile, modules, ...rest] = process.argv.slice(2);
const screenshot = rest[0] === '--screenshot' ? rest[1] : null;
const cases = JSON.parse(fs.readFileSync(casesFile, 'utf8'));

// The first screen must be there within this, served from this machine.
const FIRSTSCREENLIMIT = 1000;
const FIRSTSCREENLOADS = 5;

// The machine's network is closed: chromium must not try to reach it.
const ARGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function serve(dir) {
  const port = await freePort();
  const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1',
    '--directory', dir], { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; ++i) {
    try {
      await fetch(url);
      return { server, url };
    } catch {
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  throw new Error('the server did not start');
}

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

// A run's report, as the programs write one: its number, the place twice,
// the backtrace, an empty line.
const REPORT = /^Runtime error (\d+) at \$([0-9A-F]{8})\r\n {2}\$\2\r\n( {2}\$[0-9A-F]{8}\r\n)*\r\n$/;

const shown = (page) => page.evaluate(() => window.gpaPage.shown.transcript);

async function play(browser, url, c) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  page.on('pageerror', (e) => check(false, `${c.name}: the page threw`, e.message));
  await page.goto(url);
  await page.waitForFunction(() => window.gpaPage?.shown.running);
  if (c.program !== 'gpalist') await page.selectOption('#program', c.program);
  // Each of the user's files, in the folder before its name is typed.
  for (const [name, text] of Object.entries(c.uploads)) {
    await page.setInputFiles('#upload', {
      name, mimeType: 'text/plain', buffer: Buffer.from(text, 'latin1'),
    });
    await page.locator(`#files a[download="${name}"]`).waitFor();
  }
  await page.click('#terminal');
  let from = 0;
  for (let i = 0; i < c.answers.length; ++i) {
    // The prompt, or the end of the run.
    await page.waitForFunction(([prompt, at]) => {
      const s = window.gpaPage.shown;
      return s.transcript.indexOf(prompt, at) >= 0 || s.exitCode !== null;
    }, [c.prompts[i], from]);
    const now = await shown(page);
    const at = now.indexOf(c.prompts[i], from);
    if (at < 0) break;
    from = at + c.prompts[i].length;
    for (const part of c.answers[i].split(/(\x04)/)) {
      if (part === '\x04') await page.keyboard.press('Control+D');
      else if (part !== '') await page.keyboard.type(part);
    }
    await page.keyboard.press('Enter');
  }
  await page.waitForFunction(() => window.gpaPage.shown.exitCode !== null);

  const transcript = await shown(page);
  const exitCode = await page.evaluate(() => window.gpaPage.shown.exitCode);
  check(exitCode === c.exit, `${c.name}: exit code ${exitCode}, not ${c.exit}`);
  check(transcript.startsWith(c.screen), `${c.name}: the terminal's bytes`,
    difference(transcript, c.screen));
  const after = transcript.slice(c.screen.length);
  if (c.error === 0) {
    check(after === '', `${c.name}: more after the screen`, JSON.stringify(after));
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
  }
  // What the terminal renders: the same lines, without the blanks that end
  // some of them, which no screen shows.
  const rendered = transcript.replace(/\r\n/g, '\n').split('\n').map((l) => l.replace(/ +$/, ''))
    .join('\n').replace(/\n+$/, '');
  const text = await page.evaluate(() => window.gpaPage.screenText());
  check(text === rendered, `${c.name}: the terminal's text`, difference(text, rendered));
  check(await page.textContent('#status') === `${c.program} ended with exit code ${c.exit}`,
    `${c.name}: the exit code shown`, await page.textContent('#status'));

  // Every file the run leaves, downloaded from the page, and what it wrote
  // marked so.
  for (const [name, bytes] of Object.entries(c.files)) {
    const link = page.locator(`#files a[download="${name}"]`);
    if (await link.count() !== 1) {
      check(false, `${c.name}: ${name} is not in the folder`);
      continue;
    }
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    const got = fs.readFileSync(await download.path()).toString('latin1');
    check(got === bytes, `${c.name}: ${name} downloaded`, difference(got, bytes));
    const written = await link.evaluate((a) => a.parentElement.classList.contains('written'));
    check(written === c.written.includes(name), `${c.name}: ${name} marked written: ${written}`);
  }
  for (const name of c.absent) {
    check(await page.locator(`#files a[download="${name}"]`).count() === 0,
      `${c.name}: ${name} is in the folder`);
  }
  return { context, page };
}

// From the page's request to its first prompt on the screen, in a fresh
// browser context each time (nothing cached): the median of some loads.
async function firstScreen(browser, url) {
  const times = [];
  for (let i = 0; i < FIRSTSCREENLOADS; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    const start = Date.now();
    await page.goto(url, { waitUntil: 'commit' });
    await page.waitForFunction(() => window.gpaPage?.shown.transcript.includes('stored?'), null,
      { polling: 5 });
    times.push(Date.now() - start);
    await context.close();
  }
  times.sort((a, b) => a - b);
  return { median: times[times.length >> 1], times };
}

const { server, url } = await serve(site);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  // As root, chromium runs only without its sandbox.
  args: process.getuid?.() === 0 ? ['--no-sandbox', ...ARGS] : ARGS,
});
try {
  for (const c of cases) {
    const { context, page } = await play(browser, url, c);
    if (screenshot && c.name === 'gpalist_WorkedExample') {
      fs.mkdirSync(path.dirname(screenshot), { recursive: true });
      await page.screenshot({ path: screenshot });
    }
    await context.close();
    console.log(`case ${c.name}: played`);
  }
  const first = await firstScreen(browser, url);
  console.log(`first screen: ${first.median} ms (median of ${first.times.join(', ')} ms)`);
  check(first.median < FIRSTSCREENLIMIT, `the first screen took ${first.median} ms`);
} finally {
  await browser.close();
  server.kill();
}
console.log(`count: ${cases.length} cases in chromium, ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);

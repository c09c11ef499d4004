// How fast the page shows a program's heavy output, against the same module
// under node (bench/page runs it):
//
//   node web/test/speed.mjs SITE MODULES INPUTS N... [--runs R] [--engines E,E]
//
// For each N, INPUTS/gpalist-N.txt is a gpalist input of N records
// (bench/gen). Under node, web/wasirun.js runs MODULES' page module
// (gpalist.async.wasm) on it, the answers on its standard input and its
// output to a file: the wall time from start to end. In each engine, the
// page gets the input as a file of the user's, and the time runs from the
// Enter that hands over the second answer to the moment the terminal shows
// the program's last line. Medians of R runs (5 by default), and their
// ratio. Then Ctrl-C pressed in the largest run, once a hundred lines of
// its output are on the screen: the time until the terminal's last line
// ends in "^C" and the status says stopped.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { ENGINES, launch, serve, underway } from './engines.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  return args.splice(at, 2)[1];
};
const runs = Number(option('--runs', 5));
const engines = option('--engines', ENGINES.join(',')).split(',');
const [site, modules, inputs, ...ns] = args.map((a, i) => (i < 3 ? path.resolve(a) : a));
const runner = path.join(path.dirname(new URL(import.meta.url).pathname), '..', 'wasirun.js');
const module = path.join(modules, 'gpalist', 'gpalist.async.wasm');

const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
const input = (n) => path.join(inputs, `gpalist-${n}.txt`);
const CLOSING = /successfully finished\.?$/;

// Under node: the console to a file in INPUTS, as the benchmark of the
// modules does (bench/wasm).
function nodeRun(n) {
  const name = path.basename(input(n));
  const answers = `${name}\nout-${n}.txt\n`;
  const start = performance.now();
  const r = spawnSync(process.execPath, [runner, '--asyncify', module], {
    cwd: inputs, input: answers, stdio: ['pipe', fs.openSync(path.join(inputs, 'con.txt'), 'w'),
      'inherit'],
  });
  const took = performance.now() - start;
  if (r.status !== 0) throw new Error(`node: exit ${r.status}`);
  return took;
}

async function typeAnswer(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

// A fresh page, its first run waiting for the first answer, the input in
// its folder.
async function ready(browser, url, n) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.gpaPage?.screenText().includes('stored?'),
    { polling: 50 });
  const upload = await page.$('#upload');
  await upload.uploadFile(input(n));
  await page.waitForFunction((name) => document.querySelector(`#files a[download="${name}"]`),
    {}, path.basename(input(n)));
  await page.click('#terminal');
  await typeAnswer(page, path.basename(input(n)));
  await page.waitForFunction(() => window.gpaPage.screenText().includes('have?'), { polling: 50 });
  return { context, page };
}

// The terminal's last line, polled while the run goes on (the whole
// screen's text of a page that offers nothing cheaper).
const lastLine = (page) => page.evaluate(() =>
  window.gpaPage.lastLine?.() ?? window.gpaPage.screenText().split('\n').pop());

async function pageRun(browser, url, n) {
  const { context, page } = await ready(browser, url, n);
  await page.keyboard.type(`out-${n}.txt`);
  const start = performance.now();
  await page.keyboard.press('Enter');
  for (;;) {
    if (CLOSING.test(await lastLine(page))) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  const took = performance.now() - start;
  await context.close();
  return took;
}

async function stopRun(browser, url, n) {
  const { context, page } = await ready(browser, url, n);
  await typeAnswer(page, `out-${n}.txt`);
  if (!await underway(page)) throw new Error(`${n} records ended before Ctrl-C`);
  const start = performance.now();
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
  for (;;) {
    const [line, status] = await Promise.all([lastLine(page), page.$eval('#status', (e) => e.textContent)]);
    if (line.endsWith('^C') && /stopped/.test(status)) break;
    await new Promise((r) => setTimeout(r, 20));
  }
  const took = performance.now() - start;
  await context.close();
  return took;
}

const { server, url } = await serve(site);
try {
  const node = new Map(ns.map((n) => [n, median(Array.from({ length: runs }, () => nodeRun(n)))]));
  console.log('engine      N    node (s)   page (s)   ratio');
  for (const engine of engines) {
    const browser = await launch(engine);
    try {
      for (const n of ns) {
        const times = [];
        for (let r = 0; r < runs; ++r) times.push(await pageRun(browser, url, n));
        const t = median(times);
        console.log(`${engine.padEnd(9)} ${n.padStart(5)} ${(node.get(n) / 1000).toFixed(2).padStart(10)}` +
          ` ${(t / 1000).toFixed(2).padStart(10)} ${(t / node.get(n)).toFixed(2).padStart(7)}`);
      }
      const n = ns[ns.length - 1];
      const stops = [];
      for (let r = 0; r < runs; ++r) stops.push(await stopRun(browser, url, n));
      console.log(`${engine.padEnd(9)} Ctrl-C in ${n} records: stopped after` +
        ` ${(median(stops) / 1000).toFixed(2)} s`);
    } finally {
      await browser.close();
    }
  }
  console.log(`(wall-clock seconds, median of ${runs})`);
} finally {
  server.kill();
}

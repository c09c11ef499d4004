// The two browser engines the page is tried in, Debian's chromium and
// firefox-esr, both headless and driven by puppeteer-core (chromium over its
// DevTools protocol, Firefox over WebDriver BiDi), which brings no browser
// of its own; the page's folder served by python's http.server as any
// static server would serve it; and the moment a heavy run is in its
// middle. Shared by the test (browser.mjs) and the benchmark (speed.mjs).
import { spawn } from 'node:child_process';
import net from 'node:net';

import puppeteer from 'puppeteer-core';

export const ENGINES = ['chromium', 'firefox'];

// The machine's network is closed: chromium must not try to reach it.
const CHROMIUMARGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Nor Firefox, beyond what puppeteer already turns off for automation.
const FIREFOXPREFS = {
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'browser.safebrowsing.update.enabled': false,
  'extensions.update.enabled': false,
};

export function launch(engine) {
  if (engine === 'chromium') {
    return puppeteer.launch({
      browser: 'chrome',
      executablePath: '/usr/bin/chromium',
      headless: true,
      // As root, chromium runs only without its sandbox.
      args: process.getuid?.() === 0 ? ['--no-sandbox', ...CHROMIUMARGS] : CHROMIUMARGS,
    });
  }
  if (engine === 'firefox') {
    return puppeteer.launch({
      browser: 'firefox',
      executablePath: '/usr/bin/firefox-esr',
      headless: true,
      extraPrefsFirefox: FIREFOXPREFS,
    });
  }
  throw new Error(`no engine ${engine}`);
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

export async function serve(dir) {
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

// Waits until a heavy run's output goes by on the page's screen, a hundred
// lines of it; whether the run is still going then. A fast engine runs
// 2,000 records in about a second, so a fixed wait could find it ended.
export async function underway(page) {
  await page.waitForFunction(() => window.gpaPage.screenText().split('\n').length > 100,
    { polling: 20, timeout: 120000 });
  return /is running/.test(await page.$eval('#status', (e) => e.textContent));
}

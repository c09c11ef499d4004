// The page: a terminal (xterm.js) that behaves as a terminal's line
// discipline does, a folder of files per program (its examples, the user's
// own, what it wrote), and one run of the chosen program at a time, in a
// worker (worker.js). One object owns the page's state (Page, at the end),
// built once the terminal's code and the page's data are in.

const PROGRAMS = ['gpalist', 'gpasort'];

// The width the programs' texts are written for; a narrower window gets
// fewer columns, and the lines wrap as a terminal wraps them.
const COLUMNS = 80;
const ROWS = 32;
const SCROLLBACK = 10000;

// Program output handed to xterm.js at a time, at most: more waits in the
// page, where the lines no one could see can still be left out.
const INTERM = 2;
// While the program runs, a frame draws this much of its output at most:
// the screen shows it go by, and the program keeps the processor. Once it
// waits or has ended, the rest is drawn at once.
const FRAMEBYTES = 32 * 1024;
// Queued output worth looking through for lines no one could see.
const SKIPFROM = 256 * 1024;

const CR = 13;
const LF = 10;

// A worker for a run of program, which fetches and compiles the program's
// module at once.
function spawn(program) {
  const w = new Worker('worker.js', { type: 'module' });
  w.postMessage({ type: 'prepare', program });
  return { program, w };
}

// Whether bytes[from, to) change nothing in a terminal but its text:
// printable characters, CR and LF (no escape, no other control, C1 ones
// included, which UTF-8 writes as C2 80 to C2 9F).
function plain(bytes, from, to) {
  for (let i = from; i < to; ++i) {
    const b = bytes[i];
    if ((b < 0x20 && b !== CR && b !== LF) || b === 0x7f) return false;
    if (b === 0xc2 && i + 1 < to && bytes[i + 1] >= 0x80 && bytes[i + 1] < 0xa0) return false;
  }
  return true;
}

// Bytes as text, a character of the same value each.
function latin1(bytes) {
  let text = '';
  for (let at = 0; at < bytes.length; at += 8192) {
    text += String.fromCharCode(...bytes.subarray(at, at + 8192));
  }
  return text;
}

// ---------------------------------------------------------------------
// The terminal, and the program's output paced to it: a program writes
// faster than a terminal draws, so its output waits in a queue here, the
// terminal takes a few chunks at a time, and each chunk, once drawn, is
// acknowledged to the worker, which pauses the program while the page is
// far behind (worker.js). Queued output whose lines would scroll out of the
// scrollback before they could be seen is left out: the terminal ends in
// the same state, its last SCROLLBACK lines, without drawing the rest.
class Screen {
  constructor(element, Terminal) {
    this.term = new Terminal({
      cols: COLUMNS,
      rows: ROWS,
      scrollback: SCROLLBACK,
      screenReaderMode: true,
      cursorBlink: true,
      fontFamily: 'ui-monospace, "DejaVu Sans Mono", monospace',
      fontSize: 14,
    });
    this.term.open(element);
    this.element = element;
    // Items: { bytes, seen }, program output (seen: its acknowledgement)
    // or an echo (seen: null); { barrier }, a function run once all before
    // it is drawn.
    this.queue = [];
    this.queued = 0;
    this.interm = 0;
    this.paced = false;
    this.frame = null;  // the next frame's, while one is awaited
    this.record = null;  // the test's copy of every byte, when asked for
  }

  // Bytes for the terminal, after all before them.
  write(bytes, seen = null) {
    if (this.record !== null) this.record.push(bytes);
    this.queue.push({ bytes, seen });
    this.queued += bytes.length;
    this.feed();
  }

  // fn(term), once everything written before is drawn; the bytes it
  // gives, if any, are drawn next.
  then(fn) {
    this.queue.push({ barrier: fn });
    this.feed();
  }

  // Forgets what is queued (a stopped run's output): the worker that was
  // to be told it is drawn is gone.
  drop() {
    this.queue = [];
    this.queued = 0;
  }

  // A clean terminal for the next run, once what it still draws is drawn.
  reset() {
    this.drop();
    if (this.record !== null) this.record = [];
    this.then((term) => term.reset());
  }

  // Whether the program runs: its output is then drawn a frame's worth at
  // a time.
  pace(running) {
    this.paced = running;
    this.feed();
  }

  feed() {
    const skipped = this.queued >= SKIPFROM && this.skipUnseen();
    // What cannot be left out is drawn at once: the program waits for it.
    const paced = this.paced && (skipped || this.queued < SKIPFROM);
    while (this.queue.length > 0) {
      const item = this.queue[0];
      if (item.barrier) {
        if (this.interm > 0) return;
        this.queue.shift();
        // What it gives is drawn in its place.
        const bytes = item.barrier(this.term);
        if (bytes) {
          if (this.record !== null) this.record.push(bytes);
          this.queue.unshift({ bytes, seen: null });
          this.queued += bytes.length;
        }
        continue;
      }
      if (this.interm >= (paced ? 1 : INTERM)) return;
      if (paced && this.frame !== null) return;
      let { bytes } = item;
      if (paced && bytes.length > FRAMEBYTES) {
        // At a line's end, where there is one: the screen between frames
        // shows whole lines.
        const end = bytes.lastIndexOf(LF, FRAMEBYTES - 1) + 1 || FRAMEBYTES;
        item.bytes = bytes.subarray(end);
        bytes = bytes.subarray(0, end);
      } else {
        this.queue.shift();
      }
      if (paced) {
        this.frame = requestAnimationFrame(() => {
          this.frame = null;
          this.feed();
        });
      }
      this.queued -= bytes.length;
      ++this.interm;
      this.term.write(bytes, () => {
        --this.interm;
        item.seen?.(bytes.length);
        this.feed();
      });
    }
  }

  // Leaves out the queued output before its last SCROLLBACK + rows lines,
  // after the last barrier, when that part is plain text that ends a line;
  // whether it did.
  skipUnseen() {
    const keep = SCROLLBACK + this.term.rows;
    const first = this.queue.findLastIndex((item) => item.barrier) + 1;
    let lines = 0;
    let i = this.queue.length - 1;
    let at = -1;
    for (; i >= first && at < 0; --i) {
      const { bytes } = this.queue[i];
      for (let j = bytes.length - 1; j >= 0; --j) {
        if (bytes[j] !== LF || ++lines <= keep) continue;
        const before = j > 0 ? bytes[j - 1] : i > first && this.queue[i - 1].bytes.at(-1);
        if (before === CR) {
          at = j + 1;
          break;
        }
      }
    }
    if (at < 0) return false;
    const last = i + 1;
    for (let k = first; k <= last; ++k) {
      const { bytes } = this.queue[k];
      if (!plain(bytes, 0, k === last ? at : bytes.length)) return false;
    }
    for (let k = first; k < last; ++k) {
      const { bytes, seen } = this.queue[k];
      seen?.(bytes.length);
      this.queued -= bytes.length;
    }
    const cut = this.queue[last];
    cut.seen?.(at);
    this.queued -= at;
    this.queue[last] = { bytes: cut.bytes.subarray(at), seen: cut.seen };
    this.queue.splice(first, last - first);
    return true;
  }

  // Takes back the character before the cursor, as wide as it is drawn,
  // once everything before is drawn.
  eraseBack() {
    this.then((term) => {
      const buffer = term.buffer.active;
      let y = buffer.cursorY;
      let x = buffer.cursorX;
      const row = (r) => buffer.getLine(buffer.baseY + r);
      if (x === 0) {
        if (y === 0 || !row(y).isWrapped) return null;
        --y;
        x = term.cols;
      }
      --x;
      if (x > 0 && row(y).getCell(x)?.getWidth() === 0) --x;
      const width = row(y).getCell(x)?.getWidth() ?? 1;
      // Within the row, as a terminal's line discipline does; across rows,
      // by the cursor's place.
      const seq = y === buffer.cursorY && x + width === buffer.cursorX && buffer.cursorX < term.cols
        ? '\b'.repeat(width) + ' '.repeat(width) + '\b'.repeat(width)
        : `\x1b[${y + 1};${x + 1}H\x1b[J`;
      return new TextEncoder().encode(seq);
    });
  }

  // As many columns as fit the width the page gives the terminal, at most
  // COLUMNS; as many rows as fit the window's height, at most ROWS.
  fit() {
    const screen = this.element.querySelector('.xterm-screen');
    if (screen === null) return;
    const box = screen.getBoundingClientRect();
    const cell = { width: box.width / this.term.cols, height: box.height / this.term.rows };
    if (!(cell.width > 0 && cell.height > 0)) return;
    const width = (e) => {
      const style = getComputedStyle(e);
      return parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
    };
    const main = this.element.closest('main');
    const scrollbar = Math.max(0, this.term.element.getBoundingClientRect().width - box.width);
    const around = scrollbar + width(this.element);
    const room = main.clientWidth - width(main) - around;
    const cols = Math.max(20, Math.min(COLUMNS, Math.floor(room / cell.width)));
    const rows = Math.max(12, Math.min(ROWS, Math.floor((window.innerHeight * 0.7) / cell.height)));
    if (cols !== this.term.cols || rows !== this.term.rows) this.term.resize(cols, rows);
  }

  // The terminal's text, line by line as the screen and its scrollback
  // show it, a line that the terminal wrapped as one, without the blanks
  // at the end of a line, which no screen shows.
  text() {
    const buffer = this.term.buffer.active;
    const lines = [];
    for (let i = 0; i < buffer.length; ++i) {
      const row = buffer.getLine(i);
      const text = row.translateToString(false);
      if (row.isWrapped && lines.length > 0) lines[lines.length - 1] += text;
      else lines.push(text);
    }
    const trimmed = lines.map((l) => l.replace(/ +$/, ''));
    while (trimmed.length > 0 && trimmed[trimmed.length - 1] === '') trimmed.pop();
    return trimmed.join('\n');
  }

  // The terminal's last line that is not blank, as one however it wraps.
  lastLine() {
    const buffer = this.term.buffer.active;
    let i = buffer.length - 1;
    while (i > 0 && buffer.getLine(i).translateToString(true) === '') --i;
    let line = buffer.getLine(i).translateToString(true);
    while (i > 0 && buffer.getLine(i).isWrapped) line = buffer.getLine(--i).translateToString(false) + line;
    return line;
  }

  // The number of the last report on the screen, if any.
  reported() {
    const buffer = this.term.buffer.active;
    for (let i = buffer.length - 1; i >= 0; --i) {
      const m = /^Runtime error (\d+) at \$[0-9A-F]{8}/.exec(buffer.getLine(i).translateToString());
      if (m) return Number(m[1]);
    }
    return null;
  }
}

// ---------------------------------------------------------------------
// One run of a program: its worker and the terminal's line discipline
// while it runs. What is typed is echoed and kept until Enter hands the
// line over, with its line end; Backspace takes back a character; Ctrl-D
// hands over what is typed so far without a line end, and at the start of
// a line hands over nothing, which the program reads as the end of the
// data (and then reads on); Ctrl-C stops the program. Lines typed before
// the program asks wait for it.
class Run {
  constructor(page, program, worker) {
    this.page = page;
    this.program = program;
    this.worker = worker;
    this.line = [];  // what is typed, a character (grapheme) each
    this.ready = [];
    this.asked = false;
    this.running = true;
    this.exitCode = null;
    const seen = (n) => this.worker?.postMessage({ type: 'seen', bytes: n });
    worker.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'out') page.screen.write(m.bytes, seen);
      else if (m.type === 'read') {
        page.screen.pace(false);
        this.asked = true;
        this.pump();
      } else if (m.type === 'exit') this.exited(m.code, m.files);
      else if (m.type === 'error') page.stopped(this, `the page failed: ${m.message}`);
    };
    worker.onerror = (e) => page.stopped(this, `the page failed: ${e.message}`);
  }

  start(files) {
    this.page.screen.pace(true);
    this.worker.postMessage({ type: 'run', program: this.program, files });
  }

  // Ends the worker; what it still sent is dropped.
  end() {
    this.page.screen.pace(false);
    this.running = false;
    this.asked = false;
    this.worker?.terminate();
    this.worker = null;
  }

  exited(code, files) {
    this.end();
    this.exitCode = code;
    this.page.ended(this, code, files);
  }

  echo(text) {
    this.page.screen.write(new TextEncoder().encode(text));
  }

  handOver(text) {
    this.ready.push(new TextEncoder().encode(text));
    this.pump();
  }

  pump() {
    if (this.asked && this.ready.length > 0) {
      this.asked = false;
      this.page.screen.pace(true);
      this.worker.postMessage({ type: 'input', bytes: this.ready.shift() });
    }
  }

  // Whether the program waits for a line.
  reading() {
    return this.running && this.asked;
  }

  key(ch) {
    if (ch === '\r' || ch === '\n') {
      this.echo('\r\n');
      this.handOver(this.line.join('') + '\n');
      this.line = [];
    } else if (ch === '\x7f' || ch === '\b') {
      if (this.line.length > 0) {
        this.line.pop();
        this.page.screen.eraseBack();
      }
    } else if (ch === '\x04') {
      this.handOver(this.line.join(''));
      this.line = [];
    } else if (ch === '\x03') {
      this.page.interrupt(this);
    } else if (ch >= ' ') {
      // A mark that combines with the character before it is part of it.
      if (/^\p{M}/u.test(ch) && this.line.length > 0) this.line[this.line.length - 1] += ch;
      else this.line.push(ch);
      this.echo(ch);
    }
  }

  typed(data) {
    // Keys and pasted text alike; an escape sequence (an arrow key) is no
    // character of a line.
    if (!this.running || data.startsWith('\x1b')) return;
    for (const ch of data) {
      if (!this.running) return;
      this.key(ch);
    }
  }
}

// ---------------------------------------------------------------------
// The page: the terminal, the folders, the run, the controls.
class Page {
  constructor({ Terminal, data, spare }) {
    this.screen = new Screen(document.getElementById('terminal'), Terminal);
    this.status = document.getElementById('status');
    this.meaning = document.getElementById('meaning');
    this.fileList = document.getElementById('files');
    this.errors = data.errors;
    // Each program's folder: name -> { bytes, written }; and its examples,
    // to tell the user's and the program's files from them.
    this.examples = new Map();
    this.folders = new Map();
    for (const program of PROGRAMS) {
      const examples = new Map(Object.entries(data.examples[program]).map(([name, base64]) =>
        [name, Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))]));
      this.examples.set(program, examples);
      this.folders.set(program, new Map([...examples].map(([n, bytes]) => [n, { bytes, written: false }])));
    }
    this.program = PROGRAMS[0];
    this.run = null;
    this.runs = 0;
    this.spare = spare;
    this.links = [];
    // Escape lets the next Tab leave the terminal while the program reads.
    this.released = false;
  }

  // ---- the folder

  renderFolder() {
    for (const url of this.links) URL.revokeObjectURL(url);
    this.links = [];
    this.fileList.replaceChildren();
    const folder = this.folders.get(this.program);
    for (const name of [...folder.keys()].sort()) {
      const file = folder.get(name);
      const item = document.createElement('li');
      const link = document.createElement('a');
      const url = URL.createObjectURL(new Blob([file.bytes], { type: 'text/plain' }));
      this.links.push(url);
      link.href = url;
      link.download = name;
      link.textContent = name;
      item.append(link, ' ');
      const size = document.createElement('span');
      size.className = 'size';
      size.textContent = `${file.bytes.length} bytes`;
      item.append(size);
      if (file.written) {
        item.className = 'written';
        item.append(' (written by the program)');
      }
      this.fileList.append(item);
    }
  }

  // A file of the user's joins the folder, and the running program's too.
  async addFiles(files) {
    const folder = this.folders.get(this.program);
    const added = [];
    for (const file of files) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      folder.set(file.name, { bytes, written: false });
      added.push({ name: file.name, bytes });
    }
    this.run?.worker?.postMessage({ type: 'add', files: added });
    this.renderFolder();
  }

  // Whether a folder holds a file that a reload would lose: one the user
  // added or the program wrote.
  unsaved() {
    for (const [program, folder] of this.folders) {
      const examples = this.examples.get(program);
      for (const [name, { bytes }] of folder) {
        const example = examples.get(name);
        if (example === undefined || example.length !== bytes.length ||
            example.some((b, i) => b !== bytes[i])) return true;
      }
    }
    return false;
  }

  // ---- runs

  start(program) {
    this.run?.end();
    this.program = program;
    for (const b of document.querySelectorAll('#program button')) {
      b.setAttribute('aria-pressed', String(b.dataset.program === program));
    }
    this.screen.reset();
    this.meaning.textContent = '';
    this.status.textContent = `${program} is running`;
    this.renderFolder();
    if (this.spare === null || this.spare.program !== program) {
      this.spare?.w.terminate();
      this.spare = spawn(program);
    }
    const run = new Run(this, program, this.spare.w);
    this.spare = null;
    this.run = run;
    ++this.runs;
    run.start([...this.folders.get(program)].map(([name, f]) => ({ name, bytes: f.bytes })));
    this.screen.term.focus();
  }

  ended(run, code, files) {
    if (run !== this.run) return;
    // The next run's, ready when it is asked for.
    this.spare = spawn(run.program);
    const folder = this.folders.get(run.program);
    folder.clear();
    for (const f of files) folder.set(f.name, { bytes: f.bytes, written: f.written });
    this.renderFolder();
    // Said once the last byte is on the screen.
    this.screen.then(() => {
      if (run !== this.run) return;
      this.status.textContent = `${run.program} ended with exit code ${code}`;
      const number = code === 0 ? null : this.screen.reported();
      const meaning = this.errors[number];
      if (meaning !== undefined) this.meaning.textContent = `Runtime error ${number}: ${meaning}.`;
    });
  }

  // Ctrl-C: the program stops at once, and what it wrote that is not on
  // the screen yet is dropped, as a terminal drops it.
  interrupt(run) {
    run.end();
    this.screen.drop();
    this.screen.write(new TextEncoder().encode('^C\r\n'));
    this.stopped(run, 'stopped by Ctrl-C');
  }

  stopped(run, why) {
    if (run !== this.run) return;
    run.end();
    this.screen.then(() => {
      if (run === this.run) this.status.textContent = `${run.program}: ${why}`;
    });
  }

  // ---- keys

  // Tab and Shift+Tab leave the terminal unless the program waits for a
  // line; then Escape first lets them. F6 is the browser's, always.
  keyEvent(e) {
    if (e.key === 'F6') return false;
    if (e.type !== 'keydown') return !(e.key === 'Tab' || e.key === 'Escape');
    if (e.key === 'Escape') {
      this.released = true;
      return false;
    }
    if (e.key === 'Tab') {
      const leave = this.released || !this.run?.reading();
      this.released = false;
      return !leave;
    }
    this.released = false;
    return true;
  }

  // The test's view (web/test/browser.mjs).
  view() {
    const page = this;
    return {
      get program() { return page.program; },
      get runs() { return page.runs; },
      get running() { return page.run?.running ?? false; },
      get reading() { return page.run?.reading() ?? false; },
      get exitCode() { return page.run?.exitCode ?? null; },
      screenText: () => page.screen.text(),
      lastLine: () => page.screen.lastLine(),
      cursor: () => ({ x: page.screen.term.buffer.active.cursorX, y: page.screen.term.buffer.active.cursorY }),
      transcript: () => (page.screen.record ?? []).map(latin1).join(''),
    };
  }

  connect() {
    this.screen.term.onData((data) => this.run?.typed(data));
    this.screen.term.attachCustomKeyEventHandler((e) => this.keyEvent(e));
    for (const b of document.querySelectorAll('#program button')) {
      b.addEventListener('click', () => this.start(b.dataset.program));
    }
    document.getElementById('run').addEventListener('click', () => this.start(this.program));
    document.getElementById('upload').addEventListener('change', (e) => this.addFiles(e.target.files));
    const body = document.body;
    body.addEventListener('dragover', (e) => {
      e.preventDefault();
      body.classList.add('dragging');
    });
    body.addEventListener('dragleave', () => body.classList.remove('dragging'));
    body.addEventListener('drop', (e) => {
      e.preventDefault();
      body.classList.remove('dragging');
      this.addFiles(e.dataTransfer.files);
    });
    window.addEventListener('beforeunload', (e) => {
      if (!this.unsaved()) return;
      e.preventDefault();
      e.returnValue = '';
    });
    // The window's width, and the terminal's cells once measured.
    const resized = new ResizeObserver(() => this.screen.fit());
    resized.observe(document.querySelector('main'));
    resized.observe(this.screen.element.querySelector('.xterm-screen'));
  }
}

// The first run's worker and the page's data, which index.html asked for
// first; the data: each program's examples (name -> contents in base64) and
// what each error number means (scripts/web makes it).
const [{ Terminal }, data] = await Promise.all([
  import('./vendor/xterm/xterm.js'),
  window.firstRun.data.then((r) => r.json()),
]);
const page = new Page({ Terminal, data, spare: { program: window.firstRun.program, w: window.firstRun.w } });
if (new URLSearchParams(location.search).has('transcript')) page.screen.record = [];
window.gpaPage = page.view();
page.connect();
page.start(window.firstRun.program);

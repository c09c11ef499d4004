// The page: a terminal (xterm.js) that behaves as a terminal's line
// discipline does, a folder of files per program (its examples, the user's
// own, what it wrote), and one run of the chosen program at a time, in a
// worker (worker.js).

const PROGRAMS = ['gpalist', 'gpasort'];
const programChoice = document.getElementById('program');

// A worker for a run of program, which fetches and compiles the program's
// module at once.
function spawn(program) {
  const w = new Worker('worker.js', { type: 'module' });
  w.postMessage({ type: 'prepare', program });
  return { program, w };
}

// The first run's worker and the examples, which index.html asked for.
let spare = { program: window.firstRun.program, w: window.firstRun.w };
const examples = window.firstRun.examples.then((r) => r.json());
const { Terminal } = await import('./vendor/xterm/xterm.js');

const term = new Terminal({
  cols: 100,
  rows: 32,
  scrollback: 10000,
  cursorBlink: true,
  fontFamily: 'ui-monospace, "DejaVu Sans Mono", monospace',
  fontSize: 14,
});
term.open(document.getElementById('terminal'));

const status = document.getElementById('status');
const fileList = document.getElementById('files');

// Each program's folder: name -> { bytes, written }.
const folders = new Map(PROGRAMS.map((p) => [p, new Map()]));

// What the page did, for its test (web/test/browser.mjs): every byte shown
// in the terminal, one character each, and the run's end.
const shown = { transcript: '', exitCode: null, running: false };
window.gpaPage = {
  shown,
  // The terminal's text, line by line as the screen and its scrollback
  // show it, a line that the terminal wrapped as one, without the blanks
  // at the end of a line, which no screen shows.
  screenText() {
    const buffer = term.buffer.active;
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
  },
};

// Bytes come a write of the program's at a time: 256 at most.
function show(bytes) {
  term.write(bytes);
  shown.transcript += String.fromCharCode(...bytes);
}

const encoder = new TextEncoder();

// ---------------------------------------------------------------------
// The line discipline: what is typed is echoed and kept until Enter hands
// the line over, with its line end; Backspace takes back a character; Ctrl-D
// hands over what is typed so far without a line end, and at the start of
// a line hands over nothing, which the program reads as the end of the
// data (and then reads on); Ctrl-C stops the program. Lines typed before
// the program asks wait for it.

let worker = null;
let line = '';
const ready = [];
let asked = false;

function handOver(text) {
  ready.push(encoder.encode(text));
  pump();
}

function pump() {
  if (asked && ready.length > 0) {
    asked = false;
    worker.postMessage({ type: 'input', bytes: ready.shift() });
  }
}

function key(ch) {
  if (ch === '\r' || ch === '\n') {
    show(encoder.encode('\r\n'));
    handOver(line + '\n');
    line = '';
  } else if (ch === '\x7f' || ch === '\b') {
    if (line.length > 0) {
      line = Array.from(line).slice(0, -1).join('');
      show(encoder.encode('\b \b'));
    }
  } else if (ch === '\x04') {
    handOver(line);
    line = '';
  } else if (ch === '\x03') {
    show(encoder.encode('^C\r\n'));
    stop('stopped by Ctrl-C');
  } else if (ch >= ' ') {
    line += ch;
    show(encoder.encode(ch));
  }
}

term.onData((data) => {
  if (!shown.running) return;
  // Keys and pasted text alike; an escape sequence (an arrow key) is no
  // character of a line.
  if (data.startsWith('\x1b')) return;
  for (const ch of data) key(ch);
});

// ---------------------------------------------------------------------
// The folder.

let links = [];

function renderFolder() {
  for (const url of links) URL.revokeObjectURL(url);
  links = [];
  fileList.replaceChildren();
  const folder = folders.get(programChoice.value);
  for (const name of [...folder.keys()].sort()) {
    const file = folder.get(name);
    const item = document.createElement('li');
    const link = document.createElement('a');
    const url = URL.createObjectURL(new Blob([file.bytes], { type: 'text/plain' }));
    links.push(url);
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
    fileList.append(item);
  }
}

// A file of the user's joins the folder, and the running program's too.
async function addFiles(files) {
  const folder = folders.get(programChoice.value);
  const added = [];
  for (const file of files) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    folder.set(file.name, { bytes, written: false });
    added.push({ name: file.name, bytes });
  }
  if (worker !== null) worker.postMessage({ type: 'add', files: added });
  renderFolder();
}

document.getElementById('upload').addEventListener('change', (e) => addFiles(e.target.files));
document.body.addEventListener('dragover', (e) => {
  e.preventDefault();
  document.body.classList.add('dragging');
});
document.body.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.body.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  addFiles(e.dataTransfer.files);
});

// ---------------------------------------------------------------------
// A run.

function stop(why) {
  if (worker !== null) worker.terminate();
  worker = null;
  shown.running = false;
  status.textContent = `${programChoice.value}: ${why}`;
}

function ended(program, code, files) {
  worker.terminate();
  worker = null;
  // The next run's, ready when it is asked for.
  spare = spawn(program);
  shown.running = false;
  shown.exitCode = code;
  const folder = folders.get(program);
  folder.clear();
  for (const f of files) folder.set(f.name, { bytes: f.bytes, written: f.written });
  status.textContent = `${program} ended with exit code ${code}`;
  renderFolder();
}

function start() {
  if (worker !== null) worker.terminate();
  const program = programChoice.value;
  term.reset();
  line = '';
  ready.length = 0;
  asked = false;
  shown.transcript = '';
  shown.exitCode = null;
  shown.running = true;
  status.textContent = `${program} is running`;
  renderFolder();
  if (spare === null || spare.program !== program) {
    if (spare !== null) spare.w.terminate();
    spare = spawn(program);
  }
  const run = spare.w;
  spare = null;
  worker = run;
  worker.onmessage = (e) => {
    if (run !== worker) return;  // a run stopped since
    const m = e.data;
    if (m.type === 'out') show(m.bytes);
    else if (m.type === 'read') {
      asked = true;
      pump();
    } else if (m.type === 'exit') ended(program, m.code, m.files);
    else if (m.type === 'error') stop(`the page failed: ${m.message}`);
  };
  worker.onerror = (e) => stop(`the page failed: ${e.message}`);
  examplesLoaded.then(() => {
    if (run !== worker) return;
    const files = [...folders.get(program)].map(([name, f]) => ({ name, bytes: f.bytes }));
    worker.postMessage({ type: 'run', program, files });
  });
  term.focus();
}

document.getElementById('run').addEventListener('click', start);
programChoice.addEventListener('change', start);

// Each program's examples, in one file (scripts/web makes it): name ->
// contents in base64, program by program.
const examplesLoaded = examples.then((all) => {
  for (const program of PROGRAMS) {
    for (const [name, base64] of Object.entries(all[program])) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      folders.get(program).set(name, { bytes, written: false });
    }
  }
  renderFolder();
});
start();

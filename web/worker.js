// One run of a program, in a worker of its own (page.js starts one per
// run): the program's module (the one Asyncify made, web/CMakeLists.txt)
// under browser_wasi_shim, with the page's folder as its current directory
// and the page's terminal as its console. A read of the console waits for
// the page to hand over what the user typed, with the program's stack
// unwound meanwhile (web/wasihost.js).
// The shim's modules that are used, not its index, which loads them all.
import { Fd, Inode } from './vendor/browser_wasi_shim/fd.js';
import { File, PreopenDirectory } from './vendor/browser_wasi_shim/fs_mem.js';
import WASI, { WASIProcExit } from './vendor/browser_wasi_shim/wasi.js';
import * as defs from './vendor/browser_wasi_shim/wasi_defs.js';
import { Program, Suspender, suspendingStdin } from './wasihost.js';

// What the program writes to its console, to the page: the writes of a
// moment in one message, as a terminal takes in what a program writes
// while it draws; and, as a terminal pauses a program whose output it has
// not drawn yet, a write waits while the page is WINDOW bytes behind. The
// page acknowledges each message once it is on the screen (or need not
// be: page.js).
const CHUNK = 64 * 1024;
const WINDOW = 2 * 1024 * 1024;
const MOMENT = 16;  // ms, a frame
// Writes between two looks at the clock: a program writes a line at a
// time, and the clock costs more than a line.
const GLANCE = 64;

class Output {
  constructor() {
    this.buffer = new Uint8Array(CHUNK);
    this.size = 0;
    this.since = 0;
    this.writes = 0;
    this.unseen = 0;  // sent, not acknowledged
    this.drained = null;
  }

  // n bytes of from, at at: in the message with the bytes before them
  // where they fit, so that a message ends where a write did (a line, as a
  // program writes its console).
  write(from, at, n) {
    if (this.size + n > CHUNK) this.flush();
    if (this.size === 0) this.since = performance.now();
    while (n > 0) {
      const k = Math.min(n, CHUNK - this.size);
      if (k < 32) {
        for (let i = 0; i < k; ++i) this.buffer[this.size + i] = from[at + i];
      } else {
        this.buffer.set(from.subarray(at, at + k), this.size);
      }
      this.size += k;
      at += k;
      n -= k;
      if (this.size === CHUNK) this.flush();
    }
    if (++this.writes % GLANCE === 0 && this.size > 0 && performance.now() - this.since >= MOMENT) {
      this.flush();
    }
  }

  // Before the program waits or ends: what it wrote is on its way.
  flush() {
    if (this.size === 0) return;
    const bytes = this.buffer.slice(0, this.size);
    this.unseen += this.size;
    this.size = 0;
    postMessage({ type: 'out', bytes }, [bytes.buffer]);
  }

  behind() {
    return this.unseen + this.size >= WINDOW;
  }

  // Once the page has caught up to half the window.
  caughtUp() {
    this.flush();
    return new Promise((resolve) => {
      this.drained = resolve;
    });
  }

  seen(n) {
    this.unseen -= n;
    if (this.drained !== null && this.unseen <= WINDOW / 2) {
      const resolve = this.drained;
      this.drained = null;
      resolve();
    }
  }
}

// The terminal, to the program: a character device, as a terminal is, so
// that it writes a prompt out before it waits for the answer. Its reads go
// through the page (suspendingStdin).
class Terminal extends Fd {
  constructor(output) {
    super();
    this.ino = Inode.issue_ino();
    this.output = output;
  }

  fd_fdstat_get() {
    const fdstat = new defs.Fdstat(defs.FILETYPE_CHARACTER_DEVICE, 0);
    fdstat.fs_rights_base = BigInt(defs.RIGHTS_FD_READ | defs.RIGHTS_FD_WRITE);
    return { ret: defs.ERRNO_SUCCESS, fdstat };
  }

  fd_filestat_get() {
    return {
      ret: defs.ERRNO_SUCCESS,
      filestat: new defs.Filestat(this.ino, defs.FILETYPE_CHARACTER_DEVICE, 0n),
    };
  }

  fd_write(data) {
    if (this.output === null) return { ret: defs.ERRNO_BADF, nwritten: 0 };
    this.output.write(data, 0, data.byteLength);
    return { ret: defs.ERRNO_SUCCESS, nwritten: data.byteLength };
  }
}

// fd_write on the terminal without the shim, which makes a copy and some
// objects for each write: the bytes go from the program's memory into the
// output's buffer. A program writes its console a line at a time.
function consoleWrite(memory, fds, fdWrite) {
  let buffer = null;
  let view = null;
  let bytes = null;
  return (fd, iovs, count, nwritten) => {
    const output = fds[fd] instanceof Terminal ? fds[fd].output : null;
    if (output === null) return fdWrite(fd, iovs, count, nwritten);
    if (memory().buffer !== buffer) {
      buffer = memory().buffer;
      view = new DataView(buffer);
      bytes = new Uint8Array(buffer);
    }
    let n = 0;
    for (let i = 0; i < count; ++i) {
      const len = view.getUint32(iovs + 8 * i + 4, true);
      output.write(bytes, view.getUint32(iovs + 8 * i, true), len);
      n += len;
    }
    view.setUint32(nwritten, n, true);
    return defs.ERRNO_SUCCESS;
  };
}

// The run's console output, while it runs.
let output = null;
// What the page has typed, once it hands it over.
let typed = null;
// The program's folder, while it runs.
let folder = null;

// The program's module, fetched and compiled once asked for.
let prepared = null;

function prepare(program) {
  prepared = fetch(`${program}.wasm`)
    .then((r) => r.arrayBuffer())
    .then(async (buffer) => {
      const bytes = new Uint8Array(buffer);
      return { bytes, module: await WebAssembly.compile(bytes) };
    });
}

// args: the program's arguments, which only the test gives (the page's
// programs take none).
async function run({ program, files, args = [] }) {
  // At once: a file the user adds meanwhile joins it.
  folder = new Map(files.map((f) => [f.name, new File(f.bytes)]));
  if (prepared === null) prepare(program);
  const { bytes, module } = await prepared;
  output = new Output();
  const wasi = new WASI([program, ...args], [], [
    new Terminal(null),
    new Terminal(output),
    new Terminal(output),
    new PreopenDirectory('.', folder),
  ], { debug: false });
  const host = new Program(bytes);
  const suspender = new Suspender();
  let instance = null;
  const memory = () => instance.exports.memory;
  const imports = { ...wasi.wasiImport };

  // The files the program creates or empties, as it opens a file for
  // writing, to offer them for download.
  const written = new Set();
  imports.path_open = (dir, flags, at, n, oflags, base, inheriting, fdflags, fdat) => {
    const r = wasi.wasiImport.path_open(dir, flags, at, n, oflags, base, inheriting, fdflags, fdat);
    if (r === defs.ERRNO_SUCCESS && (oflags & (defs.OFLAGS_CREAT | defs.OFLAGS_TRUNC)) !== 0) {
      const name = new TextDecoder().decode(new Uint8Array(memory().buffer, at, n));
      written.add(name.replace(/^(\.\/)+/, ''));
    }
    return r;
  };
  const keyboard = {
    read: () => new Promise((resolve) => {
      output.flush();
      typed = resolve;
      postMessage({ type: 'read' });
    }),
  };
  imports.fd_read = suspender.wrapImport(suspendingStdin(memory, keyboard, imports.fd_read));
  // A write to the console waits while the page is behind, but only in the
  // program's main: a fault's report is written outside it, where nothing
  // can wait, and is small.
  let inMain = false;
  const fdWrite = consoleWrite(memory, wasi.fds, imports.fd_write);
  imports.fd_write = suspender.wrapImport((fd, ...rest) => {
    if (!inMain || fd > 2 || !output.behind()) return fdWrite(fd, ...rest);
    return output.caughtUp().then(() => fdWrite(fd, ...rest));
  });

  instance = await WebAssembly.instantiate(module, {
    wasi_snapshot_preview1: imports,
    ...host.imports(),
  });
  host.memory = instance.exports.memory;
  wasi.inst = instance;
  suspender.attach(instance.exports, instance.exports.memory);
  const exports = {
    ...instance.exports,
    fieldio_main() {
      inMain = true;
      try {
        return instance.exports.fieldio_main();
      } finally {
        inMain = false;
      }
    },
  };
  let code = 0;
  try {
    await host.runSuspending(exports, suspender);
  } catch (e) {
    if (!(e instanceof WASIProcExit)) throw e;
    code = e.code;
  }
  const after = [];
  for (const [name, entry] of folder) {
    if (entry instanceof File) after.push({ name, bytes: entry.data, written: written.has(name) });
  }
  output.flush();
  postMessage({ type: 'exit', code, files: after });
}

onmessage = (e) => {
  const m = e.data;
  if (m.type === 'input' && typed !== null) {
    const deliver = typed;
    typed = null;
    deliver(m.bytes);
  } else if (m.type === 'seen' && output !== null) {
    output.seen(m.bytes);
  } else if (m.type === 'add' && folder !== null) {
    for (const f of m.files) folder.set(f.name, new File(f.bytes));
  } else if (m.type === 'prepare') {
    prepare(m.program);
  } else if (m.type === 'run') {
    run(m).catch((error) => postMessage({ type: 'error', message: String(error?.stack ?? error) }));
  }
};

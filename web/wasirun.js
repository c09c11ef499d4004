// Runs a program's WebAssembly module under node as the program runs
// natively: the current directory is the program's (preopened as "."), the
// arguments are the ones after the module, the standard input, output and
// error are node's own, and node's exit code is the program's.
//
//   node web/wasirun.js [--asyncify] MODULE.wasm [ARGUMENTS...]
//
// --asyncify: the module is one that binaryen's Asyncify made for the page
// (scripts/web); its standard input is then read as the page reads it, the
// module's stack unwound while node waits for the data.
//
// For the tests, the fault shim's variables (tests/support/iofault.c:
// IOFAULT_LOG, IOFAULT_AT, IOFAULT_KIND, IOFAULT_CALL, IOFAULT_FILE) make
// one of the WASI calls that stand for open, read, write, close, fstat and
// stat fail here, in the host, which the shim cannot reach, and log them as
// the shim logs its calls.
import fs from 'node:fs';
import path from 'node:path';
import v8 from 'node:v8';

import { Program, Suspender, suspendingStdin } from './wasihost.js';

// node 20's V8 calls node:wasi's functions by its fast path, which once the
// module's memory has grown by some 100 MB corrupts node's own heap: a
// later statement of this file then fails, or node crashes (seen with a C
// program of a few lines and node's own WASI.start). The ordinary calls do
// not.
v8.setFlagsFromString('--no-turbo-fast-api-calls');

// node:wasi says once that it is experimental; the program's standard
// error is the program's alone.
process.removeAllListeners('warning');
const { WASI } = await import('node:wasi');

// WASI's error numbers of the faults the shim can make.
const ERRNO = { eio: 29, enospc: 51, efbig: 22, eintr: 27, eagain: 6 };
const RIGHTS_FD_WRITE = 1n << 6n;

// Wraps the WASI calls that the shim's variables name.
function injectFaults(imports, memory) {
  const env = process.env;
  if (!env.IOFAULT_LOG && !env.IOFAULT_AT) return;
  const logfd = env.IOFAULT_LOG ? fs.openSync(env.IOFAULT_LOG, 'a') : -1;
  const names = new Map([[0, 'stdin'], [1, 'stdout'], [2, 'stderr']]);
  const nameof = (fd) => names.get(fd) ?? '?';
  const text = (at, n) => Buffer.from(memory().buffer, at, n).toString();
  const lastpart = (p) => p.slice(p.lastIndexOf('/') + 1);
  let matched = 0;
  // Counts and logs the call; 0, an error number, or -1 for a short one.
  const fault = (call, file, arg) => {
    let how = 0;
    let kind = '';
    if ((!env.IOFAULT_CALL || env.IOFAULT_CALL === call) &&
        (!env.IOFAULT_FILE || env.IOFAULT_FILE === file)) {
      ++matched;
      if (matched === Number(env.IOFAULT_AT ?? 0)) {
        kind = env.IOFAULT_KIND ?? '';
        how = kind === 'short' && arg >= 2 ? -1 : (ERRNO[kind] ?? 0);
        if (how === 0) kind = '';
      }
    }
    if (logfd >= 0) fs.writeSync(logfd, `${matched} ${call} ${file} ${arg}${kind ? ' ' + kind : ''}\n`);
    return how;
  };
  // A read or write: the iovecs' bytes in all, or half of them when short.
  const transfer = (call, real) => (fd, iovs, count, done) => {
    const view = new DataView(memory().buffer);
    let n = 0;
    for (let i = 0; i < count; ++i) n += view.getUint32(iovs + 8 * i + 4, true);
    const how = fault(call, nameof(fd), n);
    if (how > 0) return how;
    if (how === 0) return real(fd, iovs, count, done);
    // Cut the iovecs down to half the bytes for the call, then put them back.
    const lengths = [];
    let left = Math.floor(n / 2);
    for (let i = 0; i < count; ++i) {
      const len = view.getUint32(iovs + 8 * i + 4, true);
      lengths.push(len);
      view.setUint32(iovs + 8 * i + 4, Math.min(len, left), true);
      left -= Math.min(len, left);
    }
    const r = real(fd, iovs, count, done);
    lengths.forEach((len, i) => new DataView(memory().buffer).setUint32(iovs + 8 * i + 4, len, true));
    return r;
  };
  const { path_open, fd_read, fd_write, fd_close, fd_filestat_get, path_filestat_get } = imports;
  imports.path_open = (dir, flags, at, n, oflags, base, inheriting, fdflags, fdat) => {
    const name = lastpart(text(at, n));
    const how = fault('open', name, BigInt(base) & RIGHTS_FD_WRITE ? 'w' : 'r');
    if (how > 0) return how;
    const r = path_open(dir, flags, at, n, oflags, base, inheriting, fdflags, fdat);
    if (r === 0) names.set(new DataView(memory().buffer).getUint32(fdat, true), name);
    return r;
  };
  imports.fd_read = transfer('read', fd_read);
  imports.fd_write = transfer('write', fd_write);
  // A failing close still releases the descriptor, as Linux's does.
  imports.fd_close = (fd) => {
    const how = fault('close', nameof(fd), '-');
    const r = fd_close(fd);
    if (r === 0) names.delete(fd);
    return how > 0 ? how : r;
  };
  imports.fd_filestat_get = (fd, at) => {
    const how = fault('fstat', nameof(fd), '-');
    return how > 0 ? how : fd_filestat_get(fd, at);
  };
  imports.path_filestat_get = (dir, flags, at, n, buf) => {
    const how = fault('stat', lastpart(text(at, n)), '-');
    return how > 0 ? how : path_filestat_get(dir, flags, at, n, buf);
  };
}

// node's standard input read as the page reads its console: a promise of
// the next bytes (none at the end of the data), or of WASI's error number.
const stdinSource = {
  read: () => new Promise((resolve) => {
    const buffer = Buffer.alloc(65536);
    fs.read(0, buffer, 0, buffer.length, null, (err, n) => {
      resolve(err ? (err.code === 'EBADF' ? 8 : ERRNO.eio) : buffer.subarray(0, n));
    });
  }),
};

class Exit {
  constructor(code) {
    this.code = code;
  }
}

const args = process.argv.slice(2);
const suspending = args[0] === '--asyncify';
if (suspending) args.shift();
if (args.length === 0) {
  process.stderr.write('usage: node wasirun.js [--asyncify] MODULE.wasm [ARGUMENTS...]\n');
  process.exit(2);
}
const bytes = fs.readFileSync(args[0]);
const name = path.basename(args[0]).replace(/(\.async)?\.wasm$/, '');
const wasi = new WASI({
  version: 'preview1',
  args: [name, ...args.slice(1)],
  env: process.env,
  preopens: { '.': '.' },
});
const program = new Program(bytes);
let instance = null;
const memory = () => instance.exports.memory;
const imports = { ...wasi.wasiImport };
imports.proc_exit = (code) => {
  throw new Exit(code);
};
injectFaults(imports, memory);
const suspender = suspending ? new Suspender() : null;
if (suspending) {
  imports.fd_read = suspender.wrapImport(suspendingStdin(memory, stdinSource, imports.fd_read));
}
instance = await WebAssembly.instantiate(await WebAssembly.compile(bytes), {
  wasi_snapshot_preview1: imports,
  ...program.imports(),
});
program.memory = instance.exports.memory;
wasi.initialize({ exports: { memory: instance.exports.memory } });

let code = 0;
try {
  if (suspending) {
    suspender.attach(instance.exports, instance.exports.memory);
    await program.runSuspending(instance.exports, suspender);
  } else {
    program.run(instance.exports);
  }
} catch (e) {
  if (!(e instanceof Exit)) throw e;
  code = e.code;
}
process.exit(code);

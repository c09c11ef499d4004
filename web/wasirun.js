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
// For the tests, the fault shim's variables (IOFAULT_LOG, IOFAULT_AT, ...)
// load the host's fault injection (iofault.js), which makes one of the
// WASI calls fail as the shim (tests/support/iofault.c) makes a call of
// the C library fail.
import fs from 'node:fs';
import path from 'node:path';
import v8 from 'node:v8';

import { ERRNO, Program, Suspender, suspendingStdin } from './wasihost.js';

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

// node's standard input read as the page reads its console: a promise of
// the next bytes (none at the end of the data), or of WASI's error number.
// A standard input that its parent left non-blocking and that has nothing
// yet says so, and the program waits for it (poll_oneoff) as it waits
// for one that WASI reads.
const READERRORS = { EBADF: ERRNO.BADF, EAGAIN: ERRNO.AGAIN };
const stdinSource = {
  read: () => new Promise((resolve) => {
    const buffer = Buffer.alloc(65536);
    fs.read(0, buffer, 0, buffer.length, null, (err, n) => {
      resolve(err ? (READERRORS[err.code] ?? ERRNO.IO) : buffer.subarray(0, n));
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
if (suspending) imports.fd_read = suspendingStdin(memory, stdinSource, imports.fd_read);
// Inside the suspender, so that each call is seen once, not again when the
// module's stack is wound up.
if (process.env.IOFAULT_LOG || process.env.IOFAULT_AT) {
  const { injectFaults } = await import('./iofault.js');
  injectFaults(imports, memory, process.env);
}
const suspender = suspending ? new Suspender() : null;
if (suspending) imports.fd_read = suspender.wrapImport(imports.fd_read);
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

// The host's side of a program built as a WebAssembly module
// (cmake/wasi.cmake), shared by the node runner (wasirun.js) and the page's
// worker (worker.js), each of which brings its own WASI. Beside WASI the
// module imports one function, fieldio.callstack, and exports its fault
// entry, fieldio_fault, with what a host must know of the module (its trap
// kinds, the area it keeps for its host): WebAssembly lets no program read
// its own call stack or catch its own trap, so the host reads the engine's
// stack for it, and catches a trap and hands it back to the module's fault
// entry, which reports it as a program reports a fault anywhere else. The
// module's side is runtime/fieldio/detail/platform/wasi.cpp.

// V8 keeps 10 frames of a stack by default; a report may name 257.
Error.stackTraceLimit = Infinity;

// WASI's error numbers that the hosts give themselves (wasi_snapshot_preview1).
export const ERRNO = Object.freeze({
  AGAIN: 6,
  BADF: 8,
  FBIG: 22,
  INTR: 27,
  IO: 29,
  NOSPC: 51,
});

// What a trap was, by the names of the module's kinds (TRAPKIND in
// runtime/fieldio/detail/platform/wasi.cpp, which the module gives by
// fieldio_trapkinds); the engines' messages for each (V8: Chromium and
// node; SpiderMonkey: Firefox; JavaScriptCore: Safari), tried in order: a
// float conversion before the integer overflow that Firefox also calls it,
// a function table before other bounds.
const TRAPMESSAGES = [
  [/float unrepresentable|invalid conversion to integer|truncation/i, 'FLOATTOINT'],
  [/divide by zero|division by zero|remainder by zero/i, 'DIVIDEBYZERO'],
  [/unrepresentable|integer overflow/i, 'DIVIDEOVERFLOW'],
  [/function table|signature mismatch|null function|table index|call_indirect|indirect call/i,
    'INDIRECTCALL'],
  [/out of bounds|unaligned/i, 'MEMORY'],
  [/unreachable/i, 'UNREACHABLE'],
];

// The kind of trap that error is, by name, or null when it is none (the
// end of the program, an error of the host's own).
export function trapKind(error) {
  if (error instanceof WebAssembly.RuntimeError) {
    for (const [message, kind] of TRAPMESSAGES) if (message.test(error.message)) return kind;
    return 'OTHER';
  }
  // The engine's own stack ran out: V8 and JavaScriptCore throw a
  // RangeError, SpiderMonkey an InternalError.
  if (error instanceof RangeError && /call stack/i.test(error.message)) return 'CALLSTACK';
  if (error?.name === 'InternalError' && /too much recursion/i.test(error.message)) {
    return 'CALLSTACK';
  }
  return null;
}

// The text of the NUL-terminated string at `at` in memory.
function cString(memory, at) {
  const bytes = new Uint8Array(memory.buffer, at);
  return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
}

// A LEB128 number at bytes[at]: its value and where it ends.
function leb(bytes, at) {
  let value = 0;
  for (let shift = 0; ; shift += 7) {
    const b = bytes[at++];
    value += (b & 0x7f) * 2 ** shift;
    if (!(b & 0x80)) return [value, at];
  }
}

// Where the contents of the module's code section begin: a stack names a
// frame by its byte offset in the module, and the module's DWARF, which
// llvm-symbolizer reads, by its offset from here.
export function codeStart(bytes) {
  for (let at = 8; at < bytes.length;) {
    const id = bytes[at];
    const [size, contents] = leb(bytes, at + 1);
    if (id === 10) return contents;
    at = contents + size;
  }
  throw new Error('no code section in the module');
}

const WASMFRAME = /wasm-function\[\d+\]:0x([0-9a-f]+)/gi;

// The WebAssembly frames of an error's stack, innermost first, as code
// offsets.
export function codeOffsets(stack, start) {
  const offsets = [];
  for (const m of String(stack).matchAll(WASMFRAME)) offsets.push(parseInt(m[1], 16) - start);
  return offsets;
}

// One module of a program, and the host's side of a run of it.
export class Program {
  constructor(bytes) {
    this.codeStart = codeStart(bytes);
    this.memory = null;  // set once instantiated
    this.trapFrames = null;  // the trap's stack, while it is reported
  }

  // The host's import: the engine's stack now, or while a trap is being
  // reported, the trap's.
  imports() {
    return {
      fieldio: {
        callstack: (at, max) => {
          const offsets = this.trapFrames ?? codeOffsets(new Error().stack, this.codeStart);
          const n = Math.min(offsets.length, max);
          new Uint32Array(this.memory.buffer, at, n).set(offsets.slice(0, n));
          return offsets.length;
        },
      },
    };
  }

  // After error ended a call of the module: a trap goes to the module's
  // fault entry, which reports it and ends the program; anything else
  // (the program's exit, the host's own error) goes on. A trap inside the
  // report goes to the entry again, which then ends the program with the
  // first fault's number, as a fault inside the error path does elsewhere.
  fault(exports, error) {
    for (let entries = 0; ; ++entries) {
      const kind = trapKind(error);
      if (kind === null || entries === 3) throw error;
      this.trapFrames ??= codeOffsets(error.stack, this.codeStart);
      const kinds = cString(this.memory, exports.fieldio_trapkinds()).trim().split(' ');
      try {
        exports.fieldio_fault(kinds.indexOf(kind));
        return;
      } catch (e) {
        error = e;
      }
    }
  }

  // Runs the program to its end, its standard input read as WASI reads it.
  // The module is a reactor: its constructors, then its main.
  run(exports) {
    exports._initialize();
    try {
      exports.fieldio_main();
    } catch (e) {
      this.fault(exports, e);
    }
  }

  // Runs a module made by wasm-opt --asyncify to its end, awaiting what its
  // imports wrapped by suspender wait for.
  async runSuspending(exports, suspender) {
    exports._initialize();
    try {
      await suspender.call(() => exports.fieldio_main());
    } catch (e) {
      this.fault(exports, e);
    }
  }
}

// Asyncify's states (binaryen's src/passes/Asyncify.cpp).
const NORMAL = 0;
const UNWINDING = 1;
const REWINDING = 2;

// Lets a module transformed by binaryen's Asyncify wait for a promise in an
// import: its stack is unwound into a buffer while the promise is awaited,
// and wound up again with the promise's value.
export class Suspender {
  constructor() {
    this.exports = null;
    this.data = 0;
    this.value = undefined;
  }

  // The buffer is the module's area for its host (HOSTAREA in
  // runtime/fieldio/detail/platform/wasi.cpp), as large as the module says.
  attach(exports, memory) {
    this.exports = exports;
    this.data = exports.fieldio_hostarea();
    const end = this.data + exports.fieldio_hostareasize();
    new Int32Array(memory.buffer, this.data, 2).set([this.data + 8, end]);
  }

  // An import whose function may give a promise.
  wrapImport(fn) {
    return (...args) => {
      if (this.exports.asyncify_get_state() === REWINDING) {
        this.exports.asyncify_stop_rewind();
        return this.value;
      }
      const value = fn(...args);
      if (!(value instanceof Promise)) return value;
      this.exports.asyncify_start_unwind(this.data);
      this.value = value;
      return 0;
    };
  }

  // Calls an export to its end, however often it waits on the way.
  async call(fn) {
    let result = fn();
    while (this.exports.asyncify_get_state() === UNWINDING) {
      this.exports.asyncify_stop_unwind();
      this.value = await this.value;
      this.exports.asyncify_start_rewind(this.data);
      result = fn();
    }
    if (this.exports.asyncify_get_state() !== NORMAL) throw new Error('asyncify: left mid-way');
    return result;
  }
}

// The standard input of a suspending module: fd_read on descriptor 0 gives
// what source.read() gives (bytes, none at the end of the data; or a WASI
// error number) once it comes, and keeps what does not fit the program's
// buffers for the next read. Any other descriptor is read by fdRead, WASI's
// own fd_read.
export function suspendingStdin(memory, source, fdRead) {
  let pending = new Uint8Array(0);
  const deliver = (iovs, count, nread) => {
    const view = new DataView(memory().buffer);
    let done = 0;
    for (let i = 0; i < count && done < pending.length; ++i) {
      const base = view.getUint32(iovs + 8 * i, true);
      const len = view.getUint32(iovs + 8 * i + 4, true);
      const n = Math.min(len, pending.length - done);
      new Uint8Array(memory().buffer, base, n).set(pending.subarray(done, done + n));
      done += n;
    }
    pending = pending.subarray(done);
    view.setUint32(nread, done, true);
    return 0;
  };
  return (fd, iovs, count, nread) => {
    if (fd !== 0) return fdRead(fd, iovs, count, nread);
    if (pending.length > 0) return deliver(iovs, count, nread);
    return source.read().then((bytes) => {
      if (typeof bytes === 'number') return bytes;
      pending = bytes;
      return deliver(iovs, count, nread);
    });
  };
}

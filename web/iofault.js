// The tests' fault injection for a module run by wasirun.js, which loads
// this only when the variables below ask for it. They are the fault shim's
// (tests/support/iofault.c), which LD_PRELOAD cannot bring into a module:
// here the host makes one of the WASI calls that stand for the C library's
// fail, and logs the calls as the shim logs its own.
//
//   IOFAULT_LOG=PATH    appends a line per call: "N CALL FILE ARG", and a
//                       fifth word, the kind, on the call that was failed
//   IOFAULT_AT=N        fails the Nth (1-based) of the calls that match
//   IOFAULT_KIND=K      eio, enospc, efbig, eintr, eagain, or short: a read
//                       or write of half the bytes asked
//   IOFAULT_CALL=NAME   only calls of this name match
//   IOFAULT_FILE=NAME   only calls on this file match: the last part of the
//                       name it was opened by, or stdin, stdout, stderr
//
// The calls, by the shim's names: open (path_open), read (fd_read), write
// (fd_write), close (fd_close), ftruncate (fd_filestat_set_size), fstat
// (fd_filestat_get), stat (path_filestat_get) and poll (poll_oneoff). WASI
// has no call for the shim's flock.
import fs from 'node:fs';

import { ERRNO } from './wasihost.js';

// The errors the kinds stand for.
const KINDS = {
  eio: ERRNO.IO,
  enospc: ERRNO.NOSPC,
  efbig: ERRNO.FBIG,
  eintr: ERRNO.INTR,
  eagain: ERRNO.AGAIN,
};
const RIGHTS_FD_WRITE = 1n << 6n;
// Where a subscription of poll_oneoff names its descriptor.
const SUBSCRIPTIONFD = 16;

// Wraps the WASI calls in imports that env's variables name; memory() is
// the module's memory.
export function injectFaults(imports, memory, env) {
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
        how = kind === 'short' && arg >= 2 ? -1 : (KINDS[kind] ?? 0);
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
    const restore = () => lengths.forEach((len, i) => {
      new DataView(memory().buffer).setUint32(iovs + 8 * i + 4, len, true);
    });
    // A read that the host awaits (wasirun.js --asyncify) fills the iovecs
    // once its promise is kept.
    const r = real(fd, iovs, count, done);
    if (r instanceof Promise) return r.then((v) => { restore(); return v; });
    restore();
    return r;
  };
  // A call on a descriptor, with nothing to count.
  const ondescriptor = (call, real) => (fd, ...rest) => {
    const how = fault(call, nameof(fd), '-');
    return how > 0 ? how : real(fd, ...rest);
  };
  const { path_open, fd_read, fd_write, fd_close, fd_filestat_get, fd_filestat_set_size,
    path_filestat_get, poll_oneoff } = imports;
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
  imports.fd_filestat_get = ondescriptor('fstat', fd_filestat_get);
  imports.fd_filestat_set_size = ondescriptor('ftruncate', fd_filestat_set_size);
  imports.path_filestat_get = (dir, flags, at, n, buf) => {
    const how = fault('stat', lastpart(text(at, n)), '-');
    return how > 0 ? how : path_filestat_get(dir, flags, at, n, buf);
  };
  // Named by the descriptor of its first subscription, as the shim names
  // a poll.
  imports.poll_oneoff = (subscriptions, events, count, done) => {
    const fd = count > 0 ?
      new DataView(memory().buffer).getUint32(subscriptions + SUBSCRIPTIONFD, true) : -1;
    const how = fault('poll', nameof(fd), '-');
    return how > 0 ? how : poll_oneoff(subscriptions, events, count, done);
  };
}

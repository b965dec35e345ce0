// A file-system MCP server confined to one sandbox directory.
//
// Every path a caller gives is resolved against the sandbox and refused when it, or whatever a symbolic
// link on the way points to, lies outside. Refusals are tool results with isError set, so a client sees
// them as the tool's own failure rather than a protocol error.
import fs from 'node:fs/promises';
import { constants as fsc } from 'node:fs';
import path from 'node:path';
import { text, toolError } from './results.mjs';

class Refused extends Error {}

function inside(root, candidate) {
  const rel = path.relative(root, candidate);
  return rel === '' || (!rel.startsWith('..') && !path.isAbsolute(rel));
}

// Resolves a caller's path to an absolute path inside the sandbox, or throws Refused. The deepest part of
// the path that exists is resolved through symbolic links, so a link pointing out is caught before use.
async function resolveInSandbox(root, given) {
  if (typeof given !== 'string') throw new Refused('path must be a string');
  if (path.isAbsolute(given)) throw new Refused(`path ${JSON.stringify(given)} is absolute; give a path inside the sandbox`);
  const lexical = path.resolve(root, given);
  if (!inside(root, lexical)) throw new Refused(`path ${JSON.stringify(given)} leaves the sandbox`);
  let existing = lexical;
  const rest = [];
  for (;;) {
    try {
      const real = await fs.realpath(existing);
      if (!inside(root, real)) throw new Refused(`path ${JSON.stringify(given)} leads outside the sandbox`);
      return path.join(real, ...rest);
    } catch (err) {
      if (err instanceof Refused) throw err;
      if (err.code !== 'ENOENT' && err.code !== 'ENOTDIR') throw err;
      // A dangling symbolic link is not followed either: refuse it when it points out.
      const link = await fs.readlink(existing).catch(() => null);
      if (link !== null && !inside(root, path.resolve(path.dirname(existing), link))) {
        throw new Refused(`path ${JSON.stringify(given)} leads outside the sandbox`);
      }
      rest.unshift(path.basename(existing));
      existing = path.dirname(existing);
    }
  }
}

function kind(stat) {
  if (stat.isDirectory()) return 'directory';
  if (stat.isFile()) return 'file';
  if (stat.isSymbolicLink()) return 'symlink';
  return 'other';
}

export function filesTools({ sandbox }) {
  let rootPromise;
  const root = () => (rootPromise ??= fs.mkdir(sandbox, { recursive: true }).then(() => fs.realpath(sandbox)));

  // Runs fn on the resolved path; refusals and file-system errors become error results.
  const guarded = (fn) => async (args) => {
    try {
      const r = await root();
      return await fn(r, args ?? {});
    } catch (err) {
      if (err instanceof Refused) return toolError(`refused: ${err.message}`);
      if (err.code) return toolError(`${err.code}: ${err.message.replace(/^[A-Z]+: /, '')}`);
      throw err;
    }
  };
  const rel = (r, p) => path.relative(r, p) || '.';

  return [
    {
      name: 'list',
      description: 'List the entries of a directory in the sandbox.',
      inputSchema: {
        type: 'object',
        properties: { path: { type: 'string', description: 'Directory relative to the sandbox (default `.`)' } },
      },
      call: guarded(async (r, { path: p = '.' }) => {
        const dir = await resolveInSandbox(r, p);
        const entries = await fs.readdir(dir, { withFileTypes: true });
        const list = [];
        for (const e of entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))) {
          const st = await fs.lstat(path.join(dir, e.name));
          list.push({ name: e.name, type: kind(st), size: st.size });
        }
        return text(JSON.stringify(list));
      }),
    },
    {
      name: 'read',
      description: 'Read a text file in the sandbox.',
      inputSchema: {
        type: 'object',
        properties: { path: { type: 'string', description: 'File relative to the sandbox' } },
        required: ['path'],
      },
      call: guarded(async (r, { path: p }) => {
        const file = await resolveInSandbox(r, p);
        // O_NOFOLLOW: a link swapped in after the check is not followed.
        const fh = await fs.open(file, fsc.O_RDONLY | fsc.O_NOFOLLOW);
        try {
          return text(await fh.readFile('utf8'));
        } finally {
          await fh.close();
        }
      }),
    },
    {
      name: 'write',
      description: 'Write a text file in the sandbox, creating it or replacing its content.',
      inputSchema: {
        type: 'object',
        properties: {
          path: { type: 'string', description: 'File relative to the sandbox' },
          content: { type: 'string', description: 'Text to write' },
          append: { type: 'boolean', description: 'Append instead of replacing' },
        },
        required: ['path', 'content'],
      },
      call: guarded(async (r, { path: p, content, append = false }) => {
        if (typeof content !== 'string') return toolError('content must be a string');
        const file = await resolveInSandbox(r, p);
        const flags = fsc.O_WRONLY | fsc.O_CREAT | fsc.O_NOFOLLOW | (append ? fsc.O_APPEND : fsc.O_TRUNC);
        const fh = await fs.open(file, flags, 0o644);
        try {
          await fh.writeFile(content, 'utf8');
        } finally {
          await fh.close();
        }
        return text(`wrote ${Buffer.byteLength(content)} bytes to ${rel(r, file)}`);
      }),
    },
    {
      name: 'stat',
      description: 'Show the type, size and modification time of a path in the sandbox.',
      inputSchema: {
        type: 'object',
        properties: { path: { type: 'string', description: 'Path relative to the sandbox' } },
        required: ['path'],
      },
      call: guarded(async (r, { path: p }) => {
        const target = await resolveInSandbox(r, p);
        const st = await fs.stat(target);
        return text(JSON.stringify({ path: rel(r, target), type: kind(st), size: st.size, modified: st.mtime.toISOString() }));
      }),
    },
  ];
}

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { tempDir } from './helpers.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const serverJs = path.join(here, '..', 'server.mjs');
const sample = path.join(here, '..', 'sample-config.json');

function start(args, env = {}) {
  const child = spawn(process.execPath, [serverJs, ...args], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => (out += d));
  child.stderr.on('data', (d) => (err += d));
  const exited = once(child, 'exit');
  return { child, exited, out: () => out, err: () => err };
}

async function firstLine(p) {
  while (!p.out().includes('\n')) {
    if (p.child.exitCode !== null) throw new Error(`gateway exited: ${p.err()}`);
    await new Promise((r) => setTimeout(r, 20));
  }
  return p.out().split('\n')[0];
}

test('the sample configuration starts, announces its URL, lists its servers and stops on SIGTERM', async (t) => {
  const dir = tempDir(t);
  const urlFile = path.join(dir, 'url');
  const p = start(['--config', sample, '--port', '0', '--url-file', urlFile], { DEVGATEWAY_SANDBOX: path.join(dir, 'sandbox') });
  t.after(() => p.child.exitCode === null && p.child.kill('SIGKILL'));

  const line = await firstLine(p);
  const m = /^listening (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
  assert.ok(m, line);
  assert.equal(fs.readFileSync(urlFile, 'utf8'), `${m[1]}\n`);

  const res = await fetch(`${m[1]}/quorlin.api.vyn.v1alpha1.MCPServerService/ListMCPServers`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: '{}',
  });
  const names = (await res.json()).mcpServers.map((s) => `${s.name}:${s.enabled ?? false}`);
  assert.deepEqual(names, ['files:true', 'github:true', 'kitchen:true', 'echo:true', 'modern:true', 'asking:true', 'dual:true', 'archive:false', 'remote-docs:true']);

  p.child.kill('SIGTERM');
  const [code, signal] = await p.exited;
  assert.deepEqual([code, signal], [0, null]);
});

test('bad start-up input is reported with exit status 1', async (t) => {
  const dir = tempDir(t);
  const bad = path.join(dir, 'bad.json');
  fs.writeFileSync(bad, '{"servers": [{"name": "Bad"}]}');
  const cases = [
    [['--config', sample], { DEVGATEWAY_SANDBOX: '' }, /environment variable DEVGATEWAY_SANDBOX is not set/],
    [['--config', bad], {}, /servers\[0\]\.name must match/],
    [['--config', path.join(dir, 'missing.json')], {}, /reading .*missing\.json/],
    [['--config', sample, '--port', 'x'], {}, /invalid --port/],
    [[], {}, /usage/],
  ];
  for (const [args, env, want] of cases) {
    const p = start(args, env);
    const [code] = await p.exited;
    assert.equal(code, 1, args.join(' '));
    assert.match(p.err(), want);
    assert.equal(p.out(), '');
  }
});
